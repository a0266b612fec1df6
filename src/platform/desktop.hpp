// The desktop as the vision loop sees it: top-level windows, the foreground window, and the
// GDI calls that copy a screen rectangle. Handles are opaque numbers, 0 meaning none.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_error.hpp"

namespace zn::platform {

using WindowHandle = std::uintptr_t;
using GdiHandle = std::uintptr_t;

struct ClientRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct ScreenSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Windows.
WindowHandle find_window_by_class(std::u16string_view class_name);
bool is_window_visible(WindowHandle window);
bool is_window_minimized(WindowHandle window);
// Visits the top-level windows in Z order, topmost first, while visit returns true. False
// when the enumeration failed or visit stopped it.
bool enumerate_top_level_windows(const std::function<bool(WindowHandle)>& visit);
bool belongs_to_current_process(WindowHandle window);
// At most 255 UTF-16 units; none when it cannot be read.
std::optional<std::u16string> window_title(WindowHandle window);
std::optional<ClientRect> client_rect(WindowHandle window);
std::optional<ScreenPoint> client_to_screen(WindowHandle window, ScreenPoint point);
WindowHandle foreground_window();
WindowHandle root_owner(WindowHandle window);
ScreenSize primary_screen_size();
// Queues a message for the window's thread without waiting; false when it could not.
bool post_window_message(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                         std::intptr_t lparam);

// Screen copies.
struct DibSection {
  GdiHandle bitmap = 0;
  std::uint8_t* bits = nullptr;  // may be null even with a bitmap
};

// 0 on failure.
GdiHandle get_screen_dc();
void release_screen_dc(GdiHandle screen_dc);
// A 32-bit top-down BI_RGB section of width x height, compatible with dc.
[[nodiscard]] std::expected<DibSection, SystemErrorCode> create_dib_section(GdiHandle dc,
                                                                            std::int32_t width,
                                                                            std::int32_t height);
// 0 on failure.
GdiHandle create_compatible_dc(GdiHandle dc);
// The object replaced, or 0 on failure.
GdiHandle select_object(GdiHandle dc, GdiHandle object);
void delete_dc(GdiHandle dc);
void delete_object(GdiHandle object);
// Copies the screen rectangle at (x, y) into the top-left width x height pixels of target.
[[nodiscard]] std::expected<void, SystemErrorCode> bit_blt(GdiHandle target, std::int32_t width,
                                                           std::int32_t height, GdiHandle screen_dc,
                                                           std::int32_t x, std::int32_t y);
bool gdi_flush();

}  // namespace zn::platform
