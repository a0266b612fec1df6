// search_correlation_window in its two typical shapes: a high-passed 64 x 64 patch over a
// 320 x 262 plane at every offset where it lies inside, and a 142 x 80 query against a
// 200-wide template window within radius 6 (the scale sweep's step). OpenCV's masked
// TM_CCOEFF_NORMED matchTemplate runs on the same planes and offsets for reference; its
// mask rides on the template, ours on the search plane, so it is a comparison of equal
// work, not of equal answers. Both run on one thread.
#include <benchmark/benchmark.h>

#include "bench_inputs.hpp"
#include "core/correlation.hpp"

#if ZN_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace zn::bench {
namespace {

// Masked rectangles where the capture showed interface or fog: value 0, weight 0.
void mask_rect(Plane& p, std::size_t x, std::size_t y, std::size_t width, std::size_t height) {
  for (std::size_t r = y; r < y + height; ++r) {
    for (std::size_t c = x; c < x + width; ++c) {
      p.values[r * p.width + c] = 0.0f;
      p.weights[r * p.width + c] = 0.0f;
    }
  }
}

struct DenseCase {
  Plane search;
  Plane patch;
  std::int32_t x0, x1, y0, y1;
  float min_coverage;
};

DenseCase full_plane_case() {
  DenseCase c;
  c.search = high_passed_plane(320, 262, 2);
  mask_rect(c.search, 140, 100, 20, 12);
  mask_rect(c.search, 10, 200, 60, 30);
  c.patch = crop(c.search, 130, 90, 64, 64);
  c.x0 = 0;
  c.x1 = 320 - 64;
  c.y0 = 0;
  c.y1 = 262 - 64;
  c.min_coverage = 2048.0f;
  return c;
}

// The query lies wholly inside the window at every offset: x in [-35, -23], y in [-24, -12].
DenseCase scale_step_case() {
  DenseCase c;
  c.search = high_passed_plane(142, 80, 4);
  mask_rect(c.search, 0, 0, 30, 8);
  mask_rect(c.search, 120, 60, 22, 20);
  c.patch = high_passed_plane(200, 117, 5);
  for (std::size_t r = 0; r < 80; ++r) {
    for (std::size_t k = 0; k < 142; ++k)
      c.patch.values[(r + 18) * 200 + k + 29] = c.search.values[r * 142 + k];
  }
  c.x0 = -35;
  c.x1 = -23;
  c.y0 = -24;
  c.y1 = -12;
  c.min_coverage = 0.5f * 142 * 80;
  return c;
}

void run_ours(benchmark::State& state, const DenseCase& c, Path path) {
  const PathChoice choice(path);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        search_correlation_window(c.search, c.patch, c.x0, c.x1, c.y0, c.y1, 1, c.min_coverage, 1));
  }
}

void dense_64x64_over_320x262(benchmark::State& state, Path path) {
  run_ours(state, full_plane_case(), path);
}
void dense_142x80_in_200x117_radius6(benchmark::State& state, Path path) {
  run_ours(state, scale_step_case(), path);
}

BENCHMARK_CAPTURE(dense_64x64_over_320x262, avx2, Path::avx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dense_64x64_over_320x262, scalar, Path::scalar)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dense_142x80_in_200x117_radius6, avx2, Path::avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(dense_142x80_in_200x117_radius6, scalar, Path::scalar)
    ->Unit(benchmark::kMicrosecond);

#if ZN_BENCH_OPENCV
cv::Mat as_mat(const std::vector<float>& cells, std::size_t width, std::size_t height) {
  return cv::Mat(static_cast<int>(height), static_cast<int>(width), CV_32F,
                 const_cast<float*>(cells.data()));
}

void run_opencv(benchmark::State& state, const cv::Mat& image, const cv::Mat& templ,
                const cv::Mat& mask) {
  cv::setNumThreads(1);
  cv::Mat result;
  for (auto _ : state) {
    cv::matchTemplate(image, templ, result, cv::TM_CCOEFF_NORMED, mask);
    benchmark::DoNotOptimize(result.data);
  }
}

void dense_64x64_over_320x262_opencv(benchmark::State& state) {
  const DenseCase c = full_plane_case();
  run_opencv(state, as_mat(c.search.values, 320, 262), as_mat(c.patch.values, 64, 64),
             as_mat(c.patch.weights, 64, 64));
}

// The window's cells that the 13 x 13 offsets cover, with the query as the template.
void dense_142x80_in_200x117_radius6_opencv(benchmark::State& state) {
  const DenseCase c = scale_step_case();
  const cv::Mat window = as_mat(c.patch.values, 200, 117)(cv::Rect(23, 12, 142 + 12, 80 + 12));
  run_opencv(state, window, as_mat(c.search.values, 142, 80), as_mat(c.search.weights, 142, 80));
}

BENCHMARK(dense_64x64_over_320x262_opencv)
    ->Name("dense_64x64_over_320x262/opencv")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(dense_142x80_in_200x117_radius6_opencv)
    ->Name("dense_142x80_in_200x117_radius6/opencv")
    ->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
}  // namespace zn::bench

BENCHMARK_MAIN();
