/*
 * Tests the stage that finds a placement by comparing a 128-bit descriptor of the capture with an
 * index of descriptors from the templates. The first tests run the whole stage on drawn captures.
 * The others follow its steps: index hits are collected per range, turned into placements, refined
 * in order of distance until the walk ends, and confirmed by score or by agreement between
 * candidates. Queries have to be built before the stage runs, and the descriptor in them exists
 * only if POPCNT was available at that time.
 */
#include "tabmap/descriptor_stage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/context_tiles.hpp"
#include "core/template_set.hpp"
#include "platform/cpu.hpp"
#include "support/tab_map_capture.hpp"
#include "support/template_choice.hpp"
#include "support/terrain_fixture.hpp"

namespace zn {
namespace {

constexpr std::uint32_t SCREEN_W = 1920;
constexpr std::uint32_t SCREEN_H = 1080;
constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();

// Reports a bad index with ADD_FAILURE because googletest's fatal assertions need a function
// returning void. The empty picture then fails again in queries_of instead of reading past the end
// of the set.
RgbaImage capture_of(std::uint64_t index, std::uint32_t seed) {
  if (index >= template_set().size()) {
    ADD_FAILURE() << "no template " << index;
    return {};
  }
  return test::tab_capture_of(template_set()[index], *context_tile(index), SCREEN_W, SCREEN_H,
                              seed);
}

// The part of the whole map the screen shows, as a placement implies it.
struct WorldRect {
  float left, top, width, height;
};

// Inverts a placement. The template covers c.scale of the screen's width, so the screen spans
// bounds.width / c.scale of the map. With bounds 0.10 wide, scale 0.5 and x 0.2, the screen shows
// 0.2 of the map and starts 0.04 left of the bounds.
WorldRect shown_world_rect(const MatchCandidate& c) {
  const TerrainTemplate& t = template_set()[c.template_index];
  const float aspect = static_cast<float>(SCREEN_W) / static_cast<float>(SCREEN_H);
  // The template's height as a fraction of the screen's height, which differs from the scale
  // unless both have the same aspect. The lower limit of 0.1 keeps a zero aspect from causing a
  // division by zero.
  const float height_fraction = c.scale * aspect / std::max(t.aspect, 0.1f);
  const float width = t.bounds.width / c.scale;
  const float height = t.bounds.height / height_fraction;
  return {t.bounds.x - c.x * width, t.bounds.y - c.y * height, width, height};
}

// The same place within 1% of the screen width.
bool same_place(const MatchCandidate& found, const MatchCandidate& truth) {
  const WorldRect a = shown_world_rect(found), b = shown_world_rect(truth);
  const float tolerance = 0.01f * b.width;
  // The same distance as 1% of the screen's width, expressed in screen heights: 0.01 x 1920 / 1080
  // = 0.0178 of the height shown.
  const float height_tolerance = 0.01f * b.height * static_cast<float>(SCREEN_W) / SCREEN_H;
  // Comparing shown areas instead of template indices lets two overlapping templates count as the
  // same answer. A NaN makes a comparison false, so it never passes as the same place.
  return std::fabs(a.left - b.left) < tolerance && std::fabs(a.width - b.width) < tolerance &&
         std::fabs(a.top - b.top) < height_tolerance;
}

// The placement of a capture that shows exactly its template: scale 1 from the top-left corner.
// The zero scores do not matter, as same_place reads only the geometry.
MatchCandidate whole_screen(std::uint64_t t) {
  return {t, 1.0f, 0.0f, 0.0f, 0, 0, PlaneKind::feature};
}

// A rejected capture is recorded as a failure, and empty queries are returned so that the calling
// test can go on.
PlacementQueries queries_of(const RgbaImage& screen, std::span<const std::uint64_t> allowed) {
  const std::optional<PlacementQueries> q =
      build_placement_queries(screen, {allowed, POLARITY_AS_IS, CancelFlag{}});
  if (!q) ADD_FAILURE() << "capture rejected before any stage";
  return q.value_or(PlacementQueries{});
}

// Route templates far apart in the set.
constexpr std::uint64_t ROUTES[] = {3, 9, 17};

TEST(DescriptorStage, RouteCaptureAtScaleOne) {
  const std::vector<std::uint64_t> allowed = test::all_templates();
  for (const std::uint64_t t : ROUTES) {
    const PlacementQueries q = queries_of(capture_of(t, 10 + t), allowed);
    const RankedMatch m = run_descriptor_stage(q, {allowed, POLARITY_AS_IS, CancelFlag{}});
    // Stops the test here, since the template and position of an empty result would mean nothing
    // in the checks below.
    ASSERT_NE(m.best.kind, PlaneKind::none) << template_set()[t].name;
    EXPECT_EQ(m.best.template_index, t) << template_set()[t].name;
    EXPECT_NEAR(m.best.x, 0.0f, 0.01f) << template_set()[t].name;
    // y counts in screen heights; dividing by the aspect turns it into screen widths, so x and y
    // get the same tolerance in pixels.
    EXPECT_NEAR(m.best.y / q.aspect, 0.0f, 0.01f) << template_set()[t].name;
    EXPECT_NEAR(m.best.scale, 1.0f, 0.02f) << template_set()[t].name;
    // Asks for a much clearer lead than acceptance does, because the capture shows the true
    // template and the search allows it.
    EXPECT_GE(m.best.score - m.runner_up, 0.1f) << template_set()[t].name;
  }
}

TEST(DescriptorStage, TrueTemplateNotAllowedGivesNoWrongPlacement) {
  for (const std::uint64_t t : ROUTES) {
    const std::vector<std::uint64_t> allowed = test::all_templates_but(t);
    const PlacementQueries q = queries_of(capture_of(t, 20 + t), allowed);
    const RankedMatch m = run_descriptor_stage(q, {allowed, POLARITY_AS_IS, CancelFlag{}});
    // Finding nothing is a correct outcome when the true template may not be used.
    if (m.best.kind == PlaneKind::none) continue;
    EXPECT_NE(m.best.template_index, t);
    // Another template may answer only if it puts the screen over the same part of the map, as an
    // overlapping neighbour can.
    EXPECT_TRUE(same_place(m.best, whole_screen(t)))
        << template_set()[t].name << " answered as " << template_set()[m.best.template_index].name;
  }
}

TEST(DescriptorStage, LeftWithoutResult) {
  const std::uint64_t t = ROUTES[0];
  const std::vector<std::uint64_t> allowed = test::all_templates();
  const RgbaImage screen = capture_of(t, 30);
  {
    platform::SystemOverrides overrides;
    overrides.popcnt = false;
    // The override has to end with this block. Queries built under it carry no descriptor, so
    // reusing them below would give kind none whatever the cancel flag or the allowed list says.
    const platform::ScopedSystemOverrides scoped(overrides);
    const PlacementQueries q = queries_of(screen, allowed);
    EXPECT_EQ(run_descriptor_stage(q, {allowed, POLARITY_AS_IS, CancelFlag{}}).best.kind,
              PlaneKind::none)
        << "no POPCNT";
  }
  const PlacementQueries q = queries_of(screen, allowed);
  const CancelFlag cancelled;
  cancelled.cancel();
  EXPECT_EQ(run_descriptor_stage(q, {allowed, POLARITY_AS_IS, cancelled}).best.kind,
            PlaneKind::none)
      << "cancelled";
  // The queries here were built with all templates allowed; only the request to the stage is
  // empty, so the stage itself must cope with an empty list.
  EXPECT_EQ(run_descriptor_stage(q, {{}, POLARITY_AS_IS, CancelFlag{}}).best.kind, PlaneKind::none)
      << "nothing allowed";
}

TEST(ImpliedPlacement, FromWindowPosition) {
  // A 1920 x 1080 capture: 14 descriptor rows, the window from row 3.
  const QueryDescriptor d{0, 0, 128, 3, 14};
  const float aspect = 1920.0f / 1080.0f;
  struct Case {
    std::uint64_t width, position;
    float scale, x, y;
  };
  // The grid is 24 columns wide and its window starts at column 4 and row 3. A position splits
  // into row and column by the positions per row, width - 15. For width 48 that is 33, so 2 x 33 +
  // 5 is row 2, column 5: scale 48 / 24 = 2 and x = (4 - 5) / 24. A cell is 1/24 of the screen's
  // width, or aspect / 24 of its height, so y = 3/14 - 2 x aspect / 24.
  const Case cases[] = {
      {24, 4, 1.0f, 0.0f, 3.0f / 14.0f},
      {48, 2 * 33 + 5, 2.0f, -1.0f / 24.0f, 3.0f / 14.0f - 2.0f * aspect / 24.0f},
      {16, 0, 16.0f / 24.0f, 4.0f / 24.0f, 3.0f / 14.0f},
  };
  for (const Case& c : cases) {
    // The range starts at 100 in the index, yet this must not affect the result: a position counts
    // from the start of its own range.
    const IndexRange range{7, c.width, c.width - 15, 100, 900, PlaneKind::luminance};
    const MatchCandidate m = implied_placement(range, c.position, d, aspect);
    EXPECT_EQ(m.template_index, 7u);
    EXPECT_EQ(m.kind, PlaneKind::luminance);
    EXPECT_FLOAT_EQ(m.scale, c.scale) << c.width << " " << c.position;
    EXPECT_FLOAT_EQ(m.x, c.x) << c.width << " " << c.position;
    EXPECT_FLOAT_EQ(m.y, c.y) << c.width << " " << c.position;
  }
}

// Gives the index tests two noise templates indexed at two widths. googletest creates a new
// fixture object per test, so the index is rebuilt each time while the templates are made once.
class IndexHits : public ::testing::Test {
 protected:
  static const TemplateSet& fixture() {
    // Allocated and never freed, so no destructor runs for it at program exit.
    static const TemplateSet& set =
        *new TemplateSet{test::noise_template(48, 24, 1), test::noise_template(48, 24, 2)};
    return set;
  }
  static constexpr std::uint64_t WIDTHS[] = {24, 30};
  const TerrainIndex index = build_terrain_index(fixture(), WIDTHS);
  // Only template 1 may be searched, so half of the index's ranges must not show up among the
  // hits.
  const std::uint64_t allowed[1] = {1};

