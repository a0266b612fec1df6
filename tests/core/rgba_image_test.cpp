#include "core/rgba_image.hpp"

#include <gtest/gtest.h>

namespace zn {
namespace {

// A picture whose pixel (x, y) is (x, y, x + y, 255), so a crop shows where it came from.
RgbaImage coordinate_picture(std::uint32_t width, std::uint32_t height) {
  RgbaImage image{width, height, {}};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      image.pixels.insert(image.pixels.end(),
                          {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                           static_cast<std::uint8_t>(x + y), 255});
    }
  }
  return image;
}

// One row (or column) of grey values with full alpha.
RgbaImage grey_line(std::initializer_list<std::uint8_t> values, bool vertical) {
  const auto n = static_cast<std::uint32_t>(values.size());
  RgbaImage image{vertical ? 1 : n, vertical ? n : 1, {}};
  for (std::uint8_t v : values) image.pixels.insert(image.pixels.end(), {v, v, v, 255});
  return image;
}

std::vector<std::uint8_t> greys(const RgbaImage& image) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) out.push_back(image.pixels[i]);
  return out;
}

TEST(RgbaImageCrop, ClampsToThePicture) {
  struct Case {
    const char* what;
    std::uint32_t x, y, width, height;
    std::uint32_t expected_width, expected_height;
  };
  const Case cases[] = {
      {"inside", 2, 1, 3, 2, 3, 2},
      {"past the right and bottom edges", 4, 3, 10, 10, 2, 1},
      {"whole picture", 0, 0, 6, 4, 6, 4},
      {"starting past the right edge", 9, 0, 2, 2, 0, 2},
      {"starting past the bottom edge", 0, 7, 2, 2, 2, 0},
  };
  const RgbaImage picture = coordinate_picture(6, 4);
  for (const Case& c : cases) {
    const RgbaImage cut = crop(picture, c.x, c.y, c.width, c.height);
    ASSERT_EQ(cut.width, c.expected_width) << c.what;
    ASSERT_EQ(cut.height, c.expected_height) << c.what;
    ASSERT_EQ(cut.pixels.size(), std::size_t{cut.width} * cut.height * 4) << c.what;
    for (std::uint32_t y = 0; y < cut.height; ++y) {
      for (std::uint32_t x = 0; x < cut.width; ++x) {
        EXPECT_EQ(cut.pixels[(y * cut.width + x) * 4 + 0], c.x + x) << c.what;
        EXPECT_EQ(cut.pixels[(y * cut.width + x) * 4 + 1], c.y + y) << c.what;
      }
    }
  }
}

TEST(RgbaImageResize, TriangleWeightsInBothDirections) {
  // Doubling: output centres fall a quarter pixel from the input centres, so the weights
  // are 3/4 and 1/4; the outermost samples copy the edge pixels.
  for (bool vertical : {false, true}) {
    const RgbaImage doubled =
        resize_triangle(grey_line({0, 100}, vertical), vertical ? 1 : 4, vertical ? 4 : 1);
    EXPECT_EQ(greys(doubled), (std::vector<std::uint8_t>{0, 25, 75, 100})) << vertical;
  }
  // Halving widens the filter to two source pixels: (0 x .75 + 100 x .75 + 200 x .25) / 1.75.
  const RgbaImage halved = resize_triangle(grey_line({0, 100, 200, 40}, false), 2, 1);
  EXPECT_EQ(greys(halved)[0], 71);
  // Rounding half away from zero: 1 x .75 + 2 x .25 = 1.25 -> 1, 1 x .25 + 2 x .75 = 1.75 -> 2.
  EXPECT_EQ(greys(resize_triangle(grey_line({1, 2}, false), 4, 1)),
            (std::vector<std::uint8_t>{1, 1, 2, 2}));
}

TEST(RgbaImageResize, KeepsFlatPicturesAndAlpha) {
  RgbaImage flat{5, 3, {}};
  for (int i = 0; i < 15; ++i) flat.pixels.insert(flat.pixels.end(), {10, 200, 255, 128});
  for (auto [w, h] : {std::pair{10u, 6u}, {2u, 2u}, {7u, 1u}, {1u, 9u}}) {
    const RgbaImage out = resize_triangle(flat, w, h);
    ASSERT_EQ(out.width, w);
    ASSERT_EQ(out.height, h);
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
      ASSERT_EQ(out.pixels[i + 0], 10);
      ASSERT_EQ(out.pixels[i + 1], 200);
      ASSERT_EQ(out.pixels[i + 2], 255);
      ASSERT_EQ(out.pixels[i + 3], 128);
    }
  }
  EXPECT_EQ(resize_triangle(RgbaImage{}, 4, 4).pixels.size(), 0u);
}

}  // namespace
}  // namespace zn
