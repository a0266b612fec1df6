/*
 * Draws shapes and images into an in-memory ARGB surface with Cairo and hands the finished pixels
 * on as a recorded presentation or a copy into a memory DC's bitmap. A frame starts with
 * begin_canvas_frame, which clears the surface and sets the transform; the drawing calls then
 * build a path and end in stroke or fill, which apply the pen or brush kept in CanvasHandles.
 * Input that would put the Cairo context into its lasting error state is mostly refused
 * beforehand, and a context that still fails is replaced at the next frame. Both outputs read the
 * surface through canvas_pixels.
 */
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "platform/canvas.hpp"
#include "platform/standin/canvas_handles.hpp"
#include "platform/standin/canvas_standin.hpp"
#include "platform/standin/desktop_standin.hpp"

namespace zn::platform {

namespace {

constexpr SystemErrorCode ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr SystemErrorCode ERROR_INVALID_HANDLE = 6;
constexpr SystemErrorCode ERROR_INVALID_WINDOW_HANDLE = 1400;

// Cairo failures carry code 0 and Cairo's own text, while failures in system terms carry a code
// and an empty text.
CanvasError cairo_error(cairo_status_t status) {
  return CanvasError{0, cairo_status_to_string(status)};
}

// Splits 0xAARRGGBB into the 0 to 1 channels Cairo expects, not premultiplied. For example
// 0x80FF0000 gives alpha 128/255, about 0.5, with red 1.0 and green and blue 0.
void set_source_argb(cairo_t* cairo, std::uint32_t argb) {
  const auto channel = [argb](int shift) { return ((argb >> shift) & 0xFFu) / 255.0; };
  cairo_set_source_rgba(cairo, channel(16), channel(8), channel(0), channel(24));
}

// Used for a new canvas and again after a failure, so both contexts get the same settings. With
// the even-odd rule, an area that a path covers twice is left unfilled.
cairo_t* new_context(cairo_surface_t* surface) {
  cairo_t* cairo = cairo_create(surface);
  cairo_set_antialias(cairo, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cairo, CAIRO_LINE_CAP_BUTT);
  cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
  return cairo;
}

// Cairo calls return nothing and the context keeps its first error, so one check after a group of
// calls covers them all.
CanvasResult cairo_result(cairo_t* cairo) {
  if (const cairo_status_t status = cairo_status(cairo); status != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(cairo_error(status));
  }
  return {};
}

// A shape with a coordinate Cairo cannot take would leave the context failed for good.
bool finite(CanvasPoint point) { return std::isfinite(point.x) && std::isfinite(point.y); }
bool finite(CanvasRect box) {
  return std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) &&
         std::isfinite(box.height);
}
// Borrows a Cairo status for its text only. The context itself is not put into an error state, so
// later drawing can go on.
CanvasResult refused_shape() { return std::unexpected(cairo_error(CAIRO_STATUS_INVALID_MATRIX)); }

// The ellipse in box as the current path, as an arc from start sweeping sweep (radians).
void add_arc(cairo_t* cairo, CanvasRect box, double start, double sweep) {
  // Cairo stores path points already transformed, so restoring below keeps the ellipse in place
  // but takes its scale off again. Without that, a later stroke would have its pen stretched by
  // the box's proportions.
  cairo_save(cairo);
  const double half_width = box.width / 2.0f;
  const double half_height = box.height / 2.0f;
  cairo_translate(cairo, static_cast<double>(box.x) + half_width,
                  static_cast<double>(box.y) + half_height);
  // The arc is a unit circle stretched to the box, so the angles apply before the stretching. In a
  // 40 by 20 box, 45 degrees lands about 14.1 right of and 7.1 below the centre, not on the true
  // diagonal.
  cairo_scale(cairo, half_width, half_height);
  // cairo_arc raises an end angle that lies below the start by full turns. A sweep of -90 degrees
  // from 0 would become 270 degrees the other way round, so negative sweeps need the other call.
  if (sweep >= 0) {
    cairo_arc(cairo, 0, 0, 1, start, start + sweep);
  } else {
    cairo_arc_negative(cairo, 0, 0, 1, start, start + sweep);
  }
  cairo_restore(cairo);
}

// False, with no path made, for fewer points than needed or one Cairo cannot draw.
bool points_path(cairo_t* cairo, std::span<const CanvasPoint> points, std::size_t needed) {
  if (points.size() < needed ||
      !std::all_of(points.begin(), points.end(), [](CanvasPoint p) { return finite(p); })) {
    return false;
  }
  cairo_new_path(cairo);
  // Reading the first point relies on needed being at least 1; the callers pass 2 for lines and 3
  // for polygons.
  cairo_move_to(cairo, points[0].x, points[0].y);
  for (CanvasPoint point : points.subspan(1)) cairo_line_to(cairo, point.x, point.y);
  return true;
}

// False, with no path made, for a box Cairo cannot draw.
bool ellipse_path(cairo_t* cairo, CanvasRect box) {
  // A zero width or height would make the scale in add_arc singular. Negative sizes pass and
  // mirror the ellipse about its centre.
  if (!finite(box) || box.width == 0 || box.height == 0) return false;
  cairo_new_path(cairo);
  add_arc(cairo, box, 0, 2 * std::numbers::pi);
  // Closing joins the end to the start, so a stroked outline has a line join there and not two
  // butt caps.
  cairo_close_path(cairo);
  return true;
}

// Strokes the current path with the stored pen and leaves the path empty. The width is measured in
// the transform in force now, so a frame scaled by 2 draws a pen of 1.5 three pixels wide.
CanvasResult stroke(Canvas& canvas) {
  cairo_t* cairo = canvas.handles().cairo;
  set_source_argb(cairo, canvas.handles().pen);
  cairo_set_line_width(cairo, canvas.handles().pen_width);
  cairo_stroke(cairo);
  return cairo_result(cairo);
}

CanvasResult fill(Canvas& canvas) {
  cairo_t* cairo = canvas.handles().cairo;
  set_source_argb(cairo, canvas.handles().brush);
  cairo_fill(cairo);
  return cairo_result(cairo);
}

}  // namespace

