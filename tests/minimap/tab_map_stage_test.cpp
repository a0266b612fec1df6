/*
 * Checks the decisions that steer the tab map stage, then runs the whole stage on a drawn minimap.
 * The first tests need no image: they feed numbers to the helpers that choose sizes, the search
 * margin, the expected point and an unambiguous ring peak. The fixture tests pass a job and a
 * shared context through the stage, with no prior position, with a hint, or with a current fix,
 * and compare the returned candidate with the drawn view.
 */
#include "minimap/tab_map_stage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "minimap/tab_map_ring_search.hpp"
#include "platform/cpu.hpp"
#include "support/minimap_capture.hpp"

namespace zn {
namespace {

// A job with only the minimap filled in, so it has neither hint nor usable fix. The tests read the
// stage's return value, so the channel's other end is dropped at once.
MinimapJob job_for(const RgbaImage& minimap) {
  return MinimapJob{make_unbounded_channel<MinimapReply>().first, {}, minimap, {}, {}, 0, {}, {}};
}

TEST(TabMapStageSizes, FollowTheCellsPerUnit) {
  struct Case {
    float sx;
    std::vector<std::uint64_t> sizes;
    std::int32_t margin;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The range does not simply grow with the cells per unit: 100 gives 10 to 38, 1000 only 45 to
  // 90. The larger neighbouring sizes lie about an eighth apart. NaN must give an empty list and a
  // zero margin.
  const Case cases[] = {
      {100, {10, 11, 12, 13, 15, 17, 19, 21, 24, 27, 30, 34, 38}, 6},
      {1000, {45, 50, 56, 63, 71, 80, 90}, 55},
      {20, {}, 2},  // the largest size would be below the smallest
      {nan, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sx);
    EXPECT_EQ(tab_map_stage_sizes(c.sx), c.sizes);
    EXPECT_EQ(tab_map_stage_margin(c.sx), c.margin);
  }
}

TEST(TabMapStageExpectedPoint, FixInTheTemplateElseHint) {
  TabMapContext context;
  context.template_index = 3;
  context.cells_per_unit_x = 300;
  MinimapJob job = job_for({});
  EXPECT_FALSE(tab_map_stage_expected_point(job, context));

  const NormRect& bounds = template_set().at(3).bounds;
  // The hint is in whole-map coordinates and must come back as fractions of the template's bounds,
  // here 0.25 and 1.5. The fix names template 4 while the context holds 3, so it must not be used
  // yet.
  job.hint = Point{bounds.x + 0.25f * bounds.width, bounds.y + 1.5f * bounds.height};
  job.current_fix = {4, 0.1f, 0.6f, 0.6f, 0.9f, 0.9f, PlaneKind::luminance};
  const std::optional<ExpectedPoint> from_hint = tab_map_stage_expected_point(job, context);
  ASSERT_TRUE(from_hint);
  EXPECT_NEAR(from_hint->x, 0.25f, 1e-5f);
  EXPECT_NEAR(from_hint->y, 1.5f, 1e-5f);  // no range test here
  EXPECT_EQ(from_hint->margin, 17);

  // Now the fix belongs to the context's template and wins over the hint, which is still set. Its
  // coordinates are already in template units and pass through unchanged.
  job.current_fix.template_index = 3;
  const std::optional<ExpectedPoint> from_fix = tab_map_stage_expected_point(job, context);
  ASSERT_TRUE(from_fix);
  EXPECT_EQ(from_fix->x, 0.6f);
  EXPECT_EQ(from_fix->y, 0.6f);
}

// Peaks in a context of 100 cells per unit both ways, so that 0.01 template units is one
// cell; all at size 40 (0.28 r0 = 11.2 cells) unless given.
TEST(UnambiguousRingPeak, RejectsRivalPlacesAndScales) {
  TabMapContext context;
  context.cells_per_unit_x = 100;
  context.cells_per_unit_y = 100;
  // Peaks are listed strongest first, each as size, score, x and y.
  struct Case {
    const char* name;
    std::vector<RingPeak> peaks;
    bool found;
  };
  // A peak at x 0.8 is 30 cells from the first, beyond 11.2, and so a rival place; one at 0.55 is
  // 5 cells away and near. A rival 0.05 below the best rejects it, one 0.10 below does not. With
  // two near peaks a gap of 0.06 is enough, with one it is not. At the same place, size 20 against
  // 40 is a rival scale, while 56 against 40, a ratio of 1.4, is not.
  const Case cases[] = {
      {"single strong peak", {{40, 0.80f, 0.5f, 0.5f}}, true},
      {"too weak", {{40, 0.77f, 0.5f, 0.5f}}, false},
      {"rival place within the wide margin",
       {{40, 0.80f, 0.5f, 0.5f}, {40, 0.75f, 0.8f, 0.5f}},
       false},
      {"distant peak below the wide margin",
       {{40, 0.80f, 0.5f, 0.5f}, {40, 0.70f, 0.8f, 0.5f}},
       true},
      {"two near peaks narrow the margin",
       {{40, 0.90f, 0.5f, 0.5f},
        {40, 0.86f, 0.55f, 0.5f},
        {40, 0.85f, 0.5f, 0.55f},
        {40, 0.84f, 0.8f, 0.5f}},
       true},
      {"one near peak keeps the wide margin",
       {{40, 0.90f, 0.5f, 0.5f}, {40, 0.86f, 0.55f, 0.5f}, {40, 0.84f, 0.8f, 0.5f}},
       false},
      {"rival scale at the same place", {{40, 0.80f, 0.5f, 0.5f}, {20, 0.75f, 0.5f, 0.5f}}, false},
      {"close scale at the same place", {{40, 0.80f, 0.5f, 0.5f}, {56, 0.79f, 0.5f, 0.5f}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<RingPeak> p0 = unambiguous_ring_peak(c.peaks, context);
    ASSERT_EQ(p0.has_value(), c.found);
    if (p0) {
      EXPECT_EQ(p0->score, c.peaks.front().score);
    }
  }
}

// The context is built once for the suite and only read by the tests; the minimap is drawn anew
// for each test, as each gets its own fixture object.
class TabMapStageOnDrawnMinimap : public testing::Test {
 protected:
  static void SetUpTestSuite() { context_ = test::context_for(view_.template_index); }
  static MatchCandidate truth() {
    return {view_.template_index, view_.scale, view_.x, view_.y, 1, 1, PlaneKind::luminance};
  }
  // At scale 0.15 this allows 0.015 template units in x and 0.0225 in scale. A failed assertion
  // here leaves only this helper, and the calling test goes on.
  static void expect_near_truth(const MatchCandidate& fix) {
    ASSERT_NE(fix.kind, PlaneKind::none);
    EXPECT_NEAR(fix.x, view_.x, 0.1f * view_.scale);
    EXPECT_NEAR(fix.scale, view_.scale, 0.15f * view_.scale);
  }

  static constexpr test::DrawnMinimap view_{5, 0.45f, 0.55f, 0.15f, 180};
  static inline TabMapContextHandle context_;
  const RgbaImage minimap_ = test::draw_minimap(view_);
};

// The drawn minimap is too plain for the ring search's rival tests (it finds nothing there);
// the HUD scale stage then finds it.
TEST_F(TabMapStageOnDrawnMinimap, FindsItWithAndWithoutAvx2) {
  const platform::CpuFeatures cpu = platform::cpu_features();
  // The AVX2 pass is forced on only where the processor has both AVX2 and FMA; elsewhere both
  // passes run without it.
  for (const bool avx2 : {cpu.avx2 && cpu.fma, false}) {
    SCOPED_TRACE(avx2);
    platform::SystemOverrides overrides;
    overrides.avx2 = avx2;
    const platform::ScopedSystemOverrides scoped(overrides);
    expect_near_truth(run_tab_map_stage(job_for(minimap_), *context_));
  }
}

TEST_F(TabMapStageOnDrawnMinimap, FixInAnotherTemplateFallsBackToTheHint) {
  MinimapJob job = job_for(minimap_);
  job.current_fix = truth();
  job.current_fix.template_index = 6;
  const NormRect& bounds = template_set().at(view_.template_index).bounds;
  job.hint = Point{bounds.x + view_.x * bounds.width, bounds.y + view_.y * bounds.height};
  expect_near_truth(run_tab_map_stage(job, *context_));
  // The search stays near the hint.
  job.hint->x += 0.3f * bounds.width;
  // The moved hint is 0.3 template units off, two minimap widths, so the true place is out of
  // reach. A fallback to searching the whole context would find it and fail here.
  EXPECT_EQ(run_tab_map_stage(job, *context_).kind, PlaneKind::none);
}

TEST_F(TabMapStageOnDrawnMinimap, ShortcutAtTheFix) {
  MinimapJob job = job_for(minimap_);
  job.current_fix = truth();
  const MatchCandidate fix = run_tab_map_stage(job, *context_);
  expect_near_truth(fix);
  // The exactly equal score ties the stage's answer to the rematch at the fix, where a search over
  // other sizes could also land near the truth.
  EXPECT_EQ(fix.score, rematch_in_tab_map(*context_, minimap_, truth()).score);
}

}  // namespace
}  // namespace zn
