// What the program's start and end ask of the system beyond its windows: the single-instance
// mutex, the other instance's window, the graphics library, the hotkeys and the error box.
// Tests replace the system's.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/desktop.hpp"
#include "platform/system_error.hpp"

namespace zn::platform {

struct NamedMutex {
  std::uintptr_t handle = 0;
  bool already_existed = false;
};

class AppCalls {
 public:
  virtual ~AppCalls() = default;
  [[nodiscard]] virtual std::expected<NamedMutex, SystemErrorCode> create_mutex(
      std::u16string_view name) = 0;
  virtual void close_handle(std::uintptr_t handle) = 0;
  virtual WindowHandle find_window(std::u16string_view class_name, std::string_view title) = 0;
  // The token for shutdown, or the library's status.
  [[nodiscard]] virtual std::expected<std::uintptr_t, std::int32_t> start_gdiplus() = 0;
  virtual void shutdown_gdiplus(std::uintptr_t token) = 0;
  // Without auto-repeat; false when the key is taken.
  virtual bool register_hotkey(WindowHandle window, std::uintptr_t id,
                               std::uint32_t virtual_key) = 0;
  virtual void unregister_hotkey(WindowHandle window, std::uintptr_t id) = 0;
  // GetLastError, for a thread that could not be started.
  virtual SystemErrorCode last_error() = 0;
  // Returns when the user has closed it.
  virtual void show_error_box(std::string_view text) = 0;
};

AppCalls& system_app_calls();

}  // namespace zn::platform
