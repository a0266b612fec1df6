// The player's arrow on the Tab map, found by a pattern of light and dark point pairs.
#pragma once

#include <optional>

#include "core/norm_geometry.hpp"
#include "core/rgba_image.hpp"

namespace zn {

// Fractions of the capture's width and height; none without a hit, when equally good hits
// lie apart, or when the best one lies on a dark fill such as a panel's.
std::optional<Point> find_player_marker(const CapturedFrame& capture);

}  // namespace zn
