// The overlay program under Wine as a user meets it: alone on the desktop, over the
// stand-in game, with its hotkeys, and through its exit command.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "overlay_process.hpp"
#include "stand_in_game_process.hpp"

namespace zn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr GameClient SESSION_CLIENT{1280, 720, 60, 40};

std::string fixture(const char* name) { return std::string(ZN_E2E_FIXTURE_DIR) + "/" + name; }

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

PROCESS_INFORMATION start_overlay() {
  std::wstring command = L"\"" + std::wstring(ZN_OVERLAY_PROGRAM) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                 &process);
  return process;
}

void press(WORD key) {
  INPUT inputs[2] = {};
  inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
  inputs[0].ki.wVk = inputs[1].ki.wVk = key;
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, inputs, sizeof(INPUT));
}

bool visible(HWND window) { return window && IsWindowVisible(window); }

RECT rect_of(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

class OverlayUnderWine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The panel's face, as a Korean Windows has it.
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                        L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes", 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
      const wchar_t face[] = L"NanumGothic";
      RegSetValueExW(key, L"Malgun Gothic", 0, REG_SZ, reinterpret_cast<const BYTE*>(face),
                     sizeof face);
      RegCloseKey(key);
    }
    overlay_ = start_overlay();
  }
  static void TearDownTestSuite() {
    if (!overlay_.hProcess) return;
    if (WaitForSingleObject(overlay_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(overlay_.hProcess, 2);
      WaitForSingleObject(overlay_.hProcess, 5000);
    }
    CloseHandle(overlay_.hThread);
    CloseHandle(overlay_.hProcess);
  }
  static PROCESS_INFORMATION overlay_;
};
PROCESS_INFORMATION OverlayUnderWine::overlay_{};

TEST_F(OverlayUnderWine, WithoutTheGameTheMapShowsInTheDesktopWindowWithThePanelDocked) {
  ASSERT_NE(overlay_.hProcess, nullptr);
  ASSERT_TRUE(wait_until([] { return visible(e2e::desktop_map_window()); }, 30s));
  const std::wstring title = e2e::title_of(e2e::desktop_map_window());
  EXPECT_EQ(title.rfind(L"보르낙 경로 · ", 0), 0u) << "title";
  EXPECT_GT(title.size(), std::wstring(L"보르낙 경로 · ").size());
  HWND panel = e2e::panel_window();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(GetParent(panel), e2e::desktop_map_window());
  EXPECT_FALSE(visible(e2e::overlay_map_window()));
}

// Icon group 32512 in the program's resources: six sizes, and the 16-pixel picture that the
// tray shows (a transparent corner, the dark tile, the gold pin, the teal route).
TEST(OverlayProgram, CarriesItsIconInSixSizes) {
  HMODULE program = LoadLibraryExW(ZN_OVERLAY_PROGRAM, nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  HRSRC group = FindResourceW(program, MAKEINTRESOURCEW(32512), MAKEINTRESOURCEW(14));
  ASSERT_NE(group, nullptr);
  const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(program, group)));
  ASSERT_NE(directory, nullptr);
  // Reserved, type and count, then 14-byte entries that begin with the width (0 for 256).
  const int count = directory[4] | directory[5] << 8;
  std::vector<int> widths;
  for (int i = 0; i < count; ++i) {
    const int width = directory[6 + i * 14];
    widths.push_back(width == 0 ? 256 : width);
  }
  EXPECT_EQ(widths, (std::vector<int>{16, 20, 24, 32, 48, 256}));

  HICON icon = static_cast<HICON>(
      LoadImageW(program, MAKEINTRESOURCEW(32512), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAPINFO format{};
  format.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<std::uint32_t> pixels(16 * 16);
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(GetDIBits(dc, info.hbmColor, 0, 16, pixels.data(), &format, DIB_RGB_COLORS), 16);
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);
  FreeLibrary(program);
  const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * 16 + x)]; };
  EXPECT_EQ(at(0, 0) >> 24, 0u) << "transparent corner";
  EXPECT_EQ(at(3, 3), 0xFF0B1630u) << "tile";
  EXPECT_EQ(at(10, 3), 0xFFF6BE40u) << "pin";
  EXPECT_EQ(at(4, 10), 0xFF40D6C4u) << "route";
}

