#include <windows.h>

#include "platform/desktop.hpp"

namespace zn::platform {
namespace {

HWND to_window(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle from_window(HWND window) { return reinterpret_cast<WindowHandle>(window); }
HDC to_dc(GdiHandle dc) { return reinterpret_cast<HDC>(dc); }
HGDIOBJ to_object(GdiHandle object) { return reinterpret_cast<HGDIOBJ>(object); }
GdiHandle from_object(HGDIOBJ object) { return reinterpret_cast<GdiHandle>(object); }

BOOL CALLBACK visit_window(HWND window, LPARAM visit) {
  return (*reinterpret_cast<const std::function<bool(WindowHandle)>*>(visit))(from_window(window))
             ? TRUE
             : FALSE;
}

}  // namespace

WindowHandle find_window_by_class(std::u16string_view class_name) {
  const std::wstring name(class_name.begin(), class_name.end());
  return from_window(FindWindowW(name.c_str(), nullptr));
}

bool is_window_visible(WindowHandle window) { return IsWindowVisible(to_window(window)) != FALSE; }

bool is_window_minimized(WindowHandle window) { return IsIconic(to_window(window)) != FALSE; }

bool enumerate_top_level_windows(const std::function<bool(WindowHandle)>& visit) {
  return EnumWindows(visit_window, reinterpret_cast<LPARAM>(&visit)) != FALSE;
}

bool belongs_to_current_process(WindowHandle window) {
  DWORD process = 0;
  GetWindowThreadProcessId(to_window(window), &process);
  return process == GetCurrentProcessId();
}

std::optional<std::u16string> window_title(WindowHandle window) {
  wchar_t buffer[256] = {};
  const int length = GetWindowTextW(to_window(window), buffer, 256);
  if (length <= 0) return std::nullopt;
  return std::u16string(buffer, buffer + length);
}

std::optional<ClientRect> client_rect(WindowHandle window) {
  RECT rect{};
  if (!GetClientRect(to_window(window), &rect)) return std::nullopt;
  return ClientRect{rect.left, rect.top, rect.right, rect.bottom};
}

std::optional<ScreenPoint> client_to_screen(WindowHandle window, ScreenPoint point) {
  POINT p{point.x, point.y};
  if (!ClientToScreen(to_window(window), &p)) return std::nullopt;
  return ScreenPoint{p.x, p.y};
}

WindowHandle foreground_window() { return from_window(GetForegroundWindow()); }

bool post_window_message(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                         std::intptr_t lparam) {
  return PostMessageW(to_window(window), message, static_cast<WPARAM>(wparam),
                      static_cast<LPARAM>(lparam)) != FALSE;
}

WindowHandle root_owner(WindowHandle window) {
  return from_window(GetAncestor(to_window(window), GA_ROOTOWNER));
}

ScreenSize primary_screen_size() {
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

GdiHandle get_screen_dc() { return reinterpret_cast<GdiHandle>(GetDC(nullptr)); }

void release_screen_dc(GdiHandle screen_dc) { ReleaseDC(nullptr, to_dc(screen_dc)); }

std::expected<DibSection, SystemErrorCode> create_dib_section(GdiHandle dc, std::int32_t width,
                                                              std::int32_t height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(to_dc(dc), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bitmap == HGDI_ERROR) return std::unexpected(GetLastError());
  return DibSection{from_object(bitmap), static_cast<std::uint8_t*>(bits)};
}

GdiHandle create_compatible_dc(GdiHandle dc) {
  return reinterpret_cast<GdiHandle>(CreateCompatibleDC(to_dc(dc)));
}

GdiHandle select_object(GdiHandle dc, GdiHandle object) {
  HGDIOBJ previous = SelectObject(to_dc(dc), to_object(object));
  return previous == HGDI_ERROR ? 0 : from_object(previous);
}

void delete_dc(GdiHandle dc) { DeleteDC(to_dc(dc)); }

void delete_object(GdiHandle object) { DeleteObject(to_object(object)); }

std::expected<void, SystemErrorCode> bit_blt(GdiHandle target, std::int32_t width,
                                             std::int32_t height, GdiHandle screen_dc,
                                             std::int32_t x, std::int32_t y) {
  if (!BitBlt(to_dc(target), 0, 0, width, height, to_dc(screen_dc), x, y, SRCCOPY)) {
    return std::unexpected(GetLastError());
  }
  return {};
}

bool gdi_flush() { return GdiFlush() != FALSE; }

}  // namespace zn::platform
