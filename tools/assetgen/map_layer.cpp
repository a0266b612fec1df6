/*
 * Paints the world into part of a capture in two styles, the large map and the minimap. Both go
 * through render_terrain, which turns pixels into whole-map coordinates, asks the world for
 * colours and hands each to a callback that stores it, and both are darkened by a FogField built
 * for the same pixel grid. The large map is rendered into a picture no larger than its box,
 * fogged, resampled into the box and only then given its marks, so icons and names are neither
 * blurred nor fogged. The minimap is written straight into the capture, without marks.
 */
#include "assetgen/map_layer.hpp"

#include "assetgen/broad_fields_grid.hpp"
#include "assetgen/map_marks.hpp"
#include "assetgen/noise.hpp"
#include "assetgen/parallel.hpp"
#include "assetgen/route_table.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zn::assetgen {

namespace {

// Rises from 0 at e0 to 1 at e1 with zero slope at both ends; a quarter of the way gives 0.15625.
// The edges must differ, as their distance is the divisor.
double smooth(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// How deep under the fog points lie, 0 (explored) to 1, with about `coverage` of the map
// under it. The cloud field is smooth, so it is sampled every kFogStep pixels of a grid
// and interpolated.
class FogField {
 public:
  static constexpr int kFogStep = 8;

  // Pixel (i, j) of the grid lies at (x0 + (i + 0.5) dx, y0 + (j + 0.5) dy).
  FogField(int width, int height, double x0, double y0, double dx, double dy, double coverage,
           std::uint64_t seed, std::optional<WorldPoint> explored_at)
      : columns_(width / kFogStep + 2),
        threshold_(0.42 - 0.84 * std::clamp(coverage, 0.0, 1.0)),
        off_(coverage <= 0.0) {
    // The threshold falls from 0.42 to -0.42 as coverage goes from 0 to 1, and ground whose field
    // value lies above it is fogged. Without coverage the nodes stay empty, so depth() must test
    // off_ before it reads them.
    if (off_) {
      return;
    }
    // One node for the last cell's start and one beyond it: 100 rows give 12 + 2 = 14 nodes, and
    // row 99 reads nodes 12 and 13.
    const int rows = height / kFogStep + 2;
    nodes_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows));
    const FractalNoise clouds{seed + 7, 9.0, 4, 0.5};
    parallel_for(static_cast<std::size_t>(rows), [&](std::size_t r) {
      for (int c = 0; c < columns_; ++c) {
        const double x = x0 + (c * kFogStep + 0.5) * dx;
        const double y = y0 + (static_cast<double>(r) * kFogStep + 0.5) * dy;
        // Multiplying x by the aspect puts both axes in map heights, so neither the clouds nor the
        // explored hole is stretched.
        double f = fractal(clouds, x * kSanctuaryAspect, y);
        if (explored_at) {
          const double ex = (x - explored_at->x) * kSanctuaryAspect;
          const double ey = y - explored_at->y;
          // Clears a round hole about the explored point: the field drops by 1.5 there, by about
          // 0.55 at 0.05 map heights and by under 0.03 at 0.1. The noise stays within about 0.71
          // of zero, so the value at the point itself falls below the threshold even at full
          // coverage.
          f -= 1.5 * std::exp(-(ex * ex + ey * ey) / (0.05 * 0.05));
        }
        nodes_[r * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c)] = f;
      }
    });
  }

  // Interpolates the four nodes around the pixel and passes the result through a band 0.1 wide
  // about the threshold, which gives the fog a soft edge, 0.5 deep right at the threshold. The
  // pixel must lie in the grid given to the constructor. This only reads, so rows can call it in
  // parallel.
  double depth(int col, int row) const {
    if (off_) {
      return 0.0;
    }
    const int c = col / kFogStep;
    const int r = row / kFogStep;
    const double fx = static_cast<double>(col - c * kFogStep) / kFogStep;
    const double fy = static_cast<double>(row - r * kFogStep) / kFogStep;
    auto node = [&](int cc, int rr) {
      return nodes_[static_cast<std::size_t>(rr) * static_cast<std::size_t>(columns_) +
                    static_cast<std::size_t>(cc)];
    };
    const double top = node(c, r) + (node(c + 1, r) - node(c, r)) * fx;
    const double bottom = node(c, r + 1) + (node(c + 1, r + 1) - node(c, r + 1)) * fx;
    return smooth(threshold_ - 0.05, threshold_ + 0.05, top + (bottom - top) * fy);
  }

 private:
  int columns_;
  double threshold_;
  bool off_;
  std::vector<double> nodes_;
};

