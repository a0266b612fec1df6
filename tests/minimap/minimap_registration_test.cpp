/*
 * Drives MinimapRegistrar, and the thread that runs it, mostly with fake stages in place of the
 * real matching. A job with an old epoch is dropped; otherwise it may go to the Tab-map stage and,
 * without a fix from there, to the per-template stage, whose delivered reply is followed by
 * learning. The registrar keeps a track state per candidate template between jobs and rebuilds the
 * states for a new epoch, carrying their landmarks over. FakeStages records the calls and shares
 * its epoch with the registrar, so a test can make a job stale by storing a new number.
 */
#include "minimap/minimap_registration.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <memory>
#include <vector>

#include "core/template_set.hpp"
#include "platform/threads.hpp"
#include "support/counting_file_system.hpp"

namespace zn {
namespace {

using std::chrono::seconds;

const MonotonicInstant kStart{seconds(100)};

MatchCandidate found_in(std::uint64_t template_index, float score) {
  return {template_index, 0.1f, 0.4f, 0.6f, score, score, PlaneKind::luminance};
}

// Stages that record what the thread asks of them and answer what the test sets.
struct FakeStages {
  MatchCandidate tab_map_answer;
  MatchCandidate per_template_answer;
  std::uint64_t raise_epoch_to = 0;  // per-template stage moves the epoch when not 0
  std::shared_ptr<JobEpoch> epoch = std::make_shared<JobEpoch>(1);
  int tab_map_calls = 0;
  int per_template_calls = 0;
  test::CountingFileSystem files;
  std::vector<MatchCandidate> learned;
  MonotonicInstant now = kStart;

  MinimapRegistrationStages stages() {
    MinimapRegistrationStages s;
    // The stages capture this, so the FakeStages must outlive the registrar or thread that uses
    // them and must stay at one address.
    s.tab_map_stage = [this](const MinimapJob&, const TabMapContext&) {
      ++tab_map_calls;
      return tab_map_answer;
    };
    s.per_template_stage = [this](const MinimapJob&, std::vector<TemplateTrackState>& states,
                                  const JobEpoch&, MonotonicInstant) {
      ++per_template_calls;
      // Leaves a trace in each state: learning_count tells how many jobs were served since the
      // states were built, and the landmarks how many since the template was first loaded.
      for (TemplateTrackState& state : states) {
        ++state.learning_count;
        state.landmarks.landmarks.emplace_back();
      }
      // Moving the epoch here, after the job was accepted, stands for a session change while the
      // job is being worked on.
      if (raise_epoch_to != 0) epoch->store(raise_epoch_to);
      return per_template_answer;
    };
    s.learn = [this](const MinimapJob&, const MatchCandidate& chosen,
                     std::vector<TemplateTrackState>&, MonotonicInstant,
                     platform::FileSystem&) { learned.push_back(chosen); };
    s.now = [this] { return now; };
    s.files = &files;
    return s;
  }
};

// Keeps the receiving end alive beside the job; once that is destroyed, the reply cannot be
// delivered and learning is skipped.
struct SentJob {
  MinimapJob job;
  Receiver<MinimapReply> replies;
};

SentJob job_of(std::uint64_t epoch, std::vector<std::uint64_t> candidates) {
  auto [sender, receiver] = make_unbounded_channel<MinimapReply>();
  MinimapJob job{std::move(sender), std::move(candidates), {}, kStart, {}, epoch, {}, {}};
  return {std::move(job), std::move(receiver)};
}

// The outer optional says whether an answer came, the inner one whether it holds a fix. An empty
// reply is thus an answer without a fix, unlike no reply at all.
bool is_empty_reply(const std::optional<MinimapReply>& reply) { return reply && !*reply; }

TabMapContextHandle context_of(std::uint64_t template_index) {
  auto context = std::make_shared<TabMapContext>();
  context->template_index = template_index;
  return context;
}

class MinimapRegistrarTest : public testing::Test {
 protected:
  // Serves the job and answers what it replied; none when the job went unanswered.
  std::optional<MinimapReply> serve(SentJob sent) {
    // serve runs on the test's own thread, so an answer is already in the channel when it returns
    // and try_receive need not wait.
    registrar_.serve(std::move(sent.job));
    std::expected<MinimapReply, ReceiveError> reply = sent.replies.try_receive();
    if (!reply) return std::nullopt;
    return *reply;
  }

