// The Linux stand-ins of the shell's system calls: windows in memory, an empty message queue
// that ends the loop, a tray menu from which nothing is chosen, and a process alone on its
// machine.
#include "platform/app_calls.hpp"
#include "platform/in_memory_shell_windows.hpp"
#include "platform/message_source.hpp"
#include "platform/tray_menu.hpp"

namespace zn::platform {
namespace {

class QuitAtOnce final : public MessageSource {
 public:
  [[nodiscard]] std::expected<std::optional<WindowMessage>, SystemErrorCode> next() override {
    return std::optional<WindowMessage>{};
  }
  void dispatch(const WindowMessage&) override {}
};

class ChooseNothing final : public TrayMenu {
 public:
  std::uint32_t choose(WindowHandle, std::uint32_t, std::span<const TrayMenuItem>,
                       std::optional<ScreenPoint>) override {
    return 0;
  }
};

class LoneProcess final : public AppCalls {
 public:
  [[nodiscard]] std::expected<NamedMutex, SystemErrorCode> create_mutex(
      std::u16string_view) override {
    return NamedMutex{1, false};
  }
  void close_handle(std::uintptr_t) override {}
  WindowHandle find_window(std::u16string_view, std::string_view) override { return 0; }
  [[nodiscard]] std::expected<std::uintptr_t, std::int32_t> start_gdiplus() override { return 1; }
  void shutdown_gdiplus(std::uintptr_t) override {}
  bool register_hotkey(WindowHandle, std::uintptr_t, std::uint32_t) override { return true; }
  void unregister_hotkey(WindowHandle, std::uintptr_t) override {}
  SystemErrorCode last_error() override { return 0; }
  void show_error_box(std::string_view) override {}
};

}  // namespace

ShellWindows& system_shell_windows() {
  static ShellWindows& windows = *new InMemoryShellWindows();
  return windows;
}

MessageSource& system_message_source() {
  static MessageSource& source = *new QuitAtOnce();
  return source;
}

TrayMenu& system_tray_menu() {
  static TrayMenu& menu = *new ChooseNothing();
  return menu;
}

AppCalls& system_app_calls() {
  static AppCalls& calls = *new LoneProcess();
  return calls;
}

}  // namespace zn::platform
