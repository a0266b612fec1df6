/*
 * Paints the map screen's interface onto a canvas that already holds the map. Three helpers each
 * place one region from the frame: the left panel, the legend with the hint bar, and the header
 * with the area's name. Each lays down black panels at the given opacity first and its text and
 * marks over them. They share one cairo context, so colour, line width and path carry over from
 * one call to the next unless set again. Lengths are mostly fractions of the capture's height,
 * with the side panels anchored to the content area and the centred parts to the frame.
 */
#include "assetgen/screen_map_interface.hpp"

#include "assetgen/dungeon_label.hpp"
#include "assetgen/screen_hud.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zn::assetgen {

namespace {

// Clamps the opacity to 0..1 and leaves black as the current source, so callers must set their own
// colour afterwards.
void panel(cairo_t* cr, double x, double y, double w, double h, double opacity) {
  cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, std::clamp(opacity, 0.0, 1.0));
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// Only builds the path; the caller fills or strokes it. The new sub-path keeps cairo from drawing
// a line from an earlier point to the first arc, and the arcs' ends are joined by straight sides.
void rounded_box(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
  cairo_close_path(cr);
}

// Header centres of the seven tab marks, in capture heights from the centre line.
constexpr std::array<double, 7> kTabMarks{-0.355, -0.25, -0.04, 0.068, 0.163, 0.26, 0.35};

// Four shapes repeat over the marks by index: 0 to 6 give circle, square, triangle, plus, circle,
// square, triangle. The shared stroke at the end draws whichever path was built.
void tab_glyph(cairo_t* cr, double cx, double cy, double s, int which) {
  cairo_set_source_rgb(cr, 0.86, 0.84, 0.78);
  cairo_set_line_width(cr, std::max(1.2, 0.16 * s));
  switch (which % 4) {
    case 0:
      cairo_arc(cr, cx, cy, 0.45 * s, 0, 2 * M_PI);
      break;
    case 1:
      cairo_rectangle(cr, cx - 0.4 * s, cy - 0.4 * s, 0.8 * s, 0.8 * s);
      break;
    case 2:
      cairo_move_to(cr, cx, cy - 0.5 * s);
      cairo_line_to(cr, cx + 0.45 * s, cy + 0.4 * s);
      cairo_line_to(cr, cx - 0.45 * s, cy + 0.4 * s);
      cairo_close_path(cr);
      break;
    default:
      cairo_move_to(cr, cx - 0.45 * s, cy);
      cairo_line_to(cr, cx + 0.45 * s, cy);
      cairo_move_to(cr, cx, cy - 0.45 * s);
      cairo_line_to(cr, cx, cy + 0.45 * s);
      break;
  }
  cairo_stroke(cr);
}

// The header bar with the seven tab marks and the red tab, and the area's name in one or
// two lines that fit the strip below it.
void draw_header(ScreenCanvas& canvas, const ScreenFrame& frame, const std::string& header_text,
                 double opacity) {
  cairo_t* cr = canvas.cr();
  const double H = frame.height;
  const double mid = 0.5 * frame.width;
  panel(cr, mid - 0.40 * H, 0.0, 0.80 * H, 0.06 * H, opacity);
  cairo_set_source_rgb(cr, 0.32, 0.27, 0.2);
  cairo_set_line_width(cr, std::max(1.0, 0.002 * H));
  cairo_move_to(cr, mid - 0.40 * H, 0.06 * H);
  cairo_line_to(cr, mid + 0.40 * H, 0.06 * H);
  cairo_stroke(cr);
  for (std::size_t i = 0; i < kTabMarks.size(); ++i) {
    tab_glyph(cr, mid + kTabMarks[i] * H, 0.033 * H, 0.02 * H, static_cast<int>(i));
  }
  // The selected tab, red, between the second and the third mark.
  rounded_box(cr, mid - 0.185 * H, 0.012 * H, 0.09 * H, 0.05 * H, 0.006 * H);
  cairo_set_source_rgb(cr, 0.66, 0.1, 0.08);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.85, 0.35, 0.22);
  // No line width is set for this outline, so it uses the one left by the last tab_glyph call.
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.95, 0.85, 0.7);
  cairo_arc(cr, mid - 0.14 * H, 0.037 * H, 0.006 * H, 0, 2 * M_PI);
  cairo_fill(cr);
  const double left = mid - 0.371 * H;
  const double width = 0.082 * H;
  std::vector<std::string> lines{header_text};
  double size = 0.024 * H;
  // The name is split only when it would fill more than 95 percent of the strip at full size. A
  // name without spaces stays on one line and is shrunk below instead.
  if (canvas.text_width(header_text, size) > width * 0.95) {
    // Two lines split at the space that makes the longer one shortest.
    double best = canvas.text_width(header_text, 1.0);
    for (std::size_t at = header_text.find(' '); at != std::string::npos;
         at = header_text.find(' ', at + 1)) {
      const std::string a = header_text.substr(0, at);
      const std::string b = header_text.substr(at + 1);
      const double longer = std::max(canvas.text_width(a, 1.0), canvas.text_width(b, 1.0));
      if (longer < best) {
        best = longer;
        lines = {a, b};
      }
    }
  }
  // One size serves both lines, set by the wider one. The width at size 1 acts as width per unit
  // of size: with H = 1000 the strip is 82 wide, so a line of 4 units gets 0.95 * 82 / 4 = 19.5
  // instead of 24. The floor of 1.0 avoids dividing by zero for an empty line.
  for (const std::string& line : lines) {
    size = std::min(size, 0.95 * width / std::max(1.0, canvas.text_width(line, 1.0)));
  }
  panel(cr, left, 0.066 * H, width, 0.069 * H, opacity);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Spreads the lines evenly over the strip, then moves down by 0.35 of the size to centre the
    // letters on that height. With H = 1000, one line is centred at 100.5 and two at 89 and 112.
    const double y =
        0.066 * H +
        0.069 * H * (static_cast<double>(i) + 1.0) / (static_cast<double>(lines.size()) + 1.0) +
        0.35 * size;
    canvas.text(lines[i], left + 0.5 * (width - canvas.text_width(lines[i], size)), y, size, 0.93,
                0.9, 0.82);
  }
}

