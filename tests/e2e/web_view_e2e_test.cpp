// The overlay program under Wine with the fake WebView2 loader beside it, in a folder of the
// tests' own. Wine's SetWindowDisplayAffinity fails with ERROR_NOT_ENOUGH_MEMORY, so the
// program runs under memory pressure there, and in that mode it never asks for the web view:
// the settings open as the native panel and the loader is not even called.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "overlay_process.hpp"

namespace zn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string read_all(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

RECT rect_of(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

TEST(OverlayWithFakeWebView, UnderMemoryPressureTheSettingsStayNative) {
  wchar_t folder[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
  const std::wstring log_path = std::wstring(folder) + L"zn-fake-web-view.log";
  DeleteFileW(log_path.c_str());
  // The child inherits it; the fake writes its calls there.
  ASSERT_TRUE(SetEnvironmentVariableW(L"ZN_FAKE_WEB_VIEW_LOG", log_path.c_str()));

  std::wstring command = L"\"" + std::wstring(ZN_OVERLAY_WITH_FAKE_WEB_VIEW) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION overlay{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &overlay));
  ASSERT_TRUE(wait_until([] { return IsWindowVisible(e2e::desktop_map_window()) != FALSE; }, 30s));
  HWND panel = e2e::panel_window();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(e2e::post_panel_command(109));  // open the settings, as the tray does
  // Expanded: 105 or 140 pixels high at 96 dpi, the collapsed strip 26.
  EXPECT_TRUE(wait_until(
      [&] { return IsWindowVisible(panel) && rect_of(panel).bottom - rect_of(panel).top >= 105; },
      10s))
      << "the settings open";
  // Time for a creation that should not happen.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(read_all(log_path), "") << "the loader was asked for a web view";
  EXPECT_EQ(FindWindowExW(panel, nullptr, L"ZenthWebViewHost", nullptr), nullptr);

  const auto code = e2e::exit_through_tray_command(20000);
  EXPECT_EQ(code, std::optional<DWORD>(0));
  if (!code) TerminateProcess(overlay.hProcess, 2);
  CloseHandle(overlay.hThread);
  CloseHandle(overlay.hProcess);
  DeleteFileW(log_path.c_str());
}

}  // namespace
}  // namespace zn
