// The messages the panel, the page and the tray post to the panel window for the message
// loop, and the command numbers they carry.
#pragma once

#include <cstdint>

#include "platform/window_messages.hpp"

namespace zn {

inline constexpr std::uint32_t PANEL_COMMAND_MESSAGE = platform::MSG_APP + 2;
inline constexpr std::uint32_t REFRESH_MESSAGE = platform::MSG_APP + 3;
inline constexpr std::uint32_t TRAY_CALLBACK_MESSAGE = platform::MSG_APP + 4;

// wParam of PANEL_COMMAND_MESSAGE.
inline constexpr std::uint16_t COMMAND_CLOSE_SETTINGS = 101;
inline constexpr std::uint16_t COMMAND_CHOOSE_ROUTE = 102;  // 0 automatic, k route k - 1
inline constexpr std::uint16_t COMMAND_CHOOSE_MODE = 103;   // 1 whole map
inline constexpr std::uint16_t COMMAND_SHOW_EXTRA = 104;    // 1 shown
inline constexpr std::uint16_t COMMAND_ASK_EXIT = 105;
inline constexpr std::uint16_t COMMAND_EXIT = 106;
inline constexpr std::uint16_t COMMAND_PAGE_READY = 107;
inline constexpr std::uint16_t COMMAND_HIDE_OVERLAY = 108;
inline constexpr std::uint16_t COMMAND_OPEN_SETTINGS = 109;
inline constexpr std::uint16_t COMMAND_TRAY_MENU = 110;

inline constexpr std::uintptr_t HOTKEY_TOGGLE_OVERLAY = 8;   // F8
inline constexpr std::uintptr_t HOTKEY_TOGGLE_SETTINGS = 9;  // F9

}  // namespace zn
