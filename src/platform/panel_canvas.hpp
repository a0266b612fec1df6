// The settings panel drawn on a canvas, for the collapsed strip that is shown with per-pixel
// alpha: the panel painter over the canvas's pixels, and write access to them afterwards.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "platform/canvas.hpp"
#include "platform/panel_painter.hpp"

namespace zn::platform {

// Draws with the panel's painter at dpi over what the canvas holds.
CanvasResult paint_panel_canvas(Canvas& canvas, std::uint32_t dpi, const PanelDrawing& drawing);
// The pixels, width x height x 4 bytes, rows top-down, for changing before presentation.
[[nodiscard]] std::expected<std::span<std::uint8_t>, CanvasError> writable_canvas_pixels(
    Canvas& canvas);

}  // namespace zn::platform
