// The parts of a Tab-map capture that the registration looks at besides the whole frame:
// the centred crop of an ultra-wide capture, where the map shows at the aspect of an ordinary
// screen, and the inner margin crop that the zoom-step grids are cut from.
#pragma once

#include <cstdint>
#include <optional>

#include "core/screen_rect.hpp"
#include "tabmap/candidate_ranking.hpp"

namespace zn {

struct WideCrop {
  PixelRect rect;                   // empty for a frame of height 0
  std::uint32_t nominal_width = 0;  // round(1.6 x height)
};

// None unless the frame is wider than twice its height.
std::optional<WideCrop> wide_crop(std::uint32_t width, std::uint32_t height);

// The crop's answer in fractions of the whole frame: the scale and x shrink by the crop's
// share of the width, x moves by the crop's offset; y, the scores and the kind stay.
RankedMatch from_wide_crop(const RankedMatch& answer, const WideCrop& wide,
                           std::uint32_t frame_width);

// An eighth of the width and a fifth of the height off each side.
PixelRect margin_crop(std::uint32_t width, std::uint32_t height);

}  // namespace zn
