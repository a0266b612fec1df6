// The Windows objects behind a canvas, for the Windows side's drawing files: a memory DC
// with a top-down DIB section selected, and a GDI+ bitmap and graphics over the same pixels.
#pragma once

#include <windows.h>

#include "platform/canvas.hpp"
#include "platform/win32/gdiplus_flat.hpp"

namespace zn::platform {

struct CanvasHandles {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous_object = nullptr;
  gdiplus::GpBitmap* image = nullptr;
  gdiplus::GpGraphics* graphics = nullptr;
  gdiplus::GpPen* pen = nullptr;
  gdiplus::GpSolidFill* brush = nullptr;

  CanvasHandles() = default;
  CanvasHandles(const CanvasHandles&) = delete;
  CanvasHandles& operator=(const CanvasHandles&) = delete;
  // Releases the drawing objects before the pixel memory they use.
  ~CanvasHandles();
};

}  // namespace zn::platform