TEST_F(OverlayUnderWine, ASecondCopyEndsAtOnceWithCodeZero) {
  PROCESS_INFORMATION second = start_overlay();
  ASSERT_NE(second.hProcess, nullptr);
  const auto started = Clock::now();
  ASSERT_EQ(WaitForSingleObject(second.hProcess, 20000), WAIT_OBJECT_0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  DWORD code = 99;
  GetExitCodeProcess(second.hProcess, &code);
  CloseHandle(second.hThread);
  CloseHandle(second.hProcess);
  EXPECT_EQ(code, 0u);
  std::printf("second copy ended after %lld ms\n", static_cast<long long>(took.count()));
  int desktops = 0;
  EnumWindows(
      [](HWND window, LPARAM count) {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (std::wstring(name) == L"ZenthDesktopMap") ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&desktops));
  EXPECT_EQ(desktops, 1);
}

bool is_child(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0; }

TEST_F(OverlayUnderWine, OverTheGameTheHotkeysWorkAndClosingItReturnsToTheDesktop) {
  auto game = std::make_unique<StandInGame>(SESSION_CLIENT, fixture("session-tab-map.png"));
  ASSERT_NE(game->window(), nullptr);
  SetForegroundWindow(game->window());
  ASSERT_TRUE(wait_until([] { return !visible(e2e::desktop_map_window()); }, 10s))
      << "the desktop window goes when the game is found";
  HWND panel = e2e::panel_window();
  EXPECT_FALSE(is_child(panel)) << "the panel is over the game";
  EXPECT_TRUE(wait_until([&] { return visible(panel); }, 5s)) << "the strip over the focused game";

  press(VK_F8);
  EXPECT_TRUE(wait_until([&] { return !visible(panel); }, 5s)) << "F8 hides the overlay";
  press(VK_F8);
  EXPECT_TRUE(wait_until([&] { return visible(panel); }, 5s)) << "F8 shows it again";

  const LONG collapsed = rect_of(panel).bottom - rect_of(panel).top;
  press(VK_F9);
  EXPECT_TRUE(
      wait_until([&] { return rect_of(panel).bottom - rect_of(panel).top > collapsed; }, 5s))
      << "F9 opens the settings";
  press(VK_F9);
  EXPECT_TRUE(
      wait_until([&] { return rect_of(panel).bottom - rect_of(panel).top == collapsed; }, 5s))
      << "F9 closes them";

  game.reset();
  const auto closed = Clock::now();
  EXPECT_TRUE(wait_until([] { return visible(e2e::desktop_map_window()); }, 5s));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed);
  // How long it took is a figure for the report, not a check.
  std::printf("desktop mode %lld ms after the game ended\n", static_cast<long long>(took.count()));
  EXPECT_TRUE(is_child(e2e::panel_window()));
  EXPECT_EQ(GetParent(e2e::panel_window()), e2e::desktop_map_window());
  EXPECT_FALSE(visible(e2e::overlay_map_window()));
}

TEST_F(OverlayUnderWine, TheRouteIsDrawnOverTheRegisteredTabMap) {
  StandInGame game(SESSION_CLIENT, fixture("session-tab-map.png"));
  ASSERT_NE(game.window(), nullptr);
  SetForegroundWindow(game.window());
  ASSERT_TRUE(wait_until([] { return visible(e2e::overlay_map_window()); }, 60s));
  const RECT r = rect_of(e2e::overlay_map_window());
  EXPECT_GE(r.left, SESSION_CLIENT.left);
  EXPECT_GE(r.top, SESSION_CLIENT.top);
  EXPECT_LE(r.right, SESSION_CLIENT.left + SESSION_CLIENT.width);
  EXPECT_LE(r.bottom, SESSION_CLIENT.top + SESSION_CLIENT.height);
}

TEST_F(OverlayUnderWine, TheTrayExitCommandEndsTheProgramWithCodeZero) {
  ASSERT_NE(overlay_.hProcess, nullptr);
  ASSERT_TRUE(e2e::post_panel_command(105));
  ASSERT_TRUE(e2e::post_panel_command(106));
  ASSERT_EQ(WaitForSingleObject(overlay_.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(overlay_.hProcess, &code);
  EXPECT_EQ(code, 0u);
}

}  // namespace
}  // namespace zn
