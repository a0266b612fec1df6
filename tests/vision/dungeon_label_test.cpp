#include "vision/dungeon_label.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/embedded_assets.hpp"
#include "core/text_recognition.hpp"
#include "vision/dungeon_label_state.hpp"
#include "vision/label_text.hpp"

namespace zn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Answers every recognition with the same text and counts the calls.
class CountingEngine final : public platform::TextEngine {
 public:
  CountingEngine(std::optional<std::string> answer, int& calls)
      : answer_(std::move(answer)), calls_(calls) {}
  std::optional<std::string> recognize(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t,
                                       std::chrono::milliseconds) override {
    ++calls_;
    return answer_;
  }

 private:
  std::optional<std::string> answer_;
  int& calls_;
};

// The label cache and the engine belong to the thread, so each scenario gets a fresh one
// with an engine that reads `text`. Returns the number of recognitions.
template <class Body>
int with_recognizer(std::optional<std::string> text, Body body) {
  int calls = 0;
  ScopedTextEngineFactory factory([&] { return std::make_unique<CountingEngine>(text, calls); });
  std::thread(body).join();
  return calls;
}

// A 1920 x 1080 Tab map whose left panel is the label's dark ground.
CapturedFrame panel_frame(std::uint32_t width = 1920, std::uint32_t height = 1080) {
  CapturedFrame frame{width, height, {}};
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    frame.pixels.insert(frame.pixels.end(), {19, 18, 17, 255});
  }
  return frame;
}

// The embedded label drawn at the frame's scale, its top-left at (x, y).
void paste_label(CapturedFrame& frame, std::uint32_t x, std::uint32_t y) {
  const RgbaImage label = *decode_png_rgba(embedded_asset("dungeon_label.png"));
  const float scale = static_cast<float>(frame.height) / 993.0f;
  const RgbaImage scaled =
      resize_triangle(label, static_cast<std::uint32_t>(std::lround(label.width * scale)),
                      static_cast<std::uint32_t>(std::lround(label.height * scale)));
  for (std::uint32_t row = 0; row < scaled.height; ++row) {
    const auto* from = &scaled.pixels[std::size_t{row} * scaled.width * 4];
    std::copy(from, from + scaled.width * 4,
              &frame.pixels[(std::size_t{y + row} * frame.width + x) * 4]);
  }
}

CapturedFrame labelled_frame() {
  CapturedFrame frame = panel_frame();
  paste_label(frame, 90, 380);  // inside the panel crop (23, 259, 367 x 518)
  return frame;
}

TEST(DungeonLabelTemplate, IsTheEmbeddedPictureAsLuma) {
  const GreyImage& t = dungeon_label_template();
  EXPECT_EQ(t.width, 68u);
  EXPECT_EQ(t.height, 20u);
  EXPECT_TRUE(contains_dungeon_label(t));
  EXPECT_FALSE(contains_dungeon_label(GreyImage{67, 20, std::vector<std::uint8_t>(67 * 20)}));
}

TEST(ToLuma, UsesIntegerBt709Weights) {
  const GreyImage grey = to_luma(RgbaImage{4,
                                           1,
                                           {255, 255, 255, 0, 255, 0, 0, 255,  //
                                            0, 255, 0, 255, 1, 1, 14, 255}});
  // 2126 + 7152 + 722 = 10000 per unit; the sums are floored.
  EXPECT_EQ(grey.pixels, (std::vector<std::uint8_t>{255, 54, 182, 1}));
}

TEST(DungeonLabelAnswer, CorrelationFindsThePastedLabelWithoutRecognition) {
  const int calls = with_recognizer("지하 묘지", [] {
    EXPECT_EQ(dungeon_label_answer(labelled_frame(), Clock::now()), LabelAnswer::present);
  });
  EXPECT_EQ(calls, 0);
}

