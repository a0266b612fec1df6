// Prints what the platform layer sees and what the low-power decision makes of it, then
// decodes the embedded data and builds the terrain descriptor indexes from it.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/atlas.hpp"
#include "core/context_tiles.hpp"
#include "core/low_power.hpp"
#include "core/template_set.hpp"
#include "core/terrain_index.hpp"
#include "platform/cpu.hpp"

namespace {

const char* yes_no(bool value) { return value ? "yes" : "no"; }

double gib(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0); }

// Runs the step and answers how long it took, in milliseconds.
template <typename Step>
double timed(Step step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

int report_embedded_data() {
  using namespace zn;
  std::expected<Atlas, std::string> atlas;
  const double atlas_ms = timed([&] { atlas = load_atlas(); });
  if (!atlas) {
    std::printf("atlas: %s\n", atlas.error().c_str());
    return 1;
  }
  std::size_t waypoints = 0;
  for (const Route& route : atlas->routes) waypoints += route.waypointPos ? 1 : 0;
  std::printf("atlas: %zu routes (%zu with a waypoint), %zu sites (%.1f ms)\n",
              atlas->routes.size(), waypoints, atlas->vornakSites.size(), atlas_ms);
  const double templates_ms = timed([] { template_set(); });
  std::printf("terrain templates: %zu (%.1f ms)\n", template_set().size(), templates_ms);
  std::size_t tiles = 0;
  const double tiles_ms = timed([&] {
    for (std::size_t i = 0; i < template_set().size(); ++i) tiles += context_tile(i) ? 1 : 0;
  });
  std::printf("context tiles: %zu (%.1f ms)\n", tiles, tiles_ms);
  const double small_ms = timed([] { small_terrain_index(); });
  const double large_ms = timed([] { large_terrain_index(); });
  std::printf(
      "terrain index: small %zu descriptors in %zu ranges (%.1f ms), large %zu in %zu (%.1f ms)\n",
      small_terrain_index().descriptors.size(), small_terrain_index().ranges.size(), small_ms,
      large_terrain_index().descriptors.size(), large_terrain_index().ranges.size(), large_ms);
  const bool gpu = query_terrain_index_gpu(0, U128_ALL_ONES, 0).has_value();
#ifdef _WIN32
  const char* device = "Direct3D 11";
#else
  const char* device = "the processor emulation of the compute shader";
#endif
  std::printf("graphics descriptor search: %s\n",
              gpu ? device : "not available, the processor searches the index");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zn;
  if (argc > 1) {
    const bool help =
        argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    std::FILE* out = help ? stdout : stderr;
    if (!help) std::fprintf(out, "zn-platform-report: takes no arguments\n");
    std::fputs(
        "usage: zn-platform-report\n"
        "  prints what the platform layer sees (processor, memory, low-power mode,\n"
        "  graphics) and decodes the embedded data, with the time each part takes\n",
        out);
    return help ? 0 : 2;
  }
  const platform::CpuFeatures features = platform::cpu_features();
  std::printf("processor features: AVX2 %s, FMA %s, POPCNT %s\n", yes_no(features.avx2),
              yes_no(features.fma), yes_no(features.popcnt));
  std::printf("logical processors: %u\n", platform::logical_processor_count());
  if (const auto memory = platform::memory_status()) {
    std::printf("memory: total %.2f GiB, available %.2f GiB, page file available %.2f GiB\n",
                gib(memory->total_phys), gib(memory->avail_phys), gib(memory->avail_page_file));
  } else {
    std::printf("memory: status unavailable\n");
  }
  const auto variable = platform::environment_variable(LOW_MEMORY_VARIABLE);
  std::printf("%s: %s\n", LOW_MEMORY_VARIABLE, variable ? variable->c_str() : "(not set)");

  PowerState& state = power_state();
  std::printf("low-power mode: %s (%s)\n", yes_no(state.low_power_mode()),
              describe(state.low_power_reason()));
  std::printf("memory pressure: %s\n", yes_no(state.memory_pressure()));
  std::printf("reduced mode: %s\n", yes_no(state.reduced_mode()));
  return report_embedded_data();
}
