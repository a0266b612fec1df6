/*
 * Tests recognize_text with a fake engine in place of the real one. A ScopedTextEngineFactory
 * hands out FakeEngine objects that record their input in a FakeEngineScript and return its
 * prepared answer. Each scenario installs its factory first and then calls recognize_text on a new
 * thread, because a thread keeps the outcome of its first engine creation.
 */
#include "core/text_recognition.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zn {
namespace {

// What the fake engine was given and what it answers.
struct FakeEngineScript {
  // An answer of nullopt stands for an engine that failed.
  explicit FakeEngineScript(std::optional<std::string> text) : answer(std::move(text)) {}
  std::optional<std::string> answer;
  std::vector<std::uint8_t> received;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::chrono::milliseconds timeout{0};
  int calls = 0;
};

// Holds only a reference to the script, so the script must outlive the engine; in return the
// recorded values can be read after the engine is gone.
class FakeEngine final : public platform::TextEngine {
 public:
  explicit FakeEngine(FakeEngineScript& script) : script_(script) {}
  std::optional<std::string> recognize(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                       std::uint32_t height,
                                       std::chrono::milliseconds timeout) override {
    // The span does not own its bytes, so they are copied for checks made after the call.
    script_.received.assign(bgra.begin(), bgra.end());
    script_.width = width;
    script_.height = height;
    script_.timeout = timeout;
    ++script_.calls;
    return script_.answer;
  }

 private:
  FakeEngineScript& script_;
};

// The engine slot is per thread, so every scenario runs on a fresh thread.
template <class Body>
void on_new_thread(Body body) {
  // Joining before the return lets bodies capture locals by reference and lets the test read the
  // script without a lock.
  std::thread(body).join();
}

RgbaImage one_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return RgbaImage{1, 1, {r, g, b, a}};
}

TEST(RecognizeText, TrimsTheEnginesAnswer) {
  struct Case {
    const char* what;
    std::optional<std::string> answer;
    std::optional<std::string> expected;
  };
  // The ideographic space U+3000 is trimmed like ASCII white space. An answer that trims to
  // nothing comes back as nullopt, the same as a failure.
  const Case cases[] = {
      {"surrounding spaces and line breaks", " \n세계지도 \r\n", "세계지도"},
      {"inner white space kept", "\u3000케지라 쉼터\n", "케지라 쉼터"},
      {"only white space", " \n\t\u3000", std::nullopt},
      {"engine failure", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    FakeEngineScript script{c.answer};
    ScopedTextEngineFactory factory([&] { return std::make_unique<FakeEngine>(script); });
    on_new_thread(
        [&] { EXPECT_EQ(recognize_text(one_pixel(1, 2, 3, 255)), c.expected) << c.what; });
  }
}

TEST(RecognizeText, EngineReadsTheDoubledPictureInBgraOrder) {
  FakeEngineScript script{"x"};
  ScopedTextEngineFactory factory([&] { return std::make_unique<FakeEngine>(script); });
  on_new_thread([&] { recognize_text(one_pixel(200, 100, 50, 77)); });
  // One pixel doubled in both directions is 2 by 2, or 16 bytes. All four pixels are copies of the
  // source, with red and blue swapped and alpha kept.
  EXPECT_EQ(script.width, 2u);
  EXPECT_EQ(script.height, 2u);
  const std::vector<std::uint8_t> bgra = {50, 100, 200, 77};
  ASSERT_EQ(script.received.size(), 16u);
  for (std::size_t i = 0; i < 16; i += 4) {
    EXPECT_EQ(std::vector<std::uint8_t>(script.received.begin() + static_cast<long>(i),
                                        script.received.begin() + static_cast<long>(i) + 4),
              bgra);
  }
  EXPECT_EQ(script.timeout, RECOGNITION_TIMEOUT);
}

TEST(RecognizeText, OneEngineAttemptPerThread) {
  FakeEngineScript script{"세계지도"};
  // Atomic because the factory runs on the worker thread.
  std::atomic<int> created{0};
  ScopedTextEngineFactory factory([&] {
    ++created;
    return std::make_unique<FakeEngine>(script);
  });
  on_new_thread([&] {
    EXPECT_EQ(recognize_text(one_pixel(0, 0, 0, 255)), "세계지도");
    EXPECT_EQ(recognize_text(one_pixel(0, 0, 0, 255)), "세계지도");
  });
  EXPECT_EQ(created, 1);
  on_new_thread([&] { recognize_text(one_pixel(0, 0, 0, 255)); });
  // The second thread cannot use the first one's engine, so the count rises by one.
  EXPECT_EQ(created, 2);
}

TEST(RecognizeText, AThreadWithoutAnEngineNeverRetries) {
  FakeEngineScript script{"세계지도"};
  std::atomic<int> attempts{0};
  {
    ScopedTextEngineFactory none([&] {
      ++attempts;
      // A null pointer means that no engine could be made.
      return std::unique_ptr<platform::TextEngine>();
    });
    on_new_thread([&] {
      EXPECT_EQ(recognize_text(one_pixel(0, 0, 0, 255)), std::nullopt);
      // A working factory now replaces the failing one, yet the same thread must still answer
      // nothing.
      ScopedTextEngineFactory working([&] { return std::make_unique<FakeEngine>(script); });
      EXPECT_EQ(recognize_text(one_pixel(0, 0, 0, 255)), std::nullopt);
    });
  }
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(script.calls, 0);
}

}  // namespace
}  // namespace zn
