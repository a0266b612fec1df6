// The window message, notification and key numbers the user interface reacts to, as the
// system defines them, so that code above the platform layer can name them without the
// system's headers.
#pragma once

#include <cstdint>

#include "platform/desktop.hpp"

namespace zn::platform {

inline constexpr std::uint32_t MSG_CREATE = 0x0001;
inline constexpr std::uint32_t MSG_DESTROY = 0x0002;
inline constexpr std::uint32_t MSG_PAINT = 0x000F;
inline constexpr std::uint32_t MSG_CLOSE = 0x0010;
inline constexpr std::uint32_t MSG_ERASEBKGND = 0x0014;
inline constexpr std::uint32_t MSG_CONTEXTMENU = 0x007B;
inline constexpr std::uint32_t MSG_KEYDOWN = 0x0100;
inline constexpr std::uint32_t MSG_TIMER = 0x0113;
inline constexpr std::uint32_t MSG_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t MSG_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t MSG_DPICHANGED = 0x02E0;
inline constexpr std::uint32_t MSG_HOTKEY = 0x0312;
inline constexpr std::uint32_t MSG_APP = 0x8000;
// RegisterWindowMessageW hands out numbers from here on.
inline constexpr std::uint32_t MSG_FIRST_REGISTERED = 0xC000;

// Tray icon notifications (version 4), in the low word of the callback's lParam.
inline constexpr std::uint32_t NOTIFY_SELECT = 0x0400;
inline constexpr std::uint32_t NOTIFY_KEYSELECT = 0x0401;

inline constexpr std::uint32_t KEY_TAB = 0x09;
inline constexpr std::uint32_t KEY_RETURN = 0x0D;
inline constexpr std::uint32_t KEY_ESCAPE = 0x1B;
inline constexpr std::uint32_t KEY_SPACE = 0x20;
inline constexpr std::uint32_t KEY_END = 0x23;
inline constexpr std::uint32_t KEY_HOME = 0x24;
inline constexpr std::uint32_t KEY_LEFT = 0x25;
inline constexpr std::uint32_t KEY_UP = 0x26;
inline constexpr std::uint32_t KEY_RIGHT = 0x27;
inline constexpr std::uint32_t KEY_DOWN = 0x28;

// Bit 30 of a key message's lParam: the key was already down (auto-repeat).
inline constexpr std::intptr_t KEY_REPEAT_BIT = std::intptr_t{1} << 30;

// One complete window message, as a window procedure receives it.
struct WindowMessage {
  WindowHandle window = 0;
  std::uint32_t message = 0;
  std::uintptr_t wparam = 0;
  std::intptr_t lparam = 0;

  friend bool operator==(const WindowMessage&, const WindowMessage&) = default;
};

}  // namespace zn::platform
