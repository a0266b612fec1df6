/*
 * Exercises learn_landmark, which turns repeated agreeing registrations of the minimap into a
 * landmark held in memory and written to the template's folder. The fixture's learn draws a
 * minimap, sends it as one job with a hint or a current fix to agree with, and moves the clock on;
 * counts, landmarks and the last learned match stay in tracks_ between calls. The third agreeing
 * job in a row stores the landmark. The tests then look at the track and at the counted file
 * calls, or show what resets the count or keeps a landmark from being stored.
 */
#include "minimap/landmark_learning.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/template_set.hpp"
#include "minimap/template_geometry.hpp"
#include "support/counting_file_system.hpp"
#include "support/minimap_capture.hpp"

namespace zn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t ROUTE = 3;
constexpr std::uint64_t OTHER_ROUTE = 5;

// The fields of a track state that learning touches.
struct Track {
  TemplateLandmarks landmarks;
  MatchCandidate learned;
  std::uint8_t learning_count = 0;
};

class LandmarkLearningTest : public ::testing::Test {
 protected:
  LandmarkLearningTest() {
    // Track 0 belongs to the route being learned. Track 1 is a bystander whose count shows whether
    // a reset reached beyond the chosen template.
    tracks_[0].landmarks = {{}, test::utf8_path(folder()), ROUTE};
    tracks_[1].landmarks = {{}, test::utf8_path(root_.path() / "other"), OTHER_ROUTE};
  }

  std::filesystem::path folder() const { return root_.path() / template_set()[ROUTE].name; }

  // The minimap where it truly is, registered there.
  static MatchCandidate registration(const test::DrawnMinimap& view) {
    return {ROUTE, view.scale, view.x, view.y, 0.8f, 0.8f, PlaneKind::feature};
  }

  // Hints are in whole-map units, while a registration is in fractions of its template: with
  // bounds starting at 0.2 and 0.5 wide, a view.x of 0.6 becomes 0.2 + 0.6 * 0.5 = 0.5.
  static Point whole_map(const test::DrawnMinimap& view) {
    const NormRect& b = template_set()[ROUTE].bounds;
    return {b.x + view.x * b.width, b.y + view.y * b.height};
  }

  // One job sent at `t0_`, answered with `chosen` after `age`.
  void learn(const test::DrawnMinimap& view, const MatchCandidate& chosen,
             std::optional<Point> hint, const MatchCandidate& current_fix,
             Clock::duration age = 40ms) {
    const RgbaImage minimap = test::draw_minimap(view);
    const LearningJob job{minimap, t0_, hint, current_fix};
    // The views refer to tracks_, so what learn_landmark changes is still there for the next job
    // and for the test to read.
    auto views = learning_tracks(tracks_);
    learn_landmark(job, chosen, views, t0_ + age, files_);
    t0_ += 100ms;
  }

  // Three agreeing jobs: the hint, then the previous registration and the fix.
  void learn_three_times(const test::DrawnMinimap& view) {
    learn(view, registration(view), whole_map(view), {});
    learn(view, registration(view), std::nullopt, registration(view));
    learn(view, registration(view), std::nullopt, registration(view));
  }

  Track& route() { return tracks_[0]; }

  test::TemporaryFolder root_{"zn-landmark-learning"};
  test::CountingFileSystem files_;
  std::array<Track, 2> tracks_;
  Clock::time_point t0_ = Clock::time_point() + 1h;
};

TEST_F(LandmarkLearningTest, ThreeAgreeingJobsWriteTheFirstLandmark) {
  const test::DrawnMinimap view;
  learn(view, registration(view), whole_map(view), {});
  EXPECT_EQ(route().learning_count, 1);
  // The chosen registration was a feature match, so a luminance kind here shows that learned is a
  // match made anew, not a copy of it.
  EXPECT_EQ(route().learned.kind, PlaneKind::luminance);
  learn(view, registration(view), std::nullopt, registration(view));
  EXPECT_EQ(route().learning_count, 2);
  EXPECT_EQ(files_.calls, 0);
  EXPECT_FALSE(std::filesystem::exists(folder()));
  // An answer after 179 ms is still in time; the next test has 200 ms count as late.
  learn(view, registration(view), std::nullopt, registration(view), 179ms);
  EXPECT_EQ(route().learning_count, 3);

  ASSERT_EQ(route().landmarks.landmarks.size(), 1u);
  const StoredLandmark& learned = route().landmarks.landmarks[0];
  // Position and span are taken from the learned match and so agree exactly, while the drawn place
  // is met to within 0.01.
  EXPECT_EQ(learned.cx, route().learned.x);
  EXPECT_EQ(learned.cy, route().learned.y);
  EXPECT_EQ(learned.span, route().learned.scale);
  EXPECT_NEAR(learned.cx, view.x, 0.01);
  EXPECT_NEAR(learned.cy, view.y, 0.01);
  EXPECT_EQ(learned.terrain, make_landmark_descriptor(test::draw_minimap(view)));
  EXPECT_EQ(test::read_text_file(folder() / "0.json"), *serialize_landmark(learned));
  // A single entry means that saving left nothing else beside 0.json.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), 1);

  // The count goes on; the same spot is not learned twice.
  learn(view, registration(view), std::nullopt, registration(view));
  EXPECT_EQ(route().learning_count, 4);
  EXPECT_EQ(route().landmarks.landmarks.size(), 1u);
  EXPECT_EQ(files_.writes, 1);
}

