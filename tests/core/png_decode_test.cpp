/*
 * Encodes pictures in memory and checks what the two decoders make of them. Intact files must give
 * back their size and exact pixels; cut, damaged or oversized ones must give an empty optional. A
 * tiny file with a patched header stands for the huge picture, so no such pixels need building.
 */
#include "core/png_decode.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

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

  // The second pixel shows that colour is not multiplied by alpha: 200 stays 200 at alpha 128.
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 200, 10, 128};
  expect_image(decode_png_rgba(test::encode_png(rgba, 2, 1, PNG_FORMAT_RGBA)), 2, 1, rgba);
}

TEST(PngDecode, BytesThatAreNoCompletePngGiveNothing) {
  const auto png = test::encode_png({1, 2, 3, 4}, 2, 2, PNG_FORMAT_GRAY);
  // The closing IEND chunk takes 12 bytes, so cutting 20 also reaches into the chunk before it.
  const std::vector<std::uint8_t> truncated(png.begin(), png.end() - 20);
  std::vector<std::uint8_t> bad_signature = png;
  bad_signature[1] = 'X';
  EXPECT_FALSE(decode_png_grey({}));
  EXPECT_FALSE(decode_png_grey(truncated));
  EXPECT_FALSE(decode_png_grey(bad_signature));
  EXPECT_FALSE(decode_png_rgba(truncated));
}

// The picture's bytes with the header's size replaced (and its check sum mended).
std::vector<std::uint8_t> with_declared_size(std::vector<std::uint8_t> png, std::uint32_t width,
                                             std::uint32_t height) {
  // Both numbers are stored most significant byte first: 1073 becomes 0, 0, 4, 49.
  for (int k = 0; k < 4; ++k) {
    png[16 + k] = static_cast<std::uint8_t>(width >> (24 - 8 * k));
    png[20 + k] = static_cast<std::uint8_t>(height >> (24 - 8 * k));
  }
  // The sum covers the 4-byte chunk type and 13 bytes of header data, so it must be taken after
  // the size is patched.
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));
  for (int k = 0; k < 4; ++k) png[29 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
  return png;
}

TEST(PngDecode, SizesBeyondAnyPictureOfTheProgramAreRefusedBeforeReserving) {
  // Two limits show here: a side may reach 8192, and the area may reach 4096 x 4096 = 16777216
  // pixels, so 4097 x 4096 fails although both sides are short enough.
  const struct {
    std::uint32_t width, height;
    bool decodes;
  } cases[] = {{8192, 2, true},  {2, 8192, true},    {8193, 1, false},
               {1, 8193, false}, {4096, 4096, true}, {4097, 4096, false}};
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> pixels(std::size_t{c.width} * c.height, 7);
    const auto png = test::encode_png(pixels, c.width, c.height, PNG_FORMAT_GRAY);
    EXPECT_EQ(decode_png_grey(png).has_value(), c.decodes) << c.width << " x " << c.height;
    EXPECT_EQ(decode_png_rgba(png).has_value(), c.decodes) << c.width << " x " << c.height;
  }
  // A few bytes that declare 4.3 GB of pixels.
  const auto huge =
      with_declared_size(test::encode_png({1, 2, 3, 4}, 2, 2, PNG_FORMAT_GRAY), 1'000'000, 1'073);
  EXPECT_FALSE(decode_png_rgba(huge));
}

}  // namespace
}  // namespace zn
