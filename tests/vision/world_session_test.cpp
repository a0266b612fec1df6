/*
 * Drives run_world_map_step through the life of a map fix: search, acceptance, tracking, loss and
 * revival after closing. The test plays the registration thread: a step queues a request, the test
 * takes it and answers through its reply, and a later step picks the answer up and refines it with
 * the tracker. Time is an argument and frames are synthetic, so age limits and picture changes are
 * exact and nothing sleeps. The last tests check separately how header text is matched to template
 * names.
 */
#include "vision/world_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "tabmap/map_header.hpp"
#include "vision/header_naming.hpp"

namespace zn {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t OVERVIEW = 0;
constexpr std::uint64_t BEST = 1;
constexpr std::uint64_t OTHER = 2;

// Entries 1 and 2 share a region, so that region alone cannot tell them apart, while the region of
// entry 3 is unique. Entry 1's waypoint ends in a generic word that names nothing by itself.
TemplateSet named_templates() {
  TemplateSet set(4);
  set[0].name = SANCTUARY_OVERVIEW;
  set[1].name = "route-sand";
  set[1].waypoint_name = "붉은 모래 순간이동진";
  set[1].region = "케지스탄";
  set[2].name = "route-wood";
  set[2].waypoint_name = "검은숲";
  set[2].region = "케지스탄";
  set[3].name = "route-hill";
  set[3].waypoint_name = "언덕";
  set[3].region = "스코스글렌";
  return set;
}

// A uniform picture; shades 9 or more apart are different pictures.
std::shared_ptr<CapturedFrame> picture(std::uint8_t shade) {
  auto frame = std::make_shared<CapturedFrame>();
  frame->width = 320;
  frame->height = 180;
  frame->pixels.assign(std::size_t{320} * 180 * 4, shade);
  return frame;
}

// The same picture with one pixel changed off the signature's sample grid.
std::shared_ptr<CapturedFrame> touched(const CapturedFrame& frame) {
  auto copy = std::make_shared<CapturedFrame>(frame);
  // Flips the lowest bit of the first byte of pixel (1, 1): at width 320 that is byte (320 + 1) *
  // 4 = 1284. The bytes then differ although the signature stays equal.
  copy->pixels[(1 * copy->width + 1) * 4] ^= 1;
  return copy;
}

MatchCandidate fix(float score, std::uint64_t template_index = BEST, float x = 0.2f) {
  return {template_index, 0.5f, x, 0.1f, score, score, PlaneKind::feature};
}

struct TrackCall {
  MatchCandidate prior;
  std::int8_t polarity;
  std::optional<Displacement> hint;
};

// Answers every prior where it was, with the score a test sets; or moves it by `step`.
struct FakeTracker {
  std::vector<TrackCall> calls;
  float score = 0.7f;
  // Added to x on every call, so it is also the displacement between two successive fixes.
  float step = 0;
};

class WorldSessionTest : public ::testing::Test {
 protected:
  WorldSessionTest() {
    // Room for one request, so a request left untaken makes the next send fail;
    // RequestFollowsTheDisplayedPicture relies on this.
    auto [sender, receiver] = make_bounded_channel<TabRegistrationRequest>(1);
    requests_.emplace(std::move(receiver));
    // The lambda shares tracker_, so a test can change score or step between frames and read the
    // calls afterwards. It always returns a candidate: a miss is a low score, not an empty answer.
    session_.emplace(std::move(sender),
                     [tracker = tracker_](const RgbaImage&, const MatchCandidate& prior,
                                          std::int8_t polarity, std::optional<Displacement> hint) {
                       tracker->calls.push_back({prior, polarity, hint});
                       MatchCandidate moved = prior;
                       moved.x += tracker->step;
                       moved.score = tracker->score;
                       return moved;
                     });
  }

  WorldMapStep step(const std::shared_ptr<CapturedFrame>& frame, VisionClock::duration at) {
    return run_world_map_step(*session_, frame, route_, VisionClock::time_point{} + 100s + at,
                              templates_);
  }

  // Taking a request frees the queue's slot and hands the test the reply and the cancel flag;
  // destroying it unanswered looks to the session like a thread that dropped it.
  std::optional<TabRegistrationRequest> take_request() {
    auto request = requests_->try_receive();
    if (!request) return std::nullopt;
    return std::move(*request);
  }

