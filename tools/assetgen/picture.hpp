// Pictures the generator works with, and the frame that places the whole map in them.
#pragma once

#include "assetgen/world_layout.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace zn::assetgen {

// 8-bit pixels, `channels` bytes each (1 grey, 3 RGB, 4 RGBA), row-major.
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<std::uint8_t> pixels;

  const std::uint8_t* at(int x, int y) const {
    return &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)) *
                   static_cast<std::size_t>(channels)];
  }
};

// Where the whole map lies in a picture: whole-map (0, 0) at pixel position (left, top),
// (1, 1) at (left + width, top + height). A picture may show more than the map (an apron).
struct MapFrame {
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;

  double to_px(double x) const { return left + x * width; }
  double to_py(double y) const { return top + y * height; }
};

// The map drawn in both styles, the same frame for both.
struct MapPictures {
  Picture map;
  Picture minimap;
  MapFrame frame;
};

// Per-pixel values for area_average.
inline std::array<double, 1> pixel_luma(const std::uint8_t* p) {
  return {(0.587 * p[1] + 0.299 * p[0]) + 0.114 * p[2]};
}
inline std::array<double, 3> pixel_rgb(const std::uint8_t* p) {
  return {static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])};
}
// Whether a colour passes the luminance grid's validity test (luma 9 to 232, bright
// colours close to grey); only terrain does, icons and text do not.
inline bool valid_pixel(const std::uint8_t* p) {
  const double l = pixel_luma(p)[0];
  const int hi = std::max({p[0], p[1], p[2]});
  const int lo = std::min({p[0], p[1], p[2]});
  return l >= 9.0 && l <= 232.0 && (l <= 70.0 || lo * 50 >= hi * 19);
}
inline std::array<double, 1> pixel_valid(const std::uint8_t* p) {
  return {valid_pixel(p) ? 1.0 : 0.0};
}

// Mean of each channel over the picture area that a grid of out_w x out_h cells laid over
// `area` (whole-map units) covers; pixels are weighted by how much of them a cell covers,
// and positions outside the picture take the nearest edge pixel. `pixel_value` turns one
// pixel into N values. Result: out_w * out_h * N doubles, row-major.
template <int N, class PixelValue>
std::vector<double> area_average(const Picture& picture, const MapFrame& frame,
                                 const WorldRect& area, int out_w, int out_h,
                                 PixelValue pixel_value);

// The area of an RGB picture drawn at width x height pixels by area averaging.
Picture resampled_rgb(const Picture& picture, const MapFrame& frame, const WorldRect& area,
                      int width, int height);

}  // namespace zn::assetgen

#include "assetgen/picture_impl.hpp"
