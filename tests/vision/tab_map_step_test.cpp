/*
 * Feeds run_tab_map_step with made-up registrations and captures, and checks both the placement it
 * returns and what it leaves in the region hint. The fixture keeps visit_ and hint_ between steps,
 * so the steps of a test form one visit until end_tab_map_visit is called. A marker found in the
 * capture becomes a whole-map point, from which candidate areas and a lock follow; without a point
 * the registered area stands in. The last two tests work on a hint alone: what
 * select_minimap_candidates reads from it and when expire_tab_map_data empties it.
 */
#include "vision/tab_map_step.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/marker_pattern.hpp"

namespace zn {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t OVERVIEW = 0;
constexpr std::uint64_t EAST = 1;  // overlaps WEST
constexpr std::uint64_t WEST = 2;
constexpr std::uint64_t FAR = 3;
constexpr std::uint32_t W = 1200;
constexpr std::uint32_t H = 936;
constexpr float Q = static_cast<float>(W) / static_cast<float>(H);

// The path is a single point in fractions of the area itself: {0.9, 0.5} in route-east lies at
// 0.10 + 0.9 x 0.20 = 0.28 across the whole map.
TerrainTemplate area(const char* name, NormRect bounds, float aspect, Point path) {
  TerrainTemplate t;
  t.name = name;
  t.bounds = bounds;
  t.world_width = bounds.width;
  t.aspect = aspect;
  t.path_vertices = {path};
  return t;
}

// The order must match the index constants above, because registrations, candidates and locks name
// an area by its place in this set.
TemplateSet areas() {
  return {area(SANCTUARY_OVERVIEW, {0, 0, 1, 1}, 1.5f, {0.5f, 0.5f}),
          area("route-east", {0.10f, 0.10f, 0.20f, 0.20f}, 1.0f, {0.9f, 0.5f}),
          area("route-west", {0.25f, 0.10f, 0.20f, 0.20f}, 1.0f, {0.1f, 0.5f}),
          area("route-far", {0.70f, 0.70f, 0.20f, 0.20f}, 1.0f, {0.5f, 0.5f})};
}

// Scale 0.5 spreads the area over half the capture's width, with its top left corner at (0.1, 0.1)
// of the capture.
MatchCandidate registration(std::uint64_t t, float score = 0.7f) {
  return {t, 0.5f, 0.1f, 0.1f, score, score, PlaneKind::feature};
}

class TabMapStepTest : public ::testing::Test {
 protected:
  // A capture showing the marker where the registration puts whole-map point p.
  CapturedFrame capture_with_player(const MatchCandidate& fix, Point p) {
    CapturedFrame frame = test::neutral_capture(W, H);
    const TerrainTemplate& t = templates_[fix.template_index];
    const float u = (p.x - t.bounds.x) / t.bounds.width;
    const float v = (p.y - t.bounds.y) / t.bounds.height;
    // The height on the capture follows from the scale, the capture's aspect Q and the area's own
    // aspect. For point (0.15, 0.2) in EAST, u = 0.25, v = 0.5 and h = 0.5 x 1.282 = 0.641, so the
    // marker goes to about column 270, row 393.
    const float h = fix.scale * Q / t.aspect;
    test::draw_marker(frame, static_cast<int>((fix.x + u * fix.scale) * W),
                      static_cast<int>((fix.y + v * h) * H), 3);
    return frame;
  }

  std::optional<TabMapPlacement> step(const std::optional<TabMapResult>& result,
                                      const CapturedFrame& frame, VisionClock::duration at) {
    const TabMapFrame tab{frame, Q, route_, manual_, sticky_};
    return run_tab_map_step(result, tab, visit_, hint_, VisionClock::time_point{} + 50s + at,
                            templates_);
  }

