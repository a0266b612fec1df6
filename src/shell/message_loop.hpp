// The user-interface thread's loop: each turn takes the newest snapshot, picks the current
// route and refreshes, then handles one message: the panel commands, refresh requests,
// hotkeys (or the keys themselves when a hotkey is taken) and the tray menu.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "platform/message_source.hpp"
#include "platform/tray_menu.hpp"
#include "platform/window_messages.hpp"
#include "shell/ui_state.hpp"
#include "vision/snapshot_slot.hpp"

namespace zn {

inline constexpr const char* TRAY_ITEM_HIDE_OVERLAY = "오버레이 숨기기\tF8";
inline constexpr const char* TRAY_ITEM_SHOW_OVERLAY = "오버레이 표시\tF8";
inline constexpr const char* TRAY_ITEM_SETTINGS = "설정\tF9";
inline constexpr const char* TRAY_ITEM_EXIT = "프로그램 종료";

// Which hotkeys the system gave the panel window.
struct HotkeyOutcome {
  bool overlay = false;   // F8
  bool settings = false;  // F9
};

struct LoopCalls {
  platform::MessageSource& messages;
  platform::TrayMenu& tray;
};

enum class Handled : std::uint8_t { done, exit, not_ours };

// Writes the overlay's visibility and the route choice into the control and wakes the
// vision thread.
void publish_selection(UiState& ui);
[[nodiscard]] std::expected<void, std::string> set_settings_open(UiState& ui, bool open);
// One snapshot taken from the slot; the refresh follows.
[[nodiscard]] std::expected<void, std::string> take_snapshot(UiState& ui, WorkerSnapshot snapshot);
// A panel command with its argument; a failed gate does nothing at all.
[[nodiscard]] std::expected<Handled, std::string> handle_command(UiState& ui, LoopCalls& calls,
                                                                 std::uint16_t command,
                                                                 std::intptr_t argument);
// One message taken from the queue; not_ours goes on to the window procedures.
[[nodiscard]] std::expected<Handled, std::string> handle_message(
    UiState& ui, LoopCalls& calls, const platform::WindowMessage& message, HotkeyOutcome hotkeys);
// The tray command's anchor: x in the low 16 bits, y in the next 16, both signed; none when
// the low 32 bits are all set.
std::optional<platform::ScreenPoint> tray_anchor(std::intptr_t argument);

// Runs until the exit command, WM_QUIT or the first error.
[[nodiscard]] std::expected<void, std::string> run_message_loop(SnapshotSlot& slot, UiState& ui,
                                                                HotkeyOutcome hotkeys,
                                                                LoopCalls calls);

}  // namespace zn