// Unexplored ground: dark clouds, luma below 9.
void fog_over(std::uint8_t* p, double depth, double x, double y, std::uint64_t seed) {
  if (depth <= 0.0) {
    return;
  }
  // The noise stays within about 0.71 of zero, so fogged runs from roughly 2.2 to 8.8 and is never
  // negative, which the cast to a byte relies on.
  const double cloud = 0.5 + gradient_noise(x * 300.0, y * 300.0, seed + 11);
  for (int k = 0; k < 3; ++k) {
    const double fogged = 3.0 + 4.0 * cloud + (k == 2 ? 1.0 : 0.0);
    p[k] = static_cast<std::uint8_t>(std::lround(p[k] * (1.0 - depth) + fogged * depth));
  }
}

// The black ground around the map, which a capture does not count; with the interface
// panels made more translucent than the game's (the stress set) it lightens with them.
std::array<std::uint8_t, 3> surroundings(double x, double y, double panels, std::uint64_t seed) {
  // Panels at or above the default add nothing; 0.2 below it adds 30 to each channel.
  const double lift = 150.0 * std::max(0.0, Distortion{}.panels - panels);
  const double v = 2.0 + lift + 2.0 * gradient_noise(x * 40.0, y * 40.0, seed + 5);
  const auto b = static_cast<std::uint8_t>(std::lround(v));
  return {b, b, static_cast<std::uint8_t>(b + 1)};
}

// The map's icons and names near the visible area, drawn into the box at their places
// but no larger than at `mark_height` pixels per map height: the game keeps them at a
// readable size however close the zoom.
void draw_marks(const WorldLayout& layout, Picture& screen, const PixelBox& box,
                const MapView& view, double mark_height) {
  const double map_height = view.pixels_per_unit / kSanctuaryAspect;
  // With a map 16000 pixels high and a mark_height of 4000, marks are sized as for 4000 pixels but
  // still placed by the view.
  const double h = std::min(map_height, mark_height);
  const double margin = 0.05 * map_height / h;
  const double x0 = (box.x - view.origin_x) / view.pixels_per_unit;
  const double y0 = (box.y - view.origin_y) / map_height;
  // The box in whole-map units, widened so that a mark anchored just outside still shows the part
  // that reaches in.
  const WorldRect near{x0 - margin, y0 - margin, box.width / view.pixels_per_unit + 2 * margin,
                       box.height / map_height + 2 * margin};
  // Marks go onto a copy of the box because they are clipped only at the edges of the picture they
  // are drawn on; on the screen itself a name could run out of the box.
  Picture part{box.width, box.height, 3, {}};
  for (int y = 0; y < box.height; ++y) {
    const std::uint8_t* row = screen.at(box.x, box.y + y);
    part.pixels.insert(part.pixels.end(), row, row + static_cast<std::size_t>(box.width) * 3);
  }
  // One item at a time, each in a frame of the capped size placed so that the item lands
  // where the map has it.
  auto frame_for = [&](WorldPoint p) {
    const double sx = view.to_x(p.x) - box.x;
    const double sy = view.to_y(p.y) - box.y;
    // Solves for the frame origin that puts p on its screen position: with p.y = 0.5, h = 4000 and
    // sy = 300 the top is -1700, and -1700 + 0.5 * 4000 is 300 again.
    return MapFrame{sx - p.x * h * kSanctuaryAspect, sy - p.y * h, h * kSanctuaryAspect, h};
  };
  for (const Icon& icon : layout.icons) {
    if (near.contains(icon.position)) {
      WorldLayout one;
      one.icons.push_back(icon);
      (void)draw_map_marks(part, frame_for(icon.position), one);
    }
  }
  for (const Label& label : layout.labels) {
    if (near.contains(label.position)) {
      WorldLayout one;
      one.labels.push_back(label);
      (void)draw_map_marks(part, frame_for(label.position), one);
    }
  }
  for (int y = 0; y < box.height; ++y) {
    std::copy_n(
        part.at(0, y), static_cast<std::size_t>(box.width) * 3,
        &screen
             .pixels[(static_cast<std::size_t>(box.y + y) * static_cast<std::size_t>(screen.width) +
                      static_cast<std::size_t>(box.x)) *
                     3]);
  }
}

