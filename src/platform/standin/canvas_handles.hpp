// The Cairo objects behind a canvas, for the Linux side's drawing files.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "platform/canvas.hpp"

namespace zn::platform {

struct CanvasHandles {
  cairo_surface_t* surface = nullptr;
  cairo_t* cairo = nullptr;
  // Cairo has one source; the canvas's pen and brush are kept as their settings.
  std::uint32_t pen = 0xFF000000u;
  float pen_width = 1.0f;
  std::uint32_t brush = 0xFF000000u;

  CanvasHandles() = default;
  CanvasHandles(const CanvasHandles&) = delete;
  CanvasHandles& operator=(const CanvasHandles&) = delete;
  // Releases the context before the surface it draws on.
  ~CanvasHandles();
};

}  // namespace zn::platform
