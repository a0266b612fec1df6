#include "minimap/template_registration.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <vector>

namespace zn {
namespace {

constexpr float kScale = 0.1f;
constexpr float kYScale = kScale * 240.0f / 141.0f;  // the view's height in template units

// Two overlapping route areas and one elsewhere; each route path is a horizontal line at
// `path_y` (template units).
TemplateSet overlapping_routes(float path_y_1, float path_y_2) {
  auto route = [](NormRect bounds, float path_y) {
    TerrainTemplate t;
    t.width = 240;
    t.height = 141;
    t.aspect = 1.70803f;
    t.bounds = bounds;
    t.world_width = bounds.width;
    t.path_vertices = {{0.0f, path_y}, {1.0f, path_y}};
    return t;
  };
  TemplateSet set(4);
  set[1] = route({0.10f, 0.10f, 0.2f, 0.1433f}, path_y_1);
  set[2] = route({0.15f, 0.10f, 0.2f, 0.1433f}, path_y_2);
  set[3] = route({0.60f, 0.60f, 0.2f, 0.1433f}, 0.5f);
  return set;
}

// The whole-map point (0.22, 0.17) seen from template t, or (dx, 0) whole-map units beside it.
MatchCandidate at_place(const TemplateSet& set, std::uint64_t t, float score, float dx = 0.0f) {
  const NormRect& b = set[t].bounds;
  return {t,     kScale, (0.22f + dx - b.x) / b.width, (0.17f - b.y) / b.height,
          score, score,  PlaneKind::luminance};
}

float place_y(const TemplateSet& set, std::uint64_t t) {
  return (0.17f - set[t].bounds.y) / set[t].bounds.height;
}

TEST(ChooseBetweenTemplates, SamePlaceGoesToTheRouteWhosePathIsClearlyCloser) {
  struct Case {
    const char* name;
    float path_offset_1;  // minimap widths between the place and each route's path
    float path_offset_2;
    std::optional<std::uint64_t> chosen;
  };
  const Case cases[] = {
      {"second-scored route closer by 0.09 widths", 0.0f, 0.09f, 1},
      {"first-scored route closer by 0.09 widths", 0.09f, 0.0f, 2},
      {"equal path distances", 0.05f, 0.05f, std::nullopt},
      {"closer by only 0.07 widths", 0.0f, 0.07f, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemplateSet set = overlapping_routes(0, 0);
    set[1].path_vertices = {{0, place_y(set, 1) + c.path_offset_1 * kYScale},
                            {1, place_y(set, 1) + c.path_offset_1 * kYScale}};
    set[2].path_vertices = {{0, place_y(set, 2) + c.path_offset_2 * kYScale},
                            {1, place_y(set, 2) + c.path_offset_2 * kYScale}};
    // The third answer, far away, is not a near tie and takes no part.
    const MatchCandidate chosen = choose_between_templates(
        {at_place(set, 3, 0.60f), at_place(set, 1, 0.70f), at_place(set, 2, 0.71f)}, set);
    if (c.chosen) {
      ASSERT_NE(chosen.kind, PlaneKind::none);
      EXPECT_EQ(chosen.template_index, *c.chosen);
    } else {
      EXPECT_EQ(chosen.kind, PlaneKind::none);
    }
  }
}

TEST(ChooseBetweenTemplates, ScoresAndPlacesDecideBeforeThePaths) {
  const TemplateSet set = overlapping_routes(0.5f, 0.5f);
  // One minimap width here is 0.1 x 0.2 = 0.02 whole-map units; the same place is within 0.004.
  struct Case {
    const char* name;
    std::vector<MatchCandidate> answers;
    std::optional<std::uint64_t> chosen;
  };
  const Case cases[] = {
      {"nothing", {}, std::nullopt},
      {"a single answer", {at_place(set, 3, 0.56f)}, 3},
      {"a lead of 0.08 wins wherever the other lies",
       {at_place(set, 3, 0.72f), at_place(set, 1, 0.80f)},
       1},
      {"near tie 0.3 widths apart",
       {at_place(set, 1, 0.71f), at_place(set, 2, 0.69f, 0.006f)},
       std::nullopt},
      {"near tie in the same template far away",
       {at_place(set, 1, 0.71f), at_place(set, 1, 0.69f, 0.006f)},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MatchCandidate chosen = choose_between_templates(c.answers, set);
    if (c.chosen) {
      ASSERT_NE(chosen.kind, PlaneKind::none);
      EXPECT_EQ(chosen.template_index, *c.chosen);
    } else {
      EXPECT_EQ(chosen.kind, PlaneKind::none);
    }
  }
}

StoredLandmark landmark_at(float cx, float cy, float span = 0.1f) {
  StoredLandmark l;
  l.cx = cx;
  l.cy = cy;
  l.span = span;
  return l;
}

TEST(ChooseLandmark, BestMustBeStrongAndItsRivalsNearIt) {
  struct Case {
    const char* name;
    std::vector<float> scores;
    std::vector<StoredLandmark> landmarks;
    std::optional<std::size_t> chosen;
  };
  // A quarter span of 0.1 is 0.025 template widths; y counts H / W of it.
  const Case cases[] = {
      {"single at 0.79", {0.79f}, {landmark_at(0.5f, 0.5f)}, std::nullopt},
      {"single at 0.81", {0.81f}, {landmark_at(0.5f, 0.5f)}, 0},
      {"rival at 0.80 a third of a span away",
       {0.80f, 0.85f},
       {landmark_at(0.533f, 0.5f), landmark_at(0.5f, 0.5f)},
       std::nullopt},
      {"rival at 0.80 a fifth of a span away",
       {0.80f, 0.85f},
       {landmark_at(0.52f, 0.5f), landmark_at(0.5f, 0.5f)},
       1},
      {"rival below the margin may lie anywhere",
       {0.85f, 0.77f},
       {landmark_at(0.5f, 0.5f), landmark_at(0.9f, 0.1f)},
       0},
      {"y apart counts at H / W",
       {0.85f, 0.84f},
       {landmark_at(0.5f, 0.5f), landmark_at(0.5f, 0.54f)},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_landmark(c.scores, c.landmarks, 240, 141), c.chosen);
  }
}

// Ring cells with pseudo-random contrast, every other cell masked (0).
LandmarkDescriptor textured_descriptor() {
  LandmarkDescriptor d{};
  std::uint32_t h = 12345;
  for (std::size_t k = 0; k < LANDMARK_CELLS; ++k) {
    h = h * 1664525u + 1013904223u;
    d[k] = static_cast<std::uint8_t>(1 + (h >> 24) % 255);
  }
  return d;
}

TEST(ShiftedLandmarkScore, FindsTheTerrainUpToTwoCellsAway) {
  const LandmarkDescriptor a = textured_descriptor();
  for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{2, -1}, std::pair{-2, 2}}) {
    SCOPED_TRACE(::testing::Message() << dx << "," << dy);
    LandmarkDescriptor b{};
    for (int row = 0; row < 32; ++row) {
      for (int col = 0; col < 32; ++col) {
        const int r = row - dy, c = col - dx;
        if (r >= 0 && r < 32 && c >= 0 && c < 32) b[row * 32 + col] = a[r * 32 + c];
      }
    }
    EXPECT_NEAR(shifted_landmark_score(a, b), 1.0f, 1e-5f);
  }
  // Three cells away is out of reach; a flat descriptor has no contrast to compare.
  LandmarkDescriptor far{};
  for (int row = 0; row < 32; ++row) {
    for (int col = 3; col < 32; ++col) far[row * 32 + col] = a[row * 32 + col - 3];
  }
  EXPECT_LT(shifted_landmark_score(a, far), 0.3f);
  LandmarkDescriptor flat{};
  flat.fill(129);
  EXPECT_EQ(shifted_landmark_score(a, flat), 0.0f);
}

TEST(ShiftedLandmarkScore, CountsOnlyCellsValidInBothAndNeedsThreeHundredFiftyOfThem) {
  const LandmarkDescriptor a = textured_descriptor();
  LandmarkDescriptor holed = a;
  std::fill(holed.begin() + 300, holed.begin() + 600, std::uint8_t{0});
  EXPECT_NEAR(shifted_landmark_score(a, holed), 1.0f, 1e-5f) << "masked cells of the second";
  EXPECT_NEAR(shifted_landmark_score(holed, a), 1.0f, 1e-5f) << "masked cells of the first";

  // The first 350 or 349 cells valid: shifted, the overlap is smaller still.
  for (const std::size_t valid : {std::size_t{350}, std::size_t{349}}) {
    LandmarkDescriptor few{};
    std::copy_n(a.begin(), valid, few.begin());
    EXPECT_EQ(shifted_landmark_score(few, few), valid == 350 ? 1.0f : 0.0f) << valid;
  }
}

}  // namespace
}  // namespace zn
