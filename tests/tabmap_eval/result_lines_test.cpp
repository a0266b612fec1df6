#include "tabmap_eval/result_lines.hpp"

#include <gtest/gtest.h>

namespace zn::eval {
namespace {

ScreenResult placed(Outcome outcome, RegistrationStage stage, const char* bucket,
                    std::uint32_t width, double ms) {
  ScreenResult r;
  r.file = "s.png";
  r.width = width;
  r.height = 1080;
  r.verdict = {outcome != Outcome::none, outcome, PlacementError{0.42356, -1.5}};
  r.template_name = "route-7";
  r.scale = 0.31416f;
  r.score = 0.61234f;
  r.runner_up = 0.2f;
  r.stage = stage;
  r.ms = ms;
  r.bucket = bucket;
  r.true_score = 0.5f;
  r.miss = outcome == Outcome::right ? MissKind::none : MissKind::signal;
  return r;
}

TEST(ResultLines, OneLinePerScreen) {
  ScreenResult right =
      placed(Outcome::right, RegistrationStage::whole_frame, "0.38-1.0", 1920, 123.456);
  right.file = "a.png";
  right.whole_map = 0.43214f;
  right.coverage = 0.12f;
  right.deviation = 7.254f;
  right.check_ms = 0.514;
  EXPECT_EQ(
      screen_line(right),
      R"({"file":"a.png","resolution":"1920x1080","bucket":"0.38-1.0","outcome":"right",)"
      R"("accepted":true,"template":"route-7","scale":0.3142,"score":0.6123,"runner_up":0.2,"error_pct":0.424,)"
      R"("scale_error_pct":-1.5,"true_score":0.5,"whole_map":0.4321,"coverage":0.12,"deviation":7.25,)"
      R"("check_ms":0.51,"miss":"none","stage":"whole_frame","ms":123.5})");

  ScreenResult nothing;
  nothing.file = "b.png";
  nothing.width = 1280;
  nothing.height = 720;
  nothing.bucket = "unknown";
  nothing.stage = RegistrationStage::last_resort;
  nothing.miss = MissKind::out_of_range;
  nothing.ms = 2000;
  EXPECT_EQ(
      screen_line(nothing),
      R"({"file":"b.png","resolution":"1280x720","bucket":"unknown","outcome":"none",)"
      R"("accepted":false,"template":null,"scale":0.0,"score":0.0,"runner_up":0.0,"error_pct":null,)"
      R"("scale_error_pct":null,"true_score":null,"whole_map":null,"coverage":0.0,"deviation":0.0,)"
      R"("check_ms":0.0,"miss":"out_of_range","stage":"last_resort","ms":2000.0})");
}

TEST(ResultLines, SummaryCountsOutcomesPerStageBucketAndResolution) {
  std::vector<ScreenResult> results;
  const Outcome cycle[] = {Outcome::right, Outcome::right, Outcome::near_miss, Outcome::wrong_place,
                           Outcome::none};
  for (int i = 1; i <= 20; ++i) {
    ScreenResult r = placed(
        cycle[i % 5], i <= 15 ? RegistrationStage::whole_frame : RegistrationStage::last_resort,
        i % 2 == 0 ? "overview" : "1.8-4", i <= 10 ? 1920 : 2560, 10.0 * i);
    r.true_score = 0.05f * static_cast<float>(i);
    results.push_back(r);
  }
  // By i mod 5: 1 and 2 right, 3 near miss, 4 wrong place, 0 none.
  EXPECT_EQ(summary_line(results),
            R"({"screens":20,"right":8,"near_miss":4,"wrong_place":4,"none":4,"right_share":0.4,)"
            R"("median_ms":100.0,"p95_ms":190.0,"true_score":{"median":0.5,"p10":0.1,"p90":0.9},)"
            R"("misses":{"out_of_range":0,"near_miss":0,"signal":12,"search":0},)"
            R"("stages":{"none":{"right":0,"near_miss":0,"wrong_place":0,"none":0},)"
            R"("wide_crop":{"right":0,"near_miss":0,"wrong_place":0,"none":0},)"
            R"("whole_frame":{"right":6,"near_miss":3,"wrong_place":3,"none":3},)"
            R"("margin_pass":{"right":0,"near_miss":0,"wrong_place":0,"none":0},)"
            R"("second_pass":{"right":0,"near_miss":0,"wrong_place":0,"none":0},)"
            R"("last_resort":{"right":2,"near_miss":1,"wrong_place":1,"none":1}},)"
            R"("buckets":{"1.8-4":{"right":4,"near_miss":2,"wrong_place":2,"none":2},)"
            R"("overview":{"right":4,"near_miss":2,"wrong_place":2,"none":2}},)"
            R"("resolutions":{"1920x1080":{"right":4,"near_miss":2,"wrong_place":2,"none":2},)"
            R"("2560x1080":{"right":4,"near_miss":2,"wrong_place":2,"none":2}}})");
}

}  // namespace
}  // namespace zn::eval
