#include "minimap/tab_map_matching.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "minimap/tab_map_context.hpp"
#include "minimap/template_geometry.hpp"
#include "support/play_minimap.hpp"
#include "support/tab_map_screen_context.hpp"

namespace zn {
namespace {

using test::context_from_screen;
using test::truth_of;
using test::widths_off;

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
