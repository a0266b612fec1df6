// Drives the running overlay from outside, for the demo run:
//   zn-overlay-command focus  brings the stand-in game to the foreground
//   zn-overlay-command f9     presses F9 (the settings hotkey)
//   zn-overlay-command exit   asks it to exit as its tray menu's exit item and the
//                             confirmation do, and prints its exit code
// Exit status 0 when done, 1 when the overlay did not react, 2 on a wrong argument.
#include <cstdio>
#include <cstring>

#include "overlay_process.hpp"

namespace {

constexpr const char* USAGE = "usage: zn-overlay-command focus|f9|exit\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(
        "%s  focus  brings the stand-in game to the foreground\n"
        "  f9     presses F9, the overlay's settings hotkey\n"
        "  exit   asks the running overlay to exit as its tray menu does and prints its exit "
        "code\n",
        USAGE);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "f9") == 0) {
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = VK_F9;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(2, inputs, sizeof(INPUT)) == 2 ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "focus") == 0) {
    HWND game = FindWindowW(L"Diablo IV Main Window Class", nullptr);
    return game && SetForegroundWindow(game) ? 0 : 1;
  }
  if (argc != 2 || std::strcmp(argv[1], "exit") != 0) {
    std::fprintf(stderr, "zn-overlay-command: %s\n%s",
                 argc == 2 ? "unknown command" : "one command, please", USAGE);
    return 2;
  }
  const std::optional<DWORD> code = zn::e2e::exit_through_tray_command(20000);
  if (!code) {
    std::printf("the overlay did not end\n");
    return 1;
  }
  std::printf("the overlay ended with exit code %lu\n", static_cast<unsigned long>(*code));
  return 0;
}