  TemplateSet templates_ = areas();
  std::optional<std::string> route_;
  std::optional<std::uint64_t> manual_;
  bool sticky_ = false;
  TabMapVisit visit_;
  RegionHint hint_;
};

TEST_F(TabMapStepTest, PlayerPositionPicksTheAreasAroundItAndTheLock) {
  struct Case {
    const char* what;
    std::uint64_t registered;
    std::optional<std::string> route;
    Point player;
    std::vector<std::uint64_t> candidates;
    std::optional<std::uint64_t> locked;
  };
  // At (0.27, 0.2) WEST comes first because its path point is right there, 0.25 + 0.1 x 0.20 =
  // 0.27, while EAST's is 0.01 away at 0.28. The lock goes to the registered area if that is a
  // route area; with the whole map registered it goes to the current route, provided the player is
  // in it. Position 0.095 lies 0.005 outside EAST's left edge and still counts.
  const Case cases[] = {
      {"one area", EAST, std::nullopt, {0.15f, 0.2f}, {EAST}, EAST},
      {"the 8% margin", EAST, std::nullopt, {0.095f, 0.2f}, {EAST}, EAST},
      {"overlap, nearest path first", EAST, std::nullopt, {0.27f, 0.2f}, {WEST, EAST}, EAST},
      {"overlap, whole map, current route",
       OVERVIEW,
       "route-east",
       {0.27f, 0.2f},
       {WEST, EAST},
       EAST},
      {"overlap, whole map, no route",
       OVERVIEW,
       std::nullopt,
       {0.27f, 0.2f},
       {WEST, EAST},
       std::nullopt},
      {"outside every area", OVERVIEW, "route-east", {0.6f, 0.5f}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    end_tab_map_visit(visit_);
    hint_.locked = FAR;  // a new visit forgets the old lock
    route_ = c.route;
    const MatchCandidate fix = registration(c.registered);
    const auto placement = step(TabMapResult{fix, false}, capture_with_player(fix, c.player), 0ms);
    ASSERT_TRUE(placement);
    ASSERT_TRUE(placement->player);
    ASSERT_TRUE(hint_.player);
    // The marker sits on whole pixels. The registered whole map is 400 rows high on the capture,
    // so one row is 0.0025 of the map, inside the tolerance.
    EXPECT_NEAR(hint_.player->position.x, c.player.x, 0.004f);
    EXPECT_NEAR(hint_.player->position.y, c.player.y, 0.004f);
    EXPECT_EQ(hint_.tab_candidates, c.candidates);
    EXPECT_EQ(hint_.locked, c.locked);
    EXPECT_TRUE(visit_.applied);
  }
}

TEST_F(TabMapStepTest, PlacementOfTheRegisteredArea) {
  const MatchCandidate fix = registration(OVERVIEW, 0.66f);
  const CapturedFrame frame = test::neutral_capture(W, H);
  const auto fresh = step(TabMapResult{fix, false}, frame, 0ms);
  ASSERT_TRUE(fresh);
  // The height is 0.5 x 1.282 / 1.5, about 0.427. A held result still yields a placement, but with
  // score 0.
  EXPECT_EQ(*fresh, (TabMapPlacement{SANCTUARY_OVERVIEW, 0.1f, 0.1f, 0.5f, 0.5f * Q / 1.5f,
                                     std::nullopt, 0.66f}));
  const auto held = step(TabMapResult{fix, true}, frame, 10ms);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->score, 0.0f);
  EXPECT_FALSE(step(std::nullopt, frame, 20ms));
}

TEST_F(TabMapStepTest, MarkerSearchedAtMostEvery250ms) {
  const MatchCandidate fix = registration(EAST);
  const CapturedFrame frame = capture_with_player(fix, {0.15f, 0.2f});
  EXPECT_TRUE(step(TabMapResult{fix, false}, frame, 0ms)->player);
  EXPECT_FALSE(step(TabMapResult{fix, false}, frame, 100ms)->player);
  // The interval runs from the last search at 0 ms. Frames that skipped the search do not restart
  // it, so 250 ms is due although this one came 10 ms earlier.
  EXPECT_FALSE(step(TabMapResult{fix, false}, frame, 240ms)->player);
  EXPECT_TRUE(step(TabMapResult{fix, false}, frame, 250ms)->player);
  // A frame without a result makes the next one search again.
  EXPECT_FALSE(step(std::nullopt, frame, 260ms));
  EXPECT_TRUE(step(TabMapResult{fix, false}, frame, 270ms)->player);
}

TEST_F(TabMapStepTest, MarkerOutsideTheAreaIsShownButNotTakenAsPosition) {
  CapturedFrame frame = test::neutral_capture(W, H);
  // x = 0.2 - 0.3 x 0.5: u = -0.3 of the registered area.
  test::draw_marker(frame, static_cast<int>(0.05f * W), 400, 0);
  const MatchCandidate fix{EAST, 0.5f, 0.2f, 0.1f, 0.7f, 0.7f, PlaneKind::feature};
  const auto placement = step(TabMapResult{fix, false}, frame, 0ms);
  ASSERT_TRUE(placement && placement->player);
  // A point left of the area is no usable position, so the candidates come from the registered
  // area instead.
  EXPECT_FALSE(hint_.player);
  EXPECT_EQ(hint_.tab_candidates, std::vector<std::uint64_t>{EAST});
}

TEST_F(TabMapStepTest, WithoutAPositionTheRegisteredAreaStandsIn) {
  struct Case {
    const char* what;
    std::uint64_t registered;
    std::optional<std::string> route;
    std::vector<std::uint64_t> candidates;
  };
  // The whole map itself is not offered as a candidate. When it is registered the current route
  // stands in, unless there is none or it is the whole map too.
  const Case cases[] = {
      {"a route area", WEST, "route-east", {WEST}},
      {"the whole map, current route", OVERVIEW, "route-east", {EAST}},
      {"the whole map, current route the whole map", OVERVIEW, SANCTUARY_OVERVIEW, {}},
      {"the whole map, no route", OVERVIEW, std::nullopt, {}},
  };
  const CapturedFrame frame = test::neutral_capture(W, H);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    end_tab_map_visit(visit_);
    route_ = c.route;
    // What an earlier visit left behind goes with the visit's first result.
    hint_.player = PlayerSighting{{0.8f, 0.8f}, VisionClock::time_point{}};
    hint_.tab_candidates = {FAR};
    hint_.locked = FAR;
    step(TabMapResult{registration(c.registered), false}, frame, 0ms);
    EXPECT_EQ(hint_.tab_candidates, c.candidates);
    EXPECT_FALSE(hint_.locked);
    hint_.locked = FAR;
    // Later frames of the visit keep the lock.
    step(TabMapResult{registration(c.registered), false}, frame, 300ms);
    EXPECT_EQ(hint_.tab_candidates, c.candidates);
    EXPECT_EQ(hint_.locked, FAR);
    EXPECT_EQ(hint_.tab_time, VisionClock::time_point{} + 50s + 300ms);
  }
}

