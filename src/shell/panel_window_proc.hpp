// The panel window's procedure: painting and input of the native panel, the tray icon's
// life, and the panel commands, refresh requests and hotkeys that reach it through nested
// message loops, kept for the main loop.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/panel_calls.hpp"
#include "platform/window_messages.hpp"

namespace zn {

inline constexpr std::uint32_t TRAY_ICON_ID = 1;
inline constexpr std::uintptr_t TRAY_RETRY_TIMER = 1;
inline constexpr std::uint32_t TRAY_RETRY_MILLISECONDS = 5000;
inline constexpr const char* TRAY_TIP = "디아블로 IV 보르낙 오버레이";

// The UI thread's messages kept for the main loop, oldest first.
void defer_message(const platform::WindowMessage& message);
std::optional<platform::WindowMessage> take_deferred_message();

// Adds or refreshes the icon; while that fails a timer tries again every 5 seconds.
void add_tray_icon(platform::WindowHandle window, platform::PanelCalls& calls);
// The shell's "TaskbarCreated" broadcast, registered once per process.
std::uint32_t register_taskbar_created(platform::PanelCalls& calls);

std::intptr_t handle_panel_message(platform::PanelCalls& calls, platform::WindowHandle window,
                                   std::uint32_t message, std::uintptr_t wparam,
                                   std::intptr_t lparam);
// The procedure of the panel window class.
std::intptr_t panel_window_proc(platform::WindowHandle window, std::uint32_t message,
                                std::uintptr_t wparam, std::intptr_t lparam);

// For the procedure of a top-level window that may hold the panel as its child: the shell's
// broadcast reaches only top-level windows, so on "TaskbarCreated" this re-adds the icon of
// a panel that is window's child. True when the message was that broadcast.
bool forward_taskbar_created(platform::PanelCalls& calls, platform::WindowHandle window,
                             std::uint32_t message, platform::WindowHandle panel_window);

}  // namespace zn
