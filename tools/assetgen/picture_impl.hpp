// Template code of picture.hpp.
#pragma once

#include "assetgen/parallel.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zn::assetgen {

namespace detail {

// One source pixel and its share of an output cell. A cell's shares add up to 1 apart from
// rounding, and an index can repeat where the cell reaches past the picture's edge.
struct Tap {
  int index;
  double weight;
};

// Pixel taps of each output cell along one axis: [begin, end) in pixel units split into
// `cells` equal parts.
inline std::vector<std::vector<Tap>> box_taps(double begin, double end, int cells, int limit) {
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(cells));
  const double size = (end - begin) / cells;
  for (int c = 0; c < cells; ++c) {
    const double a = begin + c * size;
    const double b = a + size;
    // Visits each pixel the cell touches and measures the overlap. Splitting 0 to 5 into 2 cells
    // gives size 2.5: cell 0 takes pixels 0, 1, 2 with weights 0.4, 0.4, 0.2, and cell 1 takes 2,
    // 3, 4 with 0.2, 0.4, 0.4.
    for (int p = static_cast<int>(std::floor(a)); p < static_cast<int>(std::ceil(b)); ++p) {
      const double w = std::min(b, p + 1.0) - std::max(a, static_cast<double>(p));
      if (w > 0.0) {
        // Only the index is clamped; the weight stays, so the edge pixel stands in for what lies
        // outside and the total is unchanged.
        taps[static_cast<std::size_t>(c)].push_back({std::clamp(p, 0, limit - 1), w / size});
      }
    }
  }
  return taps;
}

}  // namespace detail

template <int N, class PixelValue>
std::vector<double> area_average(const Picture& picture, const MapFrame& frame,
                                 const WorldRect& area, int out_w, int out_h,
                                 PixelValue pixel_value) {
  // A pixel's weight is its column share times its row share, so one list per axis is enough for
  // the whole grid.
  const auto columns =
      detail::box_taps(frame.to_px(area.x), frame.to_px(area.x + area.width), out_w, picture.width);
  const auto rows = detail::box_taps(frame.to_py(area.y), frame.to_py(area.y + area.height), out_h,
                                     picture.height);
  std::vector<double> out(static_cast<std::size_t>(out_w) * static_cast<std::size_t>(out_h) * N,
                          0.0);
  // Each job fills its own line and copies it to its own slice of the result, so the threads need
  // no lock.
  parallel_for(static_cast<std::size_t>(out_h), [&](std::size_t r) {
    std::vector<double> line(static_cast<std::size_t>(out_w) * N, 0.0);
    for (const detail::Tap& row : rows[r]) {
      for (std::size_t c = 0; c < columns.size(); ++c) {
        std::array<double, N> sum{};
        for (const detail::Tap& col : columns[c]) {
          const std::array<double, N> v = pixel_value(picture.at(col.index, row.index));
          for (int k = 0; k < N; ++k) {
            sum[static_cast<std::size_t>(k)] += col.weight * v[static_cast<std::size_t>(k)];
          }
        }
        for (int k = 0; k < N; ++k) {
          line[c * N + static_cast<std::size_t>(k)] +=
              row.weight * sum[static_cast<std::size_t>(k)];
        }
      }
    }
    std::copy(line.begin(), line.end(), out.begin() + static_cast<std::ptrdiff_t>(r * line.size()));
  });
  return out;
}

}  // namespace zn::assetgen
