// The Tab-map context of a synthetic Tab-map screen and the distance of a minimap candidate
// from a play view's truth (linux only: the generator is not part of the windows build).
#pragma once

#include <cmath>
#include <cstdint>

#include "minimap/tab_map_context.hpp"
#include "minimap/template_geometry.hpp"
#include "support/play_minimap.hpp"

namespace zn::test {

// The route area 500 pixels wide on a 1920 x 1080 Tab map, and the context of its true
// registration: about 300 cells across the area.
inline TabMapContextHandle context_from_screen(std::uint64_t template_index) {
  const assetgen::World& world = assetgen::screen_world();
  const assetgen::WorldRect& area =
      world.layout().routes.at(static_cast<std::size_t>(template_index - 1)).bounds;
  assetgen::TabMapScene scene;
  scene.view.pixels_per_unit = 500.0 / area.width;
  scene.view.origin_x = 720 - area.x * scene.view.pixels_per_unit;
  scene.view.origin_y = 360 - area.y * scene.view.pixels_per_unit / assetgen::kSanctuaryAspect;
  // Where the player walks the map is explored: no fog of war over the area.
  assetgen::Distortion distortion;
  distortion.fog = 0;
  const assetgen::Screen screen =
      assetgen::render_tabmap(world, assetgen::ScreenFrame{}, scene, distortion, 4);
  for (const assetgen::TemplateTruth& t : screen.truth.templates) {
    if (static_cast<std::uint64_t>(t.index) != template_index) continue;
    return update_tab_map_context(to_rgba(screen.picture), as_candidate(t), template_index,
                                  nullptr);
  }
  return nullptr;
}

inline MatchCandidate truth_of(const MinimapView& view) {
  MatchCandidate c;
  c.template_index = view.template_index;
  c.scale = static_cast<float>(view.scale);
  c.x = static_cast<float>(view.x);
  c.y = static_cast<float>(view.y);
  c.kind = PlaneKind::luminance;
  return c;
}

// In minimap widths.
inline float widths_off(const MatchCandidate& c, const MinimapView& view) {
  const MatchCandidate truth = truth_of(view);
  return std::hypot((c.x - truth.x) / truth.scale,
                    (c.y - truth.y) / candidate_y_scale(truth, template_set()));
}

}  // namespace zn::test
