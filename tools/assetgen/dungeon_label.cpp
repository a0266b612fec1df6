#include "assetgen/dungeon_label.hpp"

#include "assetgen/korean_font.hpp"

#include <cairo.h>

namespace zn::assetgen {

std::expected<Picture, std::string> render_dungeon_label() {
  const auto font = korean_font();
  if (!font) {
    return std::unexpected(font.error());
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kDungeonLabelWidth, kDungeonLabelHeight);
  cairo_t* cr = cairo_create(surface);
  // The panel's dark, slightly warm background with a faint lighter band at the top.
  cairo_set_source_rgb(cr, 0.075, 0.07, 0.065);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.16, 0.145, 0.125);
  cairo_rectangle(cr, 0, 0, kDungeonLabelWidth, 1);
  cairo_fill(cr);
  cairo_set_font_face(cr, *font);
  cairo_set_font_size(cr, 14.0);
  set_stable_font_options(cr);
  const char* text = "세계지도";
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text, &extents);
  cairo_move_to(cr, (kDungeonLabelWidth - extents.width) / 2.0 - extents.x_bearing,
                (kDungeonLabelHeight - extents.height) / 2.0 - extents.y_bearing);
  cairo_set_source_rgb(cr, 0.84, 0.78, 0.66);
  cairo_show_text(cr, text);
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  Picture label;
  label.width = kDungeonLabelWidth;
  label.height = kDungeonLabelHeight;
  label.channels = 4;
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < label.height; ++y) {
    for (int x = 0; x < label.width; ++x) {
      const unsigned char* p = data + y * stride + x * 4;  // B, G, R, unused
      label.pixels.insert(label.pixels.end(), {p[2], p[1], p[0], 255});
    }
  }
  cairo_surface_destroy(surface);
  return label;
}

}  // namespace zn::assetgen
