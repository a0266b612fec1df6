// A window that looks like the game's to the overlay: the game's class and title, a client
// area of the requested size at the requested place, showing a PNG picture or the test
// pattern. Usage: zn-stand-in-game WIDTH HEIGHT LEFT TOP [PICTURE.png]
// A wrong argument or picture is told on standard error (a message box when there is none,
// as when it is started from Explorer); exit status 2 for arguments, 3 for the picture.
// After its first paint it sets the event that ZN_STAND_IN_READY_EVENT names, if any.
#include <windows.h>

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_pattern.hpp"

namespace {

// The client area's pixels as B, G, R, X rows, top to bottom.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgrx;
};

Picture picture;

Picture make_pattern(int width, int height) {
  Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const zn::e2e::PatternColour c =
          zn::e2e::pattern_colour(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      std::uint8_t* px = &p.bgrx[(static_cast<std::size_t>(y) * width + x) * 4];
      px[0] = c.b;
      px[1] = c.g;
      px[2] = c.r;
      px[3] = 0;
    }
  }
  return p;
}

constexpr const char* USAGE =
    "usage: zn-stand-in-game WIDTH HEIGHT LEFT TOP [PICTURE.png]\n"
    "  a window with the game's class and title whose client area is WIDTH x HEIGHT pixels\n"
    "  (1 to 16384) with its top-left corner at LEFT, TOP on the screen, showing the PNG\n"
    "  picture from its top-left corner, or a test pattern without one\n";

// To a console or file when the program has one, else in a message box.
void tell(HANDLE stream, const std::string& text, UINT icon) {
  DWORD written = 0;
  if (stream != nullptr && stream != INVALID_HANDLE_VALUE &&
      WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
    return;
  }
  MessageBoxA(nullptr, text.c_str(), "zn-stand-in-game", MB_OK | icon);
}

int usage_error(const std::string& message) {
  tell(GetStdHandle(STD_ERROR_HANDLE), "zn-stand-in-game: " + message + "\n" + USAGE, MB_ICONERROR);
  return 2;
}

std::optional<int> whole_number(const char* text, long low, long high) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value < low || value > high) return {};
  return static_cast<int>(value);
}

// The file's pixels in the top-left corner of a black client area; the error in words.
std::optional<std::string> load_png(const char* path, Picture& into) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return std::string(image.message);
  image.format = PNG_FORMAT_BGRA;
  std::vector<std::uint8_t> bgra(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr)) {
    return std::string(image.message);
  }
  std::fill(into.bgrx.begin(), into.bgrx.end(), 0);
  const int w = std::min<int>(static_cast<int>(image.width), into.width);
  const int h = std::min<int>(static_cast<int>(image.height), into.height);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* from = &bgra[(static_cast<std::size_t>(y) * image.width + x) * 4];
      std::uint8_t* to = &into.bgrx[(static_cast<std::size_t>(y) * into.width + x) * 4];
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
  return std::nullopt;
}

void signal_ready_once() {
  static bool signalled = false;
  if (std::exchange(signalled, true)) return;
  wchar_t name[128] = {};
  if (GetEnvironmentVariableW(L"ZN_STAND_IN_READY_EVENT", name, 128) == 0) return;
  if (HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, name)) {
    SetEvent(ready);
    CloseHandle(ready);
  }
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = picture.width;
      info.bmiHeader.biHeight = -picture.height;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      SetDIBitsToDevice(
          dc, 0, 0, static_cast<DWORD>(picture.width), static_cast<DWORD>(picture.height), 0, 0, 0,
          static_cast<UINT>(picture.height), picture.bgrx.data(), &info, DIB_RGB_COLORS);
      EndPaint(window, &paint);
      signal_ready_once();
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    tell(GetStdHandle(STD_OUTPUT_HANDLE), USAGE, MB_ICONINFORMATION);
    return 0;
  }
  if (argc < 5 || argc > 6) return usage_error("four numbers and at most one picture, please");
  constexpr long SIZE_LIMIT = 16384;
  const auto width = whole_number(argv[1], 1, SIZE_LIMIT);
  const auto height = whole_number(argv[2], 1, SIZE_LIMIT);
  if (!width || !height) {
    return usage_error(std::string("the size must be two whole numbers from 1 to 16384, not ") +
                       argv[1] + " x " + argv[2]);
  }
  const auto left = whole_number(argv[3], -SIZE_LIMIT, SIZE_LIMIT);
  const auto top = whole_number(argv[4], -SIZE_LIMIT, SIZE_LIMIT);
  if (!left || !top) {
    return usage_error(std::string("the place must be two whole numbers, not ") + argv[3] + ", " +
                       argv[4]);
  }
  picture = make_pattern(*width, *height);
  if (argc == 6) {
    if (const auto error = load_png(argv[5], picture)) {
      tell(GetStdHandle(STD_ERROR_HANDLE),
           std::string("zn-stand-in-game: cannot show ") + argv[5] + ": " + *error + "\n",
           MB_ICONERROR);
      return 3;
    }
  }

  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  window_class.lpszClassName = L"Diablo IV Main Window Class";
  if (!RegisterClassW(&window_class)) {
    tell(GetStdHandle(STD_ERROR_HANDLE), "zn-stand-in-game: cannot register the window class\n",
         MB_ICONERROR);
    return 4;
  }

  constexpr DWORD style = WS_OVERLAPPEDWINDOW;
  RECT frame{*left, *top, *left + *width, *top + *height};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  HWND window = CreateWindowExW(0, window_class.lpszClassName, L"Diablo IV", style, frame.left,
                                frame.top, frame.right - frame.left, frame.bottom - frame.top,
                                nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    tell(GetStdHandle(STD_ERROR_HANDLE), "zn-stand-in-game: cannot create the window\n",
         MB_ICONERROR);
    return 5;
  }
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  UpdateWindow(window);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
