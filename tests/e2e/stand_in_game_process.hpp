// The stand-in game as a separate process, started beside the test program and ended with
// the test.
#pragma once

#include <windows.h>

#include <string>

namespace zn {

struct GameClient {
  int width = 640;
  int height = 400;
  int left = 0;
  int top = 0;
};

inline std::wstring beside_this_program(const wchar_t* name) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

// The stand-in game for the length of one test.
class StandInGame {
 public:
  explicit StandInGame(GameClient client, const std::string& picture = {}) {
    std::wstring command = L"\"" + beside_this_program(L"zn-stand-in-game.exe") + L"\" " +
                           std::to_wstring(client.width) + L" " + std::to_wstring(client.height) +
                           L" " + std::to_wstring(client.left) + L" " + std::to_wstring(client.top);
    if (!picture.empty()) command += L" \"" + std::wstring(picture.begin(), picture.end()) + L"\"";
    const std::wstring ready_name =
        L"zn-stand-in-game-shown-" + std::to_wstring(GetCurrentProcessId());
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
    SetEnvironmentVariableW(L"ZN_STAND_IN_READY_EVENT", ready_name.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process_)) {
      // The first start on a fresh display also starts Wine's desktop, which takes a while.
      HANDLE either[] = {ready, process_.hProcess};
      if (WaitForMultipleObjects(2, either, FALSE, 30000) == WAIT_OBJECT_0) {
        window_ = FindWindowW(L"Diablo IV Main Window Class", nullptr);
      }
    }
    CloseHandle(ready);
  }
  ~StandInGame() {
    if (process_.hProcess == nullptr) return;
    // A clean close costs Wine two seconds; the stand-in keeps nothing worth saving.
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 5000);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  StandInGame(const StandInGame&) = delete;
  StandInGame& operator=(const StandInGame&) = delete;

  HWND window() const { return window_; }

 private:
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

}  // namespace zn
