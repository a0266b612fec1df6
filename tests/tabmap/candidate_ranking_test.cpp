/*
 * Checks how hand-written match candidates are weighted, ranked and accepted, and how large a
 * feature grid a capture is reduced to. No images are correlated: candidates point by index into a
 * small fixed template set, so expected scores can be worked out on paper. Weighting by coverage,
 * the choice of best and runner-up, and acceptance are tested one at a time. They share the
 * template set, which is built once and whose order the candidates' indices depend on.
 */
#include "tabmap/candidate_ranking.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zn {
namespace {

constexpr float ROUTE_ASPECT = 1.70803f;

TerrainTemplate area(const char* name, NormRect bounds, float aspect = ROUTE_ASPECT) {
  TerrainTemplate t;
  t.name = name;
  t.width = 240;
  t.height = 141;
  t.aspect = aspect;
  t.bounds = bounds;
  return t;
}

// An overview, two route areas that overlap in the world, and one far away.
const TemplateSet& fixture_set() {
  // Candidates use the position in this list as their template index: 1 is west, 2 is east, 3 is
  // far. Inserting or reordering entries changes the meaning of the cases below.
  static const TemplateSet set = {
      area("sanctuary-overview", {0, 0, 1, 1}, 1.2234f),
      area("west", {0.20f, 0.20f, 0.10f, 0.0716f}),
      area("east", {0.25f, 0.20f, 0.10f, 0.0716f}),
      area("far", {0.70f, 0.60f, 0.10f, 0.0716f}),
  };
  return set;
}

Plane query_plane(std::size_t w = 142, std::size_t h = 80) {
  return Plane{std::vector<float>(w * h, 0.0f), std::vector<float>(w * h, 1.0f), w, h};
}

// The parameters are ordered by how often a test varies them, not as the struct's fields are: the
// return line puts scale, x and y ahead of score and raw.
MatchCandidate candidate(std::uint64_t t, float score, PlaneKind kind, float raw = 0.5f,
                         float scale = 0.5f, float x = 0.2f, float y = 0.1f) {
  return {t, scale, x, y, score, raw, kind};
}

TEST(WeightByCoverage, ShareInsideTheQuery) {
  const Plane query = query_plane();
  // The factor is 0.8 + 0.2 x the share of the template that lies inside the query, so coverage
  // costs at most a fifth of the score. Half inside gives 0.9, a quarter 0.85, nothing 0.8.
  // Template sides longer than the query count as the query's side, which is why scale 2 filling
  // the query still gets 1.0.
  struct Case {
    const char* what;
    float scale, x, y, factor;
  };
  // Route templates at scale 1 are 1 x 1.039 query heights tall: h > 1 clips to the query.
  const Case cases[] = {
      {"inside", 0.5f, 0.2f, 0.1f, 1.0f},
      {"half left of the query", 1.0f, -0.5f, 0.0f, 0.9f},
      {"entirely outside", 0.3f, 1.5f, 0.1f, 0.8f},
      {"larger than the query, filling it", 2.0f, -0.5f, -0.5f, 1.0f},
      // Half of the width and half of the height (h = 0.4 x 142/80 / aspect) inside.
      {"a quarter inside", 0.4f, -0.2f, -0.5f * 0.4f * (142.0f / 80.0f) / ROUTE_ASPECT, 0.85f},
  };
  for (const Case& c : cases) {
    const MatchCandidate in = candidate(1, 0.6f, PlaneKind::feature, 0.6f, c.scale, c.x, c.y);
    const MatchCandidate out = weight_by_coverage(in, query, fixture_set());
    EXPECT_NEAR(out.score, 0.6f * c.factor, 1e-6f) << c.what;
    // Weighting must change the score alone; position and scale are carried through.
    EXPECT_EQ(out.x, in.x);
    EXPECT_EQ(out.scale, in.scale);
  }
}

TEST(PickBestAndRunnerUp, Cases) {
  const Plane query = query_plane();
  const RankedMatch none{};
  // Its runner-up of 0.6 lies between the rivals used below, 0.3 and 0.75, so a case shows whether
  // the earlier value was taken into account.
  const RankedMatch earlier{candidate(1, 0.7f, PlaneKind::feature), 0.6f};
  // "east" placed so that it puts the query where "west" does.
  const MatchCandidate east_same_place =
      candidate(2, 0.75f, PlaneKind::luminance, 0.5f, 0.5f, 0.45f, 0.1f);
  // The best is on the luminance plane because the same-place test applies only there. At scale
  // 0.5 and x 0.2 the query's left edge falls at 0.20 - 0.2 x (0.10 / 0.5) = 0.16 of the map; east
  // at x 0.45 gives 0.25 - 0.45 x 0.2 = 0.16 too.
  const MatchCandidate best_lum = candidate(1, 0.8f, PlaneKind::luminance);
  struct Case {
    const char* what;
    std::vector<MatchCandidate> list;
    RankedMatch previous;
    std::uint64_t best;
    float runner_up;
  };
  // The runner-up is the best score from another template, unless that candidate shows the same
  // place as the best and is skipped. Each lambda below alters one field of the east candidate, so
  // just one condition for skipping fails and its 0.75 (or changed score) has to count.
  const Case cases[] = {
      {"only the best's template",
       {best_lum, candidate(1, 0.5f, PlaneKind::feature)},
       none,
       1,
       0.0f},
      {"only the best's template, earlier runner-up",
       {best_lum, candidate(1, 0.5f, PlaneKind::feature)},
       earlier,
       1,
       0.6f},
      {"same place, same sign: skipped; a weak third is the rival",
       {candidate(3, 0.3f, PlaneKind::luminance), east_same_place, best_lum},
       none,
       1,
       0.3f},
      {"same place, opposite sign",
       {best_lum,
        [&] {
          auto e = east_same_place;
          e.raw = -0.5f;
          return e;
        }(),
        candidate(3, 0.3f, PlaneKind::luminance)},
       none,
       1,
       0.75f},
      {"same place on the feature plane",
       {best_lum,
        [&] {
          auto e = east_same_place;
          e.kind = PlaneKind::feature;
          return e;
        }()},
       none,
       1,
       0.75f},
      {"same place but below the acceptance score",
       {best_lum,
        [&] {
          auto e = east_same_place;
          // Just under the 0.42 that acceptance asks for, so the candidate is not skipped as a
          // repeat of the best.
          e.score = 0.41f;
          return e;
        }()},
       none,
       1,
       0.41f},
      {"NaN raw never matches",
       {best_lum,
        [&] {
          auto e = east_same_place;
          // A NaN has no sign that could equal the best's, so the candidate stays a rival.
          e.raw = std::numeric_limits<float>::quiet_NaN();
          return e;
        }()},
       none,
       1,
       0.75f},
      {"another place",
       {best_lum,
        [&] {
          auto e = east_same_place;
          // Moves the query's left edge to 0.25 - 0.2 x 0.2 = 0.21 of the map, against 0.16 for
          // the best.
          e.x = 0.2f;
          return e;
        }()},
       none,
       1,
       0.75f},
      {"best on the feature plane: no place test",
       {candidate(1, 0.8f, PlaneKind::feature), east_same_place},
       none,
       1,
       0.75f},
      {"earlier runner-up of no result does not count",
       {best_lum, candidate(3, 0.3f, PlaneKind::luminance)},
       RankedMatch{{}, 0.9f},
       1,
       0.3f},
      {"earlier runner-up raises a smaller one",
       {best_lum, candidate(3, 0.3f, PlaneKind::luminance)},
       earlier,
       1,
       0.6f},
      {"equal scores keep their order",
       {candidate(3, 0.5f, PlaneKind::feature), candidate(2, 0.5f, PlaneKind::feature)},
       none,
       3,
       0.5f},
  };
  for (const Case& c : cases) {
    // The call sorts the list it is given by falling score, which the loop below checks, so it
    // needs a copy of the const case.
    std::vector<MatchCandidate> list = c.list;
    const RankedMatch got = pick_best_and_runner_up(query, c.previous, list, fixture_set());
    EXPECT_EQ(got.best.template_index, c.best) << c.what;
    EXPECT_FLOAT_EQ(got.runner_up, c.runner_up) << c.what;
    for (std::size_t i = 1; i < list.size(); ++i)
      EXPECT_GE(list[i - 1].score, list[i].score) << c.what;
  }
  std::vector<MatchCandidate> empty;
  // With no candidates the earlier result is not carried over: the answer has kind none.
  EXPECT_EQ(pick_best_and_runner_up(query, earlier, empty, fixture_set()).best.kind,
            PlaneKind::none);
}

TEST(Acceptance, ScoreAndLead) {
  // 0.42 is the lowest accepted score, and the limit itself passes.
  EXPECT_TRUE(is_accepted({candidate(1, 0.42f, PlaneKind::feature), 0.0f}));
  EXPECT_FALSE(is_accepted({candidate(1, 0.419f, PlaneKind::feature), 0.0f}));
  // The best must also lead the runner-up: 0.60 - 0.56 = 0.04 is enough, 0.60 - 0.57 = 0.03 is
  // not.
  EXPECT_TRUE(is_accepted({candidate(1, 0.6f, PlaneKind::feature), 0.56f}));
  EXPECT_FALSE(is_accepted({candidate(1, 0.6f, PlaneKind::feature), 0.57f}));
  EXPECT_FALSE(is_accepted({candidate(1, 0.9f, PlaneKind::none), 0.0f}));
}

TEST(BuildFeatureQuery, GridFollowsTheCaptureAspect) {
  struct Case {
    std::uint32_t w, h;
    std::size_t columns, rows;
  };
  // The grid has 80 rows and round(80 x aspect) columns, but no fewer than 128 columns. 1280 x
  // 1024 would give 100 columns, so it gets 128 and the rows follow: 128 / 1.25 = 102.4, hence
  // 102.
  const Case cases[] = {
      {1920, 1080, 142, 80}, {1280, 1024, 128, 102}, {2560, 1080, 190, 80}, {3440, 1440, 191, 80}};
  for (const Case& c : cases) {
    RgbaImage image{c.w, c.h, std::vector<std::uint8_t>(std::size_t{c.w} * c.h * 4, 128)};
    const Plane q = build_feature_query(image);
    EXPECT_EQ(q.width, c.columns) << c.w << "x" << c.h;
    EXPECT_EQ(q.height, c.rows) << c.w << "x" << c.h;
    for (const float v : q.values) ASSERT_EQ(v, 0.0f) << "a flat capture high-passes to 0";
  }
}

}  // namespace
}  // namespace zn
