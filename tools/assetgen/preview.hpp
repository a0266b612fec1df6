// Small pictures for people: the whole map, one route area in both styles, and the planes
// of two route templates.
#pragma once

#include "assetgen/asset_set.hpp"

namespace zn::assetgen {

std::expected<void, std::string> write_previews(const MapPictures& pictures, const AssetSet& assets,
                                                const Json& atlas,
                                                const std::filesystem::path& folder);

}  // namespace zn::assetgen
