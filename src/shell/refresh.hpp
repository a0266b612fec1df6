// Brings every window in line with the user interface's state: where the panel lives, what
// the overlay map shows, the status line, and the desktop map window's title, size and
// visibility.
#pragma once

#include <expected>
#include <string>

#include "shell/ui_state.hpp"

namespace zn {

inline constexpr const char* DESKTOP_TITLE_FORMAT_PREFIX = "보르낙 경로 · ";
inline constexpr const char* OVERVIEW_TITLE = "성역 전체";

// The error ends the program.
[[nodiscard]] std::expected<void, std::string> refresh_ui(UiState& ui);

}  // namespace zn
