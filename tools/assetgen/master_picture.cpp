/*
 * Renders the whole map and an apron around it into two pictures of equal size, one per style. The
 * frame is fixed first, since it defines how pixels map to world coordinates; bands of rows are
 * then filled in parallel, each writing only its own rows. Icons and names go onto the map picture
 * alone, after all terrain is done, because they are blended over it.
 */
#include "assetgen/master_picture.hpp"

#include "assetgen/broad_fields_grid.hpp"
#include "assetgen/map_marks.hpp"
#include "assetgen/parallel.hpp"
#include "assetgen/route_table.hpp"

#include <cmath>

namespace zn::assetgen {

namespace {

// Equals the step broad_step() gives at 8192 pixels per unit, the default map width here.
constexpr int kGrid = 4;

}  // namespace

std::expected<MapPictures, std::string> render_master(const World& world, int map_width,
                                                      int apron) {
  MapPictures out;
  const int map_height = static_cast<int>(std::lround(map_width / kSanctuaryAspect));
  out.frame = {static_cast<double>(apron), static_cast<double>(apron),
               static_cast<double>(map_width), static_cast<double>(map_height)};
  for (Picture* p : {&out.map, &out.minimap}) {
    p->width = map_width + 2 * apron;
    p->height = map_height + 2 * apron;
    p->channels = 3;
    p->pixels.resize(static_cast<std::size_t>(p->width) * static_cast<std::size_t>(p->height) * 3);
  }
  const double pixel = 1.0 / out.frame.height;
  const int width = out.map.width;
  const int height = out.map.height;
  // Takes pixel centres to whole-map units: with an apron of 384 and a map width of 8192, column
  // 384 lies at 0.5 / 8192 and column 0 at about -0.047, outside the map.
  auto x_of = [&](double col) { return (col + 0.5 - out.frame.left) / out.frame.width; };
  auto y_of = [&](double row) { return (row + 0.5 - out.frame.top) / out.frame.height; };
  // The broad fields on a grid of every kGrid-th pixel, interpolated in between; each band
  // of kGrid rows computes its own two grid rows, so bands are independent.
  const int nodes = width / kGrid + 2;
  // Rounded up so that leftover rows get a band: 10 rows make 3 bands, the last with 2 rows.
  const std::size_t bands = static_cast<std::size_t>((height + kGrid - 1) / kGrid);
  parallel_for(bands, [&](std::size_t band) {
    std::vector<World::BroadFields> upper(static_cast<std::size_t>(nodes)), lower(upper.size());
    const int r0 = static_cast<int>(band) * kGrid;
    for (int i = 0; i < nodes; ++i) {
      upper[static_cast<std::size_t>(i)] = world.broad_fields(x_of(i * kGrid), y_of(r0));
      lower[static_cast<std::size_t>(i)] = world.broad_fields(x_of(i * kGrid), y_of(r0 + kGrid));
    }
    for (int row = r0; row < std::min(height, r0 + kGrid); ++row) {
      const double fy = static_cast<double>(row - r0) / kGrid;
      const std::size_t offset =
          static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 3;
      for (int col = 0; col < width; ++col) {
        const int i = col / kGrid;
        const double fx = static_cast<double>(col - i * kGrid) / kGrid;
        const World::BroadFields broad = interpolate_broad_fields(
            upper[static_cast<std::size_t>(i)], upper[static_cast<std::size_t>(i + 1)],
            lower[static_cast<std::size_t>(i)], lower[static_cast<std::size_t>(i + 1)], fx, fy);
        // One terrain() call supplies both styles, so the two pictures agree pixel for pixel.
        const TerrainColours t = world.terrain(x_of(col), y_of(row), pixel, broad);
        for (std::size_t k = 0; k < 3; ++k) {
          out.map.pixels[offset + static_cast<std::size_t>(col) * 3 + k] = t.map[k];
          out.minimap.pixels[offset + static_cast<std::size_t>(col) * 3 + k] = t.minimap[k];
        }
      }
    }
  });
  // A failure here discards the finished terrain as well; the caller gets only the error.
  if (auto marks = draw_map_marks(out.map, out.frame, world.layout()); !marks) {
    return std::unexpected(marks.error());
  }
  return out;
}

}  // namespace zn::assetgen
