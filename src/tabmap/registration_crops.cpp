/*
 * Works out the crop rectangles by proportion and maps an answer from the wide crop back to the
 * frame.
 */
#include "tabmap/registration_crops.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"

namespace zn {

std::optional<WideCrop> wide_crop(std::uint32_t width, std::uint32_t height) {
  if (!(static_cast<float>(width) > 2.0f * static_cast<float>(height))) return std::nullopt;
  // A 3440 x 1440 frame gets a nominal width of 2304 and an x of 568.
  const auto nominal =
      saturating_cast<std::uint32_t>(std::round(1.6f * static_cast<float>(height)));
  // A nominal width beyond the frame wraps here and the min leaves an empty crop.
  const std::uint32_t x = std::min(width, (width - nominal) / 2);
  return WideCrop{{x, 0, std::min(width - x, nominal), height}, nominal};
}

RankedMatch from_wide_crop(const RankedMatch& answer, const WideCrop& wide,
                           std::uint32_t frame_width) {
  RankedMatch whole = answer;
  // With that crop the share is about 0.67, and x 0.5 maps to 0.335 + 0.165 = 0.5, the centre
  // again.
  const float share = static_cast<float>(wide.nominal_width) / static_cast<float>(frame_width);
  whole.best.scale = answer.best.scale * share;
  whole.best.x =
      answer.best.x * share + static_cast<float>(wide.rect.x) / static_cast<float>(frame_width);
  return whole;
}

PixelRect margin_crop(std::uint32_t width, std::uint32_t height) {
  // Integer division: 1920 x 1080 gives x 240, y 216 and a crop of 1440 x 648.
  const std::uint32_t x = width / 8;
  const std::uint32_t y = height / 5;
  return {x, y, width - 2 * x, height - 2 * y};
}

}  // namespace zn
