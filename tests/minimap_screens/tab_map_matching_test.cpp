#include "minimap/tab_map_matching.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "minimap/tab_map_context.hpp"
#include "minimap/template_geometry.hpp"
#include "support/play_minimap.hpp"

namespace zn {
namespace {

// The route area 500 pixels wide on a 1920 x 1080 Tab map, and the context of its true
// registration: about 300 cells across the area.
TabMapContextHandle context_from_screen(std::uint64_t template_index) {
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
    return update_tab_map_context(test::to_rgba(screen.picture), test::as_candidate(t),
                                  template_index, nullptr);
  }
  return nullptr;
}

MatchCandidate truth_of(const test::MinimapView& view) {
  MatchCandidate c;
  c.template_index = view.template_index;
  c.scale = static_cast<float>(view.scale);
  c.x = static_cast<float>(view.x);
  c.y = static_cast<float>(view.y);
  c.kind = PlaneKind::luminance;
  return c;
}

float widths_off(const MatchCandidate& c, const test::MinimapView& view) {
  const MatchCandidate truth = truth_of(view);
  return std::hypot((c.x - truth.x) / truth.scale,
                    (c.y - truth.y) / candidate_y_scale(truth, template_set()));
}

// The play screen's minimap, in the minimap's own style with its icons, rim and arrow, is
// found in the Tab map's picture: the best of the sizes 30% either side of the true one is
// within two cells of it and on the true place, and the re-match at the truth accepts. (On 16
// random views 12 pass; the others, on low-texture ground, score about 0.5 and fail.)
TEST(TabMapMatchingOnScreens, FindsThePlayMinimap) {
  const test::MinimapView views[] = {
      {5, 0.45, 0.4, 0.152}, {9, 0.6, 0.35, 0.098}, {12, 0.55, 0.5, 0.204}, {15, 0.4, 0.6, 0.241}};
  for (const test::MinimapView& view : views) {
    SCOPED_TRACE(testing::Message() << "template " << view.template_index);
    const TabMapContextHandle context = context_from_screen(view.template_index);
    ASSERT_TRUE(context);
    EXPECT_NEAR(context->cells_per_unit_x, 300.0f, 2.0f);
    const RgbaImage crop = test::play_minimap(view);
    const float truth = static_cast<float>(view.scale) * context->cells_per_unit_x;
    std::vector<std::uint64_t> sizes;
    for (auto n = static_cast<std::uint64_t>(0.7f * truth);
         n <= static_cast<std::uint64_t>(1.3f * truth); ++n) {
      sizes.push_back(n);
    }
    const std::vector<MatchCandidate> found =
        search_hud_scales(sizes, *context, crop, std::nullopt);
    ASSERT_FALSE(found.empty());
    const MatchCandidate& best =
        *std::ranges::max_element(found, {}, [](const MatchCandidate& c) { return c.score; });
    EXPECT_LE(std::abs(std::lround(best.scale * context->cells_per_unit_x) - std::lround(truth)),
              2);
    EXPECT_LT(widths_off(best, view), 0.1f);

    const MatchCandidate rematched = rematch_in_tab_map(*context, crop, truth_of(view));
    ASSERT_EQ(rematched.kind, PlaneKind::luminance);
    EXPECT_LT(widths_off(rematched, view), 0.1f);
  }
}

}  // namespace
}  // namespace zn
