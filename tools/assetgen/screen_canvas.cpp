/*
 * Copies an RGB picture into a Cairo surface, lets callers draw there, and copies the pixels back
 * on finish. The picture is held by reference, so it must outlive the canvas and keep its size.
 * The destructor only frees Cairo's objects: drawing not followed by finish never reaches the
 * picture.
 */
#include "assetgen/screen_canvas.hpp"

#include "assetgen/korean_font.hpp"

namespace zn::assetgen {

ScreenCanvas::ScreenCanvas(Picture& picture)
    : picture_(picture),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height)),
      cr_(cairo_create(surface_)) {
  // Cairo chooses the row length in bytes, so rows are stepped by its stride and not by width * 4.
  const int stride = cairo_image_surface_get_stride(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* s = picture.at(x, y);
      unsigned char* d = data + y * stride + x * 4;  // B, G, R, unused
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = 255;
    }
  }
  // Cairo has to be told that the pixels were changed behind its back before it draws on them.
  cairo_surface_mark_dirty(surface_);
  // Without the font, Cairo's default face stays in use.
  if (const auto font = korean_font()) {
    cairo_set_font_face(cr_, *font);
  }
  set_stable_font_options(cr_);
}

ScreenCanvas::~ScreenCanvas() {
  // The context holds its own reference to the surface, so both must be released.
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void ScreenCanvas::text(const std::string& text, double x, double y, double size, double r,
                        double g, double b) {
  cairo_set_font_size(cr_, size);
  cairo_move_to(cr_, x, y);
  cairo_set_source_rgb(cr_, r, g, b);
  cairo_show_text(cr_, text.c_str());
}

double ScreenCanvas::text_width(const std::string& text, double size) {
  cairo_set_font_size(cr_, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr_, text.c_str(), &extents);
  // The advance, unlike the inked width, includes trailing spaces.
  return extents.x_advance;
}

void ScreenCanvas::finish() {
  // Completes pending drawing before the bytes are read directly.
  cairo_surface_flush(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  for (int y = 0; y < picture_.height; ++y) {
    for (int x = 0; x < picture_.width; ++x) {
      const unsigned char* s = data + y * stride + x * 4;
      std::uint8_t* d =
          &picture_.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(picture_.width) +
                            static_cast<std::size_t>(x)) *
                           3];
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
}

}  // namespace zn::assetgen
