// frame_to_luma_grid of a full-HD capture to the 142 x 80 cells of a Tab-map query.
#include <benchmark/benchmark.h>

#include "bench_inputs.hpp"

namespace zn::bench {
namespace {

void luma_grid_1920x1080(benchmark::State& state, Path path) {
  const RgbaImage capture = synthetic_capture(1920, 1080, 1);
  const PathChoice choice(path);
  for (auto _ : state) benchmark::DoNotOptimize(frame_to_luma_grid(capture, 142, 80));
}

BENCHMARK_CAPTURE(luma_grid_1920x1080, avx2, Path::avx2);
BENCHMARK_CAPTURE(luma_grid_1920x1080, scalar, Path::scalar);

}  // namespace
}  // namespace zn::bench

BENCHMARK_MAIN();