  test::TemporaryFolder cache_{"zn-minimap-registration"};
  FakeStages fake_;
  // Declared last because its initialiser uses cache_ and fake_; it is also destroyed first, while
  // the stages it holds still point at a live fake_.
  MinimapRegistrar registrar_{cache_.text(), fake_.epoch, fake_.stages()};
};

TEST_F(MinimapRegistrarTest, StaleJobGetsNoReplyAndLeavesTheStates) {
  ASSERT_TRUE(serve(job_of(1, {3, 4})));
  fake_.epoch->store(2);
  SentJob stale = job_of(1, {5});
  stale.job.tab_context = context_of(5);
  EXPECT_FALSE(serve(std::move(stale)));
  EXPECT_EQ(fake_.tab_map_calls + fake_.per_template_calls, 1);
  ASSERT_EQ(registrar_.track_states().size(), 2u);
  EXPECT_EQ(registrar_.track_states()[0].template_index, 3u);
  EXPECT_EQ(registrar_.track_states()[0].learning_count, 1);
  EXPECT_EQ(fake_.learned.size(), 1u);
}

// Each template's folder is read once per thread life; afterwards its record moves between
// the cache and the track states.
TEST_F(MinimapRegistrarTest, EpochsShareOrRebuildTheStatesKeepingLandmarks) {
  serve(job_of(1, {3, 4}));
  const int reads_of_two = fake_.files.calls;
  ASSERT_GT(reads_of_two, 0);
  serve(job_of(1, {3}));  // fewer candidates: the states stay
  ASSERT_EQ(registrar_.track_states().size(), 2u);
  // The job named just template 3, yet the state of 4 was served too, which took its count from 1
  // to 2.
  EXPECT_EQ(registrar_.track_states()[1].learning_count, 2);
  EXPECT_EQ(fake_.files.calls, reads_of_two);

  fake_.epoch->store(2);
  serve(job_of(2, {4, 3, 6}));
  const std::vector<TemplateTrackState>& states = registrar_.track_states();
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0].template_index, 4u);
  EXPECT_EQ(states[0].landmarks.template_index, 4u);
  EXPECT_EQ(states[0].learning_count, 1);  // rebuilt, then served once
  // Two jobs in epoch 1 and one in epoch 2 added a landmark each. Template 4 moved from place 1 to
  // place 0, so its record follows the template index, not the position.
  EXPECT_EQ(states[0].landmarks.landmarks.size(), 3u);
  EXPECT_EQ(states[1].landmarks.landmarks.size(), 3u);
  EXPECT_EQ(states[2].landmarks.landmarks.size(), 1u);
  EXPECT_TRUE(states[2].landmarks.folder);
  EXPECT_EQ(fake_.files.calls, reads_of_two + reads_of_two / 2);  // only template 6
}

// The whole-map coordinate whose mapping through (origin, extent) is exactly the wanted
// value, when one exists near the estimate.
std::optional<float> mapping_exactly_to(float wanted, float origin, float extent) {
  // Rounding can make the mapped estimate miss the wanted value slightly, so neighbouring floats
  // are tried in turn, from 64 steps below the estimate to 63 above.
  float v = origin + wanted * extent;
  for (int step = 0; step < 64; ++step) v = std::nextafter(v, -10.0f);
  for (int step = 0; step < 128; ++step, v = std::nextafter(v, 10.0f)) {
    if ((v - origin) / extent == wanted) return v;
  }
  // With some bounds no nearby float may map exactly; the caller then goes on to the next
  // template.
  return std::nullopt;
}

