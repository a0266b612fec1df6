#include "tabmap_eval/screen_evaluation.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "support/png_fixture.hpp"

namespace zn::eval {
namespace {

class ScreenEvaluation : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_);
    const std::vector<std::uint8_t> pixels(8 * 4 * 4, 128);
    const auto png = test::encode_png(pixels, 8, 4, PNG_FORMAT_RGBA);
    std::ofstream(png_, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void write_truth(const std::string& text) { std::ofstream(folder_ / "screen.json") << text; }

  std::string error() {
    const auto result = evaluate_screen(png_);
    return result ? std::string() : result.error();
  }

  const std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("zn-tabmap-eval-" + std::to_string(getpid()));
  const std::filesystem::path png_ = folder_ / "screen.png";
};

TEST_F(ScreenEvaluation, AScreenWithoutItsTruthIsNotEvaluated) {
  EXPECT_NE(error().find("screen.json"), std::string::npos);
}

TEST_F(ScreenEvaluation, BrokenOrMismatchedTruthNamesTheFile) {
  for (const char* text :
       {R"({"width": 8, "height":)", R"({"width": 16, "height": 4, "map_rect": null})"}) {
    write_truth(text);
    EXPECT_NE(error().find("screen.json:"), std::string::npos) << text;
  }
}

TEST_F(ScreenEvaluation, APictureThatIsNoPngIsNamed) {
  write_truth(R"({"width": 8, "height": 4, "map_rect": null})");
  std::ofstream(png_) << "not a picture";
  EXPECT_NE(error().find("screen.png: not a PNG"), std::string::npos);
}

TEST_F(ScreenEvaluation, AReadableScreenIsRegisteredAndJudged) {
  write_truth(R"({"width": 8, "height": 4, "map_rect": null})");
  const auto result = evaluate_screen(png_);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->file, png_.string());
  // A flat grey picture matches nothing, which on a dungeon is the right answer.
  EXPECT_FALSE(result->verdict.accepted);
  EXPECT_EQ(result->verdict.outcome, Outcome::right);
  EXPECT_EQ(result->bucket, "dungeon");
  EXPECT_FALSE(result->true_score);
  EXPECT_EQ(result->miss, MissKind::none);
  EXPECT_FALSE(result->template_name);
}

TEST_F(ScreenEvaluation, AScreenWithoutTruthCanBeRegisteredAlone) {
  const auto registration = register_screen(png_);
  ASSERT_TRUE(registration) << registration.error();
  EXPECT_EQ(registration->width, 8u);
  EXPECT_EQ(registration->height, 4u);
  EXPECT_FALSE(registration->accepted);
  // A flat grey picture matches nothing; the line says so and names the screen.
  EXPECT_EQ(registration_line(*registration).rfind(png_.string() + " (8 x 4): nothing matched", 0),
            0u)
      << registration_line(*registration);

  std::filesystem::remove(png_);
  const auto missing = register_screen(png_);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("screen.png"), std::string::npos);
}

}  // namespace
}  // namespace zn::eval
