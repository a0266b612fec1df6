#include <cairo.h>

#include <cmath>
#include <utility>

#include "platform/canvas.hpp"
#include "platform/standin/canvas_handles.hpp"
#include "platform/standin/canvas_standin.hpp"

namespace zn::platform {

namespace {

constexpr SystemErrorCode ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr SystemErrorCode ERROR_INVALID_WINDOW_HANDLE = 1400;

CanvasError cairo_error(cairo_status_t status) {
  return CanvasError{0, cairo_status_to_string(status)};
}

void set_source_argb(cairo_t* cairo, std::uint32_t argb) {
  const auto channel = [argb](int shift) { return ((argb >> shift) & 0xFFu) / 255.0; };
  cairo_set_source_rgba(cairo, channel(16), channel(8), channel(0), channel(24));
}

}  // namespace

std::optional<StandinPresentation>& standin_last_presentation() {
  static auto& presentation = *new std::optional<StandinPresentation>;
  return presentation;
}

GraphicsSession::~GraphicsSession() = default;

std::expected<GraphicsSession, CanvasError> start_graphics() { return GraphicsSession(0); }

CanvasHandles::~CanvasHandles() {
  if (cairo) cairo_destroy(cairo);
  if (surface) cairo_surface_destroy(surface);
}

std::expected<Canvas, CanvasError> create_canvas(std::int32_t width, std::int32_t height) {
  if (auto refused = canvas_size_error(width, height)) return std::unexpected(*refused);
  CanvasHandlesPtr handles = make_canvas_handles();
  handles->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (const cairo_status_t status = cairo_surface_status(handles->surface);
      status != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(status == CAIRO_STATUS_NO_MEMORY
                               ? CanvasError{ERROR_NOT_ENOUGH_MEMORY, {}}
                               : cairo_error(status));
  }
  handles->cairo = cairo_create(handles->surface);
  cairo_set_antialias(handles->cairo, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_line_join(handles->cairo, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(handles->cairo, 1.0);
  return Canvas(std::move(handles), width, height);
}

CanvasResult begin_canvas_frame(Canvas& canvas, float scale_x, float scale_y, float offset_x,
                                float offset_y) {
  cairo_t* cairo = canvas.handles().cairo;
  cairo_reset_clip(cairo);
  cairo_identity_matrix(cairo);
  cairo_save(cairo);
  cairo_set_operator(cairo, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cairo);
  cairo_restore(cairo);
  // A singular matrix would leave the Cairo context failed for good.
  const auto usable = [](float scale) { return std::isfinite(scale) && scale != 0.0f; };
  if (!usable(scale_x) || !usable(scale_y) || !std::isfinite(offset_x) ||
      !std::isfinite(offset_y)) {
    return std::unexpected(cairo_error(CAIRO_STATUS_INVALID_MATRIX));
  }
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
  standin_last_presentation() = StandinPresentation{
      window, x, y, canvas.width(), canvas.height(), {pixels->begin(), pixels->end()}};
  return {};
}

CanvasResult fill_canvas_rectangle(Canvas& canvas, std::uint32_t argb, float x, float y,
                                   float width, float height) {
  cairo_t* cairo = canvas.handles().cairo;
  set_source_argb(cairo, argb);
  cairo_rectangle(cairo, x, y, width, height);
  cairo_fill(cairo);
  if (const cairo_status_t status = cairo_status(cairo); status != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(cairo_error(status));
  }
  return {};
}

std::expected<std::span<const std::uint8_t>, CanvasError> canvas_pixels(const Canvas& canvas) {
  cairo_surface_t* surface = canvas.handles().surface;
  cairo_surface_flush(surface);
  const auto size = static_cast<std::size_t>(canvas.width()) * canvas.height() * 4;
  return std::span<const std::uint8_t>(cairo_image_surface_get_data(surface), size);
}

}  // namespace zn::platform
