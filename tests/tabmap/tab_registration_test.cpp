#include "tabmap/tab_registration.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/context_tiles.hpp"
#include "core/template_set.hpp"
#include "core/text_recognition.hpp"
#include "platform/threads.hpp"
#include "support/tab_map_capture.hpp"
#include "support/template_choice.hpp"
#include "tabmap/map_header.hpp"

namespace zn {
namespace {

using namespace std::chrono_literals;

constexpr const char* HEADER_TEXT = "케지라 쉼터";
constexpr std::uint64_t ROUTE = 9;

struct FakeOcr {
  std::optional<std::string> answer;
  std::atomic<int> calls{0};
};

class FakeEngine final : public platform::TextEngine {
 public:
  explicit FakeEngine(FakeOcr& ocr) : ocr_(ocr) {}
  std::optional<std::string> recognize(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t,
                                       std::chrono::milliseconds) override {
    ++ocr_.calls;
    return ocr_.answer;
  }

 private:
  FakeOcr& ocr_;
};

RankedMatch ranked(float score, float runner_up, PlaneKind kind = PlaneKind::feature) {
  RankedMatch match;
  match.best.template_index = 7;
  match.best.score = score;
  match.best.kind = kind;
  match.runner_up = runner_up;
  return match;
}

// A 1920 x 1080 picture whose header strip differs from one shade to the next.
std::shared_ptr<const CapturedFrame> capture(std::uint8_t shade) {
  auto frame = std::make_shared<CapturedFrame>();
  frame->width = 1920;
  frame->height = 1080;
  frame->pixels.resize(std::size_t{1920} * 1080 * 4);
  for (std::size_t i = 0; i < frame->pixels.size(); ++i) {
    frame->pixels[i] = static_cast<std::uint8_t>(i * 31 + shade);
  }
  return frame;
}

TabRegistrar answering(RankedMatch answer, std::atomic<int>& calls) {
  return [answer, &calls](const CapturedFrame&, std::span<const std::uint64_t>, const CancelFlag&) {
    ++calls;
    return answer;
  };
}

struct PendingRequest {
  TabRegistrationRequest request;
  Receiver<TabRegistrationResult> reply;
};

PendingRequest request_of(std::shared_ptr<const CapturedFrame> frame) {
  auto [reply, replies] = make_unbounded_channel<TabRegistrationResult>();
  return {{std::move(reply), {3, 7}, std::move(frame), CancelFlag{}}, std::move(replies)};
}

class TabRegistrationTest : public ::testing::Test {
 protected:
  // The reply channel of a request added to the batch.
  Receiver<TabRegistrationResult> add(std::shared_ptr<const CapturedFrame> frame,
                                      CancelFlag cancel = {}) {
    PendingRequest pending = request_of(std::move(frame));
    pending.request.cancel = std::move(cancel);
    batch.push_back(std::move(pending.request));
    return std::move(pending.reply);
  }

  // Queues the batch, closes the queue and runs the thread body to its end, on a fresh
  // thread since recognition engines are per thread.
  void serve_batch(const TabRegistrar& registrar) {
    auto [queue, requests] = make_unbounded_channel<TabRegistrationRequest>();
    for (TabRegistrationRequest& request : batch) ASSERT_TRUE(queue.try_send(std::move(request)));
    batch.clear();
    { const Sender<TabRegistrationRequest> closed = std::move(queue); }
    std::thread([&] { run_tab_registration(std::move(requests), vision, registrar); }).join();
  }

