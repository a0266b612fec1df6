// Landmark costs on the registration thread: loading a full template folder (96 files),
// making a descriptor from a minimap crop and comparing two descriptors.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/template_set.hpp"
#include "minimap/landmark_cache.hpp"
#include "support/counting_file_system.hpp"
#include "support/minimap_capture.hpp"

namespace zn {
namespace {

// The folder is written once, before the loop: MAX_LANDMARKS copies of one landmark, named 0.json,
// 1.json and so on. Each timed pass loads the whole folder again into a new record.
void BM_LoadFullTemplateFolder(benchmark::State& state) {
  const test::TemporaryFolder root("zn-landmark-bench");
  // Named after template 3, the index the load below is given along with the root, so the two have
  // to change together.
  const std::filesystem::path folder = root.path() / template_set()[3].name;
  StoredLandmark landmark{make_landmark_descriptor(test::draw_minimap({})), 0.5f, 0.5f, 0.2f};
  for (std::uint32_t n = 0; n < MAX_LANDMARKS; ++n) {
    test::write_text_file(folder / (std::to_string(n) + ".json"), *serialize_landmark(landmark));
  }
  for (auto _ : state) {
    TemplateLandmarks record =
        load_template_landmarks(platform::system_file_system(), root.text(), 3);
    benchmark::DoNotOptimize(record);
    // A load that dropped files would look faster than a full one, so a short count marks the run
    // as failed.
    if (record.landmarks.size() != MAX_LANDMARKS) state.SkipWithError("not all landmarks loaded");
  }
}
BENCHMARK(BM_LoadFullTemplateFolder)->Unit(benchmark::kMillisecond);

void BM_MakeLandmarkDescriptor(benchmark::State& state) {
  const RgbaImage minimap = test::draw_minimap({});
  for (auto _ : state) benchmark::DoNotOptimize(make_landmark_descriptor(minimap));
}
BENCHMARK(BM_MakeLandmarkDescriptor)->Unit(benchmark::kMicrosecond);

// Both descriptors are made before the loop, so only the comparison is timed. The second drawing
// sets x to 0.3 and keeps the other defaults.
void BM_CompareLandmarkDescriptors(benchmark::State& state) {
  const LandmarkDescriptor a = make_landmark_descriptor(test::draw_minimap({}));
  test::DrawnMinimap other;
  other.x = 0.3f;
  const LandmarkDescriptor b = make_landmark_descriptor(test::draw_minimap(other));
  for (auto _ : state) benchmark::DoNotOptimize(compare_landmark_descriptors(a, b));
}
BENCHMARK(BM_CompareLandmarkDescriptors)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zn

BENCHMARK_MAIN();
