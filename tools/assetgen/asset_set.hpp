// Every embedded asset, made from the map's pictures and the atlas document, whatever
// their source (the synthetic world or pictures given as files).
#pragma once

#include "assetgen/atlas_document.hpp"
#include "assetgen/encoding.hpp"
#include "assetgen/picture.hpp"
#include "assetgen/terrain_planes.hpp"

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zn::assetgen {

struct AssetSet {
  std::vector<TerrainTemplateData> templates;  // overview first, then the routes in atlas order
  std::map<std::string, Bytes> files;          // path under assets/ -> bytes
};

inline constexpr int kSanctuaryPictureWidth = 1150;
inline constexpr int kSanctuaryPictureHeight = 940;
inline constexpr int kRoutePictureWidth = 1170;
inline constexpr int kRoutePictureHeight = 685;

std::expected<AssetSet, std::string> build_assets(const MapPictures& pictures, const Json& atlas);

std::expected<void, std::string> write_assets(const AssetSet& assets,
                                              const std::filesystem::path& folder);

// The synthetic world of the seed: its master pictures, its atlas and the assets made
// from them.
struct SyntheticAssets {
  MapPictures pictures;
  Json atlas;
  AssetSet assets;
};
std::expected<SyntheticAssets, std::string> generate_synthetic(std::uint64_t seed);
std::expected<AssetSet, std::string> generate_assets(std::uint64_t seed);

inline constexpr std::uint64_t kDefaultSeed = 20261221;

}  // namespace zn::assetgen
