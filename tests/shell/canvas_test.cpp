// The drawing canvas on this build's side of the platform: GDI+ under Wine, Cairo on Linux.
#include "platform/canvas.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

namespace zn::platform {
namespace {

// Full alpha leaves the channels unchanged by premultiplication, so stored pixels can be compared
// exactly.
constexpr std::uint32_t OPAQUE_COLOUR = 0xFF336699u;

// One graphics session serves the whole suite. Canvases are locals of the tests, so they are gone
// before the session is deleted.
class CanvasTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Keeps the whole result on the heap, error included, so that the session ends in
    // TearDownTestSuite and not during static destruction.
    session_ = new auto(start_graphics());
    ASSERT_TRUE(session_->has_value());
  }
  static void TearDownTestSuite() { delete session_; }

  static Canvas make_canvas(std::int32_t width, std::int32_t height) {
    // value() throws on failure, which fails the test.
    return create_canvas(width, height).value();
  }

 private:
  static inline std::expected<GraphicsSession, CanvasError>* session_ = nullptr;
};

// Copies four bytes into a word, which needs no alignment. On a little-endian machine the stored
// blue, green, red, alpha read as 0xAARRGGBB, the form of the colours passed to the fill. The
// caller keeps x and y inside the canvas.
std::uint32_t pixel(std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t x,
                    std::int32_t y) {
  std::uint32_t word = 0;
  std::memcpy(&word, pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4, 4);
  return word;
}

