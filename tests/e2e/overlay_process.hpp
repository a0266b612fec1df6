// The overlay program's windows as another process sees them, and the commands a test or
// the demo posts to its panel.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace zn::e2e {

inline HWND desktop_map_window() { return FindWindowW(L"ZenthDesktopMap", nullptr); }
inline HWND overlay_map_window() { return FindWindowW(L"ZenthNativeMap", nullptr); }

// Top-level over the game, or docked in the desktop map window.
inline HWND panel_window() {
  if (HWND top = FindWindowW(L"ZenthNativePanel", nullptr)) return top;
  HWND desktop = desktop_map_window();
  return desktop ? FindWindowExW(desktop, nullptr, L"ZenthNativePanel", nullptr) : nullptr;
}

inline std::wstring title_of(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// The panel command as the tray menu and the native panel post it.
inline bool post_panel_command(unsigned command) {
  HWND panel = panel_window();
  return panel && PostMessageW(panel, WM_APP + 2, command, 0);
}

// The process that owns the panel, opened for waiting on its end.
inline HANDLE open_overlay_process() {
  HWND panel = panel_window();
  if (!panel) return nullptr;
  DWORD id = 0;
  GetWindowThreadProcessId(panel, &id);
  return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
}

// Asks the overlay to quit as the tray's exit item and the confirmation do; its exit code,
// none when it did not end within the time.
inline std::optional<DWORD> exit_through_tray_command(DWORD milliseconds) {
  HANDLE process = open_overlay_process();
  if (!process) return std::nullopt;
  std::optional<DWORD> code;
  if (post_panel_command(105) && post_panel_command(106) &&
      WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0) {
    DWORD exit_code = 0;
    if (GetExitCodeProcess(process, &exit_code)) code = exit_code;
  }
  CloseHandle(process);
  return code;
}

}  // namespace zn::e2e
