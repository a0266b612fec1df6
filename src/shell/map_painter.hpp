// What map drawing asks of a drawing surface. The frame, the clip and the transform reset
// report failure; a shape that fails is simply left out.
#pragma once

#include <cstdint>
#include <span>

#include "platform/canvas.hpp"

namespace zn {

struct RegionImage;

class MapPainter {
 public:
  virtual ~MapPainter() = default;

  // The surface's size in pixels.
  virtual std::int32_t width() const = 0;
  virtual std::int32_t height() const = 0;

  virtual platform::CanvasResult begin_frame(float scale_x, float scale_y, float offset_x,
                                             float offset_y) = 0;
  // One closed figure of arcs (joined by straight lines) becomes the clip.
  virtual platform::CanvasResult clip_to_arcs(std::span<const platform::CanvasArc> arcs) = 0;
  // From here on coordinates are pixels.
  virtual platform::CanvasResult reset_transform() = 0;

  virtual void set_pen(std::uint32_t argb, float width) = 0;
  virtual void set_brush(std::uint32_t argb) = 0;
  virtual void draw_lines(std::span<const platform::CanvasPoint> points) = 0;
  virtual void fill_polygon(std::span<const platform::CanvasPoint> points) = 0;
  virtual void fill_ellipse(platform::CanvasRect box) = 0;
  virtual void draw_ellipse(platform::CanvasRect box) = 0;
  virtual void draw_image(const RegionImage& image, platform::CanvasRect target) = 0;
};

// Draws on a canvas.
class CanvasPainter final : public MapPainter {
 public:
  explicit CanvasPainter(platform::Canvas& canvas) : canvas_(canvas) {}

  std::int32_t width() const override { return canvas_.width(); }
  std::int32_t height() const override { return canvas_.height(); }
  platform::CanvasResult begin_frame(float scale_x, float scale_y, float offset_x,
                                     float offset_y) override;
  platform::CanvasResult clip_to_arcs(std::span<const platform::CanvasArc> arcs) override;
  platform::CanvasResult reset_transform() override;
  void set_pen(std::uint32_t argb, float width) override;
  void set_brush(std::uint32_t argb) override;
  void draw_lines(std::span<const platform::CanvasPoint> points) override;
  void fill_polygon(std::span<const platform::CanvasPoint> points) override;
  void fill_ellipse(platform::CanvasRect box) override;
  void draw_ellipse(platform::CanvasRect box) override;
  void draw_image(const RegionImage& image, platform::CanvasRect target) override;

 private:
  platform::Canvas& canvas_;
};

}  // namespace zn
