// sparse_correlation_search of a 64-cell ring patch over a route template plane at stride 2.
#include <benchmark/benchmark.h>

#include "bench_inputs.hpp"
#include "core/correlation.hpp"

namespace zn::bench {
namespace {

// The ring the minimap patches use: between 0.1 and 0.44 of the patch size from its centre.
Plane ring_patch(const Plane& source, std::size_t x, std::size_t y, std::size_t size) {
  Plane patch = crop(source, x, y, size, size);
  const double centre = static_cast<double>(size) / 2;
  for (std::size_t i = 0; i < size; ++i) {
    for (std::size_t j = 0; j < size; ++j) {
      const double di = static_cast<double>(i) + 0.5 - centre;
      const double dj = static_cast<double>(j) + 0.5 - centre;
      const double d2 = di * di + dj * dj;
      const double inner = 0.1 * static_cast<double>(size),
                   outer = 0.44 * static_cast<double>(size);
      if (d2 < inner * inner || d2 > outer * outer) patch.weights[i * size + j] = 0.0f;
    }
  }
  return patch;
}

void sparse_ring_64_over_240x141_stride2(benchmark::State& state, Path path) {
  const Plane search = high_passed_plane(240, 141, 3);
  const Plane patch = ring_patch(high_passed_plane(240, 141, 3), 101, 47, 64);
  const PathChoice choice(path);
  for (auto _ : state) {
    benchmark::DoNotOptimize(sparse_correlation_search(search, patch, 0, 176, 0, 77, 2, 0));
  }
}

BENCHMARK_CAPTURE(sparse_ring_64_over_240x141_stride2, avx2, Path::avx2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(sparse_ring_64_over_240x141_stride2, scalar, Path::scalar)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zn::bench

BENCHMARK_MAIN();