  // The registration thread's answer; with text, the header it read from that frame.
  static void answer(TabRegistrationRequest& request, MatchCandidate best, float runner_up,
                     std::optional<std::string> text = std::nullopt) {
    TabRegistrationResult result;
    result.ranked = {best, runner_up};
    result.frame = request.frame;
    if (text) result.header = MapHeader{crop_map_header(*request.frame), std::move(text)};
    ASSERT_TRUE(request.reply.try_send(std::move(result)));
  }

  // Sends, answers with best and returns the step that takes the answer.
  WorldMapStep registered(const std::shared_ptr<CapturedFrame>& frame, MatchCandidate best,
                          float runner_up, std::optional<std::string> text = std::nullopt) {
    step(frame, 0ms);
    auto request = take_request();
    // ASSERT_TRUE needs a function returning void, so a missing request is reported here and an
    // empty step returned.
    EXPECT_TRUE(request);
    if (!request) return {};
    answer(*request, best, runner_up, std::move(text));
    return step(frame, 10ms);
  }

  TemplateSet templates_ = named_templates();
  std::optional<std::string> route_;
  std::shared_ptr<FakeTracker> tracker_ = std::make_shared<FakeTracker>();
  std::optional<Receiver<TabRegistrationRequest>> requests_;
  std::optional<WorldSession> session_;
};

TEST_F(WorldSessionTest, FirstFrameSendsTheCandidatesWithTheCurrentRouteFirst) {
  route_ = "route-wood";
  const WorldMapStep first = step(picture(40), 0ms);
  EXPECT_FALSE(first.result);
  EXPECT_TRUE(first.registration_pending);
  EXPECT_EQ(first.status, "전체 지도에서 순환로 탐색 중 (최고 0.00)");
  auto request = take_request();
  ASSERT_TRUE(request);
  // The current route (index 2) leads, the other routes keep index order and the overview comes
  // last.
  EXPECT_EQ(request->candidates, (std::vector<std::uint64_t>{OTHER, BEST, 3, OVERVIEW}));

  // Another current route reorders the list but keeps the request in flight.
  route_ = "route-hill";
  EXPECT_TRUE(step(picture(40), 20ms).registration_pending);
  EXPECT_FALSE(request->cancel.is_cancelled());
  EXPECT_EQ(session_->candidates, (std::vector<std::uint64_t>{3, BEST, OTHER, OVERVIEW}));
}

TEST_F(WorldSessionTest, AcceptedAnswerIsTrackedAndReusedUnchangedForOneSecond) {
  const auto frame = picture(40);
  tracker_->score = 0.615f;
  const WorldMapStep accepted = registered(frame, fix(0.7f), 0.5f);
  ASSERT_TRUE(accepted.result);
  EXPECT_FALSE(accepted.result->held);
  EXPECT_EQ(accepted.status, "전체 지도 정합됨 (0.62)");
  EXPECT_FALSE(accepted.registration_pending);
  ASSERT_EQ(tracker_->calls.size(), 1u);  // the answer itself is refined once

  // The fix dates from 10ms: 890 ms later it is reused, but at 1020ms it is 1010 ms old and
  // tracked again.
  EXPECT_TRUE(step(frame, 900ms).result);
  EXPECT_EQ(tracker_->calls.size(), 1u);
  EXPECT_TRUE(step(frame, 1020ms).result);
  EXPECT_EQ(tracker_->calls.size(), 2u);
  EXPECT_FALSE(take_request());
}

TEST_F(WorldSessionTest, DraggedMapPassesTheLastDisplacementAsHint) {
  registered(picture(40), fix(0.7f), 0.5f);
  tracker_->step = 0.01f;
  // Each shade is 20 from the one before, so the fix cannot be reused and each step tracks. The
  // first of them has no earlier displacement to pass on; the second gets the 0.01 that the first
  // produced.
  step(picture(60), 50ms);
  step(picture(80), 100ms);
  step(picture(100), 400ms);  // too long after the last step for a hint
  ASSERT_EQ(tracker_->calls.size(), 4u);
  EXPECT_FALSE(tracker_->calls[1].hint);
  ASSERT_TRUE(tracker_->calls[2].hint);
  EXPECT_NEAR(tracker_->calls[2].hint->dx, 0.01f, 1e-6f);
  EXPECT_EQ(tracker_->calls[2].hint->dy, 0.0f);
  EXPECT_FALSE(tracker_->calls[3].hint);
}

TEST_F(WorldSessionTest, MissesHoldTheFixThenDropItForANewRequest) {
  registered(picture(40), fix(0.7f), 0.5f);
  tracker_->score = 0.2f;
  // The fix was taken at 10ms, so it is 90 ms old here and still shown, marked as held.
  const WorldMapStep held = step(picture(60), 100ms);
  ASSERT_TRUE(held.result);
  EXPECT_TRUE(held.result->held);
  EXPECT_EQ(held.status, TAB_MAP_HELD_STATUS);
  // A miss sends a request at once, while the fix is still shown.
  ASSERT_TRUE(take_request());
  EXPECT_TRUE(held.registration_pending);

  // Second miss, 270 ms after the fix: no longer shown, but kept for one more try.
  EXPECT_FALSE(step(picture(80), 280ms).result);
  EXPECT_TRUE(session_->current.time);
  ASSERT_TRUE(take_request());                    // the picture changed under the pending request
  EXPECT_FALSE(step(picture(80), 300ms).result);  // third miss: dropped
  EXPECT_FALSE(session_->current.time);
  const auto calls = tracker_->calls.size();
  EXPECT_FALSE(step(picture(80), 320ms).result);
  EXPECT_EQ(tracker_->calls.size(), calls);  // nothing left to track
}

TEST_F(WorldSessionTest, HeaderTextDecidesAnAnswerWithoutALead) {
  struct Case {
    const char* text;
    bool own_crop;
    std::optional<std::uint64_t> named;
  };
  const Case cases[] = {
      {"붉은모래 순간이동진", true, BEST},        // the best's waypoint: accepted
      {"검은숲", true, OTHER},                    // another template's waypoint
      {"붉은모래 · 검은숲", true, std::nullopt},  // two waypoints: score and lead decide
      {"케지스탄", true, std::nullopt},           // a region two templates share
      {"붉은모래", false, std::nullopt},          // read from another header strip
  };
  std::uint8_t shade = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    reset_world_session(*session_, false);
    const auto frame = picture(shade += 20);
    step(frame, 0ms);
    auto request = take_request();
    ASSERT_TRUE(request);
    TabRegistrationResult result;
    // A lead of 0.02 is too small to accept on its own, so the result depends on the header text.
    result.ranked = {fix(0.60f), 0.58f};
    result.frame = request->frame;
    RgbaImage crop = crop_map_header(*request->frame);
    // One changed bit is enough for the text to be ignored: the crop must equal the strip of the
    // displayed frame.
    if (!c.own_crop) crop.pixels[0] ^= 1;
    result.header = MapHeader{std::move(crop), std::string(c.text)};
    ASSERT_TRUE(request->reply.try_send(std::move(result)));
    const WorldMapStep taken = step(frame, 10ms);
    EXPECT_EQ(session_->ocr_template, c.named);
    EXPECT_EQ(taken.result.has_value(), c.named == BEST);
    if (!taken.result) {
      EXPECT_EQ(taken.status, "전체 지도에서 순환로 탐색 중 (최고 0.60)");
    }
  }
}

