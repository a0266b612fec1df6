#include "core/scale_sweep.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <span>

#include "core/local_mean.hpp"
#include "core/plane_resample.hpp"
#include "support/terrain_fixture.hpp"

namespace zn {
namespace {

using test::noise_plane;
using test::noise_template;

constexpr std::uint32_t BACKGROUND_SEED = 77;

// A query of query_width x query_height cells showing the raster scaled to
// shown_width x shown_height with its top-left at query cell (left, top), over unrelated
// terrain, high-passed at radius 5 as the matchers' query grids are.
Plane query_showing(std::span<const float> raster, std::size_t width, std::size_t height,
                    std::size_t shown_width, std::size_t shown_height, int left, int top,
                    std::size_t query_width, std::size_t query_height) {
  const Plane shown = resample_plane_window(raster, width, height, shown_width, shown_height, 0,
                                            shown_width, 0, shown_height);
  Plane query = noise_plane(query_width, query_height, BACKGROUND_SEED);
  for (std::size_t y = 0; y < query_height; ++y) {
    for (std::size_t x = 0; x < query_width; ++x) {
      const long sx = static_cast<long>(x) - left;
      const long sy = static_cast<long>(y) - top;
      if (sx < 0 || sy < 0 || sx >= static_cast<long>(shown_width) ||
          sy >= static_cast<long>(shown_height)) {
        continue;
      }
      query.values[y * query_width + x] = shown.values[sy * shown_width + sx];
    }
  }
  return remove_local_mean(query, 5);
}

// A Tab-map candidate whose template's own top-left lands on query cell (left, top) when
// scale x query width is a whole number of cells.
MatchCandidate candidate_at(int left, int top, float scale, const Plane& query, PlaneKind kind) {
  MatchCandidate c;
  c.scale = scale;
  c.x = static_cast<float>(left) / static_cast<float>(query.width);
  c.y = static_cast<float>(top) / static_cast<float>(query.height);
  c.kind = kind;
  return c;
}

float cell_x(const MatchCandidate& c, const Plane& query) {
  return c.x * static_cast<float>(query.width);
}
float cell_y(const MatchCandidate& c, const Plane& query) {
  return c.y * static_cast<float>(query.height);
}

// A route template of the embedded set, placed at a scale between two steps of the sweep
// and off the candidate's centre, is found again; inverted contrast is found under
// polarity 0 and -1 with the same placement and a negative raw correlation.
TEST(ScaleSweep, RecoversScaleAndPlacementOfAnEmbeddedTemplate) {
  const TemplateSet& templates = template_set();
  std::size_t index = 0;
  while (templates.at(index).name == SANCTUARY_OVERVIEW) ++index;
  const TerrainTemplate& route = templates[index];

  constexpr std::size_t QW = 142, QH = 80;
  constexpr int LEFT = 30, TOP = 9;
  const float true_scale = 64.0f / QW;
  const auto shown_height =
      static_cast<std::size_t>(std::round(64.0f / std::max(route.aspect, 0.1f)));
  const Plane query =
      query_showing(route.feature, route.width, route.height, 64, shown_height, LEFT, TOP, QW, QH);
  Plane inverted = query;
  for (float& v : inverted.values) v = -v;

  // 4 % too large, its centre two cells right of and one above the true centre.
  const float aspect = std::max(route.aspect, 0.1f);
  const float candidate_width = 66.56f;  // cells
  MatchCandidate candidate;
  candidate.template_index = index;
  candidate.scale = candidate_width / QW;
  candidate.x = (LEFT + 32.0f + 2.0f - candidate_width / 2.0f) / QW;
  candidate.y = (TOP + shown_height / 2.0f - 1.0f - candidate_width / aspect / 2.0f) / QH;
  candidate.kind = PlaneKind::feature;

  struct Case {
    const char* what;
    const Plane* query;
    std::int8_t polarity;
    bool inverted;
  };
  const Case cases[] = {{"as is, polarity 1", &query, 1, false},
                        {"as is, polarity 0", &query, 0, false},
                        {"inverted, polarity 0", &inverted, 0, true},
                        {"inverted, polarity -1", &inverted, -1, true}};
  const float step = 0.018f * candidate.scale;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MatchCandidate found =
        sweep_candidate_scales(*c.query, candidate, 0.09f, 11, 6, c.polarity, CancelFlag{});
    ASSERT_EQ(found.kind, PlaneKind::feature);
    EXPECT_EQ(found.template_index, index);
    EXPECT_NEAR(found.scale, true_scale, step);
    EXPECT_NEAR(cell_x(found, query), LEFT, 1.0f);
    EXPECT_NEAR(cell_y(found, query), TOP, 1.0f);
    EXPECT_GT(found.score, 0.8f);
    EXPECT_FLOAT_EQ(c.inverted ? -found.raw : found.raw, found.score);
  }
}

// The raster matched: the context tile (with its border, so the query also shows terrain
// around the template) only for luminance candidates above scale 1.5 when a tile exists.
// Each query shows the raster that must be used; tile, luminance and feature patterns are
// unrelated, so matching the wrong one scores low.
TEST(ScaleSweep, ContextTileOnlyForLuminanceAboveScaleOneAndAHalf) {
  const TerrainTemplate terrain = noise_template(30, 20, 5);
  const Plane tile = noise_plane(110, 100, 9);
  enum class Shown { context_tile, luminance, feature };
  struct Case {
    const char* what;
    float scale;  // of a 40-cell-wide query
    PlaneKind kind;
    bool has_tile;
    Shown shown;
    int left, top;  // the template's own top-left in the query
  };
  const Case cases[] = {
      // Half the query shows the border around the template.
      {"luminance at 1.6", 1.6f, PlaneKind::luminance, true, Shown::context_tile, -40, -20},
      {"luminance at 1.5", 1.5f, PlaneKind::luminance, true, Shown::luminance, -10, -5},
      {"feature at 1.6", 1.6f, PlaneKind::feature, true, Shown::feature, -10, -5},
      {"luminance at 1.6 without a tile", 1.6f, PlaneKind::luminance, false, Shown::luminance, -10,
       -5},
  };
  constexpr std::size_t QW = 40, QH = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto own_width = static_cast<std::size_t>(std::round(c.scale * QW));
    const auto own_height = static_cast<std::size_t>(std::round(own_width / terrain.aspect));
    Plane query;
    if (c.shown == Shown::context_tile) {
      const auto bx = static_cast<int>(std::round(own_width * 40.0 / terrain.width));
      const auto by = static_cast<int>(std::round(own_height * 40.0 / terrain.height));
      query = query_showing(tile.values, tile.width, tile.height, own_width + 2 * bx,
                            own_height + 2 * by, c.left - bx, c.top - by, QW, QH);
    } else {
      const auto& raster = c.shown == Shown::feature ? terrain.feature : terrain.luminance;
      query = query_showing(raster, terrain.width, terrain.height, own_width, own_height, c.left,
                            c.top, QW, QH);
    }
    const MatchCandidate candidate = candidate_at(c.left + 2, c.top - 1, c.scale, query, c.kind);
    const MatchCandidate found = sweep_candidate_scales(
        terrain, c.has_tile ? &tile : nullptr, query, candidate, 0.0f, 1, 3, 1, CancelFlag{});
    ASSERT_EQ(found.kind, c.kind);
    EXPECT_GT(found.score, 0.9f);
    EXPECT_FLOAT_EQ(cell_x(found, query), c.left);
    EXPECT_FLOAT_EQ(cell_y(found, query), c.top);
  }
}

