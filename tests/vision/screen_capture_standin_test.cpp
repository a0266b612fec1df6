/*
 * Drives capture_screen_rect against a simulated desktop and checks the pixels, the reuse of the
 * capture surface and the state left by failures. The fixture paints a screen whose colours give
 * away their position, so a wrong offset, stride or channel order shows up in
 * expect_screen_pixels. The surface outlives a single capture: a later call reuses or replaces it,
 * and release_capture_surface ends it. The tests therefore count the bitmaps and device contexts
 * the desktop still holds.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/low_power.hpp"
#include "platform/standin/desktop_standin.hpp"
#include "vision/screen_capture.hpp"

namespace zn {
namespace {

// Every test starts and ends with an empty surface on the test thread.
class ScreenCapture : public ::testing::Test {
 protected:
  ScreenCapture() {
    desktop().screen = {2000, 1300};
    // A pixel's colour tells its position: R = x mod 251, G = y mod 241, B = 7.
    for (std::int32_t y = 0; y < 1300; ++y) {
      for (std::int32_t x = 0; x < 2000; ++x) {
        // Both moduli stay below 256, so the values fit a byte, and they differ, so swapped axes
        // are noticed: pixel (300, 250) has R = 49 and G = 9.
        desktop().paint(x, y, static_cast<std::uint8_t>(x % 251),
                        static_cast<std::uint8_t>(y % 241), 7);
      }
    }
  }
  // The release has to come first, since a surface kept by the last capture would still be
  // counted. The desktop is alive here because members are destroyed only after this body.
  ~ScreenCapture() override {
    release_capture_surface();
    EXPECT_TRUE(desktop().bitmaps.empty());
    EXPECT_TRUE(desktop().memory_dcs.empty());
  }
  platform::StandinDesktop& desktop() { return scoped_.desktop(); }

  void expect_screen_pixels(const CapturedFrame& frame, std::int32_t x0, std::int32_t y0) {
    for (std::uint32_t y = 0; y < frame.height; ++y) {
      for (std::uint32_t x = 0; x < frame.width; ++x) {
        const std::uint8_t* p = &frame.pixels[(std::size_t{y} * frame.width + x) * 4];
        ASSERT_EQ(p[0], (x0 + static_cast<std::int32_t>(x)) % 251) << x << "," << y;
        ASSERT_EQ(p[1], (y0 + static_cast<std::int32_t>(y)) % 241) << x << "," << y;
        ASSERT_EQ(p[2], 7);
        ASSERT_EQ(p[3], 255);
      }
    }
  }

  platform::ScopedStandinDesktop scoped_;
  ScopedPowerState power_;
};

TEST_F(ScreenCapture, ConvertsTheRectangleToRgba) {
  const auto frame = capture_screen_rect(40, 30, 64, 48);
  ASSERT_TRUE(frame.has_value()) << frame.error();
  EXPECT_EQ(frame->width, 64u);
  EXPECT_EQ(frame->height, 48u);
  expect_screen_pixels(*frame, 40, 30);
  EXPECT_EQ(desktop().screen_dcs_held, 0);
}

TEST_F(ScreenCapture, SizesBelowOneCaptureOnePixel) {
  // Each side is raised to 1 on its own: {-5, 3} gives 1 x 3 and {4, -1} gives 4 x 1.
  for (auto [w, h] : {std::pair{0, 0}, {-5, 3}, {4, -1}}) {
    const auto frame = capture_screen_rect(9, 11, w, h);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->width, static_cast<std::uint32_t>(std::max(w, 1)));
    EXPECT_EQ(frame->height, static_cast<std::uint32_t>(std::max(h, 1)));
    expect_screen_pixels(*frame, 9, 11);
  }
}

TEST_F(ScreenCapture, ReusesALargerSurfaceWithItsStride) {
  ASSERT_TRUE(capture_screen_rect(0, 0, 1920, 1080).has_value());
  // The surface is still 1920 wide, so the rows of this 300-wide capture lie 1920 pixels apart in
  // it. Stepping by 300 would shear the picture and fail the pixel check.
  const auto small = capture_screen_rect(17, 23, 300, 300);
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(desktop().dib_sections_created, 1);
  EXPECT_EQ(desktop().bitmaps.size(), 1u);
  expect_screen_pixels(*small, 17, 23);
}

TEST_F(ScreenCapture, GrowsByReplacingTheSurface) {
  // The last step grows in height alone, which must also force a new surface. One bitmap after
  // each step shows that the old one was deleted.
  for (auto [w, h] : {std::pair{300, 300}, {1920, 1080}, {1920, 1200}}) {
    const auto frame = capture_screen_rect(0, 0, w, h);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(desktop().bitmaps.size(), 1u);
    EXPECT_EQ(desktop().bitmaps.begin()->second.width, static_cast<std::size_t>(w));
  }
  EXPECT_EQ(desktop().dib_sections_created, 3);
}

TEST_F(ScreenCapture, FailuresNameTheCallAndLeaveTheStatedSurface) {
  // After a GetDC failure the earlier surface is untouched, even though 400 would have outgrown
  // it; the other failures leave neither bitmap nor memory device context.
  enum class Surface { unchanged, none };
  struct Case {
    const char* what;
    void (*arrange)(platform::StandinDesktop&);
    std::int32_t width;  // 400 outgrows the 100 x 100 surface made first
    const char* text;
    Surface surface;
  };
  constexpr std::int32_t huge = std::numeric_limits<std::int32_t>::max();
  // The cases at width 50 fit the 100 x 100 surface, so nothing is created and the failure falls
  // on the copy or the flush. Error numbers come back as HRESULTs: 1450 is 0x5AA, hence 800705AA.
  const Case cases[] = {
      {"GetDC", [](platform::StandinDesktop& d) { d.fail_get_dc = true; }, 400, "GetDC failed",
       Surface::unchanged},
      {"size", [](platform::StandinDesktop&) {}, huge, "Invalid screen capture size",
       Surface::none},
      {"CreateDIBSection", [](platform::StandinDesktop& d) { d.fail_create_dib_section = 8; }, 400,
       "CreateDIBSection: Not enough memory resources are available to process this command. "
       "(HRESULT(80070008))",
       Surface::none},
      {"CreateDIBSection without a description",
       [](platform::StandinDesktop& d) { d.fail_create_dib_section = 1450; }, 400,
       "CreateDIBSection: HRESULT(800705AA)", Surface::none},
      {"no bits", [](platform::StandinDesktop& d) { d.dib_section_without_bits = true; }, 400,
       "CreateDIBSection returned no pixels", Surface::none},
      {"CreateCompatibleDC",
       [](platform::StandinDesktop& d) { d.fail_create_compatible_dc = true; }, 400,
       "CreateCompatibleDC failed", Surface::none},
      {"SelectObject", [](platform::StandinDesktop& d) { d.fail_select_object = true; }, 400,
       "SelectObject failed", Surface::none},
      {"BitBlt on the reused surface", [](platform::StandinDesktop& d) { d.fail_bit_blt = 6; }, 50,
       "BitBlt: The handle is invalid. (HRESULT(80070006))", Surface::none},
      {"GdiFlush on the reused surface",
       [](platform::StandinDesktop& d) { d.fail_gdi_flush = true; }, 50, "GdiFlush failed",
       Surface::none},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(capture_screen_rect(0, 0, 100, 100).has_value()) << c.what;
    const auto first_bitmap = desktop().bitmaps.begin()->first;
    // The loop never resets an arranged failure, so the next round's first capture counts on it
    // being spent by the call under test.
    c.arrange(desktop());
    const auto result = capture_screen_rect(0, 0, c.width, c.width == huge ? huge : 100);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error(), c.text) << c.what;
    EXPECT_EQ(desktop().screen_dcs_held, 0) << c.what;
    if (c.surface == Surface::unchanged) {
      ASSERT_EQ(desktop().bitmaps.size(), 1u) << c.what;
      EXPECT_EQ(desktop().bitmaps.begin()->first, first_bitmap) << c.what;
    } else {
      EXPECT_TRUE(desktop().bitmaps.empty()) << c.what;
      EXPECT_TRUE(desktop().memory_dcs.empty()) << c.what;
    }
    release_capture_surface();
  }
}

TEST_F(ScreenCapture, FrameOutOfMemorySetsMemoryPressure) {
  ASSERT_TRUE(capture_screen_rect(0, 0, 100, 100).has_value());
  {
    ScopedFrameAllocationFailure no_memory;
    const auto result = capture_screen_rect(0, 0, 100, 100);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "화면 캡처 메모리 부족");
  }
  EXPECT_TRUE(power_.state().memory_pressure());
  EXPECT_TRUE(desktop().bitmaps.empty());
  ASSERT_TRUE(capture_screen_rect(0, 0, 100, 100).has_value());
  // A second section proves that the failed capture gave up the surface, as the same size would
  // otherwise have been reused. The pressure flag outlasts the successful capture.
  EXPECT_EQ(desktop().dib_sections_created, 2);
  EXPECT_TRUE(power_.state().memory_pressure());
}

}  // namespace
}  // namespace zn
