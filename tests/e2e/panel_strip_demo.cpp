// Shows the collapsed panel strip over a bright window for a few seconds, so that a
// screenshot can show its per-pixel alpha (scripts/panel-strip-shot).
//   zn-panel-strip-demo.exe [SECONDS] [STATUS]
#include <windows.h>

#include <cstdlib>
#include <string>

#include "core/atlas.hpp"
#include "platform/canvas.hpp"
#include "platform/panel_calls.hpp"
#include "platform/win32/wide_text.hpp"
#include "shell/panel_host.hpp"
#include "shell/panel_window_proc.hpp"

// Shows a collapsed panel over a 640 by 160 orange popup and exits after a fixed time. Graphics
// and the panel's window class are set up first, then the backdrop, whose handle the panel is
// created against; one update_panel call hands over the status text. A message loop keeps both
// windows painting until the time is up. The exit code is 1 when a checked setup step fails, 2
// when the panel was not placed by the end, and 0 otherwise.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int seconds = 6;
  std::string status = "미니맵 추적 중 · 케지스탄 · 북부 사막 보르낙 순환로";
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc > 1) seconds = _wtoi(argv[1]);
  if (argc > 2) status = zn::platform::from_wide(argv[2]).value_or(status);

  auto graphics = zn::platform::start_graphics();
  if (!graphics) return 1;
  if (!zn::platform::register_window_class(zn::PANEL_WINDOW_CLASS, zn::panel_window_proc)) return 1;

  WNDCLASSW backdrop_class{};
  backdrop_class.lpfnWndProc = DefWindowProcW;
  backdrop_class.hInstance = instance;
  backdrop_class.hbrBackground = CreateSolidBrush(RGB(255, 176, 0));
  backdrop_class.lpszClassName = L"ZnStripBackdrop";
  RegisterClassW(&backdrop_class);
  HWND backdrop = CreateWindowExW(0, L"ZnStripBackdrop", L"backdrop", WS_POPUP | WS_VISIBLE, 0, 0,
                                  640, 160, nullptr, nullptr, instance, nullptr);
  // Paints the backdrop at once, before the message loop runs, so the colour is already there when
  // the panel appears.
  UpdateWindow(backdrop);

  std::vector<zn::Route> routes(1);
  routes[0].name = "케지스탄 · 북부 사막 보르낙 순환로";
  auto panel =
      zn::create_panel_window(reinterpret_cast<zn::platform::WindowHandle>(backdrop), routes);
  if (!panel) return 1;
  zn::update_panel(*panel, {40, 40, 1280, 720}, true, false, false, status, 0, false, false);

  const DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
  while (GetTickCount() < end) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    // Pauses between drains of the queue, so that waiting does not occupy a processor core.
    Sleep(20);
  }
  return panel->placed ? 0 : 2;
}