TEST_F(WorldSessionTest, ClosingCommitsAClearFixThatReopeningRevives) {
  const auto frame = picture(40);
  registered(frame, fix(0.7f), 0.5f);
  step(frame, 1500ms);  // tracked: the fix is 1.5 s old now
  // The second argument decides whether a clear fix is remembered (true) or forgotten with the
  // rest (false).
  reset_world_session(*session_, true);
  const auto calls = tracker_->calls.size();

  // This is 5 s after the last tracking, within the 10 s limit, and the picture has an equal
  // signature but other bytes: reviving the fix needs no exact copy of the frame.
  const WorldMapStep revived = step(touched(*frame), 6500ms);
  ASSERT_TRUE(revived.result);
  EXPECT_EQ(tracker_->calls.size(), calls + 1);
  EXPECT_FALSE(tracker_->calls.back().hint);
  EXPECT_FALSE(take_request());
  EXPECT_TRUE(session_->current.clear_winner);
}

TEST_F(WorldSessionTest, RememberedFixIsLostToAgeChangeOrDiscard) {
  struct Case {
    const char* what;
    VisionClock::duration reopened;
    std::uint8_t shade;
    bool discarded;
  };
  // 10010ms is exactly 10 s after the fix taken at 10ms, so the limit itself already counts as too
  // old.
  const Case cases[] = {
      {"older than 10 s", 10010ms, 40, false},
      {"another picture", 5000ms, 60, false},
      {"a loading screen between", 5000ms, 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_world_session(*session_, false);
    const auto frame = picture(40);
    registered(frame, fix(0.7f), 0.5f);
    reset_world_session(*session_, true);
    if (c.discarded) reset_world_session(*session_, false);
    const auto calls = tracker_->calls.size();
    EXPECT_FALSE(step(picture(c.shade), c.reopened).result);
    EXPECT_EQ(tracker_->calls.size(), calls);
    EXPECT_TRUE(take_request());
    EXPECT_FALSE(session_->committed.time);
  }
}

TEST_F(WorldSessionTest, FixAcceptedOnlyThroughTheHeaderIsNotCommitted) {
  const auto frame = picture(40);
  ASSERT_TRUE(registered(frame, fix(0.60f), 0.58f, "붉은모래").result);
  // The tracker scored 0.7, yet the fix is no clear winner: that depends on the registration
  // answer, where the lead was 0.02.
  EXPECT_FALSE(session_->current.clear_winner);
  reset_world_session(*session_, true);
  EXPECT_FALSE(session_->committed.time);
  EXPECT_FALSE(step(frame, 2000ms).result);
  EXPECT_TRUE(take_request());
}

TEST_F(WorldSessionTest, RejectedAnswerBacksOffUntilThePictureChanges) {
  const auto frame = picture(40);
  EXPECT_FALSE(registered(frame, fix(0.5f), 0.48f).result);
  EXPECT_FALSE(step(frame, 2900ms).registration_pending);
  EXPECT_FALSE(step(frame, 3100ms).registration_pending);  // the very capture again
  // A new object with equal bytes: the frame is compared by content, not by pointer.
  EXPECT_FALSE(step(std::make_shared<CapturedFrame>(*frame), 3200ms).registration_pending);
  EXPECT_FALSE(take_request());

  const auto changed = touched(*frame);
  // The clock goes back to 2000ms, 1990 ms after the rejection at 10ms. At 3300ms both conditions
  // hold: over 3 s have passed and a byte differs, even one the signature does not sample.
  EXPECT_FALSE(step(changed, 2000ms).registration_pending);  // within 3 s even so
  EXPECT_TRUE(step(changed, 3300ms).registration_pending);
  EXPECT_TRUE(take_request());
}

TEST_F(WorldSessionTest, RequestFollowsTheDisplayedPicture) {
  step(picture(40), 0ms);
  auto first = take_request();
  ASSERT_TRUE(first);
  // The picture changes: the request is cancelled and one for the new picture sent.
  EXPECT_TRUE(step(picture(60), 20ms).registration_pending);
  EXPECT_TRUE(first->cancel.is_cancelled());
  auto second = take_request();
  ASSERT_TRUE(second);

  // The thread drops the request without answering: a new one goes out at once.
  second.reset();
  EXPECT_TRUE(step(picture(60), 40ms).registration_pending);
  auto third = take_request();
  ASSERT_TRUE(third);

  // A full queue: nothing is pending, and the next frame offers the request again.
  step(picture(80), 60ms);  // sent, and never taken
  // The untaken request for shade 80 still fills the only slot, so the send fails on each frame
  // until take_request() empties it.
  EXPECT_FALSE(step(picture(100), 80ms).registration_pending);
  EXPECT_FALSE(step(picture(100), 100ms).registration_pending);
  take_request();
  EXPECT_TRUE(step(picture(100), 120ms).registration_pending);
}

TEST(TemplateNamedByHeader, WaypointsThenRegions) {
  // Waypoints go before regions: a text with the shared region and one waypoint still names index
  // 2. Spaces and hyphens do not count, and the generic ending alone names nothing.
  const TemplateSet set = named_templates();
  struct Case {
    const char* text;
    std::optional<std::uint64_t> named;
  };
  const Case cases[] = {
      {"붉은 모래-순간이동진", BEST},
      {"언덕", 3},
      {"스코스글렌", 3},
      {"케지스탄 검은숲", OTHER},
      {"케지스탄", std::nullopt},
      {"순간이동진", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(template_named_by_header(set, c.text), c.named) << c.text;
  }
}

TEST(NextTemplateNamedInText, SkipsNamesShorterThanTwoCharacters) {
  TemplateSet set = named_templates();
  // Without the generic ending one character remains, which is too short to count, so the search
  // passes index 2 and finds index 3.
  set[2].waypoint_name = "숲 순간이동진";
  const auto first = next_template_named_in_text(set, 0, "숲언덕");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->index, 3u);
  // The start index equals the set's size, so there is nothing left to search.
  EXPECT_FALSE(next_template_named_in_text(set, 4, "숲언덕"));
}

}  // namespace
}  // namespace zn
