// Presenting onto real windows under Wine: only a layered window takes the canvas.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/canvas.hpp"

namespace zn::platform {
namespace {

// Shares one graphics session and one window class between the tests, since a class name needs
// registering only once in the process.
class PresentCanvasTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new auto(start_graphics());
    ASSERT_TRUE(session_->has_value());
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"ZnCanvasTestWindow";
    RegisterClassW(&window_class);
  }
  static void TearDownTestSuite() { delete session_; }

  // The extended style decides whether the window is layered. It starts at (0, 0), one pixel in
  // size and without WS_VISIBLE, so any other position or size must come from presenting.
  static HWND make_window(DWORD extended_style) {
    return CreateWindowExW(extended_style, L"ZnCanvasTestWindow", L"canvas test", WS_POPUP, 0, 0, 1,
                           1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }

  static WindowHandle handle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

 private:
  static inline std::expected<GraphicsSession, CanvasError>* session_ = nullptr;
};

TEST_F(PresentCanvasTest, PlainWindowRefusesAndCanvasStaysUsable) {
  HWND window = make_window(0);
  ASSERT_NE(window, nullptr);
  auto canvas = create_canvas(8, 8).value();
  ASSERT_TRUE(begin_canvas_frame(canvas, 1, 1, 0, 0).has_value());

  auto presented = present_canvas(canvas, handle(window), 5, 5);
  ASSERT_FALSE(presented.has_value());
  // The refusal is reported as a system error code with empty text, unlike GDI+ failures, which
  // carry text and code 0.
  EXPECT_NE(presented.error().code, 0u);
  EXPECT_TRUE(presented.error().text.empty());

  // Draws again after the refusal: a canvas left in a half-presented state would fail here.
  ASSERT_TRUE(begin_canvas_frame(canvas, 1, 1, 0, 0).has_value());
  ASSERT_TRUE(fill_canvas_rectangle(canvas, 0xFF00FF00u, 0, 0, 8, 8).has_value());
  auto pixels = canvas_pixels(canvas).value();
  // Pixel 63 is the last of the 8 x 8 canvas, and byte 1 of a pixel is green.
  EXPECT_EQ(pixels[4 * 63 + 1], 0xFF);
  DestroyWindow(window);
}

TEST_F(PresentCanvasTest, LayeredWindowTakesPositionAndSize) {
  HWND window = make_window(WS_EX_LAYERED | WS_EX_TOOLWINDOW);
  ASSERT_NE(window, nullptr);
  auto canvas = create_canvas(24, 16).value();
  ASSERT_TRUE(begin_canvas_frame(canvas, 1, 1, 0, 0).has_value());
  ASSERT_TRUE(fill_canvas_rectangle(canvas, 0xFF00FF00u, 0, 0, 24, 16).has_value());

  ASSERT_TRUE(present_canvas(canvas, handle(window), 30, 40).has_value());
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(window, &rect));
  // Both the position from the call and the size from the canvas replace the window's original
  // ones.
  EXPECT_EQ(rect.left, 30);
  EXPECT_EQ(rect.top, 40);
  EXPECT_EQ(rect.right - rect.left, 24);
  EXPECT_EQ(rect.bottom - rect.top, 16);
  DestroyWindow(window);
}

}  // namespace
}  // namespace zn::platform
#endif