// Holds just the latest presentation, since present_canvas overwrites it. The object is
// deliberately never destroyed, so it can still be used while other statics are being torn down.
std::optional<StandinPresentation>& standin_last_presentation() {
  static auto& presentation = *new std::optional<StandinPresentation>;
  return presentation;
}

GraphicsSession::~GraphicsSession() = default;

std::expected<GraphicsSession, CanvasError> start_graphics() { return GraphicsSession(0); }

// Either pointer may still be null, as when creating the surface failed before a context was made.
CanvasHandles::~CanvasHandles() {
  if (cairo) cairo_destroy(cairo);
  if (surface) cairo_surface_destroy(surface);
}

std::expected<Canvas, CanvasError> create_canvas(std::int32_t width, std::int32_t height) {
  if (auto refused = canvas_size_error(width, height)) return std::unexpected(*refused);
  CanvasHandlesPtr handles = make_canvas_handles();
  handles->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Cairo reports a failed creation through the surface's status and not through a null pointer,
  // so the status has to be asked before a context is made on it.
  if (const cairo_status_t status = cairo_surface_status(handles->surface);
      status != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(status == CAIRO_STATUS_NO_MEMORY
                               ? CanvasError{ERROR_NOT_ENOUGH_MEMORY, {}}
                               : cairo_error(status));
  }
  handles->cairo = new_context(handles->surface);
  return Canvas(std::move(handles), width, height);
}

// Starts a frame: clears everything, then maps a point p to p * scale + offset. With scale 2 and
// offset 10, x = 5 lands on pixel 20. If the scale or offset is refused, the canvas is already
// cleared and keeps the identity transform.
CanvasResult begin_canvas_frame(Canvas& canvas, float scale_x, float scale_y, float offset_x,
                                float offset_y) {
  CanvasHandles& handles = canvas.handles();
  // A Cairo context that failed stays failed; a new frame starts on a fresh one.
  if (cairo_status(handles.cairo) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(handles.cairo);
    handles.cairo = new_context(handles.surface);
  }
  cairo_t* cairo = handles.cairo;
  // The clip goes first, because clearing paints only inside it and a clip left from the last
  // frame would keep old pixels outside it.
  cairo_reset_clip(cairo);
  cairo_identity_matrix(cairo);
  cairo_save(cairo);
  // CLEAR makes the pixels fully transparent. The save and restore around it bring back the normal
  // operator, without which later shapes would erase instead of draw.
  cairo_set_operator(cairo, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cairo);
  cairo_restore(cairo);
  // A singular matrix would leave the Cairo context failed for good.
  const auto usable = [](float scale) { return std::isfinite(scale) && scale != 0.0f; };
  if (!usable(scale_x) || !usable(scale_y) || !std::isfinite(offset_x) ||
      !std::isfinite(offset_y)) {
    return std::unexpected(cairo_error(CAIRO_STATUS_INVALID_MATRIX));
  }
  // Translating before scaling keeps the offset in surface pixels; the other order would multiply
  // it by the scale.
  cairo_translate(cairo, offset_x, offset_y);
  cairo_scale(cairo, scale_x, scale_y);
  if (const cairo_status_t status = cairo_status(cairo); status != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(cairo_error(status));
  }
  return {};
}

