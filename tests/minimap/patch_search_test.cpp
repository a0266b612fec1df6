#include "minimap/patch_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace zn {
namespace {

constexpr std::size_t W = 80;
constexpr std::size_t H = 60;
constexpr std::uint64_t N = 12;  // searched at stride 1
constexpr std::int64_t HALF = 6;

struct Cell {
  std::int64_t x, y;
  bool operator==(const Cell&) const = default;
};

TerrainTemplate template_of_size(std::size_t width, std::size_t height) {
  TerrainTemplate t;
  t.width = width;
  t.height = height;
  return t;
}

Plane noise_plane(std::size_t width, std::size_t height, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  Plane p{std::vector<float>(width * height), std::vector<float>(width * height, 1.0f), width,
          height};
  for (float& v : p.values) v = value(rng);
  return p;
}

// Writes the patch's values into the plane with its top-left at the cell.
void stamp(Plane& plane, const Plane& patch, Cell at) {
  for (std::size_t row = 0; row < patch.height; ++row) {
    for (std::size_t col = 0; col < patch.width; ++col) {
      plane.values[(static_cast<std::size_t>(at.y) + row) * plane.width +
                   static_cast<std::size_t>(at.x) + col] = patch.values[row * patch.width + col];
    }
  }
}

// An excluded candidate whose expected top-left for an N-cell patch is the cell, with an
// exclusion half-size of 20 cells (0.85 x 0.3 x 80 = 20.4).
MatchCandidate excluding(Cell at) {
  MatchCandidate e;
  e.x = (static_cast<float>(at.x + HALF) + 0.5f) / W;
  e.y = (static_cast<float>(at.y + HALF) + 0.5f) / H;
  e.scale = 0.85f;
  e.kind = PlaneKind::feature;
  return e;
}
constexpr std::int64_t M = 20;

Cell peak_cell(const CorrelationPeak& p) { return {p.x, p.y}; }

const Cell EXCLUDED{34, 26};

// The pattern at the excluded place and copies of it (equal scores) at the rivals' places.
struct Scene {
  Plane search = noise_plane(W, H, 7);
  Plane patch = noise_plane(N, N, 8);
  explicit Scene(std::initializer_list<Cell> rivals) {
    stamp(search, patch, EXCLUDED);
    for (const Cell& c : rivals) stamp(search, patch, c);
  }
  CorrelationPeak find(const std::optional<MatchCandidate>& excluded) const {
    return search_patch_with_prior(N, template_of_size(W, H), POLARITY_EITHER, excluded, search,
                                   patch, 0);
  }
};

TEST(SearchPatchWithPrior, WithoutExclusionFindsThePatch) {
  const CorrelationPeak peak = Scene({}).find(std::nullopt);
  ASSERT_EQ(peak.found, 1u);
  EXPECT_EQ(peak_cell(peak), EXCLUDED);
  EXPECT_NEAR(peak.score, 1.0f, 1e-6f);
}

// Positions less than M cells from the excluded one in both directions are never reported;
// the bands begin exactly M cells away, and among equal peaks the later band wins (left,
// right, top, bottom).
TEST(SearchPatchWithPrior, LeavesTheExcludedNeighbourhoodOut) {
  struct Case {
    const char* what;
    std::vector<Cell> rivals;
    std::optional<Cell> reported;  // none: any place outside the neighbourhood
  };
  const Case cases[] = {
      {"only the excluded place", {}, std::nullopt},
      {"a rival M cells to the right",
       {{EXCLUDED.x + M, EXCLUDED.y}},
       Cell{EXCLUDED.x + M, EXCLUDED.y}},
      {"a rival M - 1 cells to the right", {{EXCLUDED.x + M - 1, EXCLUDED.y}}, std::nullopt},
      {"a rival M cells up",
       {{EXCLUDED.x + 3, EXCLUDED.y - M}},
       Cell{EXCLUDED.x + 3, EXCLUDED.y - M}},
      {"a rival M - 1 cells down", {{EXCLUDED.x, EXCLUDED.y + M - 1}}, std::nullopt},
      {"left and right", {{2, 40}, {EXCLUDED.x + M + 2, 3}}, Cell{EXCLUDED.x + M + 2, 3}},
      {"right and top", {{EXCLUDED.x + M + 2, 40}, {EXCLUDED.x - 5, 2}}, Cell{EXCLUDED.x - 5, 2}},
      {"top and bottom",
       {{EXCLUDED.x, 4}, {EXCLUDED.x + 1, EXCLUDED.y + M}},
       Cell{EXCLUDED.x + 1, EXCLUDED.y + M}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene({});
    for (const Cell& r : c.rivals) stamp(scene.search, scene.patch, r);
    const CorrelationPeak peak = scene.find(excluding(EXCLUDED));
    ASSERT_EQ(peak.found, 1u);
    EXPECT_FALSE(std::llabs(peak.x - EXCLUDED.x) < M && std::llabs(peak.y - EXCLUDED.y) < M)
        << peak.x << ", " << peak.y;
    if (c.reported) {
      EXPECT_EQ(peak_cell(peak), *c.reported);
      EXPECT_NEAR(peak.score, 1.0f, 1e-6f);
    } else {
      EXPECT_LT(peak.score, 0.9f);
    }
  }
}

// An excluded candidate so large that it covers every position leaves nothing to search;
// its bounds lie far outside 32 bits without overflowing.
TEST(SearchPatchWithPrior, AnExclusionCoveringEverythingFindsNothing) {
  MatchCandidate e = excluding(EXCLUDED);
  e.x = 1e30f;
  e.y = std::numeric_limits<float>::quiet_NaN();
  e.scale = std::numeric_limits<float>::infinity();
  EXPECT_EQ(Scene({}).find(e).found, 0u);
}

// In a plane with a border the answer is in template cells, and top-left positions reach 8%
// of the template (6 cells) past the patch's half beyond the edge, not further.
TEST(SearchPatchWithPrior, TakesTheBorderOffAndStopsEightPercentBeyondTheEdge) {
  constexpr std::int32_t BORDER = 40;
  struct Case {
    Cell at;  // in template cells
    bool found_there;
  };
  const Case cases[] = {{{-10, 5}, true},
                        {{-12, 5}, true},
                        {{-13, 5}, false},
                        {{W - HALF + 6, 20}, true},
                        {{W - HALF + 7, 20}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
    Plane search = noise_plane(W + 2 * BORDER, H + 2 * BORDER, 3);
    const Plane patch = noise_plane(N, N, 4);
    stamp(search, patch, {c.at.x + BORDER, c.at.y + BORDER});
    const CorrelationPeak peak = search_patch_with_prior(N, template_of_size(W, H), POLARITY_EITHER,
                                                         std::nullopt, search, patch, BORDER);
    ASSERT_EQ(peak.found, 1u);
    EXPECT_EQ(peak_cell(peak) == c.at, c.found_there) << peak.x << ", " << peak.y;
  }
}

}  // namespace
}  // namespace zn
