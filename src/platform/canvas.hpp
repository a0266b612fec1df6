// The off-screen drawing surface of the user interface: one top-down 32-bit premultiplied
// BGRA pixel buffer (0xAARRGGBB as a little-endian word) that GDI and GDI+ share on Windows
// and a Cairo image surface stands in for on Linux. Used on the UI thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/desktop.hpp"
#include "platform/system_error.hpp"

namespace zn::platform {

// A system error code, or, when text is not empty, a failure that has only a text.
struct CanvasError {
  SystemErrorCode code = 0;
  std::string text;

  friend bool operator==(const CanvasError&, const CanvasError&) = default;
};

// Keeps the graphics library started; the canvas functions need one alive.
class GraphicsSession {
 public:
  explicit GraphicsSession(std::uintptr_t token) : token_(token) {}
  GraphicsSession(GraphicsSession&& other) noexcept;
  GraphicsSession& operator=(GraphicsSession&&) = delete;
  ~GraphicsSession();

 private:
  std::uintptr_t token_ = 0;
  bool owned_ = true;
};

[[nodiscard]] std::expected<GraphicsSession, CanvasError> start_graphics();

// The operating system's objects of one canvas, defined by each side in its
// canvas_handles.hpp.
struct CanvasHandles;
// Owns a canvas's handles; the deleter is bound where the side creates them, the one place
// their type is complete.
using CanvasHandlesPtr = std::unique_ptr<CanvasHandles, void (*)(CanvasHandles*)>;
template <class Handles = CanvasHandles>
CanvasHandlesPtr make_canvas_handles() {
  return CanvasHandlesPtr(new Handles, [](Handles* handles) { delete handles; });
}

// A picture that canvases draw from, made over pixels its creator keeps alive and unmoved
// for as long as the picture exists.
struct CanvasImageHandle;
using CanvasImagePtr = std::unique_ptr<CanvasImageHandle, void (*)(CanvasImageHandle*)>;
struct CanvasImage {
  CanvasImagePtr handle{nullptr, [](CanvasImageHandle*) {}};
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// In drawing units: the frame's transform applies to them until reset_canvas_transform.
struct CanvasPoint {
  float x = 0;
  float y = 0;
  friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

struct CanvasRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

// An arc of the ellipse inscribed in box, angles in degrees clockwise from the x axis.
struct CanvasArc {
  CanvasRect box;
  float start_degrees = 0;
  float sweep_degrees = 0;
};

class Canvas {
 public:
  Canvas(CanvasHandlesPtr handles, std::int32_t width, std::int32_t height)
      : handles_(std::move(handles)), width_(width), height_(height) {}

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  CanvasHandles& handles() const { return *handles_; }

 private:
  CanvasHandlesPtr handles_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
};

using CanvasResult = std::expected<void, CanvasError>;

[[nodiscard]] std::expected<Canvas, CanvasError> create_canvas(std::int32_t width,
                                                               std::int32_t height);
// Clears every pixel to 0 and leaves no clip; a drawing point (x, y) then lands on the pixel
// position (x * scale_x + offset_x, y * scale_y + offset_y).
CanvasResult begin_canvas_frame(Canvas& canvas, float scale_x, float scale_y, float offset_x,
                                float offset_y);
// Makes the canvas the whole content of the layered window, its top-left corner at (x, y).
CanvasResult present_canvas(const Canvas& canvas, WindowHandle window, std::int32_t x,
                            std::int32_t y);
// Fills the rectangle in drawing units with the canvas's brush, set to argb first.
CanvasResult fill_canvas_rectangle(Canvas& canvas, std::uint32_t argb, float x, float y,
                                   float width, float height);
// The canvas's one pen and one brush serve every shape; these set them for the next ones.
// Lines have round joins and flat ends; fills use the alternate (even-odd) rule.
CanvasResult set_canvas_pen(Canvas& canvas, std::uint32_t argb, float width);
CanvasResult set_canvas_brush(Canvas& canvas, std::uint32_t argb);
// Joined line segments through the points, with the pen.
CanvasResult draw_canvas_lines(Canvas& canvas, std::span<const CanvasPoint> points);
// The closed polygon of the points, with the brush.
CanvasResult fill_canvas_polygon(Canvas& canvas, std::span<const CanvasPoint> points);
// The ellipse inscribed in box.
CanvasResult fill_canvas_ellipse(Canvas& canvas, CanvasRect box);
CanvasResult draw_canvas_ellipse(Canvas& canvas, CanvasRect box);
// One closed figure of the arcs, each joined to the next by a straight line, replaces the
// clip until the next frame.
CanvasResult clip_canvas_to_arcs(Canvas& canvas, std::span<const CanvasArc> arcs);
// Back to pixel coordinates.
CanvasResult reset_canvas_transform(Canvas& canvas);

// width x height premultiplied BGRA pixels, rows top-down, stride 4 x width.
[[nodiscard]] std::expected<CanvasImage, CanvasError> create_canvas_image(
    std::span<std::uint8_t> pixels, std::int32_t width, std::int32_t height);
// The whole image stretched onto target.
CanvasResult draw_canvas_image(Canvas& canvas, const CanvasImage& image, CanvasRect target);

// Copies the canvas to position (0, 0) of a device context.
CanvasResult copy_canvas_to_dc(const Canvas& canvas, GdiHandle dc);

// The pixels as drawn so far, width x height x 4 bytes, rows top-down.
[[nodiscard]] std::expected<std::span<const std::uint8_t>, CanvasError> canvas_pixels(
    const Canvas& canvas);

// 0 is success; anything else is "GDI+ (status)".
CanvasResult check_gdiplus_status(std::int32_t status);
// Why a canvas of this size cannot exist: "empty canvas" for a side of 0 or less, the
// invalid-parameter code for rows too long to count in bytes; none for a fine size.
std::optional<CanvasError> canvas_size_error(std::int32_t width, std::int32_t height);

}  // namespace zn::platform