// The label as the game draws it, at the interface's scale.
void draw_dungeon_label(cairo_t* cr, double x, double y, double unit) {
  const auto label = render_dungeon_label();
  // Without a label the panel is still drawn, just with no label in it.
  if (!label) {
    return;
  }
  // The drawn size is rounded to whole pixels and the scale below is derived from it, so the edges
  // land on the pixel grid. A label 100 wide at unit 1.0876 becomes 109 wide, scaled by 1.09.
  const int w = static_cast<int>(std::lround(label->width * unit));
  const int h = static_cast<int>(std::lround(label->height * unit));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, label->width, label->height);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int row = 0; row < label->height; ++row) {
    for (int column = 0; column < label->width; ++column) {
      const std::uint8_t* p = label->at(column, row);
      unsigned char* d = data + row * stride + column * 4;
      // Cairo's RGB24 stores a native 32-bit word, so on a little-endian machine the bytes run
      // blue, green, red, unused, while the label is read as red, green, blue.
      d[0] = p[2];
      d[1] = p[1];
      d[2] = p[0];
      d[3] = 255;
    }
  }
  // Cairo must be told that the pixels were written directly before it uses the surface again.
  cairo_surface_mark_dirty(s);
  cairo_save(cr);
  cairo_translate(cr, std::round(x), std::round(y));
  cairo_scale(cr, static_cast<double>(w) / label->width, static_cast<double>(h) / label->height);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
  // Drops the translation, the scale and the label as source, so later drawing on this context is
  // unaffected.
  cairo_restore(cr);
  cairo_surface_destroy(s);
}

void draw_side_panel(ScreenCanvas& canvas, const ScreenFrame& frame, bool dungeon, double opacity) {
  cairo_t* cr = canvas.cr();
  const double H = frame.height;
  const double left = frame.content_left() + 0.008 * frame.content_width();
  const double width = 0.3 * H;
  panel(cr, left, 0.16 * H, width, 0.68 * H, opacity);
  cairo_set_source_rgb(cr, 0.3, 0.25, 0.19);
  cairo_set_line_width(cr, std::max(1.0, 0.0015 * H));
  cairo_rectangle(cr, left, 0.16 * H, width, 0.68 * H);
  cairo_stroke(cr);
  if (dungeon) {
    // The label has its own scale, 1 at 993 rows; at 1080 rows it is enlarged by 1.0876. The
    // entries below keep their places with or without it.
    draw_dungeon_label(cr, left + 0.012 * H, 0.27 * H, H / 993.0);
  }
  const char* entries[] = {"지역 정보", "활동", "현상금", "감시탑", "요새", "제단"};
  double y = 0.36 * H;
  for (const char* e : entries) {
    cairo_set_source_rgb(cr, 0.55, 0.45, 0.3);
    cairo_rectangle(cr, left + 0.015 * H, y - 0.014 * H, 0.014 * H, 0.014 * H);
    cairo_fill(cr);
    canvas.text(e, left + 0.04 * H, y, 0.018 * H, 0.72, 0.68, 0.6);
    y += 0.055 * H;
  }
}

void draw_legend_and_hints(ScreenCanvas& canvas, const ScreenFrame& frame, double opacity) {
  cairo_t* cr = canvas.cr();
  const double H = frame.height;
  const double right = frame.content_left() + frame.content_width();
  const double left = right - 0.24 * H;
  panel(cr, left, 0.74 * H, 0.22 * H, 0.17 * H, opacity);
  const char* names[] = {"순간이동진", "마을", "던전", "보르낙"};
  // Paired with `names` by index, so both arrays must stay in the same order and hold the four
  // entries the loop reads.
  const HudIconColour colours[] = {HudIconColour::blue, HudIconColour::gold, HudIconColour::red,
                                   HudIconColour::white};
  for (int i = 0; i < 4; ++i) {
    const double y = 0.775 * H + i * 0.037 * H;
    draw_hud_icon(canvas, left + 0.025 * H, y, 0.022 * H, colours[i]);
    canvas.text(names[i], left + 0.05 * H, y + 0.007 * H, 0.017 * H, 0.78, 0.74, 0.66);
  }
  const std::string hints = "[M] 지도 닫기    [우클릭] 위치 표시    [휠] 확대/축소";
  const double size = 0.017 * H;
  const double w = canvas.text_width(hints, size);
  const double mid = 0.5 * frame.width;
  // The bar's width follows the measured hint text, with a margin of 0.02 H on either side.
  panel(cr, mid - 0.5 * w - 0.02 * H, 0.955 * H, w + 0.04 * H, 0.035 * H, opacity);
  canvas.text(hints, mid - 0.5 * w, 0.979 * H, size, 0.8, 0.77, 0.7);
}

}  // namespace

// The map must already be on the canvas, since the panels darken what lies under them.
void draw_map_interface(ScreenCanvas& canvas, const ScreenFrame& frame,
                        const std::string& header_text, bool dungeon, double opacity) {
  draw_side_panel(canvas, frame, dungeon, opacity);
  draw_legend_and_hints(canvas, frame, opacity);
  draw_header(canvas, frame, header_text, opacity);
}

}  // namespace zn::assetgen