// One step at the candidate's own scale finds shifts up to the radius and no further.
TEST(ScaleSweep, SingleStepSearchesTheCandidateScaleWithinTheRadius) {
  const TerrainTemplate terrain = noise_template(30, 20, 3);
  constexpr std::size_t QW = 60, QH = 40;
  constexpr int LEFT = 15, TOP = 10;
  const Plane query =
      query_showing(terrain.feature, terrain.width, terrain.height, 30, 20, LEFT, TOP, QW, QH);
  const float scale = 30.0f / QW;
  for (int shift : {0, 3, -4, 4}) {
    SCOPED_TRACE(shift);
    const MatchCandidate candidate =
        candidate_at(LEFT + shift, TOP - shift, scale, query, PlaneKind::feature);
    const MatchCandidate found =
        sweep_candidate_scales(terrain, nullptr, query, candidate, 0.0f, 1, 4, 1, CancelFlag{});
    ASSERT_EQ(found.kind, PlaneKind::feature);
    EXPECT_EQ(found.scale, scale);
    EXPECT_FLOAT_EQ(cell_x(found, query), LEFT);
    EXPECT_FLOAT_EQ(cell_y(found, query), TOP);
  }
  const MatchCandidate too_far = candidate_at(LEFT + 5, TOP, scale, query, PlaneKind::feature);
  const MatchCandidate found =
      sweep_candidate_scales(terrain, nullptr, query, too_far, 0.0f, 1, 4, 1, CancelFlag{});
  EXPECT_FALSE(found.kind == PlaneKind::feature && cell_x(found, query) == LEFT &&
               cell_y(found, query) == TOP);
}

