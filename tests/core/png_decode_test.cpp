#include "core/png_decode.hpp"

#include <gtest/gtest.h>

#include "support/png_fixture.hpp"

namespace zn {
namespace {

TEST(PngDecode, GreyAndRgbaPicturesComeOutExactlyInEitherForm) {
  const std::vector<std::uint8_t> grey = {0, 1, 127, 128, 254, 255};
  const auto grey_png = test::encode_png(grey, 3, 2, PNG_FORMAT_GRAY);

  const auto as_grey = decode_png_grey(grey_png);
  ASSERT_TRUE(as_grey);
  EXPECT_EQ(as_grey->width, 3u);
  EXPECT_EQ(as_grey->height, 2u);
  EXPECT_EQ(as_grey->pixels, grey);

  const auto grey_as_rgba = decode_png_rgba(grey_png);
  ASSERT_TRUE(grey_as_rgba);
  EXPECT_EQ(std::vector<std::uint8_t>(grey_as_rgba->pixels.begin(), grey_as_rgba->pixels.begin() + 8),
            (std::vector<std::uint8_t>{0, 0, 0, 255, 1, 1, 1, 255}));

  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 200, 10, 128};
  const auto rgba_png = test::encode_png(rgba, 2, 1, PNG_FORMAT_RGBA);
  const auto as_rgba = decode_png_rgba(rgba_png);
  ASSERT_TRUE(as_rgba);
  EXPECT_EQ(as_rgba->width, 2u);
  EXPECT_EQ(as_rgba->height, 1u);
  EXPECT_EQ(as_rgba->pixels, rgba);
}

TEST(PngDecode, BytesThatAreNoCompletePngGiveNothing) {
  const auto png = test::encode_png({1, 2, 3, 4}, 2, 2, PNG_FORMAT_GRAY);
  const std::vector<std::uint8_t> truncated(png.begin(), png.end() - 20);
  std::vector<std::uint8_t> bad_signature = png;
  bad_signature[1] = 'X';
  EXPECT_FALSE(decode_png_grey({}));
  EXPECT_FALSE(decode_png_grey(truncated));
  EXPECT_FALSE(decode_png_grey(bad_signature));
  EXPECT_FALSE(decode_png_rgba(truncated));
}

}  // namespace
}  // namespace zn
