#include <windows.h>
#include <shellapi.h>

#include <utility>
#include <vector>

#include "platform/panel_calls.hpp"
#include "platform/win32/gdi_panel_painter.hpp"
#include "platform/win32/web_view_win32.hpp"
#include "platform/win32/wide_text.hpp"

namespace zn::platform {
namespace {

HWND to_window(WindowHandle window) { return reinterpret_cast<HWND>(window); }

// The handlers of the classes registered here, by class atom; UI thread only.
std::vector<std::pair<ATOM, MessageHandler>>& class_handlers() {
  static auto& handlers = *new std::vector<std::pair<ATOM, MessageHandler>>;
  return handlers;
}

LRESULT CALLBACK dispatch_to_handler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto atom = static_cast<ATOM>(GetClassWord(window, GCW_ATOM));
  for (const auto& [registered, handler] : class_handlers()) {
    if (registered == atom) {
      return handler(reinterpret_cast<WindowHandle>(window), message, wparam, lparam);
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Comctl32 exports it only in version 6, which needs the program's manifest.
using LoadIconMetricFunction = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, HICON*);
LoadIconMetricFunction load_icon_metric() {
  static const auto function = [] {
    HMODULE module = LoadLibraryW(L"comctl32.dll");
    return module == nullptr ? nullptr
                             : reinterpret_cast<LoadIconMetricFunction>(reinterpret_cast<void*>(
                                   GetProcAddress(module, "LoadIconMetric")));
  }();
  return function;
}

constexpr int PROGRAM_ICON_RESOURCE = 32512;
constexpr int ICON_METRIC_SMALL = 0;
constexpr std::size_t TIP_UNITS_MAX = 127;

class Win32PanelCalls final : public PanelCalls {
 public:
  [[nodiscard]] std::expected<WindowHandle, SystemErrorCode> create_window(
      const PanelWindowRequest& request) override {
    const std::wstring title = to_wide(request.title);
    HWND window =
        CreateWindowExW(WS_EX_LAYERED | WS_EX_APPWINDOW | WS_EX_TOPMOST,
                        reinterpret_cast<const wchar_t*>(request.class_name.c_str()), title.c_str(),
                        WS_POPUP | WS_CLIPCHILDREN, 0, 0, 1, 1, to_window(request.owner), nullptr,
                        GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return std::unexpected(static_cast<SystemErrorCode>(GetLastError()));
    return reinterpret_cast<WindowHandle>(window);
  }
  void destroy_window(WindowHandle window) override { DestroyWindow(to_window(window)); }
  void set_user_data(WindowHandle window, std::uintptr_t value) override {
    SetWindowLongPtrW(to_window(window), GWLP_USERDATA, static_cast<LONG_PTR>(value));
  }
  std::uintptr_t user_data(WindowHandle window) override {
    return static_cast<std::uintptr_t>(GetWindowLongPtrW(to_window(window), GWLP_USERDATA));
  }
  std::uint32_t dpi(WindowHandle window) override { return GetDpiForWindow(to_window(window)); }
  void set_constant_alpha(WindowHandle window, std::uint8_t alpha) override {
    SetLayeredWindowAttributes(to_window(window), 0, alpha, LWA_ALPHA);
  }
  void place(WindowHandle window, bool topmost, std::int32_t x, std::int32_t y, std::int32_t width,
             std::int32_t height) override {
    SetWindowPos(to_window(window), topmost ? HWND_TOPMOST : HWND_TOP, x, y, width, height,
                 SWP_NOACTIVATE);
  }
  void move(WindowHandle window, std::int32_t x, std::int32_t y) override {
    SetWindowPos(to_window(window), nullptr, x, y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void show(WindowHandle window, bool visible) override {
    ShowWindow(to_window(window), visible ? SW_SHOWNOACTIVATE : SW_HIDE);
  }
  void invalidate(WindowHandle window) override {
    InvalidateRect(to_window(window), nullptr, FALSE);
  }
  void post(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
            std::intptr_t lparam) override {
    PostMessageW(to_window(window), message, wparam, lparam);
  }
  WindowHandle parent(WindowHandle window) override {
    // GetParent would answer the owner of a pop-up window.
    if ((GetWindowLongPtrW(to_window(window), GWL_STYLE) & WS_CHILD) == 0) return 0;
    return reinterpret_cast<WindowHandle>(GetAncestor(to_window(window), GA_PARENT));
  }
  std::optional<ScreenSize> client_size(WindowHandle window) override {
    RECT r{};
    if (!GetClientRect(to_window(window), &r)) return std::nullopt;
    return ScreenSize{r.right - r.left, r.bottom - r.top};
  }
  bool shift_down() override { return GetKeyState(VK_SHIFT) < 0; }
  std::intptr_t default_procedure(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                                  std::intptr_t lparam) override {
    return DefWindowProcW(to_window(window), message, wparam, lparam);
  }

  std::optional<std::int32_t> measure_text_width(std::string_view utf8,
                                                 std::uint32_t dpi) override {
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return std::nullopt;
    const int height = -static_cast<int>((PANEL_FONT_UNITS * dpi + 48) / 96);
    HFONT font = create_panel_font(height);
    HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    const std::wstring wide = to_wide(utf8);
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, wide.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    if (previous != nullptr) SelectObject(dc, previous);
    if (font != nullptr) DeleteObject(font);
    DeleteDC(dc);
    return static_cast<std::int32_t>(r.right - r.left);
  }
  void paint(WindowHandle window, std::uint32_t dpi, const PanelDrawing* drawing) override {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(to_window(window), &paint);
    if (dc != nullptr && drawing != nullptr) {
      GdiPanelPainter painter(dc, dpi);
      (*drawing)(painter);
    }
    EndPaint(to_window(window), &paint);
  }

  std::uintptr_t load_tray_icon(WindowHandle window) override {
    const auto function = load_icon_metric();
    if (function == nullptr) return 0;
    auto instance =
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(to_window(window), GWLP_HINSTANCE));
    HICON icon = nullptr;
    if (FAILED(function(instance, MAKEINTRESOURCEW(PROGRAM_ICON_RESOURCE), ICON_METRIC_SMALL,
                        &icon))) {
      return 0;
    }
    return reinterpret_cast<std::uintptr_t>(icon);
  }
  void release_icon(std::uintptr_t icon) override { DestroyIcon(reinterpret_cast<HICON>(icon)); }
  bool notify_icon(TrayAction action, const TrayIcon& icon) override {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = to_window(icon.window);
    data.uID = icon.id;
    DWORD command = NIM_DELETE;
    switch (action) {
      case TrayAction::add:
        command = NIM_ADD;
        break;
      case TrayAction::modify:
        command = NIM_MODIFY;
        break;
      case TrayAction::set_version:
        command = NIM_SETVERSION;
        break;
      case TrayAction::remove:
        return Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
    }
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = icon.callback_message;
    data.hIcon =
        icon.icon != 0
            ? reinterpret_cast<HICON>(icon.icon)
            : reinterpret_cast<HICON>(GetClassLongPtrW(to_window(icon.window), GCLP_HICON));
    std::wstring tip = to_wide(icon.tip);
    if (tip.size() > TIP_UNITS_MAX) {
      tip.resize(TIP_UNITS_MAX);
      if (IS_HIGH_SURROGATE(tip.back())) tip.pop_back();
    }
    tip.copy(data.szTip, tip.size());
    data.uVersion = NOTIFYICON_VERSION_4;
    return Shell_NotifyIconW(command, &data) != FALSE;
  }
  void set_timer(WindowHandle window, std::uintptr_t id, std::uint32_t milliseconds) override {
    SetTimer(to_window(window), id, milliseconds, nullptr);
  }
  void kill_timer(WindowHandle window, std::uintptr_t id) override {
    KillTimer(to_window(window), id);
  }
  std::uint32_t register_message(std::u16string_view name) override {
    const std::u16string text(name);
    return RegisterWindowMessageW(reinterpret_cast<const wchar_t*>(text.c_str()));
  }

  std::unique_ptr<WebView> create_web_view(const WebViewSetup& setup) override {
    return create_web_view2(setup);
  }
};

}  // namespace

PanelCalls& system_panel_calls() {
  static PanelCalls& calls = *new Win32PanelCalls();
  return calls;
}

std::expected<void, SystemErrorCode> register_window_class(std::u16string_view class_name,
                                                           MessageHandler handler) {
  const std::u16string name(class_name);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = dispatch_to_handler;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(PROGRAM_ICON_RESOURCE));
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  window_class.lpszClassName = reinterpret_cast<const wchar_t*>(name.c_str());
  const ATOM atom = RegisterClassW(&window_class);
  if (atom == 0) return std::unexpected(static_cast<SystemErrorCode>(GetLastError()));
  class_handlers().emplace_back(atom, handler);
  return {};
}

}  // namespace zn::platform