// Every pixel inside [left, right) x [top, bottom) is colour, every other one 0.
void expect_only_rectangle(const Canvas& canvas, std::int32_t left, std::int32_t top,
                           std::int32_t right, std::int32_t bottom, std::uint32_t colour) {
  auto pixels = canvas_pixels(canvas);
  ASSERT_TRUE(pixels.has_value());
  // Rows must follow each other without padding, as pixel() computes offsets from the width alone.
  ASSERT_EQ(pixels->size(), static_cast<std::size_t>(canvas.width()) * canvas.height() * 4);
  int wrong = 0;
  for (std::int32_t y = 0; y < canvas.height(); ++y) {
    for (std::int32_t x = 0; x < canvas.width(); ++x) {
      const bool inside = x >= left && x < right && y >= top && y < bottom;
      const std::uint32_t expected = inside ? colour : 0u;
      // Counts each wrong pixel but describes only the first five, so a fully wrong canvas doesn't
      // flood the output.
      if (pixel(*pixels, canvas.width(), x, y) != expected && ++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                      << pixel(*pixels, canvas.width(), x, y) << ", expected " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(CanvasTest, RejectsEmptySizes) {
  const struct { std::int32_t width, height; } cases[] = {{0, 100}, {100, -1}, {0, 0}, {-5, 5}};
  for (const auto& size : cases) {
    auto canvas = create_canvas(size.width, size.height);
    ASSERT_FALSE(canvas.has_value()) << size.width << " x " << size.height;
    EXPECT_EQ(canvas.error(), (CanvasError{0, "empty canvas"}));
  }
}

TEST_F(CanvasTest, RejectsRowsTooLongForTheirStride) {
  // The width is 536870912; times four bytes it is 2147483648, one more than a signed 32-bit
  // stride can hold.
  auto canvas = create_canvas(std::numeric_limits<std::int32_t>::max() / 4 + 1, 1);
  ASSERT_FALSE(canvas.has_value());
  EXPECT_EQ(canvas.error(), (CanvasError{87, {}}));
}

TEST_F(CanvasTest, OnePixelCanvasStartsTransparent) {
  Canvas canvas = make_canvas(1, 1);
  EXPECT_EQ(canvas.width(), 1);
  EXPECT_EQ(canvas.height(), 1);
  ASSERT_TRUE(begin_canvas_frame(canvas, 1, 1, 0, 0).has_value());
  // An empty rectangle has no inside, so this demands 0 in the entire canvas.
  expect_only_rectangle(canvas, 0, 0, 0, 0, 0);
}

TEST_F(CanvasTest, FrameScalesThenMoves) {
  Canvas canvas = make_canvas(32, 40);
  ASSERT_TRUE(begin_canvas_frame(canvas, 2, 2, 10, 20).has_value());
  ASSERT_TRUE(fill_canvas_rectangle(canvas, OPAQUE_COLOUR, 0, 0, 1, 1).has_value());
  // The unit square becomes 2 wide and 2 high, then moves by (10, 20).
  expect_only_rectangle(canvas, 10, 20, 12, 22, OPAQUE_COLOUR);

  // A shape away from the origin shows that the scale applies before the offset.
  ASSERT_TRUE(begin_canvas_frame(canvas, 2, 3, 4, 1).has_value());
  ASSERT_TRUE(fill_canvas_rectangle(canvas, OPAQUE_COLOUR, 3, 2, 2, 1).has_value());
  // Across: 3 * 2 + 4 = 10 to 5 * 2 + 4 = 14. Down: 2 * 3 + 1 = 7 to 3 * 3 + 1 = 10. Moving first
  // would put the left edge at (3 + 4) * 2 = 14.
  expect_only_rectangle(canvas, 10, 7, 14, 10, OPAQUE_COLOUR);
}

TEST_F(CanvasTest, NewFrameForgetsThePreviousPicture) {
  Canvas canvas = make_canvas(16, 16);
  ASSERT_TRUE(begin_canvas_frame(canvas, 4, 4, 3, 3).has_value());
  ASSERT_TRUE(fill_canvas_rectangle(canvas, OPAQUE_COLOUR, 0, 0, 2, 2).has_value());

  ASSERT_TRUE(begin_canvas_frame(canvas, 1, 1, 0, 0).has_value());
  expect_only_rectangle(canvas, 0, 0, 0, 0, 0);
  ASSERT_TRUE(fill_canvas_rectangle(canvas, OPAQUE_COLOUR, 1, 2, 3, 4).has_value());
  // The old scale of 4 and offset of 3 must be gone too: the fill lands at its plain coordinates,
  // x 1 to 4 and y 2 to 6.
  expect_only_rectangle(canvas, 1, 2, 4, 6, OPAQUE_COLOUR);
}

TEST_F(CanvasTest, TranslucentFillIsStoredPremultiplied) {
  Canvas canvas = make_canvas(4, 4);
  ASSERT_TRUE(begin_canvas_frame(canvas, 1, 1, 0, 0).has_value());
  ASSERT_TRUE(fill_canvas_rectangle(canvas, 0x80FF0000u, 0, 0, 4, 4).has_value());
  auto pixels = canvas_pixels(canvas);
  ASSERT_TRUE(pixels.has_value());
  const std::uint32_t word = pixel(*pixels, 4, 2, 2);
  EXPECT_EQ(word >> 24, 0x80u);
  // Red 0xFF times alpha 0x80 / 0xFF gives 0x80; the tolerance of one allows for different
  // rounding in the drawing libraries.
  EXPECT_NEAR(static_cast<int>((word >> 16) & 0xFFu), 0x80, 1);
  EXPECT_EQ(word & 0xFFFFu, 0u);
}

TEST_F(CanvasTest, MovedCanvasKeepsItsPixels) {
  Canvas canvas = make_canvas(8, 8);
  ASSERT_TRUE(begin_canvas_frame(canvas, 1, 1, 0, 0).has_value());
  ASSERT_TRUE(fill_canvas_rectangle(canvas, OPAQUE_COLOUR, 2, 2, 2, 2).has_value());
  // The target already owns a canvas of another size, so the assignment has to replace both its
  // pixels and its dimensions.
  Canvas replacement = make_canvas(3, 3);
  replacement = std::move(canvas);
  EXPECT_EQ(replacement.width(), 8);
  expect_only_rectangle(replacement, 2, 2, 4, 4, OPAQUE_COLOUR);
}

TEST(GdiplusStatus, ZeroIsSuccessOtherStatusesNameTheirNumber) {
  EXPECT_TRUE(check_gdiplus_status(0).has_value());
  const struct {
    std::int32_t status;
    const char* text;
  } cases[] = {{7, "GDI+ (7)"}, {2, "GDI+ (2)"}, {-1, "GDI+ (-1)"}};
  for (const auto& c : cases) {
    auto result = check_gdiplus_status(c.status);
    ASSERT_FALSE(result.has_value());
    // The status goes into the text while the code stays 0, and negative numbers keep their sign.
    EXPECT_EQ(result.error(), (CanvasError{0, c.text}));
  }
}

}  // namespace
}  // namespace zn::platform
