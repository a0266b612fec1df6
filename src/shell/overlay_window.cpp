/*
 * Gives a window the overlay's extended style, then applies its frame, then takes it out of screen
 * captures. The first two steps can end the call with an error text; a failure of the last only
 * sets a flag and prints a line. The short overload passes in the system calls and the flag shared
 * by the whole process, and the long one does the work. On a window already set up, the style and
 * capture settings are read but not written again.
 */
#include "shell/overlay_window.hpp"

#include <cstdint>
#include <cstdio>

#include "core/low_power.hpp"
#include "core/system_error_text.hpp"
#include "platform/system_error.hpp"

namespace zn {
namespace {

constexpr std::uintptr_t CLICK_THROUGH_BITS =
    platform::WS_EX_NOACTIVATE_BIT | platform::WS_EX_LAYERED_BIT | platform::WS_EX_TRANSPARENT_BIT;

std::atomic<bool>& capture_exclusion_flag() {
  // Allocated once and never freed, so the flag can still be read while static objects are
  // destroyed at exit.
  static std::atomic<bool>& flag = *new std::atomic<bool>(false);
  return flag;
}

// The layered bit is set in both cases; turning click-through off clears only the other two. Bits
// outside these three pass through unchanged.
std::uintptr_t wanted_style(std::uintptr_t style, bool click_through) {
  if (click_through) return style | CLICK_THROUGH_BITS;
  return (style & ~(platform::WS_EX_NOACTIVATE_BIT | platform::WS_EX_TRANSPARENT_BIT)) |
         platform::WS_EX_LAYERED_BIT;
}

std::string hresult_hex(std::uint32_t hresult) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hresult));
  return text;
}

std::string set_window_pos_error(platform::SystemErrorCode code) {
  const std::string hresult = hresult_hex(hresult_from_win32(code));
  const auto description = platform::system_error_description(code);
  // Without a description the message still carries the number.
  if (!description || description->empty()) return "SetWindowPos: " + hresult;
  return "SetWindowPos: " + *description + " (" + hresult + ")";
}

bool is_out_of_memory(std::uint32_t hresult) {
  return hresult == 0x80070008u || hresult == 0x8007000Eu || hresult == 0x800705AAu ||
         hresult == 0x800705AFu;
}

void report_exclusion_failure(platform::SystemErrorCode code, std::atomic<bool>& exclusion_failed) {
  const std::uint32_t hresult = hresult_from_win32(code);
  // Comes before the early return below, so that memory pressure is signalled on repeated failures
  // too.
  if (is_out_of_memory(hresult)) set_memory_pressure();
  // Sets the flag and learns its old value in one atomic step, so only one caller prints the line
  // even when several threads fail together.
  if (exclusion_failed.exchange(true)) return;
  const std::string line = "Overlay capture exclusion unavailable (" + hresult_hex(hresult) + ")\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace

bool capture_exclusion_failed() { return capture_exclusion_flag().load(); }

std::expected<void, std::string> configure_overlay_window(platform::WindowHandle window,
                                                          bool click_through) {
  return configure_overlay_window(window, click_through, platform::system_window_style_calls(),
                                  capture_exclusion_flag());
}

std::expected<void, std::string> configure_overlay_window(platform::WindowHandle window,
                                                          bool click_through,
                                                          platform::WindowStyleCalls& calls,
                                                          std::atomic<bool>& exclusion_failed) {
  const std::uintptr_t style = calls.extended_style(window);
  const std::uintptr_t wanted = wanted_style(style, click_through);
  if (wanted != style) {
    calls.set_extended_style(window, wanted);
    // The style is read back to see whether the change took hold. XOR leaves a bit set where the
    // two differ, and the mask limits the test to the click-through bits, so a difference
    // elsewhere is not an error.
    if (((calls.extended_style(window) ^ wanted) & CLICK_THROUGH_BITS) != 0) {
      return std::unexpected(std::string(CLICK_THROUGH_FAILED_TEXT));
    }
  }
  if (auto applied = calls.apply_frame(window); !applied) {
    return std::unexpected(set_window_pos_error(applied.error()));
  }
  // A window that is already excluded needs no further call, which also avoids a needless failure
  // report.
  if (calls.display_affinity(window) == platform::AFFINITY_EXCLUDE_FROM_CAPTURE) return {};
  if (auto excluded = calls.set_display_affinity(window, platform::AFFINITY_EXCLUDE_FROM_CAPTURE);
      !excluded) {
    report_exclusion_failure(excluded.error(), exclusion_failed);
  }
  return {};
}

}  // namespace zn