TEST(DungeonLabelAnswer, RecognisedTextDecidesWithoutACorrelationHit) {
  struct Case {
    std::optional<std::string> text;
    LabelAnswer expected;
  };
  const Case cases[] = {
      {"세 계-지.도", LabelAnswer::present}, {"던전\n세계지도:", LabelAnswer::present},
      {"지하 묘지", LabelAnswer::absent},    {"세계 지역", LabelAnswer::absent},
      {std::nullopt, LabelAnswer::absent},
  };
  for (const Case& c : cases) {
    const int calls = with_recognizer(c.text, [&] {
      EXPECT_EQ(dungeon_label_answer(panel_frame(), Clock::now()), c.expected)
          << c.text.value_or("(none)");
    });
    EXPECT_EQ(calls, 1);
  }
}

TEST(DungeonLabelAnswer, SamePanelWithinFiveSecondsIsComputedOnce) {
  const int calls = with_recognizer("지하 묘지", [] {
    const Clock::time_point t0 = Clock::now();
    CapturedFrame frame = panel_frame();
    EXPECT_EQ(dungeon_label_answer(frame, t0), LabelAnswer::absent);
    EXPECT_EQ(dungeon_label_answer(frame, t0 + 4900ms), LabelAnswer::absent);
    // Outside the panel: still the same crop.
    frame.pixels[(std::size_t{1000} * frame.width + 1500) * 4] = 255;
    EXPECT_EQ(dungeon_label_answer(frame, t0 + 4900ms), LabelAnswer::absent);
  });
  EXPECT_EQ(calls, 1);
}

TEST(DungeonLabelAnswer, ChangedPanelHeightOrAgeComputesAgain) {
  const int calls = with_recognizer("지하 묘지", [] {
    const Clock::time_point t0 = Clock::now();
    CapturedFrame frame = panel_frame();
    dungeon_label_answer(frame, t0);       // 1
    dungeon_label_answer(frame, t0 + 5s);  // 2: five seconds old
    frame.pixels[(std::size_t{400} * frame.width + 100) * 4] = 255;
    dungeon_label_answer(frame, t0 + 6s);  // 3: one panel byte changed
    // The same panel picture cut from a taller frame.
    CapturedFrame taller = panel_frame(1920, 1081);
    const CapturedFrame again = panel_frame(1920, 1080);
    dungeon_label_answer(again, t0 + 7s);   // 4: back to an unchanged panel
    dungeon_label_answer(taller, t0 + 7s);  // 5
  });
  EXPECT_EQ(calls, 5);
}

TEST(DungeonLabelAnswer, NarrowPanelIsNotTested) {
  // 400 x 2100: the panel is 140 pixels wide, 66 once scaled.
  const int calls = with_recognizer("세계지도", [] {
    EXPECT_EQ(dungeon_label_answer(panel_frame(400, 2100), Clock::now()), LabelAnswer::not_tested);
  });
  EXPECT_EQ(calls, 0);
}

TEST(NormalizeLabelText, DropsWhiteSpaceAndSeparatorsOnly) {
  EXPECT_EQ(normalize_label_text("세 계-지.도"), "세계지도");
  EXPECT_EQ(normalize_label_text("\t세,계:지_도\u00B7\u3000\u00A0\u2028\u202F\n"), "세계지도");
  EXPECT_EQ(normalize_label_text("Map; 地圖!"), "Map;地圖!");
  // Bytes that are not UTF-8 are kept rather than lost.
  EXPECT_EQ(normalize_label_text("a\xFF b\xE3\x80"),
            "a\xFF"
            "b\xE3\x80");
}

TEST(DungeonLabelState, LabelMakesTheVisitADungeonAndSetsTheStickyFlag) {
  const int calls = with_recognizer(std::nullopt, [] {
    const Clock::time_point t0 = Clock::now();
    DungeonLabelState state;
    state.label_negatives = 1;
    EXPECT_TRUE(check_dungeon_label(labelled_frame(), state, t0));
    EXPECT_TRUE(state.dungeon_sticky);
    EXPECT_TRUE(state.dungeon_seen);
    EXPECT_EQ(state.label_negatives, 0);
    EXPECT_EQ(state.last_label_check, t0);
    // The rest of the visit is a dungeon without looking again.
    EXPECT_TRUE(check_dungeon_label(panel_frame(), state, t0 + 10s));
    EXPECT_EQ(state.last_label_check, t0);
  });
  EXPECT_EQ(calls, 0);
}