// Renders terrain on a grid of pixels whose centres lie at (x0 + (i + 0.5) dx, y0 + (j +
// 0.5) dy) in whole-map units. The broad fields are sampled every `step` pixels and
// interpolated, as the master picture does.
template <class Colour, class Store>
void render_terrain(const World& world, int width, int height, double x0, double y0, double dx,
                    double dy, int step, Colour colour, Store store) {
  const double pixel = dy;
  // The last column needs the node after its cell: width 10 with step 4 gives 4 nodes, and column
  // 9 lies in cell 2, which reads nodes 2 and 3.
  const int nodes = width / step + 2;
  const auto bands = static_cast<std::size_t>((height + step - 1) / step);
  parallel_for(bands, [&](std::size_t band) {
    const int r0 = static_cast<int>(band) * step;
    // Each band samples both of its grid rows, though its lower row is the next band's upper one,
    // so bands share nothing and can run in any order.
    std::vector<World::BroadFields> upper(static_cast<std::size_t>(nodes)), lower(upper.size());
    for (int i = 0; i < nodes; ++i) {
      upper[static_cast<std::size_t>(i)] =
          world.broad_fields(x0 + (i * step + 0.5) * dx, y0 + (r0 + 0.5) * dy);
      lower[static_cast<std::size_t>(i)] =
          world.broad_fields(x0 + (i * step + 0.5) * dx, y0 + (r0 + step + 0.5) * dy);
    }
    for (int row = r0; row < std::min(height, r0 + step); ++row) {
      const double fy = static_cast<double>(row - r0) / step;
      const double y = y0 + (row + 0.5) * dy;
      for (int col = 0; col < width; ++col) {
        const double x = x0 + (col + 0.5) * dx;
        const int i = col / step;
        const double fx = static_cast<double>(col - i * step) / step;
        const World::BroadFields broad = interpolate_broad_fields(
            upper[static_cast<std::size_t>(i)], upper[static_cast<std::size_t>(i + 1)],
            lower[static_cast<std::size_t>(i)], lower[static_cast<std::size_t>(i + 1)], fx, fy);
        // Bands may call store at the same time, so it must write only the pixel it is given.
        store(col, row, x, y, colour(world.terrain(x, y, pixel, broad)));
      }
    }
  });
}

// Broad fields vary over 40 master pixels (8192 across the map) and more.
int broad_step(double pixels_per_unit) {
  // Between the clamps this keeps nodes about four master pixels apart: 8192 pixels per unit gives
  // 4 and 4096 gives 2. Below 2048 the division yields 0, which the clamp raises to 1.
  return std::clamp(static_cast<int>(pixels_per_unit / 2048.0), 1, 4);
}

// Points to the first of the pixel's three bytes; the picture must have three channels and (x, y)
// must lie inside it.
std::uint8_t* at(Picture& p, int x, int y) {
  return &p.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                    static_cast<std::size_t>(x)) *
                   3];
}

}  // namespace

