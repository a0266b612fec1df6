/*
 * Checks, for four kinds of development screen, that each stored result has the expected screen
 * kind and label answer. A table row drives each kind; the seeds that differ are gathered into a
 * string, which is both compared with an empty one and counted for the printed summary.
 */
#include "vision/screen_classification.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "vision_screens/development_results.hpp"

namespace zn {
namespace {

using assetgen::ScreenKind;

// One space goes before each seed, so the spaces in the result count the seeds: 3 and 17 give " 3
// 17", two spaces. The summary below relies on this.
std::string seeds_where(const std::vector<test::ScreenResult>& results, auto wrong) {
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
    // Empty means that no label answer is expected, which is not the same as LabelAnswer::absent.
    std::optional<LabelAnswer> label;
  };
  const Case cases[] = {
      {"open-world Tab map", ScreenKind::tabmap, zn::ScreenKind::world_map, LabelAnswer::absent},
      {"dungeon map", ScreenKind::dungeon, zn::ScreenKind::world_map, LabelAnswer::present},
      {"play view", ScreenKind::play, zn::ScreenKind::in_game, std::nullopt},
      {"loading screen", ScreenKind::loading, zn::ScreenKind::other, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::vector<test::ScreenResult>& results = test::development_results(c.kind);
    const std::string misclassified =
        seeds_where(results, [&](const test::ScreenResult& r) { return r.kind != c.expected; });
    const std::string mislabelled =
        seeds_where(results, [&](const test::ScreenResult& r) { return r.label != c.label; });
    // EXPECT_EQ does not end the test, so after a failure the summary and the remaining kinds
    // still follow.
    EXPECT_EQ(misclassified, "") << c.name << ": seeds misclassified";
    EXPECT_EQ(mislabelled, "") << c.name << ": seeds with a wrong label";
    std::printf("%s: %d screens, %td misclassified, %td with a wrong label answer\n", c.name,
                assetgen::kDevelopmentSeeds, std::ranges::count(misclassified, ' '),
                std::ranges::count(mislabelled, ' '));
  }
}

}  // namespace
}  // namespace zn
