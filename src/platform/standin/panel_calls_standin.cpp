#include "platform/in_memory_panel_window.hpp"
#include "platform/panel_calls.hpp"

namespace zn::platform {

// Linux has no panel window: one in memory stands in for it.
PanelCalls& system_panel_calls() {
  static PanelCalls& calls = *new InMemoryPanelWindow();
  return calls;
}

std::expected<void, SystemErrorCode> register_window_class(std::u16string_view, MessageHandler) {
  return {};
}

}  // namespace zn::platform
