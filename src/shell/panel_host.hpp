// The settings panel window: its state, whether it shows the settings page or draws itself,
// its size and place beside the game or in the desktop map window, and the page's web view.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/atlas.hpp"
#include "platform/panel_calls.hpp"
#include "platform/system_error.hpp"
#include "platform/web_view.hpp"
#include "shell/panel_state.hpp"

namespace zn {

inline constexpr const char16_t* PANEL_WINDOW_CLASS = u"ZenthNativePanel";
inline constexpr const char* PANEL_WINDOW_TITLE = "Diablo IV Vornak Overlay";
inline constexpr const char* SETTINGS_PAGE_ASSET = "page/settings.html.gz";
inline constexpr const char* WEB_VIEW_FOLDER_NAME = "settings-webview";

// The game's client area on the screen, or the desktop map window's client area.
struct PanelAnchor {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct PanelHost {
  PanelHost(platform::PanelCalls& calls, platform::WindowHandle window,
            std::unique_ptr<PanelStateBox> state);
  PanelHost(PanelHost&& other) noexcept;
  PanelHost& operator=(PanelHost&&) = delete;
  // The web view goes first, then the window, then the state.
  ~PanelHost();

  platform::PanelCalls* calls;
  std::unique_ptr<platform::WebView> web_view;
  std::unique_ptr<PanelStateBox> state;
  platform::WindowHandle window = 0;
  bool placed = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t epoch = 0;            // +1 every time the web view is hidden
  std::uint32_t confirm_request = 0;  // +1 per exit request, 0 when the web view is hidden
  bool web_view_tried = false;
  bool page_ready = false;  // the page has posted "ready"
  bool web_view_shown = false;
  bool hosted_in_desktop = false;  // a child of the desktop map window
  bool shown = false;
  bool dirty = true;
};

// The panel window, owned by the overlay map window; creating it adds the tray icon.
[[nodiscard]] std::expected<PanelHost, platform::SystemErrorCode> create_panel_window(
    platform::WindowHandle owner, std::span<const Route> routes,
    platform::PanelCalls& calls = platform::system_panel_calls());

// Brings the panel up to date; never fails, problems fall back to simpler presentation.
void update_panel(PanelHost& panel, PanelAnchor anchor, bool visible, bool expanded, bool pickers,
                  std::string_view status, std::uint64_t choice, bool overview, bool hide_extra);

// The settings page carried in the program, inflated; none when the gzip stream is damaged
// or the text is not UTF-8.
std::optional<std::string> load_settings_page(std::span<const std::uint8_t> compressed);

// The panel background becomes half transparent, everything drawn on it opaque.
void make_strip_translucent(std::span<std::uint8_t> bgra_pixels);

}  // namespace zn
