// Further window messages and keys of the shell's own windows, as the system numbers them,
// and the records that some of them point to in lParam (laid out as the system's).
#pragma once

#include <cstdint>

#include "platform/desktop.hpp"

namespace zn::platform {

inline constexpr std::uint32_t MSG_NULL = 0x0000;
inline constexpr std::uint32_t MSG_SIZE = 0x0005;
inline constexpr std::uint32_t MSG_GETMINMAXINFO = 0x0024;
inline constexpr std::uint32_t MSG_SIZING = 0x0214;
inline constexpr std::uint32_t MSG_EXITSIZEMOVE = 0x0232;

inline constexpr std::uint32_t KEY_F8 = 0x77;
inline constexpr std::uint32_t KEY_F9 = 0x78;

// wParam of MSG_SIZING.
inline constexpr std::uintptr_t SIZING_LEFT = 1;
inline constexpr std::uintptr_t SIZING_RIGHT = 2;
inline constexpr std::uintptr_t SIZING_TOP = 3;
inline constexpr std::uintptr_t SIZING_TOPLEFT = 4;
inline constexpr std::uintptr_t SIZING_TOPRIGHT = 5;
inline constexpr std::uintptr_t SIZING_BOTTOM = 6;
inline constexpr std::uintptr_t SIZING_BOTTOMLEFT = 7;
inline constexpr std::uintptr_t SIZING_BOTTOMRIGHT = 8;

// The layout of MINMAXINFO.
struct MinMaxInfo {
  ScreenPoint reserved;
  ScreenPoint max_size;
  ScreenPoint max_position;
  ScreenPoint min_track_size;
  ScreenPoint max_track_size;
};

}  // namespace zn::platform