TEST(DungeonLabelState, ChecksAtMostEveryIntervalAndCountsNegatives) {
  const int calls = with_recognizer("지하 묘지", [] {
    const Clock::time_point t0 = Clock::now();
    DungeonLabelState state;
    CapturedFrame frame = panel_frame();
    auto changed = [&frame](int n) {
      frame.pixels[(std::size_t{300} * frame.width + 30 + n) * 4] = 200;
      return frame;
    };
    EXPECT_FALSE(check_dungeon_label(changed(0), state, t0));
    EXPECT_EQ(state.label_negatives, 1);
    EXPECT_FALSE(check_dungeon_label(changed(1), state, t0 + 1499ms));  // too soon
    EXPECT_EQ(state.label_negatives, 1);
    EXPECT_EQ(state.last_label_check, t0);
    EXPECT_FALSE(check_dungeon_label(changed(2), state, t0 + 1500ms));
    EXPECT_EQ(state.label_negatives, 2);
    state.label_negatives = 255;
    EXPECT_FALSE(check_dungeon_label(changed(3), state, t0 + 3s));
    EXPECT_EQ(state.label_negatives, 255);
    // A narrow window restarts the count.
    EXPECT_FALSE(check_dungeon_label(panel_frame(400, 2100), state, t0 + 5s));
    EXPECT_EQ(state.label_negatives, 0);
  });
  EXPECT_EQ(calls, 3);
}

TEST(DungeonLabelState, StickyFlagClearsAfterTwoNegativesWithARegistration) {
  with_recognizer("지하 묘지", [] {
    const Clock::time_point t0 = Clock::now();
    DungeonLabelState state;
    ASSERT_TRUE(check_dungeon_label(labelled_frame(), state, t0));
    // Leaving the map keeps the flag; the next visit checks at once.
    reset_dungeon_label_state(state);
    EXPECT_TRUE(state.dungeon_sticky);
    EXPECT_FALSE(state.dungeon_seen);
    EXPECT_FALSE(state.last_label_check);

    CapturedFrame open_world = panel_frame();
    const Clock::time_point t1 = t0 + 20s;
    EXPECT_FALSE(check_dungeon_label(open_world, state, t1));
    settle_dungeon_sticky(state, true);
    EXPECT_TRUE(state.dungeon_sticky) << "one negative is not enough";
    // While sticky the label is checked every 350 ms.
    EXPECT_FALSE(check_dungeon_label(open_world, state, t1 + 349ms));
    EXPECT_EQ(state.label_negatives, 1);
    EXPECT_FALSE(check_dungeon_label(open_world, state, t1 + 350ms));
    EXPECT_EQ(state.label_negatives, 2);
    settle_dungeon_sticky(state, false);
    EXPECT_TRUE(state.dungeon_sticky) << "no registration yet";
    settle_dungeon_sticky(state, true);
    EXPECT_FALSE(state.dungeon_sticky);
  });
}

#ifdef _WIN32
// Wine has no recognition classes: the label is still found by its picture, and a panel
// without it reads as no label.
TEST(DungeonLabelOnTheSystemEngine, CorrelationAloneDecides) {
  std::thread([] {
    if (platform::create_text_engine() != nullptr) return;  // this system recognises text
    EXPECT_EQ(dungeon_label_answer(panel_frame(), Clock::now()), LabelAnswer::absent);
    EXPECT_EQ(dungeon_label_answer(labelled_frame(), Clock::now()), LabelAnswer::present);
  }).join();
}
#endif

}  // namespace
}  // namespace zn
