// The desktop map window: an ordinary, resizable window that shows the map preview while no
// game window is found, with the panel docked at its top, keeping the map's ratio.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <memory>

#include "core/atlas.hpp"
#include "platform/desktop.hpp"
#include "platform/desktop_window_messages.hpp"
#include "platform/panel_calls.hpp"
#include "platform/shell_windows.hpp"
#include "platform/system_error.hpp"
#include "shell/map_renderer.hpp"

namespace zn {

inline constexpr const char16_t* DESKTOP_WINDOW_CLASS = u"ZenthDesktopMap";
inline constexpr const char* DESKTOP_WINDOW_TITLE = "보르낙 경로";
inline constexpr const char* MAP_UNAVAILABLE_TEXT = "지도를 불러올 수 없습니다";
inline constexpr std::uint64_t NO_ROUTE = std::numeric_limits<std::uint64_t>::max();

struct DesktopMapState {
  std::shared_ptr<const Atlas> atlas;
  platform::WindowHandle panel_window = 0;
  std::uint64_t route = NO_ROUTE;
  bool overview = false;
  bool show_extra = true;
  MapRenderer renderer;
  bool renderer_in_use = false;  // a paint holds it; nested paints skip the map
  std::int32_t header = 0;
};

// The calls the window makes: its own, and the panel's for the docked panel.
struct DesktopCalls {
  platform::ShellWindows& windows;
  platform::PanelCalls& panel;
};

// The window and its state; destroying it clears the window's pointer to the state first.
class DesktopWindow {
 public:
  DesktopWindow(platform::ShellWindows& windows, platform::WindowHandle window,
                std::unique_ptr<DesktopMapState> state)
      : windows_(&windows), window_(window), state_(std::move(state)) {}
  DesktopWindow(DesktopWindow&& other) noexcept;
  DesktopWindow& operator=(DesktopWindow&&) = delete;
  ~DesktopWindow();

  platform::WindowHandle window() const { return window_; }
  DesktopMapState& state() const { return *state_; }

 private:
  platform::ShellWindows* windows_;
  platform::WindowHandle window_ = 0;
  std::unique_ptr<DesktopMapState> state_;
};

// 96 for a DPI the system could not tell (below 97).
std::uint32_t usable_dpi(std::uint32_t dpi);
// Halves away from zero; NaN gives 0, values past the range saturate.
std::int32_t round_to_i32(float value);
// The width-to-height ratio of what the window shows.
float shown_ratio(const Atlas& atlas, std::uint64_t route, bool overview);

// The window's first place: centred on the work area, 1080 x 720 units at most, at most four
// fifths of the work area.
platform::ClientRect initial_desktop_rect(platform::ClientRect work_area, std::uint32_t dpi);
// The largest ratio-true window, centred, and the smallest one at least the panel's width.
void fill_min_max_info(platform::MinMaxInfo& info, platform::ClientRect work_area,
                       platform::ScreenSize frame, std::int32_t header, float ratio,
                       std::uint32_t dpi);
// The rectangle being dragged, with the side that follows the dragged edge set for ratio.
void keep_ratio_while_sizing(platform::ClientRect& rect, std::uintptr_t edge,
                             platform::ScreenSize frame, std::int32_t header, float ratio);

// Registers the class, creates the window hidden and places it.
[[nodiscard]] std::expected<DesktopWindow, platform::SystemErrorCode> create_desktop_window(
    platform::WindowHandle panel_window, std::shared_ptr<const Atlas> atlas,
    platform::ShellWindows& windows);

std::intptr_t handle_desktop_message(const DesktopCalls& calls, platform::WindowHandle window,
                                     std::uint32_t message, std::uintptr_t wparam,
                                     std::intptr_t lparam);
// The procedure of the desktop map window class.
std::intptr_t desktop_window_proc(platform::WindowHandle window, std::uint32_t message,
                                  std::uintptr_t wparam, std::intptr_t lparam);

}  // namespace zn
