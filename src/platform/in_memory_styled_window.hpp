// A window that exists only in memory: one style word and one affinity, whatever the handle.
// The Linux stand-in of the window style calls, and the fake that tests arrange, failures
// included, before the call.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/window_styles.hpp"

namespace zn::platform {

class InMemoryStyledWindow final : public WindowStyleCalls {
 public:
  std::uintptr_t style = 0;
  std::uint32_t affinity = 0;
  int style_writes = 0;
  int frame_applications = 0;
  int affinity_writes = 0;
  bool ignore_style_writes = false;  // the style keeps its old value
  std::optional<SystemErrorCode> fail_apply_frame;
  bool fail_read_affinity = false;
  std::optional<SystemErrorCode> fail_set_affinity;

  std::uintptr_t extended_style(WindowHandle window) override;
  void set_extended_style(WindowHandle window, std::uintptr_t new_style) override;
  [[nodiscard]] std::expected<void, SystemErrorCode> apply_frame(WindowHandle window) override;
  std::optional<std::uint32_t> display_affinity(WindowHandle window) override;
  [[nodiscard]] std::expected<void, SystemErrorCode> set_display_affinity(
      WindowHandle window, std::uint32_t new_affinity) override;
};

}  // namespace zn::platform
