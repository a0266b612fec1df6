/*
 * Draws two kinds of overlay. Icons and the cursor are cairo vector paths drawn through a
 * ScreenCanvas, filled and then outlined. The player's marker is written straight into a Picture's
 * RGB bytes: each pixel near the centre is turned back into marker units, then coloured as rim,
 * sign or disc by its distance to fixed points and strokes. The path code relies on cairo_stroke
 * clearing the path, so the next shape starts from an empty one.
 */
#include "assetgen/screen_hud.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zn::assetgen {

namespace {

// A position in marker units with the marker's centre at (0, 0), before scale and rotation.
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
// Disc radius in marker units. The points and strokes above lie inside it; the rim is drawn just
// outside.
constexpr double kMarkerDisc = 9.6;

double distance(Dot a, Dot b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Projects p onto the line from a to b and clamps the position t to the segment, so beyond an end
// the distance is to that end. The ends must differ, as the division is by the squared length;
// each entry in kStrokes meets this.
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
  // A tie counts as dark, so a sample at equal distance from both kinds never lights up.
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
  // Between the points only a thin stroke is lit, and not close to a dark point. Halfway along the
  // stroke from (-2, 4) to (1, 3), at (-0.5, 3.5), the nearest light point is 1.58 away, the
  // stroke 0 and the nearest dark point 2.9, so it is light.
  return stroke <= 0.6 && dark >= 1.4;
}

}  // namespace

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
        // Starts at the top, since y grows downwards, and steps 36 degrees; even corners lie on
        // the outer radius and odd ones on the inner.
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
  // Keeps the path so the same shape can be outlined. The outline is at least one pixel wide: size
  // 20 gives 1.8, size 10 gives 1.0 rather than 0.9.
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.03, 0.03, 0.03);
  cairo_set_line_width(cr, std::max(1.0, 0.09 * size));
  cairo_stroke(cr);
}

// The point (x, y) is the arrow's tip, not its centre. The tail reaches 1.05 times `height` below
// it, so the shape is slightly taller than its nominal height.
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

// Rounds up and adds a pixel to leave space for the rim: k = 1 gives 10 + 1 = 11, while the rim
// ends at 10.4.
int player_marker_radius(double k) { return static_cast<int>(std::ceil(kMarkerDisc * k)) + 1; }

void draw_player_marker(Picture& picture, int cx, int cy, double k, double angle) {
  const int reach = player_marker_radius(k);
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  for (int y = cy - reach; y <= cy + reach; ++y) {
    for (int x = cx - reach; x <= cx + reach; ++x) {
      // Pixels off the picture are skipped, so the marker may hang over an edge.
      if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) {
        continue;
      }
      const double ox = x - cx;
      const double oy = y - cy;
      // Inverse mapping: the pixel offset is turned by minus `angle` and divided by k, so k acts
      // as pixels per marker unit and must be above zero. Going from pixel to pattern leaves no
      // holes in a rotated sign.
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
