// What the game's map draws over the terrain: icons and place names. They are saturated
// or near white, so the luminance grid masks them, as it masks them on a real capture.
#pragma once

#include "assetgen/picture.hpp"
#include "assetgen/world_layout.hpp"

#include <expected>
#include <string>

namespace zn::assetgen {

std::expected<void, std::string> draw_map_marks(Picture& picture, const MapFrame& frame,
                                                const WorldLayout& layout);

}  // namespace zn::assetgen
