#include <limits>
#include <string>
#include <utility>

#include "platform/canvas.hpp"

namespace zn::platform {

GraphicsSession::GraphicsSession(GraphicsSession&& other) noexcept
    : token_(other.token_), owned_(std::exchange(other.owned_, false)) {}

CanvasResult check_gdiplus_status(std::int32_t status) {
  if (status == 0) return {};
  return std::unexpected(CanvasError{0, "GDI+ (" + std::to_string(status) + ")"});
}

std::optional<CanvasError> canvas_size_error(std::int32_t width, std::int32_t height) {
  constexpr SystemErrorCode ERROR_INVALID_PARAMETER = 87;
  if (width <= 0 || height <= 0) return CanvasError{0, "empty canvas"};
  // The row stride is 4 x width in an i32.
  if (width > std::numeric_limits<std::int32_t>::max() / 4) {
    return CanvasError{ERROR_INVALID_PARAMETER, {}};
  }
  return std::nullopt;
}

}  // namespace zn::platform
