#include "vision/screen_classification.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "assetgen/parallel.hpp"
#include "core/text_recognition.hpp"
#include "support/development_screens.hpp"
#include "vision/dungeon_label.hpp"

namespace zn {
namespace {

using assetgen::ScreenKind;

// Recognition reads nothing, so only the label correlation can find a dungeon.
class SilentEngine final : public platform::TextEngine {
 public:
  std::optional<std::string> recognize(std::span<const std::uint8_t>, std::uint32_t,
                                       std::uint32_t, std::chrono::milliseconds) override {
    return std::nullopt;
  }
};

struct ScreenResult {
  zn::ScreenKind kind = zn::ScreenKind::other;
  std::optional<LabelAnswer> label;  // Tab maps only
};

// Every development screen of one kind, classified and, on Tab maps, checked for the label;
// rendered and checked in parallel.
std::vector<ScreenResult> results_of(ScreenKind kind) {
  ScopedTextEngineFactory silent([] { return std::make_unique<SilentEngine>(); });
  std::vector<ScreenResult> results(assetgen::kDevelopmentSeeds);
  assetgen::parallel_for(results.size(), [&](std::size_t seed) {
    const RgbaImage frame =
        test::to_rgba(assetgen::development_screen(kind, static_cast<int>(seed)).picture);
    results[seed].kind = classify_screen(frame);
    if (kind == ScreenKind::tabmap || kind == ScreenKind::dungeon) {
      results[seed].label = dungeon_label_answer(frame, std::chrono::steady_clock::now());
    }
  });
  return results;
}

std::string seeds_where(const std::vector<ScreenResult>& results, auto wrong) {
  std::string seeds;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (wrong(results[i])) seeds += " " + std::to_string(i);
  }
  return seeds;
}

TEST(ClassifyDevelopmentScreens, EachKindAsTheGameWouldShowIt) {
  struct Case {
    const char* name;
    ScreenKind kind;
    zn::ScreenKind expected;
    std::optional<LabelAnswer> label;
  };
  const Case cases[] = {
      {"open-world Tab map", ScreenKind::tabmap, zn::ScreenKind::world_map, LabelAnswer::absent},
      {"dungeon map", ScreenKind::dungeon, zn::ScreenKind::world_map, LabelAnswer::present},
      {"play view", ScreenKind::play, zn::ScreenKind::in_game, std::nullopt},
      {"loading screen", ScreenKind::loading, zn::ScreenKind::other, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::vector<ScreenResult> results = results_of(c.kind);
    const std::string misclassified =
        seeds_where(results, [&](const ScreenResult& r) { return r.kind != c.expected; });
    const std::string mislabelled =
        seeds_where(results, [&](const ScreenResult& r) { return r.label != c.label; });
    EXPECT_EQ(misclassified, "") << c.name << ": seeds misclassified";
    EXPECT_EQ(mislabelled, "") << c.name << ": seeds with a wrong label";
    std::printf("%s: %d screens, %td misclassified, %td with a wrong label answer\n", c.name,
                assetgen::kDevelopmentSeeds, std::ranges::count(misclassified, ' '),
                std::ranges::count(mislabelled, ' '));
  }
}

}  // namespace
}  // namespace zn
