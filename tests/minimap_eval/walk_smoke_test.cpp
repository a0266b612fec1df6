#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "assetgen/screen.hpp"
#include "assetgen/screen_sequence.hpp"
#include "minimap_eval/result_lines.hpp"
#include "minimap_eval/sequence_file.hpp"
#include "minimap_eval/walk_evaluation.hpp"

namespace zn::eval {
namespace {

// The start of two development walks whose first Tab-map look registers (a look and 1.2 s
// of play), with the look's context, in lockstep with the registration thread so that the
// machine's load cannot move the figures. The floors sit below the full run's figures for
// these two walks (scripts/minimap-eval-run with context: first fix 0.017 s on both,
// availability 0.92, error median 0.026 and 0.029 widths, one job in flight; their first
// 80 frames: availability 1, no false fix).
TEST(MinimapWalkSmoke, TwoWalksWithContextStayAboveTheirFloors) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("zn-minimap-walk-smoke-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  for (const int seed : {1, 3}) {
    SCOPED_TRACE(seed);
    const std::filesystem::path walk = folder / ("seed-" + std::to_string(seed));
    ASSERT_TRUE(assetgen::write_sequence(assetgen::screen_world(), assetgen::SequenceKind::walk,
                                         static_cast<std::uint64_t>(seed), walk, 80));
    const auto result = evaluate_walk(
        walk,
        WalkOptions{
            .context = true, .app_data = {}, .max_frames = {}, .trace = false, .lockstep = true});
    ASSERT_TRUE(result) << result.error();
    std::cout << walk_line(*result) << "\n";
    EXPECT_EQ(result->markers_found, 1u);
    EXPECT_EQ(result->frames_without_candidates, 0u);
    ASSERT_TRUE(result->first_fix_s);
    EXPECT_LE(*result->first_fix_s, 0.2);
    EXPECT_GE(static_cast<double>(result->positions_after_fix),
              0.9 * static_cast<double>(result->frames_after_fix));
    EXPECT_LE(quantile(result->errors, 0.5), 0.06);
    EXPECT_EQ(result->false_fixes, 0u);
    EXPECT_LE(result->max_jobs_in_flight, 1);
  }
  std::filesystem::remove_all(folder);
}

TEST(SequenceTruth, RefusesFramesOutsideTheFolderAndPlayFramesWithoutTruth) {
  EXPECT_TRUE(parse_sequence_truth(R"({"frames":[{"file":"frame-0000.png","kind":"other"}]})"));
  EXPECT_FALSE(parse_sequence_truth(R"({"frames":[{"file":"../x.png","kind":"other"}]})"));
  EXPECT_FALSE(
      parse_sequence_truth(R"({"frames":[{"file":"a.png","kind":"in_game","player":[0.1,0.2]}]})"));
  EXPECT_FALSE(parse_sequence_truth(R"({"frames_per_second":0,"frames":[]})"));
  EXPECT_FALSE(parse_sequence_truth("[1,2]"));
}

TEST(WalkQuantile, InterpolatesBetweenOrderStatistics) {
  EXPECT_EQ(quantile({}, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(quantile({4, 1, 3, 2}, 0.5), 2.5);
  EXPECT_DOUBLE_EQ(quantile({4, 1, 3, 2}, 1.0), 4.0);
  EXPECT_DOUBLE_EQ(quantile({1, 2, 3, 4, 5}, 0.95), 4.8);
}

}  // namespace
}  // namespace zn::eval
