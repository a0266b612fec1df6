#include "platform/in_memory_styled_window.hpp"

namespace zn::platform {

std::uintptr_t InMemoryStyledWindow::extended_style(WindowHandle) { return style; }

void InMemoryStyledWindow::set_extended_style(WindowHandle, std::uintptr_t new_style) {
  ++style_writes;
  if (!ignore_style_writes) style = new_style;
}

std::expected<void, SystemErrorCode> InMemoryStyledWindow::apply_frame(WindowHandle) {
  ++frame_applications;
  if (fail_apply_frame) return std::unexpected(*fail_apply_frame);
  return {};
}

std::optional<std::uint32_t> InMemoryStyledWindow::display_affinity(WindowHandle) {
  if (fail_read_affinity) return std::nullopt;
  return affinity;
}

std::expected<void, SystemErrorCode> InMemoryStyledWindow::set_display_affinity(
    WindowHandle, std::uint32_t new_affinity) {
  ++affinity_writes;
  if (fail_set_affinity) return std::unexpected(*fail_set_affinity);
  affinity = new_affinity;
  return {};
}

}  // namespace zn::platform
