// The map's pictures as files: what `assetgen world` writes and `assetgen build` reads.
#pragma once

#include "assetgen/atlas_document.hpp"
#include "assetgen/picture.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace zn::assetgen {

// Both pictures show the whole map with `apron` pixels of surroundings on every side.
std::expected<MapPictures, std::string> load_map_pictures(const std::filesystem::path& map,
                                                          const std::filesystem::path& minimap,
                                                          int apron);
std::expected<Json, std::string> load_route_data(const std::filesystem::path& path);

std::expected<void, std::string> save_map_pictures(const MapPictures& pictures, const Json& routes,
                                                   const std::filesystem::path& folder);

}  // namespace zn::assetgen
