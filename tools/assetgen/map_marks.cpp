/*
 * Draws icons and place names over a picture with Cairo. draw_map_marks turns map positions and
 * sizes into pixels through the frame; each item is then drawn on a small transparent Stamp, which
 * is blended into the picture and clipped at its edges. Icons go first, so names end up on top of
 * them. The font is obtained before anything is drawn, so a font failure returns its error with
 * the picture untouched.
 */
#include "assetgen/map_marks.hpp"

#include "assetgen/korean_font.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace zn::assetgen {

namespace {

// A small Cairo surface drawn on its own and laid over the picture at (left, top).
class Stamp {
 public:
  // A new image surface starts fully transparent, so only what is drawn on it reaches the picture.
  // surface_ has to be declared before cr_, which is created from it.
  Stamp(int width, int height)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
        cr_(cairo_create(surface_)) {}
  ~Stamp() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  // The stamp owns both Cairo objects; a copy would destroy them a second time.
  Stamp(const Stamp&) = delete;
  Stamp& operator=(const Stamp&) = delete;

  cairo_t* cr() { return cr_; }

  void composite(Picture& picture, int left, int top) {
    // Cairo must finish pending drawing before the bytes are read directly.
    cairo_surface_flush(surface_);
    const int w = cairo_image_surface_get_width(surface_);
    const int h = cairo_image_surface_get_height(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    for (int y = 0; y < h; ++y) {
      const int py = top + y;
      if (py < 0 || py >= picture.height) {
        continue;
      }
      for (int x = 0; x < w; ++x) {
        const int px = left + x;
        if (px < 0 || px >= picture.width) {
          continue;
        }
        // Premultiplied B, G, R, A in native (little-endian) order.
        const unsigned char* s = data + y * stride + x * 4;
        const int a = s[3];
        if (a == 0) {
          continue;
        }
        std::uint8_t* d =
            &picture
                 .pixels[(static_cast<std::size_t>(py) * static_cast<std::size_t>(picture.width) +
                          static_cast<std::size_t>(px)) *
                         3];
        const int src[3] = {s[2], s[1], s[0]};
        for (int k = 0; k < 3; ++k) {
          // The source is already multiplied by alpha, so it is added to the remaining share of
          // the old pixel: alpha 128, source 100 and old 200 give 100 + (200 * 127 + 127) / 255 =
          // 200. A premultiplied channel does not exceed alpha, so the sum stays within 255.
          d[k] = static_cast<std::uint8_t>(src[k] + (d[k] * (255 - a) + 127) / 255);
        }
      }
    }
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

void draw_icon(Picture& picture, double cx, double cy, double size, IconKind kind) {
  // Leaves room for the outline, half of whose width falls outside the shape: size 10 gives a
  // 20-pixel stamp for a shape at most 10 across.
  const int extent = static_cast<int>(std::ceil(size * 1.6)) + 4;
  Stamp stamp(extent, extent);
  cairo_t* cr = stamp.cr();
  const double c = extent * 0.5;
  const double r = size * 0.5;
  cairo_set_line_width(cr, std::max(1.5, size * 0.12));
  switch (kind) {
    case IconKind::waypoint:
      cairo_move_to(cr, c, c - r);
      cairo_line_to(cr, c + r, c);
      cairo_line_to(cr, c, c + r);
      cairo_line_to(cr, c - r, c);
      cairo_close_path(cr);
      cairo_set_source_rgb(cr, 0.25, 0.55, 1.0);
      break;
    case IconKind::town:
      cairo_arc(cr, c, c, r * 0.8, 0.0, 2.0 * M_PI);
      cairo_set_source_rgb(cr, 0.95, 0.62, 0.12);
      break;
    case IconKind::dungeon:
      cairo_move_to(cr, c, c - r);
      cairo_line_to(cr, c + r * 0.9, c + r * 0.75);
      cairo_line_to(cr, c - r * 0.9, c + r * 0.75);
      cairo_close_path(cr);
      cairo_set_source_rgb(cr, 0.86, 0.12, 0.1);
      break;
  }
  // The path is kept so the same shape can be outlined; the stroke comes second and covers the
  // edge of the fill.
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.04, 0.04, 0.05);
  cairo_stroke(cr);
  // Stamps land on whole pixels, so an icon can sit up to half a pixel off its exact place.
  stamp.composite(picture, static_cast<int>(std::lround(cx - c)),
                  static_cast<int>(std::lround(cy - c)));
}

void draw_label(Picture& picture, cairo_font_face_t* font, double cx, double cy, double size,
                const std::string& text) {
  // The stamp's size depends on the text's extents, so they are measured first on a throwaway
  // surface. Font, size and options must match those set on the stamp below, or the letters may
  // not fit.
  cairo_surface_t* probe_surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* probe = cairo_create(probe_surface);
  cairo_set_font_face(probe, font);
  cairo_set_font_size(probe, size);
  set_stable_font_options(probe);
  cairo_text_extents_t extents;
  cairo_text_extents(probe, text.c_str(), &extents);
  cairo_destroy(probe);
  cairo_surface_destroy(probe_surface);

  const int w = static_cast<int>(std::ceil(extents.width)) + 8;
  const int h = static_cast<int>(std::ceil(extents.height)) + 8;
  Stamp stamp(w, h);
  cairo_t* cr = stamp.cr();
  cairo_set_font_face(cr, font);
  cairo_set_font_size(cr, size);
  set_stable_font_options(cr);
  // Moves the text origin so that the ink starts 4 pixels in from the left and top: bearings of
  // 1.5 and -20 give the origin (2.5, 24).
  const double ox = 4.0 - extents.x_bearing;
  const double oy = 4.0 - extents.y_bearing;
  // A dark halo, then the near-white letters.
  cairo_move_to(cr, ox, oy);
  cairo_text_path(cr, text.c_str());
  cairo_set_source_rgba(cr, 0.05, 0.05, 0.05, 0.85);
  cairo_set_line_width(cr, std::max(1.5, size * 0.14));
  // Half of the halo's width falls inside the letters, and the fill that follows covers it.
  cairo_stroke_preserve(cr);
  cairo_set_source_rgb(cr, 0.97, 0.95, 0.9);
  cairo_fill(cr);
  stamp.composite(picture, static_cast<int>(std::lround(cx - w * 0.5)),
                  static_cast<int>(std::lround(cy - h * 0.5)));
}

}  // namespace

std::expected<void, std::string> draw_map_marks(Picture& picture, const MapFrame& frame,
                                                const WorldLayout& layout) {
  // The font is needed even for a layout that holds only icons, so such a call can fail here too.
  const auto font = korean_font();
  if (!font) {
    return std::unexpected(font.error());
  }
  // Sizes are fractions of the map's height: a frame 4000 pixels high gives icons of 13.6 pixels.
  const double icon_size = 0.0034 * frame.height;
  for (const Icon& icon : layout.icons) {
    draw_icon(picture, frame.to_px(icon.position.x), frame.to_py(icon.position.y), icon_size,
              icon.kind);
  }
  for (const Label& label : layout.labels) {
    draw_label(picture, *font, frame.to_px(label.position.x), frame.to_py(label.position.y),
               label.size * frame.height, label.text);
  }
  return {};
}

}  // namespace zn::assetgen
