#include <windows.h>

#include "platform/panel_canvas.hpp"
#include "platform/win32/canvas_handles.hpp"
#include "platform/win32/gdi_panel_painter.hpp"

namespace zn::platform {

CanvasResult paint_panel_canvas(Canvas& canvas, std::uint32_t dpi, const PanelDrawing& drawing) {
  CanvasHandles& handles = canvas.handles();
  // GDI draws into the same pixels as GDI+: what GDI+ holds back goes first.
  if (auto ok =
          check_gdiplus_status(gdiplus::GdipFlush(handles.graphics, gdiplus::FLUSH_INTENTION_SYNC));
      !ok) {
    return ok;
  }
  {
    GdiPanelPainter painter(handles.dc, dpi);
    drawing(painter);
  }
  if (!GdiFlush()) return std::unexpected(CanvasError{GetLastError(), {}});
  return {};
}

std::expected<std::span<std::uint8_t>, CanvasError> writable_canvas_pixels(Canvas& canvas) {
  DIBSECTION section{};
  if (GetObjectW(canvas.handles().bitmap, sizeof(section), &section) != sizeof(section) ||
      section.dsBm.bmBits == nullptr) {
    return std::unexpected(CanvasError{GetLastError(), {}});
  }
  const auto size = static_cast<std::size_t>(canvas.width()) * canvas.height() * 4;
  return std::span<std::uint8_t>(static_cast<std::uint8_t*>(section.dsBm.bmBits), size);
}

}  // namespace zn::platform
