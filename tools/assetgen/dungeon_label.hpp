// The "세계지도" label of the map's left panel, 68 x 20 RGBA, fully opaque.
#pragma once

#include "assetgen/picture.hpp"

#include <expected>
#include <string>

namespace zn::assetgen {

inline constexpr int kDungeonLabelWidth = 68;
inline constexpr int kDungeonLabelHeight = 20;

std::expected<Picture, std::string> render_dungeon_label();

}  // namespace zn::assetgen