// Both ends of the range are included, with hints built to map onto them exactly (hints
// outside need not be exact).
TEST_F(MinimapRegistrarTest, StoresHintsThatMapNearTheTemplate) {
  struct Case {
    float u, v;
    bool stored;
  };
  // The middle case puts u on the upper end and v on the lower one; the others step outside in one
  // coordinate each, the last by just 0.01.
  const Case cases[] = {{1.2f, 0.5f, false}, {1.15f, -0.15f, true}, {0.5f, -0.16f, false}};
  std::uint64_t epoch = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
    std::optional<std::uint64_t> template_index;
    std::optional<Point> hint;
    for (std::uint64_t t = 1; t < template_set().size() && !hint; ++t) {
      const NormRect& b = template_set()[t].bounds;
      const float near_x = b.x + c.u * b.width;
      const float near_y = b.y + c.v * b.height;
      const std::optional<float> x =
          c.stored ? mapping_exactly_to(c.u, b.x, b.width) : std::optional(near_x);
      const std::optional<float> y =
          c.stored ? mapping_exactly_to(c.v, b.y, b.height) : std::optional(near_y);
      if (x && y) {
        template_index = t;
        hint = Point{*x, *y};
      }
    }
    ASSERT_TRUE(hint);
    fake_.epoch->store(epoch);
    // A fresh epoch for each case rebuilds the states, so the hint stored by the second case
    // cannot linger into the third.
    SentJob sent = job_of(epoch++, {*template_index});
    sent.job.hint = hint;
    // The clock moves on from the job's send time of kStart, which lets the test tell that
    // hint_time is the time of serving.
    fake_.now += seconds(1);
    serve(std::move(sent));
    const TemplateTrackState& state = registrar_.track_states().at(0);
    ASSERT_EQ(state.hint_time.has_value(), c.stored);
    if (c.stored) {
      EXPECT_EQ(*state.hint_time, fake_.now);
      EXPECT_EQ(state.hint, (Point{c.u, c.v}));
    }
    EXPECT_EQ(state.template_index, *template_index);
  }
}

TEST_F(MinimapRegistrarTest, TabMapStageOnlyForACandidateTemplate) {
  SentJob other = job_of(1, {3, 4});
  other.job.tab_context = context_of(7);
  // With an answer set, a call to the Tab-map stage would show up in the reply as a fix, not just
  // in the call count.
  fake_.tab_map_answer = found_in(7, 0.9f);
  EXPECT_TRUE(is_empty_reply(serve(std::move(other))));
  EXPECT_EQ(fake_.tab_map_calls, 0);
  EXPECT_EQ(fake_.per_template_calls, 1);

  SentJob candidate = job_of(1, {3, 4});
  candidate.job.tab_context = context_of(4);
  fake_.tab_map_answer = found_in(4, 0.9f);
  const std::optional<MinimapReply> reply = serve(std::move(candidate));
  ASSERT_TRUE(reply && *reply);
  EXPECT_TRUE((*reply)->from_tab_stage);
  EXPECT_EQ((*reply)->fix.template_index, 4u);
  EXPECT_EQ((*reply)->sent_at, kStart);
  EXPECT_EQ(fake_.tab_map_calls, 1);
  EXPECT_EQ(fake_.per_template_calls, 1);  // not run after a Tab-map fix
  EXPECT_EQ(fake_.learned.size(), 1u);     // only after the per-template reply
}

TEST_F(MinimapRegistrarTest, PerTemplateReplyThenLearning) {
  SentJob nothing_on_tab_map = job_of(1, {4});
  nothing_on_tab_map.job.tab_context = context_of(4);
  // tab_map_answer is left at its default, which holds no match, so the job falls through to the
  // per-template stage.
  EXPECT_TRUE(is_empty_reply(serve(std::move(nothing_on_tab_map))));
  EXPECT_EQ(fake_.tab_map_calls, 1);
  ASSERT_EQ(fake_.learned.size(), 1u);
  EXPECT_EQ(fake_.learned[0].kind, PlaneKind::none);

  fake_.per_template_answer = found_in(4, 0.8f);
  const std::optional<MinimapReply> reply = serve(job_of(1, {4}));
  ASSERT_TRUE(reply && *reply);
  EXPECT_FALSE((*reply)->from_tab_stage);
  EXPECT_EQ((*reply)->fix.score, 0.8f);
  ASSERT_EQ(fake_.learned.size(), 2u);
  EXPECT_EQ(fake_.learned[1].score, 0.8f);
}

TEST_F(MinimapRegistrarTest, NoLearningWithoutADeliveredReply) {
  fake_.per_template_answer = found_in(4, 0.8f);
  fake_.raise_epoch_to = 2;  // the session moved on meanwhile
  EXPECT_FALSE(serve(job_of(1, {4})));

  fake_.raise_epoch_to = 0;
  // The first job left the epoch at 2, so this one carries 2 to be accepted; what keeps it from
  // learning is then the missing receiver.
  SentJob abandoned = job_of(2, {4});
  { Receiver<MinimapReply> gone = std::move(abandoned.replies); }
  registrar_.serve(std::move(abandoned.job));
  EXPECT_EQ(fake_.per_template_calls, 2);
  EXPECT_TRUE(fake_.learned.empty());
}

