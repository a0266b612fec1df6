// The settings panel's own drawing and input: the collapsed status strip, and the expanded
// toolbar wherever the settings page is not shown. Layout in 96-dpi units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/panel_calls.hpp"
#include "platform/panel_painter.hpp"
#include "shell/panel_state.hpp"

namespace zn {

inline constexpr std::uint32_t PANEL_BACKGROUND = 0x020617;
inline constexpr std::uint32_t PANEL_CONTROL = 0x1E293B;
inline constexpr std::uint32_t PANEL_DANGER = 0x991B1B;
inline constexpr std::uint32_t PANEL_TEXT = 0xF1F5F9;
inline constexpr std::uint32_t PANEL_ACCENT = 0xFCD34D;
inline constexpr std::uint32_t PANEL_MUTED = 0x94A3B8;
inline constexpr std::uint32_t PANEL_QUIT_TEXT = 0xFCA5A5;
inline constexpr std::uint32_t PANEL_SEPARATOR = 0x334155;

inline constexpr std::int32_t PANEL_WIDTH = 560;
inline constexpr std::int32_t COLLAPSED_HEIGHT = 26;

// Item commands besides the panel commands 101 to 106.
inline constexpr std::uint16_t ITEM_BACK = 1;
inline constexpr std::uint16_t ITEM_OPEN_ROUTE_LIST = 2;
inline constexpr std::uint16_t ITEM_OPEN_MODE_LIST = 3;

struct FallbackItem {
  std::string text;
  platform::UnitRect rect;
  std::uint64_t argument = 0;
  std::uint32_t back = 0;
  std::uint32_t text_colour = 0;
  std::uint16_t command = 0;

  friend bool operator==(const FallbackItem&, const FallbackItem&) = default;
};

struct UnitSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const UnitSize&, const UnitSize&) = default;
};

// Empty while collapsed.
std::vector<FallbackItem> build_fallback_items(const PanelState& state);
// The native panel's size for its state.
UnitSize fallback_panel_size(const PanelState& state);
// lParam as in mouse messages: signed client pixels, x in the low word, y in the high word.
std::optional<std::size_t> hit_test_fallback_item(const PanelState& state, std::intptr_t lparam);
// WM_KEYDOWN, WM_LBUTTONDOWN and WM_LBUTTONUP, with the state held exclusively.
void handle_fallback_input(PanelState& state, platform::WindowHandle window, std::uint32_t message,
                           std::uintptr_t wparam, std::intptr_t lparam,
                           platform::PanelCalls& calls);
void paint_fallback_panel(const PanelState& state, platform::PanelPainter& painter);
// Centres the panel at the top of the desktop map window while it is that window's child.
void center_docked_panel(platform::WindowHandle panel, platform::WindowHandle desktop_window,
                         platform::PanelCalls& calls);

}  // namespace zn
