/*
 * Runs VisionLoop pass by pass against a fake desktop and checks what it captures, publishes and
 * sleeps. World holds the simulated window, screen and clock: the fixture's callbacks and
 * FakeBranches read their answers from it and write their calls into it. Unless a test moves it,
 * the clock advances only by the cost of a capture or by a park, so the timing checks are exact. A
 * test sets up World, calls pass() and then looks at the recorded captures, parks and messages and
 * at the snapshot slot. The tests of choose_period and same_shown_content need no loop.
 */
#include "vision/vision_loop.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "vision/probe_capture.hpp"
#include "vision/vision_pacing.hpp"

namespace zn {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr std::int32_t W = 1280;
constexpr std::int32_t H = 720;
constexpr NormRect MINIMAP{0.8f, 0.05f, 0.15f, 0.2f};

struct Rgb {
  std::uint8_t r, g, b;
};

CapturedFrame filled(std::uint32_t w, std::uint32_t h, Rgb c) {
  CapturedFrame frame{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255)};
  for (std::size_t i = 0; i < frame.pixels.size(); i += 4) {
    frame.pixels[i] = c.r;
    frame.pixels[i + 1] = c.g;
    frame.pixels[i + 2] = c.b;
  }
  return frame;
}

// Alpha stays at the 255 set by filled. Nothing is clipped, so the rectangle must lie within the
// frame.
void fill(CapturedFrame& frame, PixelRect r, Rgb c) {
  for (std::uint32_t y = r.y; y < r.y + r.height; ++y) {
    for (std::uint32_t x = r.x; x < r.x + r.width; ++x) {
      std::uint8_t* p = &frame.pixels[(std::size_t{y} * frame.width + x) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
}

struct Capture {
  std::int32_t x, y, width, height;
};

// The desktop, the clock and the branches as the loop sees them; everything recorded.
struct World {
  VisionClock::time_point now{};
  GameWindowInfo window{"Diablo IV", 100, 50, W, H, true, true};
  // Lets one pass see two different windows, as the loop looks again before it publishes a
  // placement. Captures are still placed relative to `window`, not to these.
  std::vector<GameWindowInfo> later_windows;          // answered once each, before `window`
  CapturedFrame screen = filled(W, H, {90, 90, 90});  // the client area
  ScreenKind kind = ScreenKind::in_game;
  std::optional<std::string> capture_error;
  bool reduced = false;
  // Charged per capture, so a pass with a probe and a full capture costs twice as much.
  VisionClock::duration pass_cost{};  // added to the clock by each capture

  std::vector<Capture> captures;
  std::vector<VisionClock::duration> parks;
  int releases = 0;
  int notified = 0;
  int classified = 0;

  // Branches.
  bool place_minimap = false;
  bool place_tab_map = false;
  MinimapPacing pacing;
  int session_drops = 0;
  std::vector<bool> minimap_calls;  // minimap_only of each call
  std::vector<std::uint32_t> minimap_frame_widths;
  std::vector<bool> commits;
};

// Places nothing unless the test asks for it, and records the calls whose number or arguments a
// test checks. It keeps a reference to the fixture's World, which therefore has to outlive the
// loop.
class FakeBranches : public VisionBranches {
 public:
  explicit FakeBranches(World& w) : w_(w) {}
  void drop_minimap_session() override { ++w_.session_drops; }
  void forget_tab_data() override {}
  void age_tab_data(VisionClock::time_point) override {}
  void forget_region() override {}
  void leave_tab_map(bool commit) override { w_.commits.push_back(commit); }
  bool dungeon_sticky() const override { return false; }
  std::optional<std::uint64_t> locked_region() const override { return std::nullopt; }
  void world_map(const std::shared_ptr<const CapturedFrame>&, const PassContext&,
                 WorkerSnapshot& snapshot) override {
    if (w_.place_tab_map)
      snapshot.tab_map = TabMapPlacement{"route-a", 0.1f, 0.1f, 0.5f, 0.5f, {}, 0.6f};
  }
  // A fixed rectangle for whatever frame comes in, so a test can work out the expected square
  // itself.
  NormRect minimap_rect(const CapturedFrame&) const override { return MINIMAP; }
  void minimap(const CapturedFrame& frame, bool minimap_only, NormRect rect, const PassContext&,
               WorkerSnapshot& snapshot) override {
    w_.minimap_calls.push_back(minimap_only);
    w_.minimap_frame_widths.push_back(frame.width);
    if (w_.place_minimap)
      snapshot.minimap = MinimapPlacement{"route-a", rect, 0.5f, 0.5f, 0.1f, 0.1f};
  }
  MinimapPacing minimap_pacing(VisionClock::time_point) const override { return w_.pacing; }

 private:
  World& w_;
};

class VisionLoopTest : public ::testing::Test {
 protected:
  VisionLoopTest() { rebuild(); }

  void rebuild() {
    // The old loop goes first, as its callbacks and branches refer to w. Assigning to w keeps the
    // object in place, so the references taken below stay valid.
    loop.reset();
    w = World{};
    control = std::make_shared<SharedControl>();
    slot = std::make_shared<SnapshotSlot>();
    VisionDeps deps;
    deps.now = [this] { return w.now; };
    deps.find_window = [this] {
      if (w.later_windows.empty()) return w.window;
      GameWindowInfo next = w.later_windows.front();
      w.later_windows.erase(w.later_windows.begin());
      return next;
    };
    deps.capture = [this](std::int32_t x, std::int32_t y, std::int32_t cw,
                          std::int32_t ch) -> std::expected<CapturedFrame, std::string> {
      // Stored relative to the window, so a full capture starts at 0, 0 wherever the window is.
      // The call is recorded and charged before the error check, so failed captures count too.
      w.captures.push_back({x - w.window.x, y - w.window.y, cw, ch});
      w.now += w.pass_cost;
      if (w.capture_error) return std::unexpected(*w.capture_error);
      return crop(w.screen, static_cast<std::uint32_t>(x - w.window.x),
                  static_cast<std::uint32_t>(y - w.window.y), static_cast<std::uint32_t>(cw),
                  static_cast<std::uint32_t>(ch));
    };
    deps.release_capture = [this] { ++w.releases; };
    deps.classify = [this](const CapturedFrame&) {
      ++w.classified;
      return w.kind;
    };
    deps.reduced_mode = [this] { return w.reduced; };
    deps.check_memory_pressure = [] {};
    deps.start_terrain_index = [] {};
    deps.park = [this](VisionClock::duration d) {
      // Sleeping is just a jump of the clock. When captures cost nothing, the next pass starts
      // exactly one period after this one.
      w.parks.push_back(d);
      w.now += d;
    };
    deps.notify_snapshot = [this] { ++w.notified; };
    loop.emplace(control, slot, std::move(deps), std::make_unique<FakeBranches>(w),
                 std::vector<std::string>{"sanctuary-overview", "route-a"});
  }

  // The pass's captures, in client pixels.
  std::vector<Capture> pass() {
    w.captures.clear();
    // Expects a rest; a test that waits for a restart calls run_pass itself.
    EXPECT_EQ(loop->run_pass(), PassOutcome::rested);
    return w.captures;
  }

  // Has to stay declared before loop: members are destroyed in reverse order, so the loop is gone
  // before the World it refers to.
  World w;
  std::shared_ptr<SharedControl> control = std::make_shared<SharedControl>();
  std::shared_ptr<SnapshotSlot> slot = std::make_shared<SnapshotSlot>();
  std::optional<VisionLoop> loop;
};

// A minimap placement sets the fastest pace, 16.667 ms while the fix moves and 33 ms once it
// settles. Reduced mode slows these to 33 and 66 ms but leaves the 45 ms and 250 ms cases alone. A
// hidden overlay sets a floor of 125 ms: the moving fix rises to it, while idle stays at 500 ms.
TEST(VisionPacing, PeriodForEachCase) {
  struct Case {
    const char* what;
    PacingFacts facts;
    microseconds period;
  };
  // minimap placement, session, settled fix, Tab placement, pending, world map, visible, reduced
  const Case cases[] = {
      {"settled minimap fix", {true, true, true, false, false, false, true, false}, 33ms},
      {"moving minimap fix", {true, true, false, false, false, false, true, false}, 16'667us},
      {"placement without session",
       {true, false, true, false, false, false, true, false},
       16'667us},
      {"session without position", {false, true, true, false, false, false, true, false}, 45ms},
      {"Tab-map placement", {false, false, false, true, false, true, true, false}, 83ms},
      {"request in flight", {false, false, false, false, true, true, true, false}, 83ms},
      {"Tab map, nothing yet", {false, false, false, false, false, true, true, false}, 250ms},
      {"idle", {false, false, false, false, false, false, true, false}, 500ms},
      {"reduced, settled fix", {true, true, true, false, false, false, true, true}, 66ms},
      {"reduced, moving fix", {true, true, false, false, false, false, true, true}, 33ms},
      {"reduced, Tab-map placement", {false, false, false, true, false, true, true, true}, 100ms},
      {"reduced, Tab map idle", {false, false, false, false, false, true, true, true}, 250ms},
      {"reduced, session", {false, true, false, false, false, false, true, true}, 45ms},
      {"hidden, moving fix", {true, true, false, false, false, false, false, true}, 125ms},
      {"hidden, settled fix", {true, true, true, false, false, false, false, false}, 125ms},
      {"hidden, idle", {false, false, false, false, false, false, false, false}, 500ms},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_period(c.facts), c.period) << c.what;
}

TEST_F(VisionLoopTest, SleepsOutThePeriodFromThePassStart) {
  w.kind = ScreenKind::world_map;
  w.pass_cost = 40ms;
  pass();
  // The Tab map without a placement has a 250 ms period; the capture used 40 ms of it, which
  // leaves 210 ms.
  EXPECT_EQ(w.parks.back(), 250ms - 40ms);
  w.pass_cost = 1s;
  pass();
  EXPECT_EQ(w.parks.size(), 1u) << "a pass of 1 s or more does not sleep";
}

TEST_F(VisionLoopTest, HiddenOverlayPublishesNothingAndRestsAtLeast125ms) {
  // The last field is the overlay's visibility. The placement alone would ask for 16.667 ms, and
  // hiding the overlay raises that to 125 ms.
  control->publish_selection({std::nullopt, std::nullopt, false});
  w.place_minimap = true;
  pass();
  pass();
  EXPECT_FALSE(slot->take());
  EXPECT_EQ(w.notified, 0);
  EXPECT_EQ(w.parks, (std::vector<VisionClock::duration>{125ms, 125ms}));
}

TEST_F(VisionLoopTest, UnchangedSnapshotIsPublishedOnceUntilTheSelectionChanges) {
  w.kind = ScreenKind::other;
  pass();
  pass();
  EXPECT_EQ(w.notified, 1);
  ASSERT_TRUE(slot->take());
  pass();
  EXPECT_FALSE(slot->take()) << "equal to the last published";
  // Publishing a selection makes the loop send the snapshot again although its content is the
  // same, so notified goes from 1 to 2.
  control->publish_selection({std::nullopt, std::nullopt, true});
  pass();
  const auto again = slot->take();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, STATUS_LOADING_OR_MENU);
  EXPECT_EQ(w.notified, 2);
}

TEST_F(VisionLoopTest, NewerSnapshotReplacesAnUntakenOneWithoutAnotherMessage) {
  w.kind = ScreenKind::other;
  pass();
  w.kind = ScreenKind::world_map;
  pass();
  // The message for the first snapshot is still unanswered, and whoever takes the slot then gets
  // the newer one, so a second message would be redundant.
  EXPECT_EQ(w.notified, 1);
  const auto taken = slot->take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->screen_kind, "world_map");
}

TEST_F(VisionLoopTest, PlacementForAMovedWindowIsThrownAwayAndTheNextPassStartsAtOnce) {
  w.place_tab_map = true;
  w.kind = ScreenKind::world_map;
  GameWindowInfo moved = w.window;
  moved.x += 1;
  // The first answer serves the start of the pass, the second the check after the capture. They
  // differ by one pixel, so the placement no longer fits the window and is dropped.
  w.later_windows = {w.window, moved};
  EXPECT_EQ(loop->run_pass(), PassOutcome::restart);
  EXPECT_FALSE(slot->take());
  EXPECT_TRUE(w.parks.empty());
  // The next pass sees the window where the post-check saw it: a change, so a full capture.
  w.window = moved;
  w.kind = ScreenKind::in_game;
  pass();
  const auto drops = w.session_drops;
  w.window.y += 1;
  EXPECT_EQ(pass()[0].width, W);
  EXPECT_GT(w.session_drops, drops);
}

TEST_F(VisionLoopTest, PlacementThatLosesFocusIsThrownAway) {
  w.place_minimap = true;
  GameWindowInfo unfocused = w.window;
  unfocused.focused = false;
  // Here the position is the same in both answers; the loss of focus is enough for a restart.
  w.later_windows = {w.window, unfocused};
  EXPECT_EQ(loop->run_pass(), PassOutcome::restart);
  EXPECT_FALSE(slot->take());
}

TEST_F(VisionLoopTest, FastPathCapturesTheMinimapSquareAndEveryProbePeriodTheProbe) {
  const PixelRect square = minimap_square(W, H, MINIMAP);
  const PixelRect probe = probe_rect(W, H, square);
  auto is = [](const Capture& c, PixelRect r) {
    return c.x == static_cast<std::int32_t>(r.x) && c.y == static_cast<std::int32_t>(r.y) &&
           c.width == static_cast<std::int32_t>(r.width) &&
           c.height == static_cast<std::int32_t>(r.height);
  };
  // Full capture at 0, then passes at 16.667 ms steps (the pacing of a moving fix).
  w.place_minimap = true;
  EXPECT_EQ(pass()[0].width, W);
  std::vector<bool> probed;
  for (int i = 0; i < 9; ++i) {
    const auto captures = pass();
    ASSERT_EQ(captures.size(), 1u);
    probed.push_back(is(captures[0], probe));
    if (!probed.back()) {
      EXPECT_TRUE(is(captures[0], square));
    }
  }
  // 9 x 16.667 ms: the probe is due at 150 ms, the 9th pass after the full capture.
  EXPECT_EQ(probed,
            (std::vector<bool>{false, false, false, false, false, false, false, false, true}));
  // Only the whole-client capture was classified; the square and probe passes do without it.
  EXPECT_EQ(w.classified, 1);
  for (std::size_t i = 1; i < w.minimap_calls.size(); ++i) {
    EXPECT_TRUE(w.minimap_calls[i]);
    // Holds for the probe pass as well: the branch gets a frame as wide as the square, whichever
    // rectangle was captured.
    EXPECT_EQ(w.minimap_frame_widths[i], square.width);
  }
}

TEST_F(VisionLoopTest, DarkOrRedProbeMakesTheSamePassCaptureTheWholeClient) {
  struct Case {
    const char* what;
    std::function<void(CapturedFrame&)> paint;
    bool full;
  };
  const PixelRect red = red_probe_rect(W, H);
  const Case cases[] = {
      {"lit play view", [](CapturedFrame&) {}, false},
      {"dark screen",
       [](CapturedFrame& s) {
         s = filled(W, H, {11, 11, 11});
       },
       true},
      {"red mark",
       [&](CapturedFrame& s) {
         fill(s, red, {200, 20, 20});
       },
       true},
      // 5 of 16 samples dark (the left five of the upper row): 11 lit.
      {"five dark samples",
       [](CapturedFrame& s) {
         // The strip is one row high, at 7 x 720 / 32 = 157, and the + 1 makes it include the
         // sample at its right end, column 720.
         fill(s, {0, 7 * H / 32, 18 * W / 32 + 1, 1}, {0, 0, 0});
       },
       true},
      {"four dark samples",
       [](CapturedFrame& s) {
         // Twelve lit samples are enough to stay on the fast path. This agrees with
         // classify_screen, for which 52 dark grid points of 64 leave 12 lit and still mean the
         // play view.
         fill(s, {0, 7 * H / 32, 14 * W / 32 + 1, 1}, {0, 0, 0});
       },
       false},
  };
  for (const Case& c : cases) {
    rebuild();
    pass();
    c.paint(w.screen);
    // Makes the probe due, so the pass starts with it. A dark or red probe adds a full capture to
    // the same pass, giving two captures and a second classification.
    w.now += 150ms;
    const auto captures = pass();
    ASSERT_FALSE(captures.empty()) << c.what;
    EXPECT_EQ(captures.size(), c.full ? 2u : 1u) << c.what;
    EXPECT_EQ(captures.back().width == W, c.full) << c.what;
    EXPECT_EQ(w.classified, c.full ? 2 : 1) << c.what;
  }
}

TEST_F(VisionLoopTest, LeavingTheGameReleasesTheCaptureSurfaceOnceAndIdles) {
  pass();
  w.window.focused = false;
  pass();
  pass();
  w.window.found = false;
  pass();
  // One release for the whole absence: the second unfocused pass and the lost window do not
  // release again.
  EXPECT_EQ(w.releases, 1);
  // The first park belongs to the pass in the game and is left out.
  EXPECT_EQ(std::vector<VisionClock::duration>(w.parks.begin() + 1, w.parks.end()),
            (std::vector<VisionClock::duration>{500ms, 500ms, 500ms}));
  EXPECT_EQ(slot->take()->status, STATUS_SEARCHING_WINDOW);
}

TEST_F(VisionLoopTest, CaptureErrorIsShownAndTheNextPassCapturesTheWholeClient) {
  pass();
  w.capture_error = "boom";
  pass();
  EXPECT_EQ(w.parks.back(), 500ms);
  EXPECT_EQ(slot->take()->status, std::string(STATUS_CAPTURE_FAILED) + "boom");
  w.capture_error.reset();
  EXPECT_EQ(pass()[0].width, W);
}

TEST_F(VisionLoopTest, WideScreenCapturesTheWholeClientEvery2s) {
  // 1442 x 720, just over twice as wide as high.
  w.window.width = 2 * H + 2;
  w.screen = filled(2 * H + 2, H, {90, 90, 90});
  w.place_minimap = true;
  std::vector<VisionClock::time_point> full;
  // 300 passes of 16.667 ms cover 5 s, room for full captures near 0, 2 and 4 s. Each waits for
  // the first pass at or after 2 s, here 120 steps or 2000.04 ms, so the gap exceeds 2 s by less
  // than one step.
  for (int i = 0; i < 300; ++i) {
    const auto start = w.now;
    if (pass()[0].width == w.window.width) full.push_back(start);
  }
  ASSERT_GE(full.size(), 3u);
  for (std::size_t i = 1; i < full.size(); ++i) {
    EXPECT_GE(full[i] - full[i - 1], 2s);
    EXPECT_LT(full[i] - full[i - 1], 2s + 17ms);
  }
}

TEST_F(VisionLoopTest, EachChangeOfTheWindowOrTheChoiceDropsTheSessionAndCapturesInFull) {
  struct Case {
    const char* what;
    std::function<void(World&, SharedControl&)> change;
    // A change of the window gives two leave_tab_map calls in the pass, first without commit and
    // then with it; a newly picked route gives only the one with commit.
    std::vector<bool> commits;  // the world-map resets of the pass
  };
  const Case cases[] = {
      {"window moved", [](World& world, SharedControl&) { world.window.x += 1; }, {false, true}},
      {"window resized",
       [](World& world, SharedControl&) { world.window.height -= 1; },
       {false, true}},
      {"manual route picked",
       [](World&, SharedControl& c) {
         c.publish_selection({std::nullopt, "route-a", true});
       },
       {true}},
  };
  for (const Case& c : cases) {
    rebuild();
    pass();
    pass();
    // A baseline after two undisturbed passes, so that only what the change causes is counted.
    const int drops = w.session_drops;
    w.commits.clear();
    c.change(w, *control);
    EXPECT_EQ(pass()[0].width, w.window.width) << c.what;
    EXPECT_EQ(w.session_drops, drops + 1) << c.what;
    EXPECT_EQ(w.commits, c.commits) << c.what;
  }
}

TEST(SnapshotComparison, EveryShownFieldCountsButThePendingFlag) {
  // Both placements are filled in, because the changes below write through them.
  const WorkerSnapshot base{
      GameWindowInfo{"Diablo IV", 0, 0, 800, 600, true, true},
      "world_map",
      "s",
      "route-a",
      TabMapPlacement{"route-a", 0.1f, 0.2f, 0.3f, 0.4f, {}, 0.5f},
      MinimapPlacement{"route-a", {0.8f, 0.05f, 0.1f, 0.2f}, 0.5f, 0.5f, 0.1f, 0.1f},
      false};
  struct Case {
    const char* what;
    std::function<void(WorkerSnapshot&)> change;
    bool same;
  };
  const Case cases[] = {
      {"nothing", [](WorkerSnapshot&) {}, true},
      {"pending flag", [](WorkerSnapshot& s) { s.registration_pending = true; }, true},
      {"focus", [](WorkerSnapshot& s) { s.window.focused = false; }, false},
      {"title", [](WorkerSnapshot& s) { s.window.title = "x"; }, false},
      {"kind", [](WorkerSnapshot& s) { s.screen_kind = "other"; }, false},
      {"status", [](WorkerSnapshot& s) { s.status = "t"; }, false},
      {"region", [](WorkerSnapshot& s) { s.region_name.reset(); }, false},
      {"Tab-map score", [](WorkerSnapshot& s) { s.tab_map->score = 0.0f; }, false},
      {"Tab-map player",
       [](WorkerSnapshot& s) {
         s.tab_map->player = Point{0.5f, 0.5f};
       },
       false},
      {"minimap rectangle", [](WorkerSnapshot& s) { s.minimap->minimap_rect.x = 0.81f; }, false},
      {"minimap extent", [](WorkerSnapshot& s) { s.minimap->extent_y = 0.2f; }, false},
      {"NaN position", [](WorkerSnapshot& s) { s.minimap->x = std::nanf(""); }, false},
  };
  for (const Case& c : cases) {
    WorkerSnapshot changed = base;
    c.change(changed);
    // NaN is unequal to itself, so a snapshot with a NaN position differs even from its own copy.
    // In the other cases the copy must compare equal.
    WorkerSnapshot nan_base = changed;
    EXPECT_EQ(same_shown_content(base, changed), c.same) << c.what;
    EXPECT_EQ(same_shown_content(changed, nan_base), !std::isnan(changed.minimap->x)) << c.what;
  }
}

}  // namespace
}  // namespace zn
