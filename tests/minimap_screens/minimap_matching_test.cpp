/*
 * Runs the minimap search and refinement on rendered play minimaps whose true template, place and
 * scale are known. The tests go from a full search over the view scales, with and without an
 * excluded candidate, down to a single patch correlation and the refinement of a displaced
 * candidate. They compare results with the rendered view through shared helpers, and the centred
 * crop is rendered once and then only read.
 */
#include "minimap/minimap_matching.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/context_tiles.hpp"
#include "core/local_mean.hpp"
#include "core/template_cache.hpp"
#include "minimap/annular_patch.hpp"
#include "minimap/patch_search.hpp"
#include "support/play_minimap.hpp"

namespace zn {
namespace {

// The view scales the registration thread searches.
constexpr float VIEW_SCALES[] = {0.05f,  0.055f, 0.065f, 0.08f, 0.1f, 0.125f,
                                 0.155f, 0.19f,  0.235f, 0.29f, 0.36f};
constexpr std::size_t TEMPLATE = 3;
const test::MinimapView CENTRED{TEMPLATE, 0.4, 0.55, 0.1};
// 30% of the minimap's width hangs over the template's left edge.
const test::MinimapView OVERHANGING{TEMPLATE, 0.02, 0.55, 0.1};

// Rendered once for all tests.
const RgbaImage& centred_crop() {
  // Allocated once on first use and kept until the process ends, so the returned reference stays
  // valid in each test.
  static const RgbaImage& crop = *new RgbaImage(test::play_minimap(CENTRED));
  return crop;
}

// The score fields keep their defaults, so the result serves as a place to exclude or to start
// from, not for comparing scores.
MatchCandidate truth_of(const test::MinimapView& view, PlaneKind kind) {
  MatchCandidate c;
  c.template_index = view.template_index;
  c.scale = static_cast<float>(view.scale);
  c.x = static_cast<float>(view.x);
  c.y = static_cast<float>(view.y);
  c.kind = kind;
  return c;
}

void expect_found(const MatchCandidate& c, const test::MinimapView& view, PlaneKind kind) {
  EXPECT_EQ(c.kind, kind);
  EXPECT_EQ(c.template_index, view.template_index);
  EXPECT_LE(test::cells_off(c, view), 1.5);
  // The neighbours of 0.1 in VIEW_SCALES, 0.08 and 0.125, are 20% and 25% off, so settling on the
  // wrong scale fails here.
  EXPECT_NEAR(static_cast<double>(c.scale) / view.scale, 1.0, 0.05);
}

TEST(SearchMinimapOverScalesOnScreens, FindsTheMinimapWithEitherPlane) {
  for (const PlaneKind kind : {PlaneKind::feature, PlaneKind::luminance}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const MatchCandidate found = search_minimap_over_scales(centred_crop(), TEMPLATE, VIEW_SCALES,
                                                            POLARITY_EITHER, kind, std::nullopt);
    expect_found(found, CENTRED, kind);
  }
}

TEST(SearchMinimapOverScalesOnScreens, FindsAnOverhangingMinimapThroughTheContextTile) {
  const MatchCandidate found =
      search_minimap_over_scales(test::play_minimap(OVERHANGING), TEMPLATE, VIEW_SCALES,
                                 POLARITY_EITHER, PlaneKind::luminance, std::nullopt);
  // A patch of scale 0.1 kept wholly inside the template cannot have its centre left of 0.05, so
  // the true 0.02 is reachable only by matching beyond the edge.
  EXPECT_LT(found.x, 0.1f);
  expect_found(found, OVERHANGING, PlaneKind::luminance);
}

// Whether a top-left position lies strictly within m cells, both ways, of the excluded
// candidate's expected top-left for a patch of n cells.
bool inside_exclusion(std::int64_t x, std::int64_t y, std::uint64_t n, const MatchCandidate& e) {
  const TerrainTemplate& t = template_set().at(e.template_index);
  const auto half = static_cast<std::int64_t>(n / 2);
  const std::int64_t px = static_cast<std::int64_t>(static_cast<float>(t.width) * e.x) - half;
  const std::int64_t py = static_cast<std::int64_t>(static_cast<float>(t.height) * e.y) - half;
  // The reach depends on the excluded candidate's scale, not on n, and is at least 6 cells. For a
  // template 240 cells wide, scale 0.1 gives 7.2, cut to 7; with x = 0.4 and n = 24 the expected
  // left edge is 96 - 12 = 84, so 78 to 90 count as inside.
  const auto m =
      static_cast<std::int64_t>(std::max(e.scale * 0.3f * static_cast<float>(t.width), 6.0f));
  return std::llabs(x - px) < m && std::llabs(y - py) < m;
}

// The minimap's own place is excluded at every scale and with both planes: the search finds
// another place, never one within the excluded neighbourhood.
TEST(SearchPatchWithPriorOnScreens, NeverReportsAPeakNearTheExcludedCandidate) {
  const TerrainTemplate& terrain = template_set().at(TEMPLATE);
  for (const PlaneKind kind : {PlaneKind::feature, PlaneKind::luminance}) {
    const MatchCandidate excluded = truth_of(CENTRED, kind);
    for (const float s : VIEW_SCALES) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << ", scale " << s);
      const std::uint64_t n = minimap_patch_cells(s, terrain.width);
      if (!minimap_patch_fits(n, terrain.height)) continue;
      const Plane patch = make_annular_patch(centred_crop(), n, TEMPLATE_PATCH_INNER_RATIO);
      const bool tile = kind == PlaneKind::luminance;
      // The patch and the template plane must be filtered with the same radius, which changes with
      // n, so both are made anew for each scale.
      const Plane high_passed = remove_local_mean(patch, minimap_high_pass_radius(n));
      const std::shared_ptr<const Plane> plane =
          cached_template_plane(TEMPLATE, minimap_high_pass_radius(n), kind);
      // The terrain, the patch and the last argument switch together: luminance takes the context
      // tile, the unfiltered patch and 40, while feature takes the template plane, the filtered
      // patch and 0.
      const CorrelationPeak peak = search_patch_with_prior(
          n, terrain, POLARITY_EITHER, excluded, tile ? *context_tile(TEMPLATE) : *plane,
          tile ? patch : high_passed, tile ? 40 : 0);
      // Without a peak the exclusion check below would say nothing, so finding one is required
      // first.
      ASSERT_EQ(peak.found, 1u);
      EXPECT_FALSE(inside_exclusion(peak.x, peak.y, n, excluded)) << peak.x << ", " << peak.y;
    }
  }
}

