#include <cairo.h>

#include <string>

#include "platform/panel_canvas.hpp"
#include "platform/standin/canvas_handles.hpp"

namespace zn::platform {
namespace {

// The panel's face is missing on Linux; this one has the Korean glyphs.
constexpr const char* STANDIN_FONT_FACE = "NanumGothic";
constexpr const char* ELLIPSIS = "…";

void set_source_rgb(cairo_t* cairo, std::uint32_t rgb) {
  cairo_set_source_rgb(cairo, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
}

double advance(cairo_t* cairo, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cairo, text.c_str(), &extents);
  return extents.x_advance;
}

// Whole code points dropped from the end until the text and an ellipsis fit.
std::string fitted(cairo_t* cairo, std::string text, double width) {
  if (advance(cairo, text) <= width) return text;
  while (!text.empty()) {
    do {
      text.pop_back();
    } while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80);
    if (!text.empty()) text.pop_back();
    if (advance(cairo, text + ELLIPSIS) <= width) break;
  }
  return text + ELLIPSIS;
}

class CairoPanelPainter final : public PanelPainter {
 public:
  explicit CairoPanelPainter(cairo_t* cairo) : cairo_(cairo) {
    cairo_select_font_face(cairo_, STANDIN_FONT_FACE, CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cairo_, PANEL_FONT_UNITS);
  }
  void fill(UnitRect rect, std::uint32_t rgb) override {
    set_source_rgb(cairo_, rgb);
    cairo_rectangle(cairo_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    cairo_fill(cairo_);
  }
  void text(std::string_view utf8, UnitRect rect, std::uint32_t rgb, TextAlign align) override {
    const double width = rect.right - rect.left;
    if (width <= 0) return;
    const std::string line = fitted(cairo_, std::string(utf8), width);
    const double line_width = advance(cairo_, line);
    double x = rect.left;
    if (align == TextAlign::centre) x += (width - line_width) / 2;
    if (align == TextAlign::right) x = rect.right - line_width;
    cairo_font_extents_t font;
    cairo_font_extents(cairo_, &font);
    const double y =
        rect.top + (rect.bottom - rect.top - font.ascent - font.descent) / 2 + font.ascent;
    cairo_save(cairo_);
    cairo_rectangle(cairo_, rect.left, rect.top, width, rect.bottom - rect.top);
    cairo_clip(cairo_);
    set_source_rgb(cairo_, rgb);
    cairo_move_to(cairo_, x, y);
    cairo_show_text(cairo_, line.c_str());
    cairo_restore(cairo_);
  }

 private:
  cairo_t* cairo_;
};

}  // namespace

CanvasResult paint_panel_canvas(Canvas& canvas, std::uint32_t dpi, const PanelDrawing& drawing) {
  cairo_t* cairo = canvas.handles().cairo;
  cairo_save(cairo);
  cairo_identity_matrix(cairo);
  cairo_scale(cairo, dpi / 96.0, dpi / 96.0);
  {
    CairoPanelPainter painter(cairo);
    drawing(painter);
  }
  cairo_restore(cairo);
  if (const cairo_status_t status = cairo_status(cairo); status != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(CanvasError{0, cairo_status_to_string(status)});
  }
  return {};
}

std::expected<std::span<std::uint8_t>, CanvasError> writable_canvas_pixels(Canvas& canvas) {
  cairo_surface_t* surface = canvas.handles().surface;
  cairo_surface_flush(surface);
  const auto size = static_cast<std::size_t>(canvas.width()) * canvas.height() * 4;
  return std::span<std::uint8_t>(cairo_image_surface_get_data(surface), size);
}

}  // namespace zn::platform