  // The exact descriptor of a window of the given range.
  QueryDescriptor descriptor_of(std::size_t range, std::uint64_t position) const {
    // Copies a stored descriptor and marks all 128 bits valid, so the window it came from is found
    // at distance 0.
    return {index.descriptors[index.ranges[range].start + position], U128_ALL_ONES, 128, 3, 14};
  }
};

TEST_F(IndexHits, CpuSearchOfAllowedRanges) {
  // Ranges: template 0 (luminance 24, 30, feature 24, 30), then template 1 alike.
  const std::size_t range = 5;  // template 1, luminance, width 30
  ASSERT_EQ(index.ranges[range].template_index, 1u);
  // Row 2, column 3 of that range. The window starts at query column 4, so x must come out as (4 -
  // 3) / 24 = 1/24.
  const std::uint64_t position = 2 * index.ranges[range].per_row + 3;
  const std::optional<std::vector<IndexHit>> hits =
      collect_index_hits(index, descriptor_of(range, position), 1.5f,
                         {allowed, POLARITY_AS_IS, CancelFlag{}}, std::nullopt);
  ASSERT_TRUE(hits);
  // One hit per allowed range, in index order: ranges 4 to 7, so (*hits)[1] belongs to range 5.
  ASSERT_EQ(hits->size(), 4u);
  for (const IndexHit& h : *hits) EXPECT_EQ(h.candidate.template_index, 1u);
  EXPECT_EQ((*hits)[1].distance, 0u);
  EXPECT_EQ((*hits)[1].candidate.kind, PlaneKind::luminance);
  EXPECT_FLOAT_EQ((*hits)[1].candidate.scale, 30.0f / 24.0f);
  EXPECT_FLOAT_EQ((*hits)[1].candidate.x, 1.0f / 24.0f);
  EXPECT_GT((*hits)[0].distance, 0u);
}

TEST_F(IndexHits, GraphicsWordsAndAbandoning) {
  const QueryDescriptor d = descriptor_of(0, 0);
  std::vector<std::uint32_t> words(index.ranges.size(), 0);
  for (std::size_t i = 0; i < words.size(); ++i) {
    // A word holds the distance in its top 8 bits and the position in the lower 24. Range i
    // reports distance 10 + i at position 2.
    words[i] = (static_cast<std::uint32_t>(10 + i) << 24) | 2u;
  }
  const CancelFlag cancel;
  const TabSearchRequest request{allowed, POLARITY_AS_IS, cancel};
  const auto hits = collect_index_hits(index, d, 1.5f, request, words);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 4u);
  // The first allowed range is 4, hence 10 + 4 = 14. The value comes from the word, not from a
  // comparison with the descriptor. Position 2 is column 2 of row 0, so x = (4 - 2) / 24.
  EXPECT_EQ((*hits)[0].distance, 14u);
  EXPECT_FLOAT_EQ((*hits)[0].candidate.x, 2.0f / 24.0f);

