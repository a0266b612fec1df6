/*
 * Locates the game window, by class first and by title among the top-level windows otherwise, and
 * describes its client area in screen coordinates. If no window is found or its client area cannot
 * be read, the primary screen is described instead with found unset. A minimised game also gets
 * the screen's size but stays found.
 */
#include "vision/game_window.hpp"

#include <algorithm>

#include "core/unicode_text.hpp"

namespace zn {
namespace {

GameWindowInfo preview_target(std::string title, bool found, bool focused) {
  const platform::ScreenSize screen = platform::primary_screen_size();
  return {std::move(title),
          0,
          0,
          std::max(screen.width, PREVIEW_MIN_WIDTH),
          std::max(screen.height, PREVIEW_MIN_HEIGHT),
          found,
          focused};
}

// Working in the panel, or in a window with the same root owner, counts as working with the game.
// The zero checks keep a missing foreground window or panel from being compared as if it were a
// window.
bool is_focused(platform::WindowHandle game, platform::WindowHandle panel) {
  const platform::WindowHandle foreground = platform::foreground_window();
  if (foreground == game) return true;
  return foreground != 0 && panel != 0 &&
         platform::root_owner(foreground) == platform::root_owner(panel);
}

}  // namespace

bool match_game_window_title(platform::WindowHandle window, GameWindowSearch& state) {
  if (!platform::is_window_visible(window)) return true;
  // Reading the title of one of our own windows waits on our user-interface thread, which
  // may itself be waiting for this thread at shutdown; our titles never match anyway.
  if (platform::belongs_to_current_process(window)) return true;
  const std::optional<std::u16string> title = platform::window_title(window);
  if (!title || title->empty()) return true;
  const std::string text = utf16_to_utf8(*title);
  const std::string_view trimmed = trim_unicode_space(text);
  if (trimmed != GAME_TITLE && trimmed != GAME_TITLE_KOREAN) return true;
  state.found = true;
  state.window = window;
  // Copied, because trimmed only points into the local text.
  state.title = std::string(trimmed);
  return false;
}

GameWindowInfo find_game_window(platform::WindowHandle panel) {
  GameWindowSearch search;
  const platform::WindowHandle by_class = platform::find_window_by_class(GAME_WINDOW_CLASS);
  // A hidden window of that class does not count and leads to the title search.
  if (by_class != 0 && platform::is_window_visible(by_class)) {
    search = {true, by_class, GAME_TITLE};
  } else {
    // A stopped enumeration also reports failure; the found flag decides.
    platform::enumerate_top_level_windows(
        [&](platform::WindowHandle window) { return match_game_window_title(window, search); });
  }
  // Without a game the preview counts as focused, whereas a minimised game below does not.
  if (!search.found) return preview_target(PREVIEW_TITLE, false, true);
  if (platform::is_window_minimized(search.window)) {
    return preview_target(std::move(search.title), true, false);
  }
  const std::optional<platform::ClientRect> client = platform::client_rect(search.window);
  if (!client) return preview_target(PREVIEW_TITLE, false, true);
  const platform::ScreenPoint origin =
      platform::client_to_screen(search.window, {client->left, client->top})
          .value_or(platform::ScreenPoint{client->left, client->top});
  // The size is at least 1 x 1, so an empty client area gives no zero width or height.
  return {std::move(search.title),
          origin.x,
          origin.y,
          std::max(client->right - client->left, 1),
          std::max(client->bottom - client->top, 1),
          true,
          is_focused(search.window, panel)};
}

}  // namespace zn
