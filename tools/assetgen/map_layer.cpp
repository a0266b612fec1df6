#include "assetgen/map_layer.hpp"

#include "assetgen/map_marks.hpp"
#include "assetgen/noise.hpp"
#include "assetgen/parallel.hpp"
#include "assetgen/route_table.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zn::assetgen {

namespace {

double smooth(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// How deep under the fog a point lies, 0 (explored) to 1; `coverage` is about the share
// of the map under it.
double fog_depth(double x, double y, double coverage, std::uint64_t seed, std::optional<WorldPoint> explored_at) {
  if (coverage <= 0.0) {
    return 0.0;
  }
  const FractalNoise clouds{seed + 7, 9.0, 4, 0.5};
  double f = fractal(clouds, x * kSanctuaryAspect, y);
  if (explored_at) {
    const double dx = (x - explored_at->x) * kSanctuaryAspect;
    const double dy = y - explored_at->y;
    f -= 1.5 * std::exp(-(dx * dx + dy * dy) / (0.05 * 0.05));
  }
  const double threshold = 0.42 - 0.84 * std::clamp(coverage, 0.0, 1.0);
  return smooth(threshold - 0.02, threshold + 0.02, f);
}

// Unexplored ground: dark clouds, luma below 9.
void fog_over(std::uint8_t* p, double depth, double x, double y, std::uint64_t seed) {
  if (depth <= 0.0) {
    return;
  }
  const double cloud = 0.5 + gradient_noise(x * 300.0, y * 300.0, seed + 11);
  for (int k = 0; k < 3; ++k) {
    const double fogged = 3.0 + 4.0 * cloud + (k == 2 ? 1.0 : 0.0);
    p[k] = static_cast<std::uint8_t>(std::lround(p[k] * (1.0 - depth) + fogged * depth));
  }
}

// The dark ground around the map.
std::array<std::uint8_t, 3> surroundings(double x, double y, std::uint64_t seed) {
  const double v = 13.0 + 5.0 * gradient_noise(x * 40.0, y * 40.0, seed + 5);
  const auto b = static_cast<std::uint8_t>(std::lround(v));
  return {b, b, static_cast<std::uint8_t>(b + 1)};
}

// The icons and names near the visible area only, so that close zooms draw few stamps.
WorldLayout marks_near(const WorldLayout& layout, const WorldRect& area) {
  const double margin = 0.03;
  const WorldRect near{area.x - margin, area.y - margin, area.width + 2 * margin, area.height + 2 * margin};
  WorldLayout out;
  for (const Icon& icon : layout.icons) {
    if (near.contains(icon.position)) {
      out.icons.push_back(icon);
    }
  }
  for (const Label& label : layout.labels) {
    if (near.contains(label.position)) {
      out.labels.push_back(label);
    }
  }
  return out;
}

// Renders terrain on a grid of pixels whose centres lie at (x0 + (i + 0.5) dx, y0 + (j +
// 0.5) dy) in whole-map units. The broad fields are sampled every `step` pixels and
// interpolated, as the master picture does.
template <class Colour, class Store>
void render_terrain(const World& world, int width, int height, double x0, double y0, double dx, double dy, int step,
                    Colour colour, Store store) {
  const double pixel = dy;
  const int nodes = width / step + 2;
  const auto bands = static_cast<std::size_t>((height + step - 1) / step);
  parallel_for(bands, [&](std::size_t band) {
    const int r0 = static_cast<int>(band) * step;
    std::vector<World::BroadFields> upper(static_cast<std::size_t>(nodes)), lower(upper.size());
    for (int i = 0; i < nodes; ++i) {
      upper[static_cast<std::size_t>(i)] = world.broad_fields(x0 + (i * step + 0.5) * dx, y0 + (r0 + 0.5) * dy);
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
        const auto& a = upper[static_cast<std::size_t>(i)];
        const auto& b = upper[static_cast<std::size_t>(i + 1)];
        const auto& c = lower[static_cast<std::size_t>(i)];
        const auto& d = lower[static_cast<std::size_t>(i + 1)];
        auto lerp = [&](double World::BroadFields::*m) {
          const double top = a.*m + (b.*m - a.*m) * fx;
          const double bottom = c.*m + (d.*m - c.*m) * fx;
          return top + (bottom - top) * fy;
        };
        const World::BroadFields broad{lerp(&World::BroadFields::warp_x), lerp(&World::BroadFields::warp_y),
                                       lerp(&World::BroadFields::tone), lerp(&World::BroadFields::stands),
                                       lerp(&World::BroadFields::river)};
        store(col, row, x, y, colour(world.terrain(x, y, pixel, broad)));
      }
    }
  });
}

// Broad fields vary over 40 master pixels (8192 across the map) and more.
int broad_step(double pixels_per_unit) { return std::clamp(static_cast<int>(pixels_per_unit / 2048.0), 1, 4); }

std::uint8_t* at(Picture& p, int x, int y) {
  return &p.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 3];
}

}  // namespace

