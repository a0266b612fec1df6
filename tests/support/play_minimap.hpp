// Minimap crops of synthetic play screens, cut the way the vision loop cuts them: the
// square in the middle of the minimap rectangle (linux only: the generator is not part of
// the windows build).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "assetgen/screen.hpp"
#include "core/match_candidate.hpp"
#include "core/rgba_image.hpp"
#include "core/template_set.hpp"
#include "support/development_screens.hpp"

namespace zn::test {

// Where the minimap shows a route template: its centre and width as fractions of the raster.
struct MinimapView {
  std::size_t template_index = 0;
  double x = 0.0;
  double y = 0.0;
  double scale = 0.1;
};

// The square of the minimap rectangle that the truth gives, centred in it.
inline RgbaImage minimap_square(const assetgen::Screen& screen) {
  const assetgen::WorldRect& r = *screen.truth.minimap_rect;
  const double w = r.width * screen.truth.width;
  const double h = r.height * screen.truth.height;
  const double side = std::floor(std::min(w, h));
  const double x = std::floor(r.x * screen.truth.width + 0.5 * (w - side));
  const double y = std::floor(r.y * screen.truth.height + 0.5 * (h - side));
  return crop(to_rgba(screen.picture), static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
              static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side));
}

// A 1920 x 1080 play screen at the default HUD scale (a 216-pixel minimap) with the default
// distortions, showing the view, and its minimap crop.
inline RgbaImage play_minimap(const MinimapView& view, std::uint64_t seed = 1) {
  const assetgen::World& world = assetgen::screen_world();
  const int route = static_cast<int>(view.template_index) - 1;
  const assetgen::RouteLayout& layout = world.layout().routes.at(static_cast<std::size_t>(route));
  if (layout.info->id != template_set().at(view.template_index).name) std::abort();
  assetgen::PlayScene scene;
  scene.route = route;
  scene.player = {layout.bounds.x + view.x * layout.bounds.width,
                  layout.bounds.y + view.y * layout.bounds.height};
  scene.view_scale = view.scale;
  const assetgen::Screen screen =
      assetgen::render_play(world, assetgen::ScreenFrame{}, scene, assetgen::Distortion{}, seed);
  return minimap_square(screen);
}

// Distance between a candidate's centre and the view's, in template cells.
inline double cells_off(const MatchCandidate& c, const MinimapView& view) {
  const TerrainTemplate& t = template_set().at(view.template_index);
  return std::hypot((static_cast<double>(c.x) - view.x) * static_cast<double>(t.width),
                    (static_cast<double>(c.y) - view.y) * static_cast<double>(t.height));
}

}  // namespace zn::test