void draw_map_layer(const World& world, Picture& screen, const PixelBox& box, const MapView& view,
                    const Distortion& distortion, std::uint64_t seed,
                    std::optional<WorldPoint> explored_at) {
  // The source is 1 to 2 times coarser than the screen, or more once the limit holds. At 30000
  // pixels per unit and resample 0.5, the 20000 is capped to 16384, f is 1.831, and a box 1000
  // wide gets 547 source pixels.
  const double magnification = 1.0 + std::clamp(distortion.resample, 0.0, 1.0);
  const double source_ppu = std::min(view.pixels_per_unit / magnification, kMapPictureLimit);
  const double f = view.pixels_per_unit / source_ppu;
  Picture source;
  source.width = std::max(1, static_cast<int>(std::ceil(box.width / f)));
  source.height = std::max(1, static_cast<int>(std::ceil(box.height / f)));
  source.pixels.resize(static_cast<std::size_t>(source.width) *
                       static_cast<std::size_t>(source.height) * 3);
  // Source pixels span the box exactly.
  const double px = static_cast<double>(box.width) / source.width;
  // Rounding up makes the true ratio differ from f, 1000 / 547 = 1.828 in that case, so the steps
  // below use px and py.
  const double py = static_cast<double>(box.height) / source.height;
  const double x0 = (box.x - view.origin_x) / view.pixels_per_unit;
  // The map is pixels_per_unit / kSanctuaryAspect pixels high, hence the aspect factor in y0 and
  // dy.
  const double y0 = (box.y - view.origin_y) * kSanctuaryAspect / view.pixels_per_unit;
  const double dx = px / view.pixels_per_unit;
  const double dy = py * kSanctuaryAspect / view.pixels_per_unit;
  render_terrain(
      world, source.width, source.height, x0, y0, dx, dy, broad_step(source_ppu),
      [](const TerrainColours& t) { return t.map; },
      [&](int col, int row, double x, double y, const Rgb& rgb) {
        std::uint8_t* d = at(source, col, row);
        // Terrain colours are computed beyond the map's edges as well; this test swaps them for
        // the dark ground.
        const bool inside = x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0;
        const auto c = inside ? rgb : surroundings(x, y, distortion.panels, seed);
        std::copy(c.begin(), c.end(), d);
      });
  const FogField fog(source.width, source.height, x0, y0, dx, dy, distortion.fog, seed,
                     explored_at);
  // Fog goes on before resampling, so it is magnified together with the terrain, and it covers the
  // surroundings too.
  parallel_for(static_cast<std::size_t>(source.height), [&](std::size_t row) {
    const double y = y0 + (static_cast<double>(row) + 0.5) * dy;
    for (int col = 0; col < source.width; ++col) {
      const double x = x0 + (col + 0.5) * dx;
      fog_over(at(source, col, static_cast<int>(row)), fog.depth(col, static_cast<int>(row)), x, y,
               seed);
    }
  });
  resample_into(source, screen, box, distortion.filter);
  // The cap on mark size grows with the capture: 4000 at 1080 rows, 8000 at 2160.
  draw_marks(world.layout(), screen, box, view, kMarkHeight * screen.height / 1080.0);
}

// Unlike the large map, this keeps the terrain beyond the map's edges and always treats its centre
// as explored. The square must lie inside the screen, because pixels are written there directly.
void draw_minimap_terrain(const World& world, Picture& screen, const PixelBox& square,
                          WorldPoint centre, double units_per_pixel, double fog,
                          std::uint64_t seed) {
  const double dx = units_per_pixel;
  const double dy = units_per_pixel * kSanctuaryAspect;
  const double x0 = centre.x - 0.5 * square.width * dx;
  const double y0 = centre.y - 0.5 * square.height * dy;
  const FogField field(square.width, square.height, x0, y0, dx, dy, fog, seed, centre);
  render_terrain(
      world, square.width, square.height, x0, y0, dx, dy, broad_step(1.0 / units_per_pixel),
      [](const TerrainColours& t) { return t.minimap; },
      [&](int col, int row, double x, double y, const Rgb& rgb) {
        std::uint8_t* d = at(screen, square.x + col, square.y + row);
        std::copy(rgb.begin(), rgb.end(), d);
        // Fog blends with what the pixel already holds, so the terrain colour has to be stored
        // first.
        fog_over(d, field.depth(col, row), x, y, seed);
      });
}

}  // namespace zn::assetgen
