/*
 * Shrinks parts of the map pictures and enlarges template planes, and saves each result as a PNG,
 * returning the first error it meets. Map areas go through downscaled, which picks a height that
 * keeps the proportions, while the planes are copied byte by byte.
 */
#include "assetgen/preview.hpp"

#include <algorithm>
#include <cmath>

namespace zn::assetgen {

namespace {

constexpr int kPreviewWidth = 640;
constexpr std::string_view kStyleRoute = "hawezar-marsh";

Picture downscaled(const Picture& picture, const MapFrame& frame, const WorldRect& area,
                   int width) {
  // The height follows from the area's shape in pixels: the whole map in a frame of 1000 x 800,
  // drawn 640 wide, gives 640 * 800 / 1000 = 512.
  const int height = static_cast<int>(
      std::lround(width * area.height * frame.height / (area.width * frame.width)));
  return resampled_rgb(picture, frame, area, width, height);
}

// The template's two planes one above the other, at twice their size.
Picture planes_picture(const TerrainTemplateData& t) {
  Picture out{t.width * 2, t.height * 4, 1, {}};
  for (const Bytes* plane : {&t.luminance, &t.feature}) {
    // Halving x and y with integer division repeats each value in a 2 x 2 block, so a row a, b, c
    // comes out twice as a, a, b, b, c, c. Pixels are appended in row order, which puts the
    // luminance plane on top.
    for (int y = 0; y < t.height * 2; ++y) {
      for (int x = 0; x < t.width * 2; ++x) {
        out.pixels.push_back((*plane)[static_cast<std::size_t>((y / 2) * t.width + x / 2)]);
      }
    }
  }
  return out;
}

std::expected<void, std::string> save_png(const Picture& picture,
                                          const std::filesystem::path& path) {
  const auto png = encode_png(picture);
  if (!png) {
    return std::unexpected(png.error());
  }
  return write_file(path, *png);
}

}  // namespace

std::expected<void, std::string> write_previews(const MapPictures& pictures, const AssetSet& assets,
                                                const Json& atlas,
                                                const std::filesystem::path& folder) {
  const WorldRect whole{0.0, 0.0, 1.0, 1.0};
  if (auto s = save_png(downscaled(pictures.map, pictures.frame, whole, kPreviewWidth),
                        folder / "world_map.png");
      !s) {
    return s;
  }
  const auto routes = atlas_routes(atlas);
  if (!routes) {
    return std::unexpected(routes.error());
  }
  // If no route has this id, the styles picture is left out without an error.
  for (const AtlasRoute& r : *routes) {
    if (r.id != kStyleRoute) {
      continue;
    }
    // The map's style above the minimap's, for the same area.
    Picture both = downscaled(pictures.map, pictures.frame, r.bounds, kPreviewWidth / 2);
    // The same area, frame and width give both pictures the same size, so adding the heights and
    // appending the pixels is enough to stack them.
    const Picture minimap =
        downscaled(pictures.minimap, pictures.frame, r.bounds, kPreviewWidth / 2);
    both.height += minimap.height;
    both.pixels.insert(both.pixels.end(), minimap.pixels.begin(), minimap.pixels.end());
    if (auto s = save_png(both, folder / (r.id + "_styles.png")); !s) {
      return s;
    }
  }
  // A name that matches no template writes nothing and is not an error.
  for (const char* name : {"kehjistan-geakul", "scosglen-forest"}) {
    for (const TerrainTemplateData& t : assets.templates) {
      if (t.name == name) {
        if (auto s = save_png(planes_picture(t), folder / (t.name + "_planes.png")); !s) {
          return s;
        }
      }
    }
  }
  return {};
}

}  // namespace zn::assetgen
