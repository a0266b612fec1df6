// The small captures of the loop's fast path: the minimap square alone, or a probe that also
// covers the Tab map's red mark and a band across the upper middle of the screen, which tell
// when the play view has given way to the Tab map or a dark screen.
#pragma once

#include <cstdint>
#include <optional>

#include "core/norm_geometry.hpp"
#include "core/rgba_image.hpp"
#include "core/screen_rect.hpp"

namespace zn {

inline constexpr std::uint32_t PROBE_MIN_CLIENT_WIDTH = 400;
inline constexpr std::uint32_t PROBE_MIN_CLIENT_HEIGHT = 300;

// The largest square centred in the minimap rectangle of a client of width x height.
PixelRect minimap_square(std::uint32_t width, std::uint32_t height, NormRect minimap_rect);

// The smallest rectangle covering the red probe, the minimap square and the sample band.
PixelRect probe_rect(std::uint32_t width, std::uint32_t height, PixelRect square);

// The minimap square cut out of a probe capture taken at origin (client pixels); none when
// the pass must capture the whole client instead: a client under 400 x 300, the red mark
// (the Tab map may have opened) or fewer than 12 of the 16 band samples lit (a dark screen).
std::optional<CapturedFrame> minimap_from_probe(const CapturedFrame& probe, PixelRect origin,
                                                std::uint32_t width, std::uint32_t height,
                                                PixelRect square);

}  // namespace zn
