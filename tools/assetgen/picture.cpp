/*
 * Averages the area's colours as doubles through area_average, then rounds each channel and clamps
 * it to a byte, so a mean of 254.6 is stored as 255.
 */
#include "assetgen/picture.hpp"

namespace zn::assetgen {

Picture resampled_rgb(const Picture& picture, const MapFrame& frame, const WorldRect& area,
                      int width, int height) {
  const auto rgb = area_average<3>(picture, frame, area, width, height, pixel_rgb);
  Picture out{width, height, 3, std::vector<std::uint8_t>(rgb.size())};
  std::transform(rgb.begin(), rgb.end(), out.pixels.begin(), [](double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  });
  return out;
}

}  // namespace zn::assetgen
