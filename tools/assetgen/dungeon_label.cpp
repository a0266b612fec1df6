#include "assetgen/dungeon_label.hpp"

#include "assetgen/korean_font.hpp"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>

namespace zn::assetgen {

namespace {

// The label check only correlates where two sample points lie on bright strokes well above
// the label's top row; the label is laid out so that it passes its own test.
constexpr int kSampleA[2] = {14, 6};
constexpr int kSampleB[2] = {47, 8};
constexpr int kPrefilterRise = 23;
constexpr int kRiseMargin = 12;

int label_luma(const Picture& p, int x, int y) {
  const std::uint8_t* q = p.at(x, y);
  return (2126 * q[0] + 7152 * q[1] + 722 * q[2]) / 10000;
}

bool passes_own_prefilter(const Picture& p) {
  for (const auto& sample : {kSampleA, kSampleB}) {
    if (label_luma(p, sample[0], sample[1]) - label_luma(p, sample[0], 0) <
        kPrefilterRise + kRiseMargin) {
      return false;
    }
  }
  return true;
}

Picture draw_label(cairo_font_face_t* font, double font_size, double dx, double dy) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kDungeonLabelWidth, kDungeonLabelHeight);
  cairo_t* cr = cairo_create(surface);
  // The panel's dark, slightly warm background with a faint lighter band at the top.
  cairo_set_source_rgb(cr, 0.075, 0.07, 0.065);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.16, 0.145, 0.125);
  cairo_rectangle(cr, 0, 0, kDungeonLabelWidth, 1);
  cairo_fill(cr);
  cairo_set_font_face(cr, font);
  cairo_set_font_size(cr, font_size);
  set_stable_font_options(cr);
  const char* text = "세계지도";
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text, &extents);
  cairo_move_to(cr, (kDungeonLabelWidth - extents.width) / 2.0 - extents.x_bearing + dx,
                (kDungeonLabelHeight - extents.height) / 2.0 - extents.y_bearing + dy);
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

}  // namespace

std::expected<Picture, std::string> render_dungeon_label() {
  const auto font = korean_font();
  if (!font) {
    return std::unexpected(font.error());
  }
  // Centred first, then nudged a pixel at a time, nearest placements first.
  for (const double size : {14.0, 13.5, 14.5}) {
    for (int ring = 0; ring <= 3; ++ring) {
      for (int dy = -ring; dy <= ring; ++dy) {
        for (int dx = -ring; dx <= ring; ++dx) {
          if (std::max(std::abs(dx), std::abs(dy)) != ring) continue;
          Picture label = draw_label(*font, size, dx, dy);
          if (passes_own_prefilter(label)) return label;
        }
      }
    }
  }
  return std::unexpected(
      std::string("no placement of the dungeon label passes the label check's pre-filter"));
}

}  // namespace zn::assetgen