  FakeOcr ocr{HEADER_TEXT};
  ScopedTextEngineFactory engines{[this] { return std::make_unique<FakeEngine>(ocr); }};
  std::shared_ptr<Parker> vision = std::make_shared<Parker>();
  std::vector<TabRegistrationRequest> batch;
};

TEST_F(TabRegistrationTest, OnlyAStrongAnswerWithoutALeadGetsItsHeaderRead) {
  struct Case {
    const char* what;
    RankedMatch answer;
    bool header;
  };
  const Case cases[] = {
      {"close race", ranked(0.6f, 0.59f), true},
      {"at the acceptance score", ranked(0.42f, 0.39f), true},
      {"below the acceptance score", ranked(0.41f, 0.0f), false},
      {"clear winner", ranked(0.6f, 0.5f), false},
      {"no match", ranked(0.6f, 0.59f, PlaneKind::none), false},
  };
  const std::shared_ptr<const CapturedFrame> frame = capture(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<int> registrations{0};
    const int recognitions = ocr.calls;
    Receiver<TabRegistrationResult> reply = add(frame);
    serve_batch(answering(c.answer, registrations));

    std::expected<TabRegistrationResult, ReceiveError> result = reply.try_receive();
    ASSERT_TRUE(result);
    EXPECT_EQ(registrations, 1);
    EXPECT_TRUE(vision->park_for(0ms));
    EXPECT_EQ(result->frame, frame);
    EXPECT_EQ(result->ranked.best.kind, c.answer.best.kind);
    EXPECT_EQ(result->ranked.best.score, c.answer.best.score);
    EXPECT_EQ(result->ranked.runner_up, c.answer.runner_up);
    ASSERT_EQ(result->header.has_value(), c.header);
    EXPECT_EQ(ocr.calls - recognitions, c.header ? 1 : 0);
    if (!c.header) continue;
    EXPECT_EQ(result->header->crop.width, 88u);
    EXPECT_EQ(result->header->crop.height, 74u);
    EXPECT_EQ(result->header->crop.pixels, crop_map_header(*frame).pixels);
    EXPECT_EQ(result->header->text, HEADER_TEXT);
  }
}

TEST_F(TabRegistrationTest, AnUnchangedHeaderIsRecognisedOnce) {
  for (const std::optional<std::string>& answer :
       {std::optional<std::string>(HEADER_TEXT), std::optional<std::string>()}) {
    SCOPED_TRACE(answer.value_or("nothing recognised"));
    ocr.answer = answer;
    ocr.calls = 0;
    std::atomic<int> registrations{0};
    std::vector<Receiver<TabRegistrationResult>> replies;
    replies.push_back(add(capture(0)));
    replies.push_back(add(capture(0)));  // the same bytes in another capture
    replies.push_back(add(capture(1)));
    replies.push_back(add(capture(1)));
    serve_batch(answering(ranked(0.6f, 0.59f), registrations));

    EXPECT_EQ(ocr.calls, 2);
    for (Receiver<TabRegistrationResult>& reply : replies) {
      std::expected<TabRegistrationResult, ReceiveError> result = reply.try_receive();
      ASSERT_TRUE(result);
      ASSERT_TRUE(result->header);
      EXPECT_EQ(result->header->crop.width, 88u);
      EXPECT_EQ(result->header->text, answer);
    }
  }
}

// Cancelled before it is taken or while it is registered: no reply, no header reading, and
// the next request is served.
TEST_F(TabRegistrationTest, CancelledRequestsAreNeverAnswered) {
  const std::shared_ptr<const CapturedFrame> frame = capture(0);
  CancelFlag before;
  before.cancel();
  CancelFlag during;
  Receiver<TabRegistrationResult> cancelled_before = add(frame, before);
  Receiver<TabRegistrationResult> cancelled_during = add(frame, during);
  Receiver<TabRegistrationResult> served = add(frame);
  std::atomic<int> registrations{0};
  serve_batch([&](const CapturedFrame&, std::span<const std::uint64_t>, const CancelFlag& cancel) {
    ++registrations;
    if (registrations == 1) during.cancel();
    EXPECT_EQ(cancel.is_cancelled(), registrations == 1);
    return ranked(0.6f, 0.59f);
  });

  EXPECT_EQ(registrations, 2);
  EXPECT_EQ(cancelled_before.try_receive().error(), ReceiveError::disconnected);
  EXPECT_EQ(cancelled_during.try_receive().error(), ReceiveError::disconnected);
  EXPECT_TRUE(served.try_receive());
  EXPECT_EQ(ocr.calls, 1);
}

TEST_F(TabRegistrationTest, AReplyNobodyWaitsForWakesNobody) {
  std::atomic<int> registrations{0};
  { const Receiver<TabRegistrationResult> gone = add(capture(0)); }
  serve_batch(answering(ranked(0.9f, 0.1f), registrations));
  EXPECT_EQ(registrations, 1);
  EXPECT_FALSE(vision->park_for(0ms));
}

// The started thread holds one request in work and one in its queue, and ends once its queue
// is dropped.
TEST_F(TabRegistrationTest, StartedThreadServesItsQueueUntilItIsDropped) {
  auto entered = std::make_shared<std::promise<void>>();
  std::promise<void> release;
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> has_ended = ended->get_future();
  std::shared_ptr<void> alive(nullptr, [ended](void*) { ended->set_value(); });
  std::shared_future<void> released = release.get_future().share();
  auto calls = std::make_shared<std::atomic<int>>(0);
  std::optional<Sender<TabRegistrationRequest>> queue = start_tab_registration(
      vision, [=, alive = std::move(alive)](const CapturedFrame&, std::span<const std::uint64_t>,
                                            const CancelFlag&) {
        if (++*calls == 1) {
          entered->set_value();
          released.wait();
        }
        return ranked(0.9f, 0.1f);
      });

  const std::shared_ptr<const CapturedFrame> frame = capture(0);
  PendingRequest working = request_of(frame);
  PendingRequest queued = request_of(frame);
  PendingRequest refused = request_of(frame);
  ASSERT_TRUE(queue->try_send(std::move(working.request)));
  entered->get_future().wait();
  ASSERT_TRUE(queue->try_send(std::move(queued.request)));
  EXPECT_EQ(queue->try_send(std::move(refused.request)).error(), SendError::full);
  release.set_value();

  EXPECT_TRUE(working.reply.receive());
  EXPECT_TRUE(vision->park_for(10s));
  EXPECT_TRUE(queued.reply.receive());
  EXPECT_FALSE(refused.reply.receive());
  queue.reset();
  EXPECT_EQ(has_ended.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(*calls, 2);
}

// A route `widths` screen widths wide; at 4 its registration takes well over 10 ms.
std::shared_ptr<const CapturedFrame> route_capture(std::uint32_t width, std::uint32_t height,
                                                   float widths) {
  const TerrainTemplate& route = template_set().at(ROUTE);
  test::TabMapView view{width, height, 0, 0, widths * static_cast<float>(width) / route.width,
                        false};
  if (widths > 1) {
    view.template_left = -0.3f * widths * static_cast<float>(width);
    view.template_top = -0.15f * widths * static_cast<float>(height);
  }
  return std::make_shared<const CapturedFrame>(
      test::draw_tab_map(route, *context_tile(ROUTE), view));
}

TEST_F(TabRegistrationTest, AThreadThatCannotStartIsAnInternalError) {
  EXPECT_DEATH(
      {
        const platform::ScopedThreadStartGate refused([] { return false; });
        start_tab_registration(vision);
      },
      "Tab map registration worker");
}

TEST_F(TabRegistrationTest, StartedThreadDropsARequestCancelledInTheSearch) {
  Sender<TabRegistrationRequest> queue = start_tab_registration(vision);
  PendingRequest cancelled = request_of(route_capture(1920, 1080, 4.0f));
  cancelled.request.candidates = test::all_templates();
  const CancelFlag cancel = cancelled.request.cancel;
  ASSERT_TRUE(queue.try_send(std::move(cancelled.request)));
  std::this_thread::sleep_for(10ms);
  cancel.cancel();
  EXPECT_FALSE(cancelled.reply.receive());

  PendingRequest next = request_of(route_capture(480, 270, 1.0f));
  next.request.candidates = test::all_templates();
  ASSERT_TRUE(queue.try_send(std::move(next.request)));
  const std::optional<TabRegistrationResult> answer = next.reply.receive();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(is_accepted(answer->ranked));
  EXPECT_EQ(answer->ranked.best.template_index, ROUTE);
}

#ifdef _WIN32
// Wine has no recognition classes: an ambiguous Tab map is answered as without text, with its
// header crop and no reading.
TEST(TabRegistrationOnTheSystemEngine, AnAmbiguousMapIsAnsweredWithoutHeaderText) {
  bool recognises = false;
  std::thread([&] { recognises = platform::create_text_engine() != nullptr; }).join();
  if (recognises) GTEST_SKIP() << "this system recognises text";
  PendingRequest pending = request_of(capture(0));
  auto [queue, requests] = make_unbounded_channel<TabRegistrationRequest>();
  ASSERT_TRUE(queue.try_send(std::move(pending.request)));
  { const Sender<TabRegistrationRequest> closed = std::move(queue); }
  std::atomic<int> registrations{0};
  const auto vision = std::make_shared<Parker>();
  std::thread([&] {
    run_tab_registration(std::move(requests), vision,
                         answering(ranked(0.6f, 0.59f), registrations));
  }).join();

  std::expected<TabRegistrationResult, ReceiveError> result = pending.reply.try_receive();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->ranked.best.score, 0.6f);
  ASSERT_TRUE(result->header);
  EXPECT_EQ(result->header->crop.width, 88u);
  EXPECT_EQ(result->header->text, std::nullopt);
}
#endif

}  // namespace
}  // namespace zn