TEST_F(TabMapStepTest, PositionHeldFromEarlierIsKeptWhenTheMarkerIsGone) {
  const MatchCandidate fix = registration(EAST);
  step(TabMapResult{fix, false}, capture_with_player(fix, {0.27f, 0.2f}), 0ms);
  // 300 ms is past the search interval, so the marker is really searched for and missed. Had the
  // position been dropped, only the registered EAST would remain as candidate.
  step(TabMapResult{fix, false}, test::neutral_capture(W, H), 300ms);
  EXPECT_TRUE(hint_.player);
  EXPECT_EQ(hint_.tab_candidates, (std::vector<std::uint64_t>{WEST, EAST}));
  EXPECT_EQ(hint_.locked, EAST);
}

TEST_F(TabMapStepTest, WeakHeldOrDungeonResultsLeaveTheHintAlone) {
  const CapturedFrame frame = test::neutral_capture(W, H);
  step(TabMapResult{registration(WEST), false}, frame, 0ms);
  const RegionHint before = hint_;
  // Score 0.41 is too weak, and the next result is held rather than fresh. The unchanged tab_time
  // shows that neither refreshed the hint.
  step(TabMapResult{registration(EAST, 0.41f), false}, frame, 300ms);
  step(TabMapResult{registration(EAST), true}, frame, 600ms);
  EXPECT_EQ(hint_.tab_candidates, before.tab_candidates);
  EXPECT_EQ(hint_.tab_time, before.tab_time);
  EXPECT_EQ(hint_.context, before.context);

  // Unlike a weak or held result, a sticky dungeon empties the Tab data, though the placement is
  // still returned.
  sticky_ = true;
  const auto placement = step(TabMapResult{registration(EAST), false}, frame, 900ms);
  ASSERT_TRUE(placement);
  EXPECT_FALSE(placement->player);
  EXPECT_TRUE(hint_.tab_candidates.empty());
  EXPECT_FALSE(hint_.context);
  EXPECT_FALSE(hint_.tab_time);
}

