// A painter that keeps every call, with the pen or brush in force, for checking what map
// drawing asks for without any pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas.hpp"
#include "shell/map_painter.hpp"
#include "shell/region_image.hpp"

namespace zn {

struct PaintCall {
  enum class Kind { frame, clip, reset_transform, lines, polygon, fill_ellipse, ellipse, image };
  Kind kind = Kind::frame;
  std::uint32_t colour = 0;  // the pen's for lines and outlines, the brush's for fills
  float pen_width = 0;       // lines and outlines only
  std::vector<platform::CanvasPoint> points;
  platform::CanvasRect box;  // ellipses and images
  std::string image_key;
  std::vector<float> frame;               // scale x, scale y, offset x, offset y
  std::vector<platform::CanvasArc> arcs;  // the clip's figure
};

class RecordingPainter final : public MapPainter {
 public:
  RecordingPainter(std::int32_t width, std::int32_t height) : width_(width), height_(height) {}

  std::vector<PaintCall> calls;
  // A failure to give back from the next checked call of that kind.
  std::optional<platform::CanvasError> fail_clip;

  std::int32_t width() const override { return width_; }
  std::int32_t height() const override { return height_; }

  platform::CanvasResult begin_frame(float sx, float sy, float ox, float oy) override {
    record(PaintCall::Kind::frame, 0, 0).frame = {sx, sy, ox, oy};
    return {};
  }
  platform::CanvasResult clip_to_arcs(std::span<const platform::CanvasArc> arcs) override {
    if (fail_clip) return std::unexpected(*std::exchange(fail_clip, std::nullopt));
    record(PaintCall::Kind::clip, 0, 0).arcs.assign(arcs.begin(), arcs.end());
    return {};
  }
  platform::CanvasResult reset_transform() override {
    record(PaintCall::Kind::reset_transform, 0, 0);
    return {};
  }
  void set_pen(std::uint32_t argb, float width) override {
    pen_ = argb;
    pen_width_ = width;
  }
  void set_brush(std::uint32_t argb) override { brush_ = argb; }
  void draw_lines(std::span<const platform::CanvasPoint> points) override {
    record(PaintCall::Kind::lines, pen_, pen_width_).points.assign(points.begin(), points.end());
  }
  void fill_polygon(std::span<const platform::CanvasPoint> points) override {
    record(PaintCall::Kind::polygon, brush_, 0).points.assign(points.begin(), points.end());
  }
  void fill_ellipse(platform::CanvasRect box) override {
    record(PaintCall::Kind::fill_ellipse, brush_, 0).box = box;
  }
  void draw_ellipse(platform::CanvasRect box) override {
    record(PaintCall::Kind::ellipse, pen_, pen_width_).box = box;
  }
  void draw_image(const RegionImage& image, platform::CanvasRect target) override {
    PaintCall& call = record(PaintCall::Kind::image, 0, 0);
    call.box = target;
    call.image_key = image.key;
  }

  // The calls of one kind in one colour, in order.
  std::vector<PaintCall> of(PaintCall::Kind kind, std::uint32_t colour) const {
    std::vector<PaintCall> found;
    for (const PaintCall& call : calls) {
      if (call.kind == kind && call.colour == colour) found.push_back(call);
    }
    return found;
  }

 private:
  PaintCall& record(PaintCall::Kind kind, std::uint32_t colour, float pen_width) {
    PaintCall& call = calls.emplace_back();
    call.kind = kind;
    call.colour = colour;
    call.pen_width = pen_width;
    return call;
  }

  std::int32_t width_;
  std::int32_t height_;
  std::uint32_t pen_ = 0xFF000000u;
  float pen_width_ = 1;
  std::uint32_t brush_ = 0xFF000000u;
};

}  // namespace zn
