// Minimap crops with exact ground truth, drawn from a route template's context tile, and the
// Tab-map context they are matched in: the same template shown on a Tab map 500 pixels wide,
// so that the context has about 300 cells per template width.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "minimap/tab_map_context.hpp"
#include "support/tab_map_capture.hpp"

namespace zn::test {

struct DrawnMinimap {
  std::uint64_t template_index = 3;
  float x = 0.5f;  // the view's centre, template units
  float y = 0.5f;
  float scale = 0.2f;  // the view's width as a share of the template's
  std::uint32_t pixels = 180;
};

// Light grey and pale gold: they pass the luminance grid's validity test, so only a
// HUD-colour test keeps them out of a match.
inline constexpr std::uint8_t kHudWhite[3] = {228, 228, 228};
inline constexpr std::uint8_t kHudYellow[3] = {235, 215, 130};

inline std::uint8_t* pixel_at(RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  return &image.pixels[(std::size_t{y} * image.width + x) * 4];
}

// The round minimap: terrain within 0.46 of the crop's width around the centre, a dark rim
// beyond, black corners, and a small bright arrow in the middle.
inline RgbaImage draw_minimap(const DrawnMinimap& view, std::uint32_t seed = 1) {
  const TerrainTemplate& terrain = template_set().at(view.template_index);
  const ContextTile& tile = *context_tile(view.template_index);
  const auto cells = static_cast<float>(terrain.width) * view.scale;
  const auto size = static_cast<float>(view.pixels);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-3, 3);
  RgbaImage image{view.pixels, view.pixels,
                  std::vector<std::uint8_t>(std::size_t{view.pixels} * view.pixels * 4, 255)};
  for (std::uint32_t py = 0; py < view.pixels; ++py) {
    for (std::uint32_t px = 0; px < view.pixels; ++px) {
      const float fx = (static_cast<float>(px) + 0.5f) / size - 0.5f;
      const float fy = (static_cast<float>(py) + 0.5f) / size - 0.5f;
      const float r = std::hypot(fx, fy);
      int grey = 0;
      if (r < 0.06f) {
        grey = 200;
      } else if (r < 0.46f) {
        const std::optional<float> v =
            tile_value(tile, view.x * static_cast<float>(terrain.width) + fx * cells,
                       view.y * static_cast<float>(terrain.height) + fy * cells);
        grey = v ? static_cast<int>(std::lround(*v)) + noise(rng) : 30;
      } else if (r < 0.5f) {
        grey = 25;
      }
      std::uint8_t* p = pixel_at(image, px, py);
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(std::clamp(grey, 0, 255));
    }
  }
  return image;
}

// Square HUD icons, alternately white and yellow, dropped into the ring between 0.2 and 0.42
// of the crop's width from the centre until they cover the given share of it.
inline void add_hud_icons(RgbaImage& image, float share, std::uint32_t seed = 2) {
  const auto size = static_cast<float>(image.width);
  const auto in_ring = [&](std::uint32_t x, std::uint32_t y) {
    const float r = std::hypot((static_cast<float>(x) + 0.5f) / size - 0.5f,
                               (static_cast<float>(y) + 0.5f) / size - 0.5f);
    return r >= 0.2f && r <= 0.42f;
  };
  std::size_t ring = 0;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) ring += in_ring(x, y) ? 1 : 0;
  }
  std::vector<bool> covered(std::size_t{image.width} * image.height, false);
  std::size_t count = 0;
  std::mt19937 rng(seed);
  const std::uint32_t icon = std::max<std::uint32_t>(image.width / 24, 3);
  std::uniform_int_distribution<std::uint32_t> place(0, image.width - icon);
  for (int n = 0; static_cast<float>(count) < share * static_cast<float>(ring); ++n) {
    const std::uint32_t left = place(rng), top = place(rng);
    if (!in_ring(left + icon / 2, top + icon / 2)) continue;
    const std::uint8_t* colour = n % 2 == 0 ? kHudWhite : kHudYellow;
    for (std::uint32_t y = top; y < top + icon; ++y) {
      for (std::uint32_t x = left; x < left + icon; ++x) {
        std::copy(colour, colour + 3, pixel_at(image, x, y));
        const std::size_t cell = std::size_t{y} * image.width + x;
        if (in_ring(x, y) && !covered[cell]) ++count;
        covered[cell] = true;
      }
    }
  }
}

// The Tab map of the view's template 500 pixels wide on a 1280 x 720 capture, and the
// context built from its registration with that template as the target.
inline TabMapContextHandle context_for(std::uint64_t template_index) {
  const TerrainTemplate& terrain = template_set().at(template_index);
  TabMapView view;
  view.width = 1280;
  view.height = 720;
  view.template_left = 300;
  view.template_top = 160;
  view.pixels_per_cell = 500.0f / static_cast<float>(terrain.width);
  MatchCandidate registration = true_placement(terrain, view);
  registration.template_index = template_index;
  registration.kind = PlaneKind::luminance;
  return update_tab_map_context(draw_tab_map(terrain, *context_tile(template_index), view),
                                registration, template_index, nullptr);
}

// The minimap's width in context cells.
inline float true_size(const TabMapContext& context, const DrawnMinimap& view) {
  return view.scale * context.cells_per_unit_x;
}

}  // namespace zn::test