void draw_map_layer(const World& world, Picture& screen, const PixelBox& box, const MapView& view,
                    const Distortion& distortion, std::uint64_t seed, std::optional<WorldPoint> explored_at) {
  const double magnification = 1.0 + std::clamp(distortion.resample, 0.0, 1.0);
  const double source_ppu = std::min(view.pixels_per_unit / magnification, kMapPictureLimit);
  const double f = view.pixels_per_unit / source_ppu;
  Picture source;
  source.width = std::max(1, static_cast<int>(std::ceil(box.width / f)));
  source.height = std::max(1, static_cast<int>(std::ceil(box.height / f)));
  source.pixels.resize(static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height) * 3);
  // Source pixels span the box exactly.
  const double px = static_cast<double>(box.width) / source.width;
  const double py = static_cast<double>(box.height) / source.height;
  const double x0 = (box.x - view.origin_x) / view.pixels_per_unit;
  const double y0 = (box.y - view.origin_y) * kSanctuaryAspect / view.pixels_per_unit;
  const double dx = px / view.pixels_per_unit;
  const double dy = py * kSanctuaryAspect / view.pixels_per_unit;
  render_terrain(
      world, source.width, source.height, x0, y0, dx, dy, broad_step(source_ppu),
      [](const TerrainColours& t) { return t.map; },
      [&](int col, int row, double x, double y, const Rgb& rgb) {
        std::uint8_t* d = at(source, col, row);
        const bool inside = x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0;
        const auto c = inside ? rgb : surroundings(x, y, seed);
        std::copy(c.begin(), c.end(), d);
      });
  const WorldRect visible{x0, y0, dx * source.width, dy * source.height};
  const MapFrame frame{-x0 / dx, -y0 / dy, 1.0 / dx, 1.0 / dy};
  (void)draw_map_marks(source, frame, marks_near(world.layout(), visible));
  parallel_for(static_cast<std::size_t>(source.height), [&](std::size_t row) {
    const double y = y0 + (static_cast<double>(row) + 0.5) * dy;
    for (int col = 0; col < source.width; ++col) {
      const double x = x0 + (col + 0.5) * dx;
      fog_over(at(source, col, static_cast<int>(row)), fog_depth(x, y, distortion.fog, seed, explored_at), x, y, seed);
    }
  });
  resample_into(source, screen, box, distortion.filter);
}

void draw_minimap_terrain(const World& world, Picture& screen, const PixelBox& square, WorldPoint centre,
                          double units_per_pixel, double fog, std::uint64_t seed) {
  const double dx = units_per_pixel;
  const double dy = units_per_pixel * kSanctuaryAspect;
  const double x0 = centre.x - 0.5 * square.width * dx;
  const double y0 = centre.y - 0.5 * square.height * dy;
  render_terrain(
      world, square.width, square.height, x0, y0, dx, dy, broad_step(1.0 / units_per_pixel),
      [](const TerrainColours& t) { return t.minimap; },
      [&](int col, int row, double x, double y, const Rgb& rgb) {
        std::uint8_t* d = at(screen, square.x + col, square.y + row);
        std::copy(rgb.begin(), rgb.end(), d);
        fog_over(d, fog_depth(x, y, fog, seed, centre), x, y, seed);
      });
}

}  // namespace zn::assetgen
