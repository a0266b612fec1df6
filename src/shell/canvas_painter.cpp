#include "shell/map_painter.hpp"
#include "shell/region_image.hpp"

namespace zn {

using namespace platform;

CanvasResult CanvasPainter::begin_frame(float scale_x, float scale_y, float offset_x,
                                        float offset_y) {
  return begin_canvas_frame(canvas_, scale_x, scale_y, offset_x, offset_y);
}

CanvasResult CanvasPainter::clip_to_arcs(std::span<const CanvasArc> arcs) {
  return clip_canvas_to_arcs(canvas_, arcs);
}

CanvasResult CanvasPainter::reset_transform() { return reset_canvas_transform(canvas_); }

// The shapes' own failures leave them out, as nothing later depends on them.
void CanvasPainter::set_pen(std::uint32_t argb, float width) {
  (void)set_canvas_pen(canvas_, argb, width);
}

void CanvasPainter::set_brush(std::uint32_t argb) { (void)set_canvas_brush(canvas_, argb); }

void CanvasPainter::draw_lines(std::span<const CanvasPoint> points) {
  (void)draw_canvas_lines(canvas_, points);
}

void CanvasPainter::fill_polygon(std::span<const CanvasPoint> points) {
  (void)fill_canvas_polygon(canvas_, points);
}

void CanvasPainter::fill_ellipse(CanvasRect box) { (void)fill_canvas_ellipse(canvas_, box); }

void CanvasPainter::draw_ellipse(CanvasRect box) { (void)draw_canvas_ellipse(canvas_, box); }

void CanvasPainter::draw_image(const RegionImage& image, CanvasRect target) {
  (void)draw_canvas_image(canvas_, image.image, target);
}

}  // namespace zn