  std::vector<std::uint32_t> outside = words;
  // One position outside its range discards the whole collection, not just that hit. Words of
  // ranges that are not allowed are not checked, as the next case shows.
  outside.at(6) = 0xFFFFFFFF;  // an allowed range with the empty-range word
  EXPECT_FALSE(collect_index_hits(index, d, 1.5f, request, outside));
  std::vector<std::uint32_t> outside_not_allowed = words;
  outside_not_allowed.at(0) = 0xFFFFFFFF;  // template 0 is not searched
  EXPECT_TRUE(collect_index_hits(index, d, 1.5f, request, outside_not_allowed));
  const CancelFlag cancelled;
  cancelled.cancel();
  EXPECT_FALSE(
      collect_index_hits(index, d, 1.5f, {allowed, POLARITY_AS_IS, cancelled}, std::nullopt));
}

TEST(DescriptorPass, RefinementWalk) {
  struct Case {
    std::vector<std::uint32_t> distances;
    std::size_t length;
  };
  // The walk takes hits in order of distance while they are at most 8 above the first, and no more
  // than 5. In the second case 18 is still within 10 + 8, so the budget is what stops it.
  const Case cases[] = {
      {{10, 12, 19, 30}, 2},          // 19 > 10 + 8 ends the walk
      {{10, 10, 18, 18, 18, 18}, 5},  // the budget
      {{40}, 1},
      {{10, 30, 31}, 1},
      {{}, 0},
  };
  for (const Case& c : cases) {
    std::vector<IndexHit> hits;
    for (const std::uint32_t d : c.distances) hits.push_back({d, {}});
    EXPECT_EQ(refinement_walk_length(hits), c.length) << c.distances.size() << " hits";
  }
}

// Judges the distance against the number of valid bits: 28 differing bits out of 100 pass, 29 do
// not.
TEST(DescriptorPass, CloseEnough) {
  EXPECT_TRUE(is_close_enough(28, 100));
  EXPECT_FALSE(is_close_enough(29, 100));
  EXPECT_TRUE(is_close_enough(0, 96));
}

// Sets raw to the same value as score, so a NaN score makes both NaN.
MatchCandidate refined(std::uint64_t t, PlaneKind kind, float score, float scale, float x,
                       float y) {
  return {t, scale, x, y, score, score, kind};
}

// A twin is the same template found on the other plane at almost the same placement, with a score
// of at least 0.42. The rejected cases spoil one condition at a time; y is allowed more deviation
// than x and scale, as 0.02 still passes there.
TEST(PlacementAgreement, PlaneTwin) {
  const MatchCandidate best = refined(4, PlaneKind::feature, 0.6f, 0.50f, 0.10f, 0.20f);
  struct Case {
    const char* what;
    MatchCandidate other;
    bool twin;
  };
  const Case cases[] = {
      {"other plane, close", refined(4, PlaneKind::luminance, 0.6f, 0.51f, 0.11f, 0.22f), true},
      {"y too far", refined(4, PlaneKind::luminance, 0.6f, 0.51f, 0.11f, 0.24f), false},
      {"same plane", refined(4, PlaneKind::feature, 0.6f, 0.50f, 0.10f, 0.20f), false},
      {"other template", refined(5, PlaneKind::luminance, 0.6f, 0.50f, 0.10f, 0.20f), false},
      {"score just below 0.42", refined(4, PlaneKind::luminance, 0.419f, 0.50f, 0.10f, 0.20f),
       false},
      {"score 0.42", refined(4, PlaneKind::luminance, 0.42f, 0.50f, 0.10f, 0.20f), true},
      {"scale off by 0.025", refined(4, PlaneKind::luminance, 0.6f, 0.525f, 0.10f, 0.20f), false},
      {"x off by 0.025", refined(4, PlaneKind::luminance, 0.6f, 0.50f, 0.125f, 0.20f), false},
      {"NaN score", refined(4, PlaneKind::luminance, NAN_F, 0.50f, 0.10f, 0.20f), false},
      {"NaN x", refined(4, PlaneKind::luminance, 0.6f, 0.50f, NAN_F, 0.20f), false},
  };
  for (const Case& c : cases) {
    // The list contains the best itself. It cannot be its own twin, because a twin has to be on
    // the other plane.
    const MatchCandidate list[] = {best, c.other};
    EXPECT_EQ(has_plane_twin(list, best), c.twin) << c.what;
  }
  // A comparison with NaN is false, so closeness must be written as a difference below a limit;
  // the negated form would let a NaN through.
  const MatchCandidate nan_best = refined(4, PlaneKind::feature, 0.6f, NAN_F, 0.10f, 0.20f);
  const MatchCandidate list[] = {nan_best,
                                 refined(4, PlaneKind::luminance, 0.6f, 0.5f, 0.1f, 0.2f)};
  EXPECT_FALSE(has_plane_twin(list, nan_best)) << "NaN in best";
}

// A repeat may be on either plane and may lie farther off than a twin, but needs a score of at
// least 0.6. A scale difference of 0.05 and offsets of 0.04 pass; 0.07 and 0.06 do not.
TEST(PlacementAgreement, CloseRepeat) {
  const MatchCandidate best = refined(4, PlaneKind::feature, 0.75f, 0.50f, 0.10f, 0.20f);
  struct Case {
    const char* what;
    MatchCandidate other;
    bool repeat;
  };
  const Case cases[] = {
      {"same plane, close", refined(4, PlaneKind::feature, 0.6f, 0.55f, 0.14f, 0.24f), true},
      {"other plane, close", refined(4, PlaneKind::luminance, 0.7f, 0.47f, 0.06f, 0.16f), true},
      {"score below 0.6", refined(4, PlaneKind::feature, 0.59f, 0.50f, 0.10f, 0.20f), false},
      {"scale off by 0.07", refined(4, PlaneKind::feature, 0.7f, 0.57f, 0.10f, 0.20f), false},
      {"x off by 0.06", refined(4, PlaneKind::feature, 0.7f, 0.50f, 0.16f, 0.20f), false},
      {"y off by 0.06", refined(4, PlaneKind::feature, 0.7f, 0.50f, 0.10f, 0.26f), false},
      {"other template", refined(5, PlaneKind::feature, 0.7f, 0.50f, 0.10f, 0.20f), false},
      {"NaN y", refined(4, PlaneKind::feature, 0.7f, 0.50f, 0.10f, NAN_F), false},
      {"NaN score", refined(4, PlaneKind::feature, NAN_F, 0.50f, 0.10f, 0.20f), false},
  };
  for (const Case& c : cases) {
    // Only the candidates after the best are passed. As a repeat may be on the same plane, a list
    // that included the best would let it confirm itself.
    const MatchCandidate rest[] = {c.other};
    EXPECT_EQ(has_close_repeat(rest, best), c.repeat) << c.what;
  }
  EXPECT_FALSE(has_close_repeat({}, best)) << "nothing after the best";
}

TEST(DescriptorPass, Confirmation) {
  const MatchCandidate twin_a = refined(4, PlaneKind::feature, 0.6f, 0.50f, 0.10f, 0.20f);
  const MatchCandidate twin_b = refined(4, PlaneKind::luminance, 0.6f, 0.51f, 0.11f, 0.22f);
  const MatchCandidate strong = refined(4, PlaneKind::feature, 0.75f, 0.50f, 0.10f, 0.20f);
  // On the same plane as the strong candidate, so the pair can only count as a repeat and not as
  // twins.
  const MatchCandidate repeat = refined(4, PlaneKind::feature, 0.65f, 0.52f, 0.12f, 0.22f);
  const MatchCandidate very_strong = refined(4, PlaneKind::feature, 0.8f, 0.50f, 0.10f, 0.20f);
  struct Case {
    const char* what;
    std::vector<MatchCandidate> list;
    int pass;
    std::uint32_t d0, bits;
    bool confirmed;
  };
  // There are three ways to be confirmed. Twins count only in pass 1 and only if 6 x the smallest
  // distance is at most the valid bits: 6 x 20 = 120 passes, 6 x 21 = 126 does not. A best of 0.75
  // needs a close repeat, and 0.8 is enough alone. The last two use distance 30, where 180 > 120
  // rules out the twin rule.
  const Case cases[] = {
      {"twins in pass 1, 6 x 20 <= 120", {twin_a, twin_b}, 1, 20, 120, true},
      {"twins, 6 x 21 > 120", {twin_a, twin_b}, 1, 21, 120, false},
      {"twins in pass 0", {twin_a, twin_b}, 0, 20, 120, false},
      {"0.75 repeated", {strong, repeat}, 0, 30, 120, true},
      {"0.75 alone", {strong}, 0, 30, 120, false},
      {"0.8 alone", {very_strong}, 0, 30, 120, true},
      {"nothing refined", {}, 1, 0, 128, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_confirmed(c.list, c.pass, c.d0, c.bits), c.confirmed) << c.what;
  }
}

}  // namespace
}  // namespace zn
