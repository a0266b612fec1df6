// The Cairo objects behind a canvas, for the Linux side's drawing files.
#pragma once

#include <cairo.h>

#include "platform/canvas.hpp"

namespace zn::platform {

struct CanvasHandles {
  cairo_surface_t* surface = nullptr;
  cairo_t* cairo = nullptr;

  CanvasHandles() = default;
  CanvasHandles(const CanvasHandles&) = delete;
  CanvasHandles& operator=(const CanvasHandles&) = delete;
  // Releases the context before the surface it draws on.
  ~CanvasHandles();
};

}  // namespace zn::platform
