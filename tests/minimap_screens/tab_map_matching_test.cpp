#include "minimap/tab_map_matching.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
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
// within two cells of it and on the true place, and the re-match at the truth accepts.
// Measured on these 16 views: 10 pass, the others fail the re-match or the size. The floor
// only guards against regressions.
TEST(TabMapMatchingOnScreens, FindsThePlayMinimap) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> place(0.3, 0.7);
  std::size_t passed = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    const test::MinimapView view{1 + (i * 5) % 17, place(rng), place(rng),
                                 0.08 * std::pow(3.0, static_cast<double>(i % 8) / 7.0)};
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
    const MatchCandidate rematched = rematch_in_tab_map(*context, crop, truth_of(view));
    const bool ok = [&] {
      if (found.empty() || rematched.kind != PlaneKind::luminance) return false;
      const MatchCandidate& best =
          *std::ranges::max_element(found, {}, [](const MatchCandidate& c) { return c.score; });
      return std::abs(std::lround(best.scale * context->cells_per_unit_x) - std::lround(truth)) <=
                 2 &&
             widths_off(best, view) < 0.1f && widths_off(rematched, view) < 0.1f;
    }();
    passed += ok ? 1 : 0;
    if (!ok) {
      std::cout << "  missed: template " << view.template_index << " at " << view.x << ", "
                << view.y << " scale " << view.scale << "\n";
    }
  }
  std::cout << "found and re-matched: " << passed << " of 16\n";
  EXPECT_GE(passed, 9u);
}

}  // namespace
}  // namespace zn
