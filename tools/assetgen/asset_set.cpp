/*
 * Turns map pictures and an atlas document into named byte buffers and writes them under a folder.
 * build_assets makes the terrain templates first, because the terrain, luminance and context files
 * all come from that one list, while the region pictures are resampled straight from the map.
 * generate_synthetic feeds it a world made from a seed, and generate_assets keeps only the
 * resulting assets. The first error ends the work and is handed up as text.
 */
#include "assetgen/asset_set.hpp"

#include "assetgen/dungeon_label.hpp"
#include "assetgen/master_picture.hpp"
#include "assetgen/route_table.hpp"
#include "assetgen/world.hpp"

#include <algorithm>
#include <cmath>

namespace zn::assetgen {

namespace {

constexpr float kWebpQuality = 72.0f;

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

std::expected<AssetSet, std::string> build_assets(const MapPictures& pictures, const Json& atlas) {
  const auto routes = atlas_routes(atlas);
  if (!routes) {
    return std::unexpected(routes.error());
  }
  AssetSet set;
  set.templates.push_back(overview_template(pictures));
  for (const AtlasRoute& r : *routes) {
    set.templates.push_back(route_template(pictures, r.id, r.bounds));
  }
  set.files["atlas.json.zlib"] = zlib_compress(text_bytes(atlas_text(atlas)));
  set.files["terrain_templates.bin"] = zlib_compress(terrain_container(set.templates));
  set.files["terrain_luminance.bin"] = zlib_compress(luminance_stream(set.templates));
  auto context = encode_png(context_picture(set.templates));
  if (!context) {
    return std::unexpected(context.error());
  }
  set.files["minimap_context.png"] = std::move(*context);
  auto label = render_dungeon_label();
  if (!label) {
    return std::unexpected(label.error());
  }
  auto label_png = encode_png(*label);
  if (!label_png) {
    return std::unexpected(label_png.error());
  }
  set.files["dungeon_label.png"] = std::move(*label_png);

  struct Region {
    std::string key;
    WorldRect area;
    int width;
    int height;
  };
  // The unit square is the whole map in the coordinates that route bounds use too, so one loop can
  // cut out the overview and the routes.
  std::vector<Region> regions{{std::string(kOverviewPictureKey),
                               {0.0, 0.0, 1.0, 1.0},
                               kSanctuaryPictureWidth,
                               kSanctuaryPictureHeight}};
  for (const AtlasRoute& r : *routes) {
    regions.push_back({r.id, r.bounds, kRoutePictureWidth, kRoutePictureHeight});
  }
  for (const Region& region : regions) {
    auto webp = encode_webp(
        resampled_rgb(pictures.map, pictures.frame, region.area, region.width, region.height),
        kWebpQuality);
    if (!webp) {
      return std::unexpected(webp.error());
    }
    // The route id becomes the file name, so ids must be unique: a repeated id would replace the
    // earlier picture under the same key.
    set.files["regions/" + region.key + ".webp"] = std::move(*webp);
  }
  return set;
}

std::expected<void, std::string> write_assets(const AssetSet& assets,
                                              const std::filesystem::path& folder) {
  for (const auto& [name, bytes] : assets.files) {
    // Stops at the first failure; files written before it stay in the folder.
    if (auto written = write_file(folder / name, bytes); !written) {
      return written;
    }
  }
  return {};
}

std::expected<SyntheticAssets, std::string> generate_synthetic(std::uint64_t seed) {
  const World world(seed);
  auto pictures = render_master(world);
  if (!pictures) {
    return std::unexpected(pictures.error());
  }
  SyntheticAssets out{std::move(*pictures), atlas_document(world.layout(), seed), {}};
  // The pictures were moved into out above, so they must be read from there and no longer from the
  // local.
  auto assets = build_assets(out.pictures, out.atlas);
  if (!assets) {
    return std::unexpected(assets.error());
  }
  out.assets = std::move(*assets);
  return out;
}

std::expected<AssetSet, std::string> generate_assets(std::uint64_t seed) {
  auto synthetic = generate_synthetic(seed);
  if (!synthetic) {
    return std::unexpected(synthetic.error());
  }
  // Only the assets are moved out; the pictures and the atlas end with the local.
  return std::move(synthetic->assets);
}

}  // namespace zn::assetgen