TEST_F(TabMapStepTest, ContextDescribesTheFirstMinimapCandidateAndIsKept) {
  const CapturedFrame frame = test::neutral_capture(W, H);
  step(TabMapResult{registration(EAST), false}, frame, 0ms);
  ASSERT_TRUE(hint_.context);
  EXPECT_EQ(hint_.context->template_index, EAST);
  const TabMapContextHandle first = hint_.context;
  // Same target, same handle: the context is carried over, not built anew for each frame.
  step(TabMapResult{registration(EAST), false}, frame, 50ms);
  EXPECT_EQ(hint_.context, first);

  manual_ = WEST;  // no player position: the manual route is the target
  // The manual route takes the place of EAST, the registered area, so the context has to change to
  // WEST.
  step(TabMapResult{registration(EAST), false}, frame, 100ms);
  ASSERT_TRUE(hint_.context);
  EXPECT_EQ(hint_.context->template_index, WEST);

  manual_.reset();
  end_tab_map_visit(visit_);
  step(TabMapResult{registration(OVERVIEW), false}, frame, 150ms);  // no candidates at all
  EXPECT_FALSE(hint_.context);
}

TEST(SelectMinimapCandidates, ManualThenLockedThenTabCandidates) {
  const PlayerSighting seen{{0.2f, 0.2f}, VisionClock::time_point{}};
  struct Case {
    const char* what;
    bool player;
    std::optional<std::uint64_t> locked;
    std::optional<std::uint64_t> manual;
    std::vector<std::uint64_t> expected;
  };
  // Without a position the manual route is taken even though FAR is no Tab candidate. With one it
  // has to be among the candidates; otherwise the choice passes to the lock and then to the whole
  // candidate list.
  const Case cases[] = {
      {"manual, no position", false, EAST, FAR, {FAR}},
      {"manual among the candidates", true, EAST, WEST, {WEST}},
      {"manual away from the position", true, EAST, FAR, {EAST}},
      {"manual away, nothing locked", true, std::nullopt, FAR, {WEST, EAST}},
      {"locked", true, EAST, std::nullopt, {EAST}},
      {"candidates", true, std::nullopt, std::nullopt, {WEST, EAST}},
  };
  for (const Case& c : cases) {
    RegionHint hint;
    hint.tab_candidates = {WEST, EAST};
    hint.locked = c.locked;
    if (c.player) hint.player = seen;
    EXPECT_EQ(select_minimap_candidates(hint, c.manual), c.expected) << c.what;
  }
  EXPECT_TRUE(select_minimap_candidates(RegionHint{}, std::nullopt).empty());
}

TEST(ExpireTabMapData, OnlyDataTwoSecondsOldGo) {
  const auto t0 = VisionClock::time_point{} + 10s;
  struct Case {
    std::optional<VisionClock::duration> age;
    bool locked;
    bool data_kept;
    bool context_kept;
  };
  // The limit is inclusive: at 2000 ms the candidates and the position go. A lock still protects
  // the context, and the lock itself is untouched. Without tab_time the data count as expired even
  // though no time has passed.
  const Case cases[] = {
      {1999ms, false, true, true},
      {2000ms, false, false, false},
      {2000ms, true, false, true},
      {std::nullopt, false, false, false},
  };
  for (const Case& c : cases) {
    RegionHint hint;
    hint.tab_candidates = {EAST};
    hint.player = PlayerSighting{{0.2f, 0.2f}, t0};
    if (c.age) hint.tab_time = t0;
    if (c.locked) hint.locked = EAST;
    hint.context = std::make_shared<TabMapContext>();
    expire_tab_map_data(hint, t0 + c.age.value_or(0ms));
    EXPECT_EQ(!hint.tab_candidates.empty(), c.data_kept);
    EXPECT_EQ(hint.player.has_value(), c.data_kept);
    EXPECT_EQ(hint.context != nullptr, c.context_kept);
    EXPECT_EQ(hint.locked.has_value(), c.locked);
  }
}

}  // namespace
}  // namespace zn
