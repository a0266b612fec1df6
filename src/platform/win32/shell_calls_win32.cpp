#include <windows.h>
#include <shellapi.h>

#include "platform/app_calls.hpp"
#include "platform/desktop_window_messages.hpp"
#include "platform/message_source.hpp"
#include "platform/shell_windows.hpp"
#include "platform/tray_menu.hpp"
#include "platform/win32/gdiplus_flat.hpp"
#include "platform/win32/wide_text.hpp"

namespace zn::platform {
namespace {

static_assert(sizeof(MinMaxInfo) == sizeof(MINMAXINFO));
static_assert(sizeof(ClientRect) == sizeof(RECT));

HWND to_window(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle from_window(HWND window) { return reinterpret_cast<WindowHandle>(window); }
const wchar_t* wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}
ClientRect from_rect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

class Win32ShellWindows final : public ShellWindows {
 public:
  [[nodiscard]] std::expected<void, SystemErrorCode> register_class(
      std::u16string_view class_name, MessageHandler handler) override {
    return register_window_class(class_name, handler);
  }
  [[nodiscard]] std::expected<WindowHandle, SystemErrorCode> create_window(
      const WindowSpec& request) override {
    const std::wstring title = to_wide(request.title);
    HWND window =
        CreateWindowExW(static_cast<DWORD>(request.extended_style), wide(request.class_name),
                        title.c_str(), static_cast<DWORD>(request.style), 0, 0, 1, 1,
                        to_window(request.owner), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return std::unexpected(static_cast<SystemErrorCode>(GetLastError()));
    return from_window(window);
  }
  void destroy_window(WindowHandle window) override { DestroyWindow(to_window(window)); }
  void set_user_data(WindowHandle window, std::uintptr_t value) override {
    SetWindowLongPtrW(to_window(window), GWLP_USERDATA, static_cast<LONG_PTR>(value));
  }
  std::uintptr_t user_data(WindowHandle window) override {
    return static_cast<std::uintptr_t>(GetWindowLongPtrW(to_window(window), GWLP_USERDATA));
  }
  std::intptr_t default_procedure(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                                  std::intptr_t lparam) override {
    return DefWindowProcW(to_window(window), message, wparam, lparam);
  }
  std::uintptr_t style(WindowHandle window) override {
    return static_cast<std::uintptr_t>(GetWindowLongPtrW(to_window(window), GWL_STYLE));
  }
  void set_style(WindowHandle window, std::uintptr_t value) override {
    SetWindowLongPtrW(to_window(window), GWL_STYLE, static_cast<LONG_PTR>(value));
  }
  std::uintptr_t extended_style(WindowHandle window) override {
    return static_cast<std::uintptr_t>(GetWindowLongPtrW(to_window(window), GWL_EXSTYLE));
  }
  void set_extended_style(WindowHandle window, std::uintptr_t value) override {
    SetWindowLongPtrW(to_window(window), GWL_EXSTYLE, static_cast<LONG_PTR>(value));
  }
  void set_owner(WindowHandle window, WindowHandle owner) override {
    SetWindowLongPtrW(to_window(window), GWLP_HWNDPARENT, static_cast<LONG_PTR>(owner));
  }
  void set_parent(WindowHandle window, WindowHandle parent) override {
    SetLastError(0);
    SetParent(to_window(window), to_window(parent));
    last_error_ = GetLastError();
  }
  WindowHandle parent(WindowHandle window) override {
    return from_window(GetParent(to_window(window)));
  }
  SystemErrorCode last_error() override { return last_error_; }
  void set_z_order(WindowHandle window, ZOrder order, bool frame_changed) override {
    HWND after = order == ZOrder::topmost       ? HWND_TOPMOST
                 : order == ZOrder::not_topmost ? HWND_NOTOPMOST
                                                : HWND_TOP;
    UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE;
    if (frame_changed) flags |= SWP_FRAMECHANGED;
    SetWindowPos(to_window(window), after, 0, 0, 0, 0, flags);
  }
  void clear_display_affinity(WindowHandle window) override {
    SetWindowDisplayAffinity(to_window(window), WDA_NONE);
  }
  void show(WindowHandle window, ShowCommand command) override {
    const int how = command == ShowCommand::hide               ? SW_HIDE
                    : command == ShowCommand::show_no_activate ? SW_SHOWNOACTIVATE
                                                               : SW_RESTORE;
    ShowWindow(to_window(window), how);
  }
  bool is_visible(WindowHandle window) override { return IsWindowVisible(to_window(window)); }
  bool is_minimized(WindowHandle window) override { return IsIconic(to_window(window)); }
  bool is_maximized(WindowHandle window) override { return IsZoomed(to_window(window)); }
  void set_title(WindowHandle window, std::string_view utf8) override {
    SetWindowTextW(to_window(window), to_wide(utf8).c_str());
  }
  void invalidate(WindowHandle window) override {
    InvalidateRect(to_window(window), nullptr, FALSE);
  }
  std::optional<ClientRect> client_area_on_screen(WindowHandle window) override {
    RECT client{};
    POINT origin{0, 0};
    if (!GetClientRect(to_window(window), &client) || !ClientToScreen(to_window(window), &origin)) {
      return std::nullopt;
    }
    return ClientRect{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  }
  std::optional<ClientRect> window_rect(WindowHandle window) override {
    RECT rect{};
    if (!GetWindowRect(to_window(window), &rect)) return std::nullopt;
    return from_rect(rect);
  }
  std::optional<ClientRect> nearest_work_area(WindowHandle window) override {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HMONITOR monitor = MonitorFromWindow(to_window(window), MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
    return from_rect(info.rcWork);
  }
  [[nodiscard]] std::expected<ClientRect, SystemErrorCode> primary_work_area() override {
    RECT rect{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &rect, 0)) {
      return std::unexpected(static_cast<SystemErrorCode>(GetLastError()));
    }
    return from_rect(rect);
  }
  std::uint32_t dpi(WindowHandle window) override { return GetDpiForWindow(to_window(window)); }
  ScreenSize frame_size(std::uint32_t dpi) override {
    RECT rect{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&rect, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_APPWINDOW, dpi);
    return {rect.right - rect.left, rect.bottom - rect.top};
  }
  void set_position(WindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height) override {
    SetWindowPos(to_window(window), HWND_TOP, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void set_foreground(WindowHandle window) override {
    SetForegroundWindow(GetAncestor(to_window(window), GA_ROOT));
  }
  void set_focus(WindowHandle window) override { SetFocus(to_window(window)); }
  void paint_desktop(WindowHandle window, std::int32_t header, std::uint32_t rgb,
                     std::string_view failure_text, const MapPaint& map) override {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(to_window(window), &paint);
    if (dc == nullptr) return;
    RECT client{};
    GetClientRect(to_window(window), &client);
    const RECT band{0, 0, client.right, header};
    if (HBRUSH brush = CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF))) {
      FillRect(dc, &band, brush);
      DeleteObject(brush);
    }
    SetViewportOrgEx(dc, 0, header, nullptr);
    if (map && !map(reinterpret_cast<GdiHandle>(dc), client.right, client.bottom - header)) {
      const std::wstring text = to_wide(failure_text);
      RECT area = paint.rcPaint;
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
                DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
    EndPaint(to_window(window), &paint);
  }

 private:
  SystemErrorCode last_error_ = 0;
};

class Win32MessageSource final : public MessageSource {
 public:
  [[nodiscard]] std::expected<std::optional<WindowMessage>, SystemErrorCode> next() override {
    const BOOL got = GetMessageW(&last_, nullptr, 0, 0);
    if (got == -1) return std::unexpected(static_cast<SystemErrorCode>(GetLastError()));
    if (got == 0) return std::optional<WindowMessage>{};
    return std::optional<WindowMessage>{
        WindowMessage{from_window(last_.hwnd), last_.message, last_.wParam, last_.lParam}};
  }
  void dispatch(const WindowMessage& message) override {
    // The message taken last carries the time and point that dispatching wants; a deferred
    // one is rebuilt from its parts.
    MSG msg = last_;
    if (from_window(msg.hwnd) != message.window || msg.message != message.message ||
        msg.wParam != message.wparam || msg.lParam != message.lparam) {
      msg = MSG{};
      msg.hwnd = to_window(message.window);
      msg.message = message.message;
      msg.wParam = message.wparam;
      msg.lParam = message.lparam;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

 private:
  MSG last_{};
};

class Win32TrayMenu final : public TrayMenu {
 public:
  std::uint32_t choose(WindowHandle window, std::uint32_t icon_id,
                       std::span<const TrayMenuItem> items,
                       std::optional<ScreenPoint> anchor) override {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return 0;
    for (const TrayMenuItem& item : items) {
      if (!AppendMenuW(menu, MF_STRING, item.id, to_wide(item.text).c_str())) {
        DestroyMenu(menu);
        return 0;
      }
    }
    NOTIFYICONIDENTIFIER icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = to_window(window);
    icon.uID = icon_id;
    POINT at{};
    if (anchor) {
      at = {anchor->x, anchor->y};
    } else if (RECT rect{}; SUCCEEDED(Shell_NotifyIconGetRect(&icon, &rect))) {
      at = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    } else {
      GetCursorPos(&at);
    }
    SetForegroundWindow(GetAncestor(to_window(window), GA_ROOT));
    const BOOL chosen = TrackPopupMenuEx(menu, TPM_WORKAREA | TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x,
                                         at.y, to_window(window), nullptr);
    PostMessageW(to_window(window), WM_NULL, 0, 0);
    if (chosen == 0) {
      NOTIFYICONDATAW data{};
      data.cbSize = sizeof data;
      data.hWnd = to_window(window);
      data.uID = icon_id;
      Shell_NotifyIconW(NIM_SETFOCUS, &data);
    }
    DestroyMenu(menu);
    return static_cast<std::uint32_t>(chosen);
  }
};

class Win32AppCalls final : public AppCalls {
 public:
  [[nodiscard]] std::expected<NamedMutex, SystemErrorCode> create_mutex(
      std::u16string_view name) override {
    const std::u16string owned(name);
    HANDLE mutex = CreateMutexExW(nullptr, wide(owned), 0, SYNCHRONIZE);
    const DWORD error = GetLastError();
    if (mutex == nullptr) return std::unexpected(static_cast<SystemErrorCode>(error));
    return NamedMutex{reinterpret_cast<std::uintptr_t>(mutex), error == ERROR_ALREADY_EXISTS};
  }
  void close_handle(std::uintptr_t handle) override {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
  }
  WindowHandle find_window(std::u16string_view class_name, std::string_view title) override {
    const std::u16string owned(class_name);
    return from_window(FindWindowW(wide(owned), to_wide(title).c_str()));
  }
  [[nodiscard]] std::expected<std::uintptr_t, std::int32_t> start_gdiplus() override {
    ULONG_PTR token = 0;
    gdiplus::StartupInput input;
    input.suppress_external_codecs = TRUE;
    const gdiplus::GpStatus status = gdiplus::GdiplusStartup(&token, &input, nullptr);
    if (status != 0) return std::unexpected(static_cast<std::int32_t>(status));
    return token;
  }
  void shutdown_gdiplus(std::uintptr_t token) override { gdiplus::GdiplusShutdown(token); }
  bool register_hotkey(WindowHandle window, std::uintptr_t id, std::uint32_t key) override {
    return RegisterHotKey(to_window(window), static_cast<int>(id), MOD_NOREPEAT, key);
  }
  void unregister_hotkey(WindowHandle window, std::uintptr_t id) override {
    UnregisterHotKey(to_window(window), static_cast<int>(id));
  }
  SystemErrorCode last_error() override { return GetLastError(); }
  void show_error_box(std::string_view text) override {
    MessageBoxW(nullptr, to_wide(text).c_str(), L"Zenth Vornak Overlay", MB_ICONERROR);
  }
};

}  // namespace

ShellWindows& system_shell_windows() {
  static ShellWindows& windows = *new Win32ShellWindows();
  return windows;
}

MessageSource& system_message_source() {
  static MessageSource& source = *new Win32MessageSource();
  return source;
}

TrayMenu& system_tray_menu() {
  static TrayMenu& menu = *new Win32TrayMenu();
  return menu;
}

AppCalls& system_app_calls() {
  static AppCalls& calls = *new Win32AppCalls();
  return calls;
}

}  // namespace zn::platform
