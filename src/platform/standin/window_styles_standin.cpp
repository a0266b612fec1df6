#include "platform/in_memory_styled_window.hpp"

namespace zn::platform {

WindowStyleCalls& system_window_style_calls() {
  static WindowStyleCalls& calls = *new InMemoryStyledWindow();
  return calls;
}

}  // namespace zn::platform