CanvasResult present_canvas(const Canvas& canvas, WindowHandle window, std::int32_t x,
                            std::int32_t y) {
  if (window == 0) return std::unexpected(CanvasError{ERROR_INVALID_WINDOW_HANDLE, {}});
  auto pixels = canvas_pixels(canvas);
  if (!pixels) return std::unexpected(pixels.error());
  // The pixels are copied because the span points into the surface, which the next frame changes.
  standin_last_presentation() = StandinPresentation{
      window, x, y, canvas.width(), canvas.height(), {pixels->begin(), pixels->end()}};
  return {};
}

// Leaves argb behind as the canvas's brush for later fills.
CanvasResult fill_canvas_rectangle(Canvas& canvas, std::uint32_t argb, float x, float y,
                                   float width, float height) {
  if (auto ok = set_canvas_brush(canvas, argb); !ok) return ok;
  // This adds to the current path without starting a new one. It relies on each earlier stroke,
  // fill or clip having emptied the path.
  cairo_rectangle(canvas.handles().cairo, x, y, width, height);
  return fill(canvas);
}

CanvasResult set_canvas_pen(Canvas& canvas, std::uint32_t argb, float width) {
  // A refused width leaves both the old colour and the old width in place.
  if (!std::isfinite(width) || width < 0) return refused_shape();
  canvas.handles().pen = argb;
  canvas.handles().pen_width = width;
  return {};
}

CanvasResult set_canvas_brush(Canvas& canvas, std::uint32_t argb) {
  canvas.handles().brush = argb;
  return {};
}

CanvasResult draw_canvas_lines(Canvas& canvas, std::span<const CanvasPoint> points) {
  if (!points_path(canvas.handles().cairo, points, 2)) return refused_shape();
  return stroke(canvas);
}

CanvasResult fill_canvas_polygon(Canvas& canvas, std::span<const CanvasPoint> points) {
  if (!points_path(canvas.handles().cairo, points, 3)) return refused_shape();
  cairo_close_path(canvas.handles().cairo);
  return fill(canvas);
}

CanvasResult fill_canvas_ellipse(Canvas& canvas, CanvasRect box) {
  if (!ellipse_path(canvas.handles().cairo, box)) return refused_shape();
  return fill(canvas);
}

CanvasResult draw_canvas_ellipse(Canvas& canvas, CanvasRect box) {
  if (!ellipse_path(canvas.handles().cairo, box)) return refused_shape();
  return stroke(canvas);
}

// Replaces the clip with one outline made of the arcs in order, each joined to the next by a
// straight line. Four 90 degree corner arcs starting at 180, 270, 0 and 90 degrees thus give a
// rounded rectangle. An empty list gives an empty clip, which hides all later drawing.
CanvasResult clip_canvas_to_arcs(Canvas& canvas, std::span<const CanvasArc> arcs) {
  constexpr double radians = std::numbers::pi / 180.0;
  // All arcs are checked before the context is touched, so a refusal leaves the old clip standing.
  for (const CanvasArc& arc : arcs) {
    if (!finite(arc.box) || arc.box.width == 0 || arc.box.height == 0 ||
        !std::isfinite(arc.start_degrees) || !std::isfinite(arc.sweep_degrees)) {
      return refused_shape();
    }
  }
  cairo_t* cairo = canvas.handles().cairo;
  cairo_new_path(cairo);
  for (const CanvasArc& arc : arcs) {
    add_arc(cairo, arc.box, static_cast<double>(arc.start_degrees) * radians,
            static_cast<double>(arc.sweep_degrees) * radians);
  }
  cairo_close_path(cairo);
  // cairo_clip intersects with the clip in force, so the old one has to go first. Resetting it
  // leaves the path alone.
  cairo_reset_clip(cairo);
  cairo_clip(cairo);
  return cairo_result(cairo);
}

CanvasResult reset_canvas_transform(Canvas& canvas) {
  cairo_identity_matrix(canvas.handles().cairo);
  return cairo_result(canvas.handles().cairo);
}

