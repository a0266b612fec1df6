#include "minimap/tab_map_stage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <random>
#include <vector>

#include "core/channel.hpp"
#include "minimap/tab_map_ring_search.hpp"
#include "platform/cpu.hpp"
#include "support/play_minimap.hpp"
#include "support/tab_map_screen_context.hpp"

namespace zn {
namespace {

using test::MinimapView;

constexpr std::size_t kRouteTemplates = 17;

MinimapJob job_without_fix(const RgbaImage& minimap) {
  MinimapJob job{make_unbounded_channel<MinimapReply>().first, {}, minimap, {}, {}, 0, {}, {}};
  return job;
}

// 30 play views spread over the route templates, at view scales from 0.06 to 0.3 (evenly on a
// log scale), on ground away from the area's edges.
std::vector<MinimapView> play_views() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> place(0.3, 0.7);
  std::vector<MinimapView> views;
  for (std::size_t i = 0; i < 30; ++i) {
    const double scale = 0.06 * std::pow(5.0, static_cast<double>(i % 10) / 9.0);
    views.push_back({1 + i % kRouteTemplates, place(rng), place(rng), scale});
  }
  return views;
}

struct Tally {
  std::size_t good = 0;   // within 0.1 minimap widths
  std::size_t wrong = 0;  // more than 0.5 widths off
  std::size_t none = 0;
};

// Rendered once for both paths.
struct ScreenPair {
  MinimapView view;
  TabMapContextHandle context;
  RgbaImage minimap;
};

const std::vector<ScreenPair>& screen_pairs() {
  static const std::vector<ScreenPair>& pairs = *[] {
    auto* made = new std::vector<ScreenPair>();
    std::map<std::uint64_t, TabMapContextHandle> contexts;
    for (const MinimapView& view : play_views()) {
      TabMapContextHandle& context = contexts[view.template_index];
      if (!context) context = test::context_from_screen(view.template_index);
      made->push_back({view, context, test::play_minimap(view)});
    }
    return made;
  }();
  return pairs;
}

Tally run_views(const std::vector<ScreenPair>& pairs) {
  Tally tally;
  for (const auto& [view, context, minimap] : pairs) {
    const MatchCandidate fix = run_tab_map_stage(job_without_fix(minimap), *context);
    if (fix.kind == PlaneKind::none) {
      ++tally.none;
      std::cout << "  none: template " << view.template_index << " at " << view.x << ", " << view.y
                << " scale " << view.scale << "\n";
      continue;
    }
    const float off = test::widths_off(fix, view);
    if (off <= 0.1f) ++tally.good;
    if (off > 0.5f) ++tally.wrong;
    if (off > 0.1f) {
      std::cout << "  off " << off << ": template " << view.template_index << " scale "
                << view.scale << " found " << fix.scale << "\n";
    }
  }
  std::cout << "found within 0.1 widths: " << tally.good << " of " << pairs.size()
            << ", more than 0.5 off: " << tally.wrong << ", nothing: " << tally.none << "\n";
  return tally;
}

// Without AVX2 the stage goes straight to the HUD scale search.
platform::SystemOverrides cpu_with_avx2(bool avx2) {
  platform::SystemOverrides overrides;
  overrides.avx2 = avx2;
  return overrides;
}

// Measured on these views: 14 of 30 within 0.1 widths, one 0.101 widths off, one fix 2.2
// widths off (a small minimap size matched on ground outside the route area), the others
// nothing, on both paths; the misses lie on low-texture ground. The floors below only guard
// against regressions.
TEST(TabMapStageOnScreens, FindsPlayMinimapsWithoutFixOrHint) {
  for (const bool avx2 : {true, false}) {
    if (avx2 && (!platform::cpu_features().avx2 || !platform::cpu_features().fma)) continue;
    SCOPED_TRACE(avx2 ? "ring search" : "HUD scale stage");
    const platform::ScopedSystemOverrides cpu(cpu_with_avx2(avx2));
    const Tally tally = run_views(screen_pairs());
    EXPECT_GE(tally.good, 12u);
    EXPECT_LE(tally.wrong, 1u);
  }
}

// The square of terrain around (x, y) template units, copied to (x + dx, y) in every level.
void duplicate_terrain(TabMapContext& context, float x, float y, float dx, float side) {
  const Plane& base = context.planes[0];
  for (Plane& plane : context.planes) {
    const float q = static_cast<float>(base.width) / static_cast<float>(plane.width);
    const auto half = static_cast<std::int64_t>(side / 2 / q);
    const auto cx =
        static_cast<std::int64_t>((x * context.cells_per_unit_x + context.origin_x) / q);
    const auto cy =
        static_cast<std::int64_t>((y * context.cells_per_unit_y + context.origin_y) / q);
    const auto shift = static_cast<std::int64_t>(dx * context.cells_per_unit_x / q);
    for (std::int64_t row = cy - half; row <= cy + half; ++row) {
      for (std::int64_t column = cx - half; column <= cx + half; ++column) {
        const auto from =
            static_cast<std::size_t>(row) * plane.width + static_cast<std::size_t>(column);
        const auto to = from + static_cast<std::size_t>(shift);
        plane.values[to] = plane.values[from];
        plane.weights[to] = plane.weights[from];
      }
    }
  }
}

// A view the ring search settles on its own, then the same terrain pasted beside it.
TEST(TabMapStageOnScreens, DuplicatedTerrainGivesNothing) {
  const MinimapView view{12, 0.55, 0.5, 0.204};
  const RgbaImage minimap = test::play_minimap(view);
  TabMapContext context = *test::context_from_screen(view.template_index);
  const std::vector<std::uint64_t> sizes = tab_map_stage_sizes(context.cells_per_unit_x);
  const bool has_avx2 = platform::cpu_features().avx2 && platform::cpu_features().fma;
  if (has_avx2) {
    EXPECT_LE(test::widths_off(ring_search(context, minimap, sizes, std::nullopt), view), 0.1f);
  }
  EXPECT_LE(test::widths_off(run_hud_scale_stage(context, minimap, sizes, std::nullopt), view),
            0.1f);

  duplicate_terrain(context, static_cast<float>(view.x), static_cast<float>(view.y), -0.3f,
                    1.6f * static_cast<float>(view.scale) * context.cells_per_unit_x);
  if (has_avx2) {
    EXPECT_EQ(ring_search(context, minimap, sizes, std::nullopt).kind, PlaneKind::none);
  }
  for (const bool avx2 : {has_avx2, false}) {
    SCOPED_TRACE(avx2 ? "ring search" : "HUD scale stage");
    const platform::ScopedSystemOverrides cpu(cpu_with_avx2(avx2));
    EXPECT_EQ(run_tab_map_stage(job_without_fix(minimap), context).kind, PlaneKind::none);
  }
}

}  // namespace
}  // namespace zn
