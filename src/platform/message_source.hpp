// The user-interface thread's messages: the next one from its queue and the hand-over of the
// ones the program leaves to the window procedures. Tests replace the system's.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "platform/system_error.hpp"
#include "platform/window_messages.hpp"

namespace zn::platform {

class MessageSource {
 public:
  virtual ~MessageSource() = default;
  // Waits for the next message; none for WM_QUIT.
  [[nodiscard]] virtual std::expected<std::optional<WindowMessage>, SystemErrorCode> next() = 0;
  // TranslateMessage and DispatchMessageW.
  virtual void dispatch(const WindowMessage& message) = 0;
};

MessageSource& system_message_source();

}  // namespace zn::platform