TEST(SearchMinimapOverScalesOnScreens, WithAnExclusionFindsTheRunnerUpElsewhere) {
  const MatchCandidate excluded = truth_of(CENTRED, PlaneKind::feature);
  const MatchCandidate found = search_minimap_over_scales(
      centred_crop(), TEMPLATE, VIEW_SCALES, POLARITY_EITHER, PlaneKind::feature, excluded);
  ASSERT_EQ(found.kind, PlaneKind::feature);
  const TerrainTemplate& terrain = template_set().at(TEMPLATE);
  const std::uint64_t n = minimap_patch_cells(found.scale, terrain.width);
  const float half = static_cast<float>(n) / 2;
  // The candidate holds a centre in template units, while inside_exclusion expects a top-left in
  // cells, hence the scaling and the half patch taken off.
  EXPECT_FALSE(inside_exclusion(std::lround(found.x * static_cast<float>(terrain.width) - half),
                                std::lround(found.y * static_cast<float>(terrain.height) - half), n,
                                excluded));
  const MatchCandidate best = search_minimap_over_scales(
      centred_crop(), TEMPLATE, VIEW_SCALES, POLARITY_EITHER, PlaneKind::feature, std::nullopt);
  // The unrestricted search must score strictly higher, which shows that the exclusion removed the
  // strongest match.
  EXPECT_LT(found.score, best.score);
}

// A candidate a few cells and 4% of scale off is brought back to the minimap's place.
TEST(RefineMinimapCandidateOnScreens, RecoversANudgedCandidate) {
  const TerrainTemplate& terrain = template_set().at(TEMPLATE);
  const float multipliers[] = {0.97f, 1.0f, 1.03f};
  for (const PlaneKind kind : {PlaneKind::feature, PlaneKind::luminance}) {
    SCOPED_TRACE(static_cast<int>(kind));
    MatchCandidate nudged = truth_of(CENTRED, kind);
    // Moves the start 3 cells right and 2 up, beyond the 1.5 cells expect_found accepts, so the
    // place must really be corrected. The scale becomes 0.104, which the multiplier 0.97 brings
    // back to about 0.1009.
    nudged.x += 3.0f / static_cast<float>(terrain.width);
    nudged.y -= 2.0f / static_cast<float>(terrain.height);
    nudged.scale *= 1.04f;
    const MatchCandidate refined =
        refine_minimap_candidate(centred_crop(), nudged, 4, multipliers, POLARITY_EITHER);
    expect_found(refined, CENTRED, kind);
    EXPECT_GT(refined.score, 0.6f);
  }
}

}  // namespace
}  // namespace zn
