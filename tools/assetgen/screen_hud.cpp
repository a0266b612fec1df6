#include "assetgen/screen_hud.hpp"

#include "assetgen/dungeon_label.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zn::assetgen {

namespace {

struct Dot {
  double x, y;
};

// Where the marker's sign is light (first twelve) and where it stays dark around it, in
// marker units; the sign's strokes join the light points.
constexpr std::array<Dot, 11> kLightPoints{{{-4, -2},
                                            {4, 3},
                                            {2, 0},
                                            {-5, -3},
                                            {5, 2},
                                            {-5, 0},
                                            {1, 3},
                                            {6, 4},
                                            {-2, 4},
                                            {2, -1},
                                            {-5, -1}}};
constexpr std::array<Dot, 12> kDarkPoints{{{-8, -2},
                                           {4, 6},
                                           {-1, -2},
                                           {0, 0},
                                           {-4, -5},
                                           {8, 1},
                                           {-7, 2},
                                           {-1, 0},
                                           {6, 6},
                                           {-3, 2},
                                           {5, -2},
                                           {-2, 1}}};
constexpr std::array<std::array<Dot, 2>, 9> kStrokes{{{{{-5, -3}, {-4, -2}}},
                                                      {{{-4, -2}, {-5, -1}}},
                                                      {{{-5, -1}, {-5, 0}}},
                                                      {{{-2, 4}, {1, 3}}},
                                                      {{{1, 3}, {4, 3}}},
                                                      {{{4, 3}, {5, 2}}},
                                                      {{{4, 3}, {6, 4}}},
                                                      {{{2, -1}, {2, 0}}},
                                                      {{{2, 0}, {4, 3}}}}};
constexpr double kMarkerDisc = 9.6;

double distance(Dot a, Dot b) { return std::hypot(a.x - b.x, a.y - b.y); }

double segment_distance(Dot p, Dot a, Dot b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double t =
      std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Light where the nearest of all marker points is a light one and the sign passes, so
// that rounding to pixels never turns a dark point light or the reverse.
bool light_at(Dot q) {
  double light = 1e9;
  double dark = 1e9;
  for (Dot d : kLightPoints) {
    light = std::min(light, distance(q, d));
  }
  for (Dot d : kDarkPoints) {
    dark = std::min(dark, distance(q, d));
  }
  if (light >= dark) {
    return false;
  }
  if (light <= 1.3) {
    return true;
  }
  double stroke = 1e9;
  for (const auto& s : kStrokes) {
    stroke = std::min(stroke, segment_distance(q, s[0], s[1]));
  }
  return stroke <= 0.6 && dark >= 1.4;
}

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

}  // namespace

void draw_map_header(ScreenCanvas& canvas, const ScreenFrame& frame,
                     const std::string& header_text) {
  cairo_t* cr = canvas.cr();
  const double H = frame.height;
  const double mid = 0.5 * frame.width;
  cairo_set_source_rgb(cr, 0.07, 0.065, 0.06);
  cairo_rectangle(cr, mid - 0.40 * H, 0.0, 0.80 * H, 0.06 * H);
  cairo_fill(cr);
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
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.95, 0.85, 0.7);
  cairo_arc(cr, mid - 0.14 * H, 0.037 * H, 0.006 * H, 0, 2 * M_PI);
  cairo_fill(cr);
  // The area's name in the header strip, in one or two lines that fit its width.
  const double left = mid - 0.371 * H;
  const double width = 0.082 * H;
  std::vector<std::string> lines{header_text};
  double size = 0.024 * H;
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
  for (const std::string& line : lines) {
    size = std::min(size, 0.95 * width / std::max(1.0, canvas.text_width(line, 1.0)));
  }
  cairo_set_source_rgba(cr, 0.04, 0.035, 0.03, 0.8);
  cairo_rectangle(cr, left, 0.066 * H, width, 0.069 * H);
  cairo_fill(cr);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double y =
        0.066 * H +
        0.069 * H * (static_cast<double>(i) + 1.0) / (static_cast<double>(lines.size()) + 1.0) +
        0.35 * size;
    canvas.text(lines[i], left + 0.5 * (width - canvas.text_width(lines[i], size)), y, size, 0.93,
                0.9, 0.82);
  }
}

