#include "core/png_decode.hpp"

#include <gtest/gtest.h>

#include "support/png_fixture.hpp"

namespace zn {
namespace {

template <class Image>
void expect_image(const std::optional<Image>& image, std::uint32_t width, std::uint32_t height,
                  const std::vector<std::uint8_t>& pixels) {
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, width);
  EXPECT_EQ(image->height, height);
  EXPECT_EQ(image->pixels, pixels);
}

TEST(PngDecode, GreyAndRgbaPicturesComeOutExactlyInEitherForm) {
  const std::vector<std::uint8_t> grey = {0, 1, 127, 128, 254, 255};
  const auto grey_png = test::encode_png(grey, 3, 2, PNG_FORMAT_GRAY);
  expect_image(decode_png_grey(grey_png), 3, 2, grey);
  expect_image(decode_png_rgba(grey_png), 3, 2,
               {0,   0,   0,   255, 1,   1,   1,   255, 127, 127, 127, 255,
                128, 128, 128, 255, 254, 254, 254, 255, 255, 255, 255, 255});

  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 200, 10, 128};
  expect_image(decode_png_rgba(test::encode_png(rgba, 2, 1, PNG_FORMAT_RGBA)), 2, 1, rgba);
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
