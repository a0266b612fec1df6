#include "tabmap_eval/result_lines.hpp"

#include <gtest/gtest.h>

namespace zn::eval {
namespace {

ScreenResult placed(const char* file, bool accepted, bool correct, RegistrationStage stage, double ms) {
  ScreenResult r;
  r.file = file;
  r.verdict = {accepted, correct, PlacementError{0.42356, -1.5}};
  r.template_name = "route-7";
  r.score = 0.61234f;
  r.runner_up = 0.2f;
  r.stage = stage;
  r.ms = ms;
  return r;
}

TEST(ResultLines, OneLinePerScreen) {
  EXPECT_EQ(screen_line(placed("a.png", true, true, RegistrationStage::whole_frame, 123.456)),
            R"({"file":"a.png","accepted":true,"correct":true,"template":"route-7","score":0.6123,)"
            R"("runner_up":0.2,"error_pct":0.424,"scale_error_pct":-1.5,"stage":"whole_frame","ms":123.5})");

  ScreenResult nothing;
  nothing.file = "b.png";
  nothing.stage = RegistrationStage::last_resort;
  nothing.ms = 2000;
  EXPECT_EQ(screen_line(nothing),
            R"({"file":"b.png","accepted":false,"correct":false,"template":null,"score":0.0,)"
            R"("runner_up":0.0,"error_pct":null,"scale_error_pct":null,"stage":"last_resort","ms":2000.0})");
}

TEST(ResultLines, SummaryCountsSharesTimesAndStages) {
  std::vector<ScreenResult> results;
  for (int i = 1; i <= 20; ++i) {
    results.push_back(placed("s.png", i % 4 != 0, i % 5 != 0,
                             i <= 15 ? RegistrationStage::whole_frame : RegistrationStage::last_resort,
                             10.0 * i));
  }
  // Accepted: 15 (every fourth is not); correct: 16; accepted and wrong: 5, 10, 15.
  EXPECT_EQ(summary_line(results),
            R"({"screens":20,"accepted":15,"correct":16,"false_accepts":3,"correct_share":0.8,)"
            R"("median_ms":100.0,"p95_ms":190.0,"stages":{"none":0,"wide_crop":0,"whole_frame":15,)"
            R"("margin_pass":0,"second_pass":0,"last_resort":5}})");
}

TEST(ResultLines, SummaryOfNothing) {
  EXPECT_EQ(summary_line({}),
            R"({"screens":0,"accepted":0,"correct":0,"false_accepts":0,"correct_share":0.0,)"
            R"("median_ms":0.0,"p95_ms":0.0,"stages":{"none":0,"wide_crop":0,"whole_frame":0,)"
            R"("margin_pass":0,"second_pass":0,"last_resort":0}})");
}

}  // namespace
}  // namespace zn::eval