// Wraps the caller's pixels without copying them, so they must outlive the image and stay put.
// Rows are packed at 4 * width bytes; a 10 by 5 image needs exactly 200 bytes.
std::expected<CanvasImage, CanvasError> create_canvas_image(std::span<std::uint8_t> pixels,
                                                            std::int32_t width,
                                                            std::int32_t height) {
  if (auto refused = canvas_size_error(width, height)) return std::unexpected(*refused);
  if (pixels.size() != static_cast<std::size_t>(width) * height * 4) {
    return std::unexpected(cairo_error(CAIRO_STATUS_INVALID_SIZE));
  }
  cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32,
                                                                 width, height, 4 * width);
  if (const cairo_status_t status = cairo_surface_status(surface); status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::unexpected(cairo_error(status));
  }
  return CanvasImage{
      CanvasImagePtr(reinterpret_cast<CanvasImageHandle*>(surface),
                     [](CanvasImageHandle* handle) {
                       cairo_surface_destroy(reinterpret_cast<cairo_surface_t*>(handle));
                     }),
      width, height};
}

CanvasResult draw_canvas_image(Canvas& canvas, const CanvasImage& image, CanvasRect target) {
  if (!image.handle || !finite(target) || target.width == 0 || target.height == 0) {
    return refused_shape();
  }
  cairo_t* cairo = canvas.handles().cairo;
  cairo_save(cairo);
  cairo_translate(cairo, target.x, target.y);
  // From here one unit is one image pixel. A 100 by 50 image drawn into a 200 by 200 target is
  // scaled by 2 and 4, and the rectangle below is given in image size.
  cairo_scale(cairo, target.width / image.width, target.height / image.height);
  // The pattern is fixed to the transform in force when it is set, so this must follow the
  // translate and scale.
  cairo_set_source_surface(cairo, reinterpret_cast<cairo_surface_t*>(image.handle.get()), 0, 0);
  // The edge pixels carry on to the rectangle's border instead of fading out.
  cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_PAD);
  cairo_rectangle(cairo, 0, 0, image.width, image.height);
  cairo_fill(cairo);
  cairo_restore(cairo);
  return cairo_result(cairo);
}

// Goes from the DC to its selected bitmap and copies the canvas into the bitmap's top left corner.
// A DC that still holds the stock bitmap is refused, as that handle has no entry in bitmaps.
CanvasResult copy_canvas_to_dc(const Canvas& canvas, GdiHandle dc) {
  StandinDesktop& desktop = standin_desktop();
  const auto selected = desktop.memory_dcs.find(dc);
  if (selected == desktop.memory_dcs.end()) {
    return std::unexpected(CanvasError{ERROR_INVALID_HANDLE, {}});
  }
  const auto bitmap = desktop.bitmaps.find(selected->second);
  // A width of 0 would divide by zero in the row count below.
  if (bitmap == desktop.bitmaps.end() || bitmap->second.width == 0) {
    return std::unexpected(CanvasError{ERROR_INVALID_HANDLE, {}});
  }
  auto pixels = canvas_pixels(canvas);
  if (!pixels) return std::unexpected(pixels.error());
  // Like BitBlt, only what fits the target is copied.
  std::vector<std::uint8_t>& bits = bitmap->second.bits;
  const std::size_t target_width = bitmap->second.width;
  // The bitmap stores no height, so it is worked out from the byte count: 8000 bytes at width 50
  // make 40 rows. A 60 by 30 canvas then copies 30 rows of 200 bytes, stepping 240 bytes in the
  // source and 200 in the target.
  const std::size_t rows = std::min<std::size_t>(canvas.height(), bits.size() / (4 * target_width));
  const std::size_t row_bytes = 4 * std::min<std::size_t>(canvas.width(), target_width);
  for (std::size_t row = 0; row < rows; ++row) {
    std::memcpy(bits.data() + row * target_width * 4, pixels->data() + row * canvas.width() * 4,
                row_bytes);
  }
  return {};
}

// Returns a view of the surface's own memory, valid while the canvas keeps that surface and
// changed by later drawing.
std::expected<std::span<const std::uint8_t>, CanvasError> canvas_pixels(const Canvas& canvas) {
  cairo_surface_t* surface = canvas.handles().surface;
  // Cairo may hold drawing back, so it must be flushed before the bytes are read directly.
  cairo_surface_flush(surface);
  const auto size = static_cast<std::size_t>(canvas.width()) * canvas.height() * 4;
  return std::span<const std::uint8_t>(cairo_image_surface_get_data(surface), size);
}

}  // namespace zn::platform
