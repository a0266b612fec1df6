/*
 * Draws synthetic minimaps at known places in route templates and checks that matching them
 * against a tab map context gives back the place and the size. A view supplies the drawn crop, its
 * true candidate and, through its template index, the context to search, which is shared between
 * tests. The size search is checked against the truth first, and its two-thread form is then held
 * to exactly the same list. The last tests start from an expected candidate and look at what HUD
 * icons, a wrong place or a wrong template do to the answer.
 */
#include "minimap/tab_map_matching.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "minimap/template_geometry.hpp"
#include "platform/threads.hpp"
#include "support/minimap_capture.hpp"

namespace zn {
namespace {

// Builds the context on first use: the map's index operator inserts an empty handle, which is then
// filled and kept. The map is never destroyed and its handles are not replaced, so the returned
// reference stays valid while contexts for other templates are added.
const TabMapContext& context_of(std::uint64_t template_index) {
  static auto& contexts = *new std::map<std::uint64_t, TabMapContextHandle>();
  TabMapContextHandle& context = contexts[template_index];
  if (!context) context = test::context_for(template_index);
  return *context;
}

MatchCandidate truth_of(const test::DrawnMinimap& view) {
  MatchCandidate c;
  c.template_index = view.template_index;
  c.scale = view.scale;
  c.x = view.x;
  c.y = view.y;
  c.kind = PlaneKind::luminance;
  return c;
}

// Distance between the two centres in minimap sizes, each axis divided by its own scale. At scale
// 0.2, an x error of 0.01 template units alone gives 0.05, the limit used below.
float widths_off(const MatchCandidate& c, const test::DrawnMinimap& view) {
  return std::hypot((c.x - view.x) / view.scale,
                    (c.y - view.y) / candidate_y_scale(truth_of(view), template_set()));
}

// Both ends are included, so 42 to 78 gives 37 sizes; a first size above the last gives an empty
// list.
std::vector<std::uint64_t> sizes_between(std::uint64_t first, std::uint64_t last) {
  std::vector<std::uint64_t> sizes;
  for (std::uint64_t n = first; n <= last; ++n) sizes.push_back(n);
  return sizes;
}

// Exact comparison, floats included: the threaded search has to repeat the sequential arithmetic,
// not just come close to it.
bool same(const MatchCandidate& a, const MatchCandidate& b) {
  return a.template_index == b.template_index && a.scale == b.scale && a.x == b.x && a.y == b.y &&
         a.score == b.score && a.raw == b.raw && a.kind == b.kind;
}

// Template index, centre x and y, and scale come first. At about 300 cells per unit the scales
// 0.2, 0.12 and 0.28 make minimaps about 60, 36 and 84 cells wide.
const test::DrawnMinimap kViews[] = {
    {3, 0.4f, 0.55f, 0.2f, 180},
    {5, 0.3f, 0.4f, 0.12f, 200},
    {8, 0.65f, 0.5f, 0.28f, 216},
};

// Over the sizes from 30% below to 30% above the true one, the best match of the whole
// context has the true size within one cell and lies on the true place.
TEST(SearchHudScales, FindsTheTrueSize) {
  for (const test::DrawnMinimap& view : kViews) {
    SCOPED_TRACE(testing::Message() << "template " << view.template_index);
    const TabMapContext& context = context_of(view.template_index);
    ASSERT_NEAR(context.cells_per_unit_x, 300.0f, 1.0f);
    const float truth = test::true_size(context, view);
    const std::vector<std::uint64_t> sizes = sizes_between(
        static_cast<std::uint64_t>(0.7f * truth), static_cast<std::uint64_t>(1.3f * truth));
    const std::vector<MatchCandidate> found =
        search_hud_scales(sizes, context, test::draw_minimap(view), std::nullopt);
    // Sizes without a match are dropped from the list, so equal lengths mean that every size
    // matched. This also keeps the list from being empty when its maximum is dereferenced.
    ASSERT_EQ(found.size(), sizes.size());
    const MatchCandidate& best =
        *std::ranges::max_element(found, {}, [](const MatchCandidate& c) { return c.score; });
    EXPECT_LE(std::abs(std::lround(best.scale * context.cells_per_unit_x) - std::lround(truth)), 1);
    EXPECT_LT(widths_off(best, view), 0.05f);
    EXPECT_GT(best.score, 0.85f);
    EXPECT_EQ(best.kind, PlaneKind::luminance);
    EXPECT_EQ(best.template_index, view.template_index);
  }
}

// Sizes below 10 cells, or not below both sides of the plane, find nothing; the list keeps
// the order of the sizes that did, and the two-thread form gives the same list.
TEST(SearchHudScales, LeavesOutUnusableSizes) {
  const test::DrawnMinimap& view = kViews[0];
  const TabMapContext& context = context_of(view.template_index);
  const RgbaImage crop = test::draw_minimap(view);
  const std::uint64_t height = context.planes[0].height;
  // Makes the height the smaller side, so that it alone decides the largest usable size in the
  // cases below.
  ASSERT_LT(height, context.planes[0].width);
  struct Case {
    std::uint64_t n;
    bool found;
  };
  for (const Case c :
       {Case{9, false}, Case{10, true}, Case{height - 1, true}, Case{height, false}}) {
    EXPECT_EQ(match_minimap_in_tab_map(context, crop, c.n, std::nullopt, std::nullopt).kind !=
                  PlaneKind::none,
              c.found)
        << c.n;
  }
  // Split after two entries, each half holds one unusable and one usable size: 9 and 60, then the
  // height and 50. The joined result must be 60 before 50, which a list sorted by size would not
  // give.
  const std::vector<std::uint64_t> sizes = {9, 60, height, 50};
  const std::vector<MatchCandidate> found = search_hud_scales(sizes, context, crop, std::nullopt);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_FLOAT_EQ(found[0].scale * context.cells_per_unit_x, 60.0f);
  EXPECT_FLOAT_EQ(found[1].scale * context.cells_per_unit_x, 50.0f);
  const std::span<const std::uint64_t> all(sizes);
  // Also when the helper thread cannot be started: both halves then run on this one.
  for (const bool helper_starts : {true, false}) {
    const platform::ScopedThreadStartGate gate([helper_starts] { return helper_starts; });
    const std::vector<MatchCandidate> parallel =
        search_hud_scales_parallel(context, crop, std::nullopt, all.first(2), all.subspan(2));
    ASSERT_EQ(parallel.size(), found.size()) << helper_starts;
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_TRUE(same(parallel[i], found[i])) << i;
  }
}

// Random views, size lists and expected points: the two-thread search answers exactly the
// sequential list.
TEST(SearchHudScales, ParallelEqualsSequential) {
  // The fixed seed repeats the same views on each run, so a failure can be reproduced from its
  // round number.
  std::mt19937 rng(17);
  std::uniform_int_distribution<std::uint64_t> route(1, template_set().size() - 1);
  std::uniform_real_distribution<float> place(0.2f, 0.8f);
  std::uniform_real_distribution<float> scale(0.08f, 0.3f);
  std::uniform_int_distribution<std::uint64_t> count(2, 12);
  for (int i = 0; i < 20; ++i) {
    const test::DrawnMinimap view{route(rng), place(rng), place(rng), scale(rng), 180};
    const TabMapContext& context = context_of(view.template_index);
    const auto truth = static_cast<std::uint64_t>(test::true_size(context, view));
    const std::uint64_t first = std::max<std::uint64_t>(truth * 3 / 4, 8);
    // Adding 2 to 12 to an inclusive range gives 3 to 13 sizes, so neither half is empty; 3 sizes
    // split into 1 and 2.
    const std::vector<std::uint64_t> sizes = sizes_between(first, first + count(rng));
    std::optional<ExpectedPoint> expected;
    // Odd rounds search within 6 cells of the true place, even rounds have no expected point, so
    // both kinds of search are compared.
    if (i % 2 == 1) expected = ExpectedPoint{view.x, view.y, 6};
    const RgbaImage crop = test::draw_minimap(view, static_cast<std::uint32_t>(i));
    const std::vector<MatchCandidate> sequential =
        search_hud_scales(sizes, context, crop, expected);
    const std::span<const std::uint64_t> all(sizes);
    const std::size_t half = sizes.size() / 2;
    const std::vector<MatchCandidate> parallel =
        search_hud_scales_parallel(context, crop, expected, all.first(half), all.subspan(half));
    ASSERT_EQ(parallel.size(), sequential.size()) << i;
    for (std::size_t k = 0; k < sequential.size(); ++k)
      EXPECT_TRUE(same(parallel[k], sequential[k])) << i << ", " << k;
  }
}

// Light icons over 15% of the ring spoil the match as it is; with the cells under them left
// out the minimap is accepted at its place.
TEST(RematchInTabMap, MasksHudIcons) {
  for (const test::DrawnMinimap& view : kViews) {
    SCOPED_TRACE(testing::Message() << "template " << view.template_index);
    const TabMapContext& context = context_of(view.template_index);
    const MatchCandidate expected = truth_of(view);
    RgbaImage crop = test::draw_minimap(view);
    // Has to run before the icons are added, because they are drawn into this same crop.
    const MatchCandidate clean = rematch_in_tab_map(context, crop, expected);
    ASSERT_EQ(clean.kind, PlaneKind::luminance);
    EXPECT_GE(clean.score, 0.74f);
    EXPECT_LT(widths_off(clean, view), 0.05f);

    test::add_hud_icons(crop, 0.15f);
    const auto n = static_cast<std::uint64_t>(std::lround(context.cells_per_unit_x * view.scale));
    // Gets the true size and a point at the true place with a margin of 3 cells, so the low score
    // comes from the icons and not from a wrong guess.
    const MatchCandidate direct =
        match_minimap_in_tab_map(context, crop, n, ExpectedPoint{view.x, view.y, 3}, std::nullopt);
    EXPECT_LT(direct.score, 0.74f);
    const MatchCandidate masked = rematch_in_tab_map(context, crop, expected);
    ASSERT_EQ(masked.kind, PlaneKind::luminance);
    EXPECT_GE(masked.score, 0.78f);
    EXPECT_LT(widths_off(masked, view), 0.05f);
    EXPECT_EQ(masked.template_index, view.template_index);
  }
}

// A minimap of another place fails: without HUD colours at once, with them also masked; an
// expected candidate of another template finds nothing.
TEST(RematchInTabMap, RefusesOtherPlacesAndTemplates) {
  const test::DrawnMinimap view = kViews[0];
  const TabMapContext& context = context_of(view.template_index);
  // Keeps the true template and scale and moves only the place: 0.3 template units in x is 1.5
  // minimap widths at scale 0.2.
  MatchCandidate elsewhere = truth_of(view);
  elsewhere.x = 0.7f;
  elsewhere.y = 0.3f;
  RgbaImage crop = test::draw_minimap(view);
  EXPECT_EQ(rematch_in_tab_map(context, crop, elsewhere).kind, PlaneKind::none);
  test::add_hud_icons(crop, 0.15f);
  EXPECT_EQ(rematch_in_tab_map(context, crop, elsewhere).kind, PlaneKind::none);

  // Here the place and the scale are true and only the template differs from the context's. The
  // crop is drawn afresh because the earlier one now carries icons.
  MatchCandidate other_template = truth_of(view);
  other_template.template_index = view.template_index + 1;
  EXPECT_EQ(rematch_in_tab_map(context, test::draw_minimap(view), other_template).kind,
            PlaneKind::none);
}

}  // namespace
}  // namespace zn