TEST(MinimapRegistrarWithoutFolder, TouchesNoFile) {
  FakeStages fake;
  MinimapRegistrar registrar(std::nullopt, fake.epoch, fake.stages());
  SentJob sent = job_of(1, {2});
  registrar.serve(std::move(sent.job));
  ASSERT_EQ(registrar.track_states().size(), 1u);
  EXPECT_FALSE(registrar.track_states()[0].landmarks.folder);
  EXPECT_EQ(fake.files.calls, 0);
}

// The default learning step is the landmark code's: an empty reply clears the counts.
TEST(MinimapRegistrarDefaults, LearningClearsCountsAfterAnEmptyReply) {
  test::CountingFileSystem files;
  MinimapRegistrationStages stages = default_minimap_registration_stages();
  stages.files = &files;
  stages.per_template_stage = [](const MinimapJob&, std::vector<TemplateTrackState>& states,
                                 const JobEpoch&, MonotonicInstant) {
    // Each run sets the counts to 5 again. The abandoned job leaves them there, so the 0 after the
    // delivered one comes from learning.
    for (TemplateTrackState& state : states) state.learning_count = 5;
    return MatchCandidate{};
  };
  MinimapRegistrar registrar(std::nullopt, std::make_shared<JobEpoch>(1), std::move(stages));
  SentJob abandoned = job_of(1, {2});
  { Receiver<MinimapReply> gone = std::move(abandoned.replies); }
  registrar.serve(std::move(abandoned.job));
  EXPECT_EQ(registrar.track_states().at(0).learning_count, 5);

  SentJob delivered = job_of(1, {2});
  registrar.serve(std::move(delivered.job));
  EXPECT_EQ(registrar.track_states().at(0).learning_count, 0);
  EXPECT_EQ(files.calls, 0);
}

TEST(MinimapRegistrationThread, AThreadThatCannotStartIsTheStartReason) {
  FakeStages fake;
  const platform::ScopedThreadStartGate refused([] { return false; });
  const auto jobs = start_minimap_registration(std::nullopt, fake.epoch, fake.stages());
  ASSERT_FALSE(jobs);
  EXPECT_STREQ(jobs.error(), "start minimap registration");
}

// The thread answers jobs in order and ends once the queue's sender is gone.
TEST(MinimapRegistrationThread, ServesJobsUntilTheQueueCloses) {
  FakeStages fake;
  fake.per_template_answer = found_in(3, 0.7f);
  std::promise<void> ended;
  std::future<void> thread_end = ended.get_future();
  MinimapRegistrationStages stages = fake.stages();
  // The thread drops its stages as it returns.
  auto end_marker = std::shared_ptr<void>(nullptr, [&](void*) { ended.set_value(); });
  // The new clock carries a copy of end_marker, whose deleter runs when the last copy goes, even
  // though the pointer is null, and fulfils the promise. The old clock is captured before the
  // assignment replaces it.
  stages.now = [end_marker, clock = stages.now] { return clock(); };
  std::expected<Sender<MinimapJob>, const char*> jobs =
      start_minimap_registration(std::nullopt, fake.epoch, std::move(stages));
  // Gives up the test's own copy; while it lived, the thread's end could not run the deleter and
  // the wait at the end would time out.
  end_marker.reset();
  ASSERT_TRUE(jobs);
  for (int i = 0; i < 3; ++i) {
    // The previous job left the queue before its answer came, so there is room.
    SentJob sent = job_of(1, {3});
    ASSERT_TRUE(jobs->try_send(std::move(sent.job)));
    // Blocks until the thread has answered, so the three jobs go through one at a time.
    const std::optional<MinimapReply> reply = sent.replies.receive();
    ASSERT_TRUE(reply && *reply);
    EXPECT_EQ((*reply)->fix.score, 0.7f);
  }
  { Sender<MinimapJob> closing = std::move(*jobs); }
  // Destroying the sender closes the queue, the thread returns and drops its stages, and the
  // deleter sets the promise. The ten seconds bound the wait should that chain break.
  EXPECT_EQ(thread_end.wait_for(seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace zn
