#include "vision/minimap_branch.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace zn {
namespace {

constexpr std::uint64_t ROUTE_A = 1;
constexpr std::uint64_t ROUTE_B = 2;
constexpr std::uint32_t W = 1920;
constexpr std::uint32_t H = 1080;
constexpr NormRect SQUARE_RECT{0.8f, 0.05f, 0.1f, 0.1f * W / H};  // 192 x 192 pixels
constexpr NormRect WIDE_RECT{0.8f, 0.05f, 0.15f, 0.2f};           // 288 x 216 pixels

TerrainTemplate area(const char* name, NormRect bounds) {
  TerrainTemplate t;
  t.name = name;
  t.width = 100;
  t.height = 100;
  t.aspect = 1;
  t.bounds = bounds;
  t.world_width = bounds.width;
  return t;
}

const TemplateSet& templates() {
  static const TemplateSet set{area("sanctuary-overview", {0, 0, 1, 1}),
                               area("route-a", {0.1f, 0.1f, 0.2f, 0.2f}),
                               area("route-b", {0.2f, 0.2f, 0.2f, 0.2f})};
  return set;
}

// A client picture whose pixel (x, y) carries x in red and y in green (mod 256).
CapturedFrame client_picture() {
  CapturedFrame frame{W, H, std::vector<std::uint8_t>(std::size_t{W} * H * 4, 255)};
  for (std::uint32_t y = 0; y < H; ++y) {
    for (std::uint32_t x = 0; x < W; ++x) {
      frame.pixels[(std::size_t{y} * W + x) * 4] = static_cast<std::uint8_t>(x);
      frame.pixels[(std::size_t{y} * W + x) * 4 + 1] = static_cast<std::uint8_t>(y);
    }
  }
  return frame;
}

MatchCandidate fix_in(std::uint64_t t, float x, float y, float scale) {
  return {t, scale, x, y, 0.8f, 0.8f, PlaneKind::feature};
}

struct Recorder {
  int sessions_created = 0;
  std::vector<std::uint32_t> crop_widths, crop_heights;
  std::vector<std::uint8_t> crop_first_red, crop_first_green;
  std::vector<std::vector<std::uint64_t>> candidates;
  MatchCandidate answer;  // kind none: no position
};

class MinimapBranchTest : public ::testing::Test {
 protected:
  MinimapBranchTest() {
    branch.session_hooks = [this] {
      ++seen.sessions_created;
      return default_minimap_session_hooks();
    };
    branch.step = [this](MinimapSession& session, const RgbaImage& crop, const MinimapLink&) {
      seen.crop_widths.push_back(crop.width);
      seen.crop_heights.push_back(crop.height);
      seen.crop_first_red.push_back(crop.pixels[0]);
      seen.crop_first_green.push_back(crop.pixels[1]);
      seen.candidates.push_back(session.candidates);
      return MinimapStepResult{seen.answer, MINIMAP_MATCHED};
    };
  }

  WorkerSnapshot step(NormRect rect, std::optional<std::uint64_t> manual = std::nullopt) {
    WorkerSnapshot snapshot;
    snapshot.status = "waiting";
    run_minimap_branch(branch, MinimapFrame{picture, false, rect, W, H, manual}, hint, link,
                       snapshot, templates());
    return snapshot;
  }

