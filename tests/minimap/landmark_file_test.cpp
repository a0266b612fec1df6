/*
 * Checks that a landmark survives being written as JSON and read back, and that the reader refuses
 * text that breaks its format or ranges. The tests make text by hand or with serialize_landmark,
 * pass it through parse_text to parse_landmark, and judge the optional that comes back. An
 * accepted landmark has cx and cy from -0.15 to 1.15, a span from 0.04 up to but not including
 * 0.5, and 1024 terrain bytes.
 */
#include "minimap/landmark_file.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace zn {
namespace {

// Repeats one number as a JSON array; terrain_text(3) gives [7,7,7]. The value is an int so that a
// caller can ask for 256 or -1, which do not fit a terrain byte.
std::string terrain_text(std::size_t entries, int value = 7) {
  std::string text = "[";
  for (std::size_t k = 0; k < entries; ++k) text += (k ? "," : "") + std::to_string(value);
  return text + "]";
}

std::optional<StoredLandmark> parse_text(const std::string& text) {
  return parse_landmark({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

StoredLandmark sample_landmark(float cx, float cy, float span) {
  StoredLandmark landmark{{}, cx, cy, span};
  // Since 37 is odd, the steps run through all 256 byte values before repeating, which gives
  // numbers of one, two and three digits: cell 6 is 222, cell 7 is 259 - 256 = 3.
  for (std::size_t k = 0; k < LANDMARK_CELLS; ++k)
    landmark.terrain[k] = static_cast<std::uint8_t>(k * 37 % 256);
  return landmark;
}

TEST(LandmarkFile, WrittenLandmarksReadBackToTheSameBitsAndBytes) {
  const float third = 1.0f / 3.0f;
  // Thirds need many digits to come back exactly, and the nextafter values sit one float below an
  // upper limit, where printing too few digits could round them up onto it.
  const float cases[][3] = {{0.1f, 0.2f, 0.04f},
                            {third, 2 * third, std::nextafter(0.5f, 0.0f)},
                            {-0.15f, 1.15f, 0.123456789f},
                            {1e-7f, std::nextafter(1.15f, 0.0f), 0.0400001f}};
  for (const auto& [cx, cy, span] : cases) {
    const StoredLandmark written = sample_landmark(cx, cy, span);
    const auto text = serialize_landmark(written);
    ASSERT_TRUE(text);
    const auto read = parse_text(*text);
    ASSERT_TRUE(read) << *text;
    // Bits are compared because == on floats would let 0.0 pass for -0.0.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read->cx), std::bit_cast<std::uint32_t>(cx)) << *text;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read->cy), std::bit_cast<std::uint32_t>(cy)) << *text;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read->span), std::bit_cast<std::uint32_t>(span))
        << *text;
    EXPECT_EQ(read->terrain, written.terrain);
    EXPECT_EQ(*serialize_landmark(*read), *text);
  }
}

TEST(LandmarkFile, WriterIsCompactWithKeysInOrder) {
  StoredLandmark landmark{{}, 0.4f, 0.6f, 0.1f};
  landmark.terrain[1] = 255;
  const std::string text = *serialize_landmark(landmark);
  // Starting rfind at 0 leaves index 0 as the one place it can match, so this tests the prefix. It
  // also pins the short spelling: 0.4f is written as 0.4, not 0.4000000059.
  EXPECT_EQ(text.rfind("{\"cx\":0.4,\"cy\":0.6,\"span\":0.1,\"terrain\":[0,255,0,", 0), 0u) << text;
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_TRUE(text.ends_with(",0]}"));
}

TEST(LandmarkFile, NonFiniteNumbersAreNotSerialised) {
  EXPECT_FALSE(serialize_landmark({{}, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.1f}));
  EXPECT_FALSE(serialize_landmark({{}, 0.5f, 0.5f, std::numeric_limits<float>::infinity()}));
}

TEST(LandmarkFile, ReaderTakesOnlyLandmarksThatPassTheirChecks) {
  // In the case whose terrain begins with 7.0, t.substr(2) cuts off the leading [7, so the list
  // still has 1024 entries and fails for the fraction alone.
  const std::string t = terrain_text(1024);
  const struct {
    std::string text;
    bool loads;
  } cases[] = {
      {"{\"cx\":0.4,\"cy\":0.6,\"span\":0.1,\"terrain\":" + t + "}", true},
      {"{\"terrain\":" + t + ",\"note\":{\"a\":[1,2]},\"span\":0.1,\"cy\":0.6,\"cx\":0.4}", true},
      {" [0.4, 0.6, 0.1,\n" + t + "]\r\n\t", true},
      {"{\"cx\":-0.15,\"cy\":1.15,\"span\":0.04,\"terrain\":" + t + "}", true},
      {"{\"cx\":1,\"cy\":0,\"span\":0.25,\"terrain\":" + terrain_text(1024, 255) + "}", true},
      {"{\"cx\":0.4,\"cy\":0.6,\"span\":0.1,\"terrain\":" + terrain_text(1023) + "}", false},
      {"{\"cx\":0.4,\"cy\":0.6,\"span\":0.1,\"terrain\":" + terrain_text(1025) + "}", false},
      {"{\"cx\":0.4,\"cy\":0.6,\"span\":0.5,\"terrain\":" + t + "}", false},
      {"{\"cx\":0.4,\"cy\":0.6,\"span\":0.0399,\"terrain\":" + t + "}", false},
      {"{\"cx\":1.2,\"cy\":0.6,\"span\":0.1,\"terrain\":" + t + "}", false},
      {"{\"cx\":0.4,\"cy\":-0.16,\"span\":0.1,\"terrain\":" + t + "}", false},
      {"{\"cx\":1e999,\"cy\":0.6,\"span\":0.1,\"terrain\":" + t + "}", false},
      {"{\"cx\":0.4,\"cy\":0.6,\"span\":0.1,\"terrain\":" + terrain_text(1024, 256) + "}", false},
      {"{\"cx\":0.4,\"cy\":0.6,\"span\":0.1,\"terrain\":" + terrain_text(1024, -1) + "}", false},
      {"{\"cx\":0.4,\"cy\":0.6,\"span\":0.1,\"terrain\":[7.0" + t.substr(2) + "}", false},
      {"{\"cx\":0.4,\"cx\":0.4,\"cy\":0.6,\"span\":0.1,\"terrain\":" + t + "}", false},
      {"{\"cx\":0.4,\"cy\":0.6,\"terrain\":" + t + "}", false},
      {"{\"cx\":null,\"cy\":0.6,\"span\":0.1,\"terrain\":" + t + "}", false},
      {"{\"cx\":\"0.4\",\"cy\":0.6,\"span\":0.1,\"terrain\":" + t + "}", false},
      {"[0.4, 0.6, 0.1, " + t + ", 1]", false},
      {"[0.4, 0.6, 0.1]", false},
      {"{\"cx\":0.4,\"cy\":0.6,\"span\":0.1,\"terrain\":" + t + "} x", false},
      {"{\"cx\":0.4,\"cy\":0.6,\"span\":0.1,\"terrain\":" + t + "}{}", false},
      {"{\"cx\":0.4,\"cy\":0.6,\"span\":0.1,\"terrain\":" + t, false},
      {"", false},
      {"\xff\xfe", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_text(c.text).has_value(), c.loads) << c.text.substr(0, 90);
  }
}

TEST(LandmarkFile, ReaderKeepsTheValuesItRead) {
  const auto landmark = parse_text("[0.4, 0.6, 0.1, " + terrain_text(1024, 200) + "]");
  ASSERT_TRUE(landmark);
  EXPECT_EQ(landmark->cx, 0.4f);
  EXPECT_EQ(landmark->cy, 0.6f);
  EXPECT_EQ(landmark->span, 0.1f);
  EXPECT_EQ(landmark->terrain[0], 200);
  EXPECT_EQ(landmark->terrain[1023], 200);
}

TEST(LandmarkFile, ReaderRefusesMoreThanTheFileSizeLimit) {
  const std::string text = "[0.4,0.6,0.1," + terrain_text(1024) + "]";
  // The text is 2063 bytes before padding. Trailing spaces are valid JSON, so the two inputs
  // differ in nothing but size. The subtraction is unsigned and needs a limit no smaller than the
  // text.
  const std::string exact = text + std::string(MAX_LANDMARK_FILE_SIZE - text.size(), ' ');
  EXPECT_TRUE(parse_text(exact));
  EXPECT_FALSE(parse_text(exact + " "));
}

TEST(LandmarkFile, DamagedFilesAreEitherRefusedOrPassTheChecks) {
  const std::string valid = *serialize_landmark(sample_landmark(0.4f, 0.6f, 0.1f));
  // The fixed seed gives the same damage on each run.
  std::mt19937 rng(7);
  const std::string alphabet = "{}[],:\"0123456789.eE+- \\\xff";
  for (int round = 0; round < 1000; ++round) {
    std::string damaged = valid;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % damaged.size();
      switch (rng() % 3) {
        case 0:
          damaged[at] = alphabet[rng() % alphabet.size()];
          break;
        case 1:
          damaged.erase(at, 1 + rng() % 8);
          break;
        default:
          damaged.insert(at, 1, alphabet[rng() % alphabet.size()]);
          break;
      }
      // An empty string would make the next edit's rng() % damaged.size() divide by zero.
      if (damaged.empty()) damaged = "[";
    }
    // Some edits leave a valid file, such as one terrain digit changed for another, so a
    // successful parse is no failure; its numbers just have to lie in range.
    if (const auto landmark = parse_text(damaged)) {
      EXPECT_TRUE(landmark->cx >= -0.15f && landmark->cx <= 1.15f) << damaged;
      EXPECT_TRUE(landmark->cy >= -0.15f && landmark->cy <= 1.15f) << damaged;
      EXPECT_TRUE(landmark->span >= 0.04f && landmark->span < 0.5f) << damaged;
    }
  }
}

}  // namespace
}  // namespace zn