void draw_side_panel(ScreenCanvas& canvas, const ScreenFrame& frame, bool dungeon) {
  cairo_t* cr = canvas.cr();
  const double H = frame.height;
  const double left = frame.content_left() + 0.008 * frame.content_width();
  const double width = 0.3 * H;
  cairo_set_source_rgba(cr, 0.055, 0.05, 0.045, 0.93);
  cairo_rectangle(cr, left, 0.16 * H, width, 0.68 * H);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.3, 0.25, 0.19);
  cairo_set_line_width(cr, std::max(1.0, 0.0015 * H));
  cairo_rectangle(cr, left, 0.16 * H, width, 0.68 * H);
  cairo_stroke(cr);
  const double unit = H / 993.0;
  if (dungeon) {
    // The label as the game draws it, at the interface's scale.
    if (const auto label = render_dungeon_label()) {
      const int w = static_cast<int>(std::lround(label->width * unit));
      const int h = static_cast<int>(std::lround(label->height * unit));
      cairo_surface_t* s =
          cairo_image_surface_create(CAIRO_FORMAT_RGB24, label->width, label->height);
      unsigned char* data = cairo_image_surface_get_data(s);
      const int stride = cairo_image_surface_get_stride(s);
      for (int y = 0; y < label->height; ++y) {
        for (int x = 0; x < label->width; ++x) {
          const std::uint8_t* p = label->at(x, y);
          unsigned char* d = data + y * stride + x * 4;
          d[0] = p[2];
          d[1] = p[1];
          d[2] = p[0];
          d[3] = 255;
        }
      }
      cairo_surface_mark_dirty(s);
      cairo_save(cr);
      cairo_translate(cr, std::round(left + 0.012 * H), std::round(0.27 * H));
      cairo_scale(cr, static_cast<double>(w) / label->width,
                  static_cast<double>(h) / label->height);
      cairo_set_source_surface(cr, s, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
      cairo_paint(cr);
      cairo_restore(cr);
      cairo_surface_destroy(s);
    }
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

void draw_legend_and_hints(ScreenCanvas& canvas, const ScreenFrame& frame) {
  cairo_t* cr = canvas.cr();
  const double H = frame.height;
  const double right = frame.content_left() + frame.content_width();
  const double left = right - 0.24 * H;
  cairo_set_source_rgba(cr, 0.05, 0.045, 0.04, 0.85);
  cairo_rectangle(cr, left, 0.74 * H, 0.22 * H, 0.17 * H);
  cairo_fill(cr);
  const char* names[] = {"순간이동진", "마을", "던전", "보르낙"};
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
  cairo_set_source_rgba(cr, 0.03, 0.03, 0.03, 0.75);
  cairo_rectangle(cr, mid - 0.5 * w - 0.02 * H, 0.955 * H, w + 0.04 * H, 0.035 * H);
  cairo_fill(cr);
  canvas.text(hints, mid - 0.5 * w, 0.979 * H, size, 0.8, 0.77, 0.7);
}

void draw_hud_icon(ScreenCanvas& canvas, double x, double y, double size, HudIconColour colour) {
  cairo_t* cr = canvas.cr();
  const double r = 0.5 * size;
  switch (colour) {
    case HudIconColour::white:  // a diamond
      cairo_move_to(cr, x, y - r);
      cairo_line_to(cr, x + r, y);
      cairo_line_to(cr, x, y + r);
      cairo_line_to(cr, x - r, y);
      cairo_close_path(cr);
      cairo_set_source_rgb(cr, 0.96, 0.96, 0.94);
      break;
    case HudIconColour::gold:  // a five-pointed star
      for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double rr = i % 2 == 0 ? r : 0.45 * r;
        (i == 0 ? cairo_move_to : cairo_line_to)(cr, x + rr * std::cos(a), y + rr * std::sin(a));
      }
      cairo_close_path(cr);
      cairo_set_source_rgb(cr, 0.98, 0.76, 0.2);
      break;
    case HudIconColour::red:  // a shield
      cairo_move_to(cr, x - 0.8 * r, y - 0.8 * r);
      cairo_line_to(cr, x + 0.8 * r, y - 0.8 * r);
      cairo_line_to(cr, x + 0.8 * r, y);
      cairo_line_to(cr, x, y + r);
      cairo_line_to(cr, x - 0.8 * r, y);
      cairo_close_path(cr);
      cairo_set_source_rgb(cr, 0.88, 0.14, 0.12);
      break;
    case HudIconColour::blue:  // a ringed disc
      cairo_arc(cr, x, y, 0.8 * r, 0, 2 * M_PI);
      cairo_set_source_rgb(cr, 0.22, 0.5, 1.0);
      break;
  }
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.03, 0.03, 0.03);
  cairo_set_line_width(cr, std::max(1.0, 0.09 * size));
  cairo_stroke(cr);
}

void draw_cursor(ScreenCanvas& canvas, double x, double y, double height) {
  cairo_t* cr = canvas.cr();
  const double s = height;
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x, y + s);
  cairo_line_to(cr, x + 0.27 * s, y + 0.75 * s);
  cairo_line_to(cr, x + 0.45 * s, y + 1.05 * s);
  cairo_line_to(cr, x + 0.56 * s, y + 0.98 * s);
  cairo_line_to(cr, x + 0.39 * s, y + 0.69 * s);
  cairo_line_to(cr, x + 0.7 * s, y + 0.69 * s);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.93, 0.88, 0.78);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.1, 0.07, 0.04);
  cairo_set_line_width(cr, std::max(1.0, 0.06 * s));
  cairo_stroke(cr);
}

int player_marker_radius(double k) { return static_cast<int>(std::ceil(kMarkerDisc * k)) + 1; }

void draw_player_marker(Picture& picture, int cx, int cy, double k, double angle) {
  const int reach = player_marker_radius(k);
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  for (int y = cy - reach; y <= cy + reach; ++y) {
    for (int x = cx - reach; x <= cx + reach; ++x) {
      if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) {
        continue;
      }
      const double ox = x - cx;
      const double oy = y - cy;
      const Dot q{(c * ox + s * oy) / k, (-s * ox + c * oy) / k};
      const double r = std::hypot(q.x, q.y);
      if (r > kMarkerDisc + 0.8) {
        continue;
      }
      std::uint8_t* p =
          &picture.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                           static_cast<std::size_t>(x)) *
                          3];
      if (r > kMarkerDisc) {  // a thin warm rim
        p[0] = 120;
        p[1] = 96;
        p[2] = 60;
        continue;
      }
      const bool light = light_at(q);
      p[0] = light ? 238 : 12;
      p[1] = light ? 236 : 12;
      p[2] = light ? 228 : 14;
    }
  }
}

}  // namespace zn::assetgen
