#include <string>

#include "platform/canvas.hpp"

namespace zn::platform {

CanvasResult check_gdiplus_status(std::int32_t status) {
  if (status == 0) return {};
  return std::unexpected(CanvasError{0, "GDI+ (" + std::to_string(status) + ")"});
}

CanvasError empty_canvas_error() { return CanvasError{0, "empty canvas"}; }

}  // namespace zn::platform
