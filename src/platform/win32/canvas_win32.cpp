#include <windows.h>

#include <utility>
#include <vector>

#include "platform/canvas.hpp"
#include "platform/desktop.hpp"
#include "platform/win32/canvas_handles.hpp"
#include "platform/win32/gdiplus_flat.hpp"

namespace zn::platform {

using namespace gdiplus;

namespace {

GpImage* as_image(GpBitmap* bitmap) { return reinterpret_cast<GpImage*>(bitmap); }
GpBrush* as_brush(GpSolidFill* brush) { return reinterpret_cast<GpBrush*>(brush); }

CanvasError last_system_error() { return CanvasError{GetLastError(), {}}; }

std::vector<PointF> gdiplus_points(std::span<const CanvasPoint> points) {
  std::vector<PointF> flat;
  flat.reserve(points.size());
  for (CanvasPoint point : points) flat.push_back(PointF{point.x, point.y});
  return flat;
}

// Everything after the DIB section is selected; the first failing status is the error.
CanvasResult create_gdiplus_objects(CanvasHandles& canvas, std::int32_t width, std::int32_t height,
                                    void* bits) {
  if (auto ok = check_gdiplus_status(
          GdipCreateBitmapFromScan0(width, height, 4 * width, PIXEL_FORMAT_32BPP_PARGB,
                                    static_cast<BYTE*>(bits), &canvas.image));
      !ok) {
    return ok;
  }
  if (auto ok = check_gdiplus_status(
          GdipGetImageGraphicsContext(as_image(canvas.image), &canvas.graphics));
      !ok) {
    return ok;
  }
  if (auto ok = check_gdiplus_status(GdipSetPageUnit(canvas.graphics, UNIT_PIXEL)); !ok) {
    return ok;
  }
  if (auto ok =
          check_gdiplus_status(GdipSetSmoothingMode(canvas.graphics, SMOOTHING_MODE_ANTI_ALIAS));
      !ok) {
    return ok;
  }
  if (auto ok = check_gdiplus_status(GdipCreatePen1(0xFF000000u, 1.0f, UNIT_PIXEL, &canvas.pen));
      !ok) {
    return ok;
  }
  if (auto ok = check_gdiplus_status(GdipSetPenLineJoin(canvas.pen, LINE_JOIN_ROUND)); !ok) {
    return ok;
  }
  return check_gdiplus_status(GdipCreateSolidFill(0xFF000000u, &canvas.brush));
}

[[nodiscard]] std::expected<void*, CanvasError> create_gdi_objects(CanvasHandles& canvas,
                                                                   std::int32_t width,
                                                                   std::int32_t height) {
  canvas.dc = CreateCompatibleDC(nullptr);
  if (!canvas.dc) return std::unexpected(last_system_error());
  auto section = create_dib_section(reinterpret_cast<GdiHandle>(canvas.dc), width, height);
  if (!section) return std::unexpected(CanvasError{section.error(), {}});
  canvas.bitmap = reinterpret_cast<HBITMAP>(section->bitmap);
  if (!section->bits) return std::unexpected(last_system_error());
  HGDIOBJ previous = SelectObject(canvas.dc, canvas.bitmap);
  if (!previous || previous == HGDI_ERROR) return std::unexpected(last_system_error());
  canvas.previous_object = previous;
  return section->bits;
}

}  // namespace

GraphicsSession::~GraphicsSession() {
  if (owned_) GdiplusShutdown(token_);
}

std::expected<GraphicsSession, CanvasError> start_graphics() {
  ULONG_PTR token = 0;
  const StartupInput input;
  if (auto ok = check_gdiplus_status(GdiplusStartup(&token, &input, nullptr)); !ok) {
    return std::unexpected(ok.error());
  }
  return GraphicsSession(token);
}

CanvasHandles::~CanvasHandles() {
  if (brush) GdipDeleteBrush(as_brush(brush));
  if (pen) GdipDeletePen(pen);
  if (graphics) GdipDeleteGraphics(graphics);
  if (image) GdipDisposeImage(as_image(image));
  if (previous_object) SelectObject(dc, previous_object);
  if (bitmap) DeleteObject(bitmap);
  if (dc) DeleteDC(dc);
}

std::expected<Canvas, CanvasError> create_canvas(std::int32_t width, std::int32_t height) {
  if (auto refused = canvas_size_error(width, height)) return std::unexpected(*refused);
  CanvasHandlesPtr handles = make_canvas_handles();
  auto bits = create_gdi_objects(*handles, width, height);
  CanvasResult created = bits ? create_gdiplus_objects(*handles, width, height, *bits)
                              : CanvasResult(std::unexpected(bits.error()));
  if (!created) return std::unexpected(created.error());
  return Canvas(std::move(handles), width, height);
}

CanvasResult begin_canvas_frame(Canvas& canvas, float scale_x, float scale_y, float offset_x,
                                float offset_y) {
  GpGraphics* graphics = canvas.handles().graphics;
  if (auto ok = check_gdiplus_status(GdipResetClip(graphics)); !ok) return ok;
  if (auto ok = check_gdiplus_status(GdipResetWorldTransform(graphics)); !ok) return ok;
  if (auto ok = check_gdiplus_status(GdipGraphicsClear(graphics, 0)); !ok) return ok;
  if (auto ok = check_gdiplus_status(
          GdipTranslateWorldTransform(graphics, offset_x, offset_y, MATRIX_ORDER_PREPEND));
      !ok) {
    return ok;
  }
  return check_gdiplus_status(
      GdipScaleWorldTransform(graphics, scale_x, scale_y, MATRIX_ORDER_PREPEND));
}

CanvasResult present_canvas(const Canvas& canvas, WindowHandle window, std::int32_t x,
                            std::int32_t y) {
  const CanvasHandles& handles = canvas.handles();
  if (auto ok = check_gdiplus_status(GdipFlush(handles.graphics, FLUSH_INTENTION_SYNC)); !ok) {
    return ok;
  }
  POINT position{x, y};
  SIZE size{canvas.width(), canvas.height()};
  POINT source{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 248, AC_SRC_ALPHA};
  if (!UpdateLayeredWindow(reinterpret_cast<HWND>(window), nullptr, &position, &size, handles.dc,
                           &source, 0, &blend, ULW_ALPHA)) {
    return std::unexpected(last_system_error());
  }
  return {};
}

CanvasResult fill_canvas_rectangle(Canvas& canvas, std::uint32_t argb, float x, float y,
                                   float width, float height) {
  CanvasHandles& handles = canvas.handles();
  if (auto ok = check_gdiplus_status(GdipSetSolidFillColor(handles.brush, argb)); !ok) return ok;
  return check_gdiplus_status(
      GdipFillRectangle(handles.graphics, as_brush(handles.brush), x, y, width, height));
}

CanvasResult set_canvas_pen(Canvas& canvas, std::uint32_t argb, float width) {
  if (auto ok = check_gdiplus_status(GdipSetPenColor(canvas.handles().pen, argb)); !ok) return ok;
  return check_gdiplus_status(GdipSetPenWidth(canvas.handles().pen, width));
}

CanvasResult set_canvas_brush(Canvas& canvas, std::uint32_t argb) {
  return check_gdiplus_status(GdipSetSolidFillColor(canvas.handles().brush, argb));
}

CanvasResult draw_canvas_lines(Canvas& canvas, std::span<const CanvasPoint> points) {
  const std::vector<PointF> flat = gdiplus_points(points);
  return check_gdiplus_status(GdipDrawLines(canvas.handles().graphics, canvas.handles().pen,
                                            flat.data(), static_cast<INT>(flat.size())));
}

CanvasResult fill_canvas_polygon(Canvas& canvas, std::span<const CanvasPoint> points) {
  const std::vector<PointF> flat = gdiplus_points(points);
  return check_gdiplus_status(GdipFillPolygon(canvas.handles().graphics,
                                              as_brush(canvas.handles().brush), flat.data(),
                                              static_cast<INT>(flat.size()), FILL_MODE_ALTERNATE));
}

CanvasResult fill_canvas_ellipse(Canvas& canvas, CanvasRect box) {
  return check_gdiplus_status(GdipFillEllipse(canvas.handles().graphics,
                                              as_brush(canvas.handles().brush), box.x, box.y,
                                              box.width, box.height));
}

CanvasResult draw_canvas_ellipse(Canvas& canvas, CanvasRect box) {
  return check_gdiplus_status(GdipDrawEllipse(canvas.handles().graphics, canvas.handles().pen,
                                              box.x, box.y, box.width, box.height));
}

CanvasResult clip_canvas_to_arcs(Canvas& canvas, std::span<const CanvasArc> arcs) {
  GpPath* path = nullptr;
  if (auto ok = check_gdiplus_status(GdipCreatePath(FILL_MODE_ALTERNATE, &path)); !ok) return ok;
  // A figure missing an arc would clip to the wrong shape, so every step counts.
  GpStatus status = 0;
  for (const CanvasArc& arc : arcs) {
    if (status == 0) {
      status = GdipAddPathArc(path, arc.box.x, arc.box.y, arc.box.width, arc.box.height,
                              arc.start_degrees, arc.sweep_degrees);
    }
  }
  if (status == 0) status = GdipClosePathFigure(path);
  if (status == 0) status = GdipSetClipPath(canvas.handles().graphics, path, COMBINE_MODE_REPLACE);
  GdipDeletePath(path);
  return check_gdiplus_status(status);
}

CanvasResult reset_canvas_transform(Canvas& canvas) {
  return check_gdiplus_status(GdipResetWorldTransform(canvas.handles().graphics));
}

std::expected<CanvasImage, CanvasError> create_canvas_image(std::span<std::uint8_t> pixels,
                                                            std::int32_t width,
                                                            std::int32_t height) {
  if (auto refused = canvas_size_error(width, height)) return std::unexpected(*refused);
  if (pixels.size() != static_cast<std::size_t>(width) * height * 4) {
    return std::unexpected(CanvasError{ERROR_INVALID_PARAMETER, {}});
  }
  GpBitmap* bitmap = nullptr;
  if (auto ok = check_gdiplus_status(GdipCreateBitmapFromScan0(
          width, height, 4 * width, PIXEL_FORMAT_32BPP_PARGB, pixels.data(), &bitmap));
      !ok) {
    return std::unexpected(ok.error());
  }
  return CanvasImage{CanvasImagePtr(reinterpret_cast<CanvasImageHandle*>(bitmap),
                                    [](CanvasImageHandle* handle) {
                                      GdipDisposeImage(reinterpret_cast<GpImage*>(handle));
                                    }),
                     width, height};
}

CanvasResult draw_canvas_image(Canvas& canvas, const CanvasImage& image, CanvasRect target) {
  return check_gdiplus_status(GdipDrawImageRect(canvas.handles().graphics,
                                                reinterpret_cast<GpImage*>(image.handle.get()),
                                                target.x, target.y, target.width, target.height));
}

CanvasResult copy_canvas_to_dc(const Canvas& canvas, GdiHandle dc) {
  const CanvasHandles& handles = canvas.handles();
  if (auto ok = check_gdiplus_status(GdipFlush(handles.graphics, FLUSH_INTENTION_SYNC)); !ok) {
    return ok;
  }
  if (!BitBlt(reinterpret_cast<HDC>(dc), 0, 0, canvas.width(), canvas.height(), handles.dc, 0, 0,
              SRCCOPY)) {
    return std::unexpected(last_system_error());
  }
  return {};
}

std::expected<std::span<const std::uint8_t>, CanvasError> canvas_pixels(const Canvas& canvas) {
  const CanvasHandles& handles = canvas.handles();
  if (auto ok = check_gdiplus_status(GdipFlush(handles.graphics, FLUSH_INTENTION_SYNC)); !ok) {
    return std::unexpected(ok.error());
  }
  DIBSECTION section{};
  if (GetObjectW(handles.bitmap, sizeof(section), &section) != sizeof(section) ||
      !section.dsBm.bmBits) {
    return std::unexpected(last_system_error());
  }
  const auto size = static_cast<std::size_t>(canvas.width()) * canvas.height() * 4;
  return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(section.dsBm.bmBits), size);
}

}  // namespace zn::platform
