// Where the game's client area is on the screen and whether the user is working with it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop.hpp"

namespace zn {

inline constexpr char16_t GAME_WINDOW_CLASS[] = u"Diablo IV Main Window Class";
inline constexpr char GAME_TITLE[] = "Diablo IV";
inline constexpr char GAME_TITLE_KOREAN[] = "디아블로 IV";
inline constexpr char PREVIEW_TITLE[] = "Desktop Preview";
inline constexpr std::int32_t PREVIEW_MIN_WIDTH = 800;
inline constexpr std::int32_t PREVIEW_MIN_HEIGHT = 600;

struct GameWindowInfo {
  std::string title;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 1;
  std::int32_t height = 1;
  bool found = false;
  bool focused = false;
  friend bool operator==(const GameWindowInfo&, const GameWindowInfo&) = default;
};

// What the title search carries between windows.
struct GameWindowSearch {
  bool found = false;
  platform::WindowHandle window = 0;
  std::string title;
};

// One step of the title search: false (stop) after storing a match, true otherwise.
bool match_game_window_title(platform::WindowHandle window, GameWindowSearch& state);

// Never fails: without a usable game window it describes the primary screen. panel is our
// own panel window or 0.
GameWindowInfo find_game_window(platform::WindowHandle panel);

}  // namespace zn