// Three steps that all round to the same template size score the same: the first, smaller
// scale is kept.
TEST(ScaleSweep, EqualScoresKeepTheSmallerScale) {
  const TerrainTemplate terrain = noise_template(30, 20, 4);
  const Plane query =
      query_showing(terrain.feature, terrain.width, terrain.height, 40, 27, 20, 10, 100, 50);
  const MatchCandidate candidate = candidate_at(20, 10, 0.4f, query, PlaneKind::feature);
  const MatchCandidate found =
      sweep_candidate_scales(terrain, nullptr, query, candidate, 0.001f, 3, 2, 1, CancelFlag{});
  ASSERT_EQ(found.kind, PlaneKind::feature);
  EXPECT_LT(found.scale, 0.4f);
  EXPECT_GT(found.score, 0.9f);
}

// Every way of finding nothing answers kind none.
TEST(ScaleSweep, NoResultCases) {
  const Plane query = noise_plane(100, 60, 8);  // 20 x 20 cells at scale 0.2
  const CancelFlag cancelled;
  cancelled.cancel();
  struct Case {
    const char* what;
    int left, top;
    float scale, spread;
    std::uint64_t steps;
    float aspect;
    PlaneKind kind;
    const CancelFlag* cancel;
  };
  // Radius 4: the high-passed window reaches 9 cells past the query.
  const Case cases[] = {
      {"10 cells left of the query", -30, 20, 0.2f, 0.0f, 1, 1.0f, PlaneKind::feature, nullptr},
      {"10 cells right of the query", 110, 20, 0.2f, 0.0f, 1, 1.0f, PlaneKind::feature, nullptr},
      {"10 cells above the query", 40, -30, 0.2f, 0.0f, 1, 1.0f, PlaneKind::feature, nullptr},
      {"10 cells below the query", 40, 70, 0.2f, 0.0f, 1, 1.0f, PlaneKind::feature, nullptr},
      {"7 x 7 cells at every scale", 40, 20, 0.07f, 0.05f, 3, 1.0f, PlaneKind::feature, nullptr},
      {"8 x 5 cells", 40, 20, 0.08f, 0.0f, 1, 1.6f, PlaneKind::feature, nullptr},
      {"cancelled before the call", 40, 20, 0.2f, 0.09f, 11, 1.0f, PlaneKind::feature, &cancelled},
      {"candidate without a result", 40, 20, 0.2f, 0.0f, 1, 1.0f, PlaneKind::none, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerrainTemplate terrain = noise_template(30, 30, 6);
    terrain.aspect = c.aspect;
    const MatchCandidate candidate = candidate_at(c.left, c.top, c.scale, query, c.kind);
    const MatchCandidate found =
        sweep_candidate_scales(terrain, nullptr, query, candidate, c.spread, c.steps, 4, 0,
                               c.cancel ? *c.cancel : CancelFlag{});
    EXPECT_EQ(found.kind, PlaneKind::none);
  }
}

TEST(ScaleSweep, CandidateOutsideTheTemplateSetStopsTheProgram) {
  MatchCandidate candidate;
  candidate.template_index = template_set().size();
  candidate.scale = 0.5f;
  candidate.kind = PlaneKind::feature;
  EXPECT_DEATH(
      sweep_candidate_scales(noise_plane(40, 30, 1), candidate, 0.0f, 1, 2, 0, CancelFlag{}),
      "template index within the template set");
}

}  // namespace
}  // namespace zn
