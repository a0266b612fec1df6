// assetgen: makes the embedded assets from the synthetic world or from given pictures.
#include "assetgen/asset_set.hpp"
#include "assetgen/difficulty_check.hpp"
#include "assetgen/master_picture.hpp"
#include "assetgen/picture_files.hpp"
#include "assetgen/preview.hpp"
#include "assetgen/world.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace {

using namespace zn::assetgen;

constexpr const char* kUsage =
    "usage:\n"
    "  assetgen --out DIR [--seed N]        write every asset made from the synthetic world\n"
    "  assetgen --check [--seed N]          print figures on how hard the data is\n"
    "  assetgen world --out DIR [--seed N]  write the synthetic world's master pictures and route data\n"
    "  assetgen build --map MAP.png --minimap MINIMAP.png --routes ROUTES.json --out DIR [--apron PX]\n"
    "                                       write every asset made from the given pictures\n"
    "  assetgen preview --out DIR [--seed N] write small pictures of the world and two templates\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "assetgen: %s\n", message.c_str());
  return 1;
}

template <class T>
std::optional<T> number(const std::map<std::string, std::string>& options, const std::string& key, T fallback) {
  const auto it = options.find(key);
  if (it == options.end()) {
    return fallback;
  }
  T value{};
  const auto [end, ec] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
  if (ec != std::errc() || end != it->second.data() + it->second.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command;
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--check") {
      command = "check";
    } else if (arg.rfind("--", 0) == 0 && i + 1 < argc) {
      options[arg.substr(2)] = argv[++i];
    } else if (command.empty() && arg.rfind("--", 0) != 0) {
      command = arg;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  const auto seed_option = number<std::uint64_t>(options, "seed", kDefaultSeed);
  const auto apron_option = number<int>(options, "apron", 0);
  if (!seed_option || !apron_option) {
    return fail("--seed and --apron take a whole number");
  }
  const std::uint64_t seed = *seed_option;
  if (command.empty() && options.contains("out")) {
    const auto assets = generate_assets(seed);
    if (!assets) {
      return fail(assets.error());
    }
    if (auto written = write_assets(*assets, options["out"]); !written) {
      return fail(written.error());
    }
    return 0;
  }
  if (command == "world" && options.contains("out")) {
    const World world(seed);
    const auto pictures = render_master(world);
    if (!pictures) {
      return fail(pictures.error());
    }
    if (auto saved = save_map_pictures(*pictures, atlas_document(world.layout(), seed), options["out"]); !saved) {
      return fail(saved.error());
    }
    std::printf("apron: %d pixels\n", kMasterApron);
    return 0;
  }
  if (command == "build" && options.contains("map") && options.contains("minimap") && options.contains("routes") &&
      options.contains("out")) {
    const auto pictures = load_map_pictures(options["map"], options["minimap"], *apron_option);
    if (!pictures) {
      return fail(pictures.error());
    }
    const auto routes = load_route_data(options["routes"]);
    if (!routes) {
      return fail(routes.error());
    }
    const auto assets = build_assets(*pictures, *routes);
    if (!assets) {
      return fail(assets.error());
    }
    if (auto written = write_assets(*assets, options["out"]); !written) {
      return fail(written.error());
    }
    return 0;
  }
  if (command == "check") {
    const auto synthetic = generate_synthetic(seed);
    if (!synthetic) {
      return fail(synthetic.error());
    }
    std::fputs(describe(check_difficulty(synthetic->pictures, synthetic->assets, synthetic->atlas)).c_str(), stdout);
    return 0;
  }
  if (command == "preview" && options.contains("out")) {
    const auto synthetic = generate_synthetic(seed);
    if (!synthetic) {
      return fail(synthetic.error());
    }
    if (auto written = write_previews(synthetic->pictures, synthetic->assets, synthetic->atlas, options["out"]);
        !written) {
      return fail(written.error());
    }
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