TEST_F(LandmarkLearningTest, ALateAnswerOrNoRegistrationResetsEveryCount) {
  const test::DrawnMinimap view;
  for (const bool late : {true, false}) {
    learn(view, registration(view), whole_map(view), {});
    learn(view, registration(view), std::nullopt, registration(view));
    // The route's own reset could not bring this 7 down to 0, so it shows that a late or empty
    // answer clears the other template too.
    tracks_[1].learning_count = 7;
    ASSERT_EQ(route().learning_count, 2);
    if (late) {
      learn(view, registration(view), std::nullopt, registration(view), 200ms);
    } else {
      learn(view, MatchCandidate{}, std::nullopt, registration(view));
    }
    EXPECT_EQ(route().learning_count, 0);
    EXPECT_EQ(tracks_[1].learning_count, 0);
  }
  EXPECT_EQ(files_.calls, 0);
}

TEST_F(LandmarkLearningTest, DisagreementResetsTheTemplatesCount) {
  const test::DrawnMinimap view;
  test::DrawnMinimap far = view;
  far.x += 0.06f;  // 0.3 minimap widths
  // Each case follows one agreeing job, so the 0 it expects is a reset from 1. In the last case
  // hint and registration agree with each other but not with the drawn picture.
  const struct {
    const char* what;
    MatchCandidate chosen;
    std::optional<Point> hint;
    MatchCandidate fix;
  } cases[] = {
      {"neither hint nor fix", registration(view), std::nullopt, {}},
      {"fix far away", registration(view), std::nullopt, registration(far)},
      {"hint far away", registration(view), whole_map(far), {}},
      {"weak score",
       [&] {
         auto c = registration(view);
         c.score = 0.62f;
         return c;
       }(),
       whole_map(view),
       {}},
      {"registration the picture does not confirm", registration(far), whole_map(far), {}},
  };
  for (const auto& c : cases) {
    learn(view, registration(view), whole_map(view), {});
    tracks_[1].learning_count = 7;
    learn(view, c.chosen, c.hint, c.fix);
    EXPECT_EQ(route().learning_count, 0) << c.what;
    EXPECT_EQ(tracks_[1].learning_count, 7) << c.what;
  }
}

TEST_F(LandmarkLearningTest, APlaceAlreadyHeldIsNotWrittenAgain) {
  const test::DrawnMinimap view;
  const LandmarkDescriptor here = make_landmark_descriptor(test::draw_minimap(view));
  const float width = view.scale;
  LandmarkDescriptor unlike{};
  // Gives bytes from 1 to 254: 7919 % 254 is 45, so cells 0 and 1 hold 1 and 46.
  for (std::size_t k = 0; k < LANDMARK_CELLS; ++k)
    unlike[k] = static_cast<std::uint8_t>(1 + k * 7919 % 254);
  // Closeness alone rules out a spot 0.03 widths away. At 0.08 widths the terrain decides, and a
  // span 1.1 times as large counts as another place even with the same terrain.
  const struct {
    const char* what;
    StoredLandmark held;
    bool written;
  } cases[] = {
      {"0.03 widths away", {unlike, view.x + 0.03f * width, view.y, view.scale}, false},
      {"like terrain 0.08 widths away", {here, view.x + 0.08f * width, view.y, view.scale}, false},
      {"unlike terrain 0.08 widths away",
       {unlike, view.x + 0.08f * width, view.y, view.scale},
       true},
      {"like terrain at another view scale", {here, view.x, view.y, view.scale * 1.1f}, true},
  };
  for (const auto& c : cases) {
    route().landmarks.landmarks = {c.held};
    route().learning_count = 0;
    // files_ goes on counting across the cases, so each one is judged by the difference.
    const int writes = files_.writes;
    learn_three_times(view);
    EXPECT_EQ(route().landmarks.landmarks.size(), c.written ? 2u : 1u) << c.what;
    EXPECT_EQ(files_.writes - writes, c.written ? 1 : 0) << c.what;
  }
}

TEST_F(LandmarkLearningTest, MoreThanTwoNearLandmarksStopLearning) {
  const test::DrawnMinimap view;
  LandmarkDescriptor unlike{};
  for (std::size_t k = 0; k < LANDMARK_CELLS; ++k)
    unlike[k] = static_cast<std::uint8_t>(1 + k * 7919 % 254);
  // One unlike landmark at 0.08 widths did not stop learning in the previous test, so here it is
  // the number of neighbours that does.
  for (const float dx : {0.06f, -0.06f, 0.09f}) {
    route().landmarks.landmarks.push_back({unlike, view.x + dx * view.scale, view.y, view.scale});
  }
  learn_three_times(view);
  EXPECT_EQ(route().landmarks.landmarks.size(), 3u);
  EXPECT_EQ(files_.writes, 0);
}

TEST_F(LandmarkLearningTest, WithoutAFolderLearningCountsButTouchesNoFile) {
  route().landmarks.folder.reset();
  const test::DrawnMinimap view;
  learn_three_times(view);
  learn(view, registration(view), std::nullopt, registration(view));
  EXPECT_EQ(route().learning_count, 4);
  // Without a folder nothing is added in memory either.
  EXPECT_TRUE(route().landmarks.landmarks.empty());
  EXPECT_EQ(files_.calls, 0);
}

TEST_F(LandmarkLearningTest, AFullTemplateLearnsNoMore) {
  const test::DrawnMinimap view;
  // These fillers have a span of 0.3 against the view's 0.2, so the full list, not a place already
  // held, is what stops learning.
  route().landmarks.landmarks.assign(MAX_LANDMARKS, {{}, 0.0f, 0.0f, 0.3f});
  learn_three_times(view);
  EXPECT_EQ(route().landmarks.landmarks.size(), MAX_LANDMARKS);
  EXPECT_EQ(files_.calls, 0);
}

}  // namespace
}  // namespace zn