  CapturedFrame picture = client_picture();
  Recorder seen;
  MinimapBranch branch;
  RegionHint hint;
  MinimapLink link{make_bounded_channel<MinimapJob>(1).first, std::make_shared<JobEpoch>(0)};
};

TEST_F(MinimapBranchTest, WithoutCandidatesNoSessionStartsAndTheStatusStays) {
  const WorkerSnapshot snapshot = step(SQUARE_RECT);
  EXPECT_EQ(seen.sessions_created, 0);
  EXPECT_FALSE(branch.session);
  EXPECT_EQ(snapshot.status, "waiting");
  EXPECT_FALSE(snapshot.minimap);
}

TEST_F(MinimapBranchTest, SessionLivesWhileTheRectangleStaysAndRestartsWhenItMovesByAPixel) {
  hint.tab_candidates = {ROUTE_A, ROUTE_B};
  step(SQUARE_RECT);
  step(SQUARE_RECT);
  EXPECT_EQ(seen.sessions_created, 1);
  NormRect moved = SQUARE_RECT;
  moved.x += 1.0f / W;
  step(moved);
  EXPECT_EQ(seen.sessions_created, 2) << "dropped and made again on the same frame";
  // Made (1), dropped (2), made again (3): the old session's jobs are stale.
  EXPECT_EQ(link.job_epoch->load(), 3u);
  EXPECT_EQ(branch.session->epoch, 3u);
  EXPECT_EQ(seen.crop_widths.size(), 3u);
  EXPECT_EQ(seen.candidates.back(), (std::vector<std::uint64_t>{ROUTE_A, ROUTE_B}));
}

TEST_F(MinimapBranchTest, CropIsTheCentredSquareOfTheRectangle) {
  hint.locked = ROUTE_A;
  step(WIDE_RECT);
  const PixelRect p = norm_rect_to_pixels(W, H, WIDE_RECT);
  ASSERT_EQ(seen.crop_widths.size(), 1u);
  EXPECT_EQ(seen.crop_widths[0], p.height);
  EXPECT_EQ(seen.crop_heights[0], p.height);
  EXPECT_EQ(seen.crop_first_red[0], static_cast<std::uint8_t>(p.x + (p.width - p.height) / 2));
  EXPECT_EQ(seen.crop_first_green[0], static_cast<std::uint8_t>(p.y));
}

TEST_F(MinimapBranchTest, FixBecomesThePlacementInTheChosenRoute) {
  struct Case {
    const char* what;
    NormRect rect;
    std::optional<std::uint64_t> manual;
    MatchCandidate fix;
    std::string status;
    std::optional<MinimapPlacement> placement;
    std::optional<std::uint64_t> locked_after;
    std::optional<std::uint64_t> locked_before = ROUTE_B;
  };
  const float wide = 288.0f / 216.0f;
  const Case cases[] = {
      {"no position", SQUARE_RECT, std::nullopt, MatchCandidate{}, STATUS_MINIMAP_LOCATING,
       std::nullopt, ROUTE_B},
      {"fix locks its route", SQUARE_RECT, std::nullopt, fix_in(ROUTE_A, 0.5f, 0.25f, 0.2f),
       STATUS_MINIMAP_GUIDING, MinimapPlacement{"route-a", SQUARE_RECT, 0.5f, 0.25f, 0.2f, 0.2f},
       ROUTE_A},
      // (0.5, 0.75) in A lies at (0.2, 0.25) of the whole map: (0, 0.25) of B.
      {"manual route B, fix in A", SQUARE_RECT, ROUTE_B, fix_in(ROUTE_A, 0.5f, 0.75f, 0.2f),
       STATUS_MINIMAP_GUIDING, MinimapPlacement{"route-b", SQUARE_RECT, 0.0f, 0.25f, 0.2f, 0.2f},
       std::nullopt, std::nullopt},
      {"wide rectangle widens the view", WIDE_RECT, std::nullopt, fix_in(ROUTE_A, 0.5f, 0.5f, 0.2f),
       STATUS_MINIMAP_GUIDING,
       MinimapPlacement{"route-a", WIDE_RECT, 0.5f, 0.5f, 0.2f * wide, 0.2f}, ROUTE_A},
  };
  for (const Case& c : cases) {
    branch = MinimapBranch{{}, {}, branch.step, branch.session_hooks};
    hint = RegionHint{};
    hint.locked = c.locked_before;
    seen.answer = c.fix;
    const WorkerSnapshot snapshot = step(c.rect, c.manual);
    EXPECT_EQ(snapshot.status, c.status) << c.what;
    ASSERT_EQ(snapshot.minimap.has_value(), c.placement.has_value()) << c.what;
    if (c.placement) {
      EXPECT_EQ(snapshot.minimap->name, c.placement->name) << c.what;
      EXPECT_EQ(snapshot.minimap->minimap_rect, c.placement->minimap_rect) << c.what;
      EXPECT_FLOAT_EQ(snapshot.minimap->x, c.placement->x) << c.what;
      EXPECT_FLOAT_EQ(snapshot.minimap->y, c.placement->y) << c.what;
      EXPECT_FLOAT_EQ(snapshot.minimap->extent_x, c.placement->extent_x) << c.what;
      EXPECT_FLOAT_EQ(snapshot.minimap->extent_y, c.placement->extent_y) << c.what;
    }
    EXPECT_EQ(hint.locked, c.locked_after) << c.what;
  }
}

TEST_F(MinimapBranchTest, MinimapOnlyFrameIsSteppedAsItIs) {
  hint.locked = ROUTE_A;
  const PixelRect square{1500, 60, 180, 180};
  const CapturedFrame only = crop(picture, square.x, square.y, square.width, square.height);
  WorkerSnapshot snapshot;
  run_minimap_branch(branch, MinimapFrame{only, true, SQUARE_RECT, W, H, std::nullopt}, hint, link,
                     snapshot, templates());
  ASSERT_EQ(seen.crop_widths.size(), 1u);
  EXPECT_EQ(seen.crop_widths[0], 180u);
  EXPECT_EQ(seen.crop_first_red[0], static_cast<std::uint8_t>(1500));
}

}  // namespace
}  // namespace zn
