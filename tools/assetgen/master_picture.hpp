// The master pictures of the synthetic world: the whole map, and an apron of terrain
// around it, in the map's style (with icons and labels) and in the minimap's style.
#pragma once

#include "assetgen/picture.hpp"
#include "assetgen/world.hpp"

#include <expected>
#include <string>

namespace zn::assetgen {

inline constexpr int kMasterMapWidth = 8192;
inline constexpr int kMasterApron = 384;

std::expected<MapPictures, std::string> render_master(const World& world,
                                                      int map_width = kMasterMapWidth,
                                                      int apron = kMasterApron);

}  // namespace zn::assetgen
