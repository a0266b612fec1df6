#include "core/local_mean.hpp"

#include <algorithm>
#include <vector>

#include "core/plane_checks.hpp"

namespace zn {
namespace {

// (width + 1) x (height + 1) running sums, zero in the first row and column.
class IntegralImage {
 public:
  IntegralImage(std::size_t width, std::size_t height)
      : stride_(width + 1), sums_((width + 1) * (height + 1), 0.0) {}

  void accumulate_row(std::size_t y, const auto& cell_value) {
    double running = 0.0;
    for (std::size_t x = 0; x + 1 < stride_; ++x) {
      running += cell_value(x);
      sums_[(y + 1) * stride_ + x + 1] = sums_[y * stride_ + x + 1] + running;
    }
  }

  // Sum over [x0, x1) x [y0, y1).
  double box(std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1) const {
    return sums_[y1 * stride_ + x1] - sums_[y0 * stride_ + x1] - sums_[y1 * stride_ + x0] +
           sums_[y0 * stride_ + x0];
  }

 private:
  std::size_t stride_;
  std::vector<double> sums_;
};

}  // namespace

Plane remove_local_mean(const Plane& plane, std::size_t radius) {
  check_plane_size(plane);
  const std::size_t width = plane.width;
  const std::size_t height = plane.height;
  IntegralImage weighted(width, height);
  IntegralImage weight(width, height);
  for (std::size_t y = 0; y < height; ++y) {
    const float* v = plane.values.data() + y * width;
    const float* w = plane.weights.data() + y * width;
    weighted.accumulate_row(y, [&](std::size_t x) { return static_cast<double>(w[x] * v[x]); });
    weight.accumulate_row(y, [&](std::size_t x) { return static_cast<double>(w[x]); });
  }

  Plane out;
  out.width = width;
  out.height = height;
  out.weights = plane.weights;
  out.values.assign(width * height, 0.0f);
  for (std::size_t y = 0; y < height; ++y) {
    const std::size_t y0 = y > radius ? y - radius : 0;
    const std::size_t y1 = radius < height - y ? y + radius + 1 : height;
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t cell = y * width + x;
      if (!(plane.weights[cell] > 0.0f)) continue;
      const std::size_t x0 = x > radius ? x - radius : 0;
      const std::size_t x1 = radius < width - x ? x + radius + 1 : width;
      const double sw = weight.box(x0, x1, y0, y1);
      // Only negative weights elsewhere in the box could leave no weight: keep the value.
      if (sw > 0.0) {
        out.values[cell] =
            plane.values[cell] - static_cast<float>(weighted.box(x0, x1, y0, y1) / sw);
      } else {
        out.values[cell] = plane.values[cell];
      }
    }
  }
  return out;
}

}  // namespace zn
