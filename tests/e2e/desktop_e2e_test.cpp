// The Win32 side of the window search, the capture and the recognition against the
// stand-in game on a real (Wine) desktop.
#include <windows.h>

#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <thread>
#include <vector>

#include "core/text_recognition.hpp"
#include "stand_in_game_process.hpp"
#include "test_pattern.hpp"
#include "vision/game_window.hpp"
#include "vision/screen_capture.hpp"

namespace zn {
namespace {

// Where the game's client area is placed on the screen. The capture takes the same screen
// coordinates, so both sides must use these constants.
constexpr int CLIENT_WIDTH = 640;
constexpr int CLIENT_HEIGHT = 400;
constexpr int CLIENT_LEFT = 150;
constexpr int CLIENT_TOP = 120;

// The display shows the game's drawing a moment after it painted; wait for the first pixel.
CapturedFrame capture_client_when_shown(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::expected<CapturedFrame, std::string> frame;
  // Tries for about 5 seconds, 100 times 50 ms. When the colour never appears, the last frame is
  // returned and the caller's own checks fail.
  for (int attempt = 0; attempt < 100; ++attempt) {
    frame = capture_screen_rect(CLIENT_LEFT, CLIENT_TOP, CLIENT_WIDTH, CLIENT_HEIGHT);
    // The frame is tested first, since a failed capture has no pixels to read.
    if (frame && frame->pixels[0] == r && frame->pixels[1] == g && frame->pixels[2] == b) break;
    Sleep(50);
  }
  // The message is evaluated only when the check fails, which is the only case in which error()
  // may be read.
  EXPECT_TRUE(frame.has_value()) << frame.error();
  // The empty frame stands for a failed capture, and callers stop at their size check before they
  // index its pixels.
  return frame ? *frame : CapturedFrame{};
}

TEST(StandInGameDesktop, FoundFocusedThenMinimized) {
  StandInGame game({CLIENT_WIDTH, CLIENT_HEIGHT, CLIENT_LEFT, CLIENT_TOP});
  ASSERT_NE(game.window(), nullptr);
  const GameWindowInfo shown = find_game_window(0);
  EXPECT_EQ(shown, (GameWindowInfo{"Diablo IV", CLIENT_LEFT, CLIENT_TOP, CLIENT_WIDTH,
                                   CLIENT_HEIGHT, true, true}));

  ShowWindow(game.window(), SW_MINIMIZE);
  const GameWindowInfo minimized = find_game_window(0);
  EXPECT_EQ(minimized.title, "Diablo IV");
  EXPECT_TRUE(minimized.found);
  EXPECT_FALSE(minimized.focused);
  // A minimized window has no usable client area, so the position is 0, 0 and the size comes from
  // the screen, at least 800 by 600.
  EXPECT_EQ(minimized.x, 0);
  EXPECT_EQ(minimized.y, 0);
  EXPECT_GE(minimized.width, 800);
  EXPECT_GE(minimized.height, 600);
  // A 1024 wide screen gives 1024, a 640 wide one gives 800.
  EXPECT_EQ(minimized.width, std::max(GetSystemMetrics(SM_CXSCREEN), 800));
}

TEST(StandInGameDesktop, CaptureReturnsThePatternAsRgba) {
  StandInGame game({CLIENT_WIDTH, CLIENT_HEIGHT, CLIENT_LEFT, CLIENT_TOP});
  ASSERT_NE(game.window(), nullptr);
  const e2e::PatternColour first = e2e::pattern_colour(0, 0);
  const CapturedFrame frame = capture_client_when_shown(first.r, first.g, first.b);
  ASSERT_EQ(frame.width, static_cast<std::uint32_t>(CLIENT_WIDTH));
  ASSERT_EQ(frame.height, static_cast<std::uint32_t>(CLIENT_HEIGHT));
  // Counts differing pixels, so a bad frame gives one failure instead of up to 256000.
  int wrong = 0;
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    for (std::uint32_t x = 0; x < frame.width; ++x) {
      // Rows follow each other without padding, four bytes to a pixel.
      const std::uint8_t* p = &frame.pixels[(std::size_t{y} * frame.width + x) * 4];
      const e2e::PatternColour c = e2e::pattern_colour(x, y);
      wrong += p[0] != c.r || p[1] != c.g || p[2] != c.b || p[3] != 255;
    }
  }
  EXPECT_EQ(wrong, 0);
  release_capture_surface();
}

TEST(StandInGameDesktop, ShowsAPictureFile) {
  // A small picture in the top-left corner of the client area; the rest stays black.
  constexpr int w = 48;
  constexpr int h = 20;
  std::vector<std::uint8_t> rgba(w * h * 4);
  for (int i = 0; i < w * h; ++i) {
    // The casts wrap at 256: i = 20 gives 260, stored as 4. Pixel 0 is (0, 200, 1), so the wait
    // below can tell the picture from the black around it.
    rgba[i * 4 + 0] = static_cast<std::uint8_t>(i * 13);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(200 - i);
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(i * 5 + 1);
    rgba[i * 4 + 3] = 255;
  }
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  // GetTempPathA ends the folder with a backslash, so none is added. The process id keeps runs at
  // the same time from sharing a file.
  const std::string path =
      std::string(folder) + "zn-stand-in-" + std::to_string(GetCurrentProcessId()) + ".png";
  // libpng's simplified API needs a zeroed structure with the version set before the call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 lets libpng take it from the width and format.
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr));

  StandInGame game({CLIENT_WIDTH, CLIENT_HEIGHT, CLIENT_LEFT, CLIENT_TOP}, path);
  ASSERT_NE(game.window(), nullptr);
  const CapturedFrame frame = capture_client_when_shown(rgba[0], rgba[1], rgba[2]);
  // The file must exist until the picture has been shown; removing it ahead of the frame checks
  // keeps their failures from leaving it behind.
  DeleteFileA(path.c_str());
  ASSERT_EQ(frame.width, static_cast<std::uint32_t>(CLIENT_WIDTH));
  int wrong = 0;
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    for (std::uint32_t x = 0; x < frame.width; ++x) {
      const std::uint8_t* p = &frame.pixels[(std::size_t{y} * frame.width + x) * 4];
      const bool inside = x < w && y < h;
      for (int c = 0; c < 3; ++c) {
        // The picture is indexed only inside its 48 by 20 cells; elsewhere the colour must be 0.
        // Alpha is not compared.
        wrong += p[c] != (inside ? rgba[(y * w + x) * 4 + static_cast<std::uint32_t>(c)] : 0);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  release_capture_surface();
}

TEST(StandInGameDesktop, RecognitionAnswersNothingWithoutAnEngine) {
  const RgbaImage crop{32, 16, std::vector<std::uint8_t>(32 * 16 * 4, 255)};
  // The starting text differs from nullopt, so the checks also prove that the thread assigned both
  // results.
  std::optional<std::string> first = "unset";
  std::optional<std::string> second = "unset";
  // A new thread has made no engine attempt yet, and the second call covers the state the first
  // one left behind.
  std::thread([&] {
    first = recognize_text(crop);
    second = recognize_text(crop);
  }).join();
  EXPECT_EQ(first, std::nullopt);
  EXPECT_EQ(second, std::nullopt);
}

}  // namespace
}  // namespace zn
