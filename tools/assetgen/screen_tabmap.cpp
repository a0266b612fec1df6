// Tab-map screens: the open world at a zoom and offset, and dungeon maps.
#include "assetgen/distortion.hpp"
#include "assetgen/map_layer.hpp"
#include "assetgen/noise.hpp"
#include "assetgen/screen.hpp"
#include "assetgen/screen_canvas.hpp"
#include "assetgen/screen_hud.hpp"
#include "assetgen/screen_map_interface.hpp"

#include <algorithm>
#include <cmath>

namespace zn::assetgen {

namespace {

// Three channels, all zero; what lies outside the content box keeps this black until the noise.
Picture black_picture(const ScreenFrame& frame) {
  return {
      frame.width, frame.height, 3,
      std::vector<std::uint8_t>(
          static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3, 0)};
}

PixelBox content_box(const ScreenFrame& frame) {
  return {frame.content_left(), 0, frame.content_width(), frame.height};
}

// The pattern's scale on a capture of this height.
double marker_scale(int height) { return height / 936.0; }

// Whether a marker centred there is fully visible: inside the content, clear of the
// header, the panel, the legend and the hint bar, and where the marker search looks.
bool marker_fits(const ScreenFrame& frame, double x, double y) {
  // Every limit scales with the height. For H = 1000 the marker's box must lie between y = 140 and
  // about 916.7, where H / 12 is the tighter bottom limit.
  const double H = frame.height;
  // The radius includes 2 pixels of clearance.
  const double r = player_marker_radius(marker_scale(frame.height)) + 2;
  const double panel_right = frame.content_left() + 0.008 * frame.content_width() + 0.3 * H;
  const double right = frame.content_left() + frame.content_width();
  if (x - r < frame.content_left() || x + r > right || y - r < std::max(0.14 * H, H / 10.0) ||
      y + r > std::min(0.95 * H, H - H / 12.0)) {
    return false;
  }
  // Only an overlap in both directions rejects, so a marker may still stand below the panel at the
  // left edge.
  if (x - r < panel_right && y + r > 0.16 * H && y - r < 0.84 * H) {
    return false;
  }
  return !(x + r > right - 0.24 * H && y + r > 0.74 * H);
}

// Works on the map alone: both callers run it before drawing icons and interface, which therefore
// stay sharp and keep their colours.
void finish_map(Picture& picture, const ScreenFrame& frame, const Distortion& d) {
  const PixelBox box = content_box(frame);
  apply_tone(picture, box, d.tint, d.gamma, d.brightness);
  apply_vignette(picture, box, d.vignette);
  gaussian_blur(picture, box, d.blur);
}

// HUD icons anchored to the map: one per cell of a lattice in whole-map units whose size
// is a power of two chosen for the icon density, so pans and zoom steps keep them in place.
void draw_map_icons(ScreenCanvas& canvas, const ScreenFrame& frame, const MapView& view,
                    double density, std::uint64_t seed) {
  // Aims at 20 to 200 icons in view; a density above 3 adds no more.
  const double target = 20.0 + 60.0 * std::clamp(density, 0.0, 3.0);
  const double area_units =
      frame.content_width() * frame.height / (view.pixels_per_unit * view.pixels_per_unit);
  // Rounding to a power of two keeps the cell the same over small zoom changes, at the price of a
  // count between half and twice the target. A 1280x720 content at 12800 pixels a unit and target
  // 80 gives 1/128, or 100 pixels and about 92 cells.
  const double cell = std::exp2(std::round(std::log2(std::sqrt(area_units / target))));
  const double x0 = (frame.content_left() - view.origin_x) / view.pixels_per_unit;
  const double x1 =
      (frame.content_left() + frame.content_width() - view.origin_x) / view.pixels_per_unit;
  const double cell_y = cell * kSanctuaryAspect;  // square on the screen
  const double y0 = -view.origin_y * kSanctuaryAspect / view.pixels_per_unit;
  const double y1 = (frame.height - view.origin_y) * kSanctuaryAspect / view.pixels_per_unit;
  // Adding 64 keeps the number positive for the unsigned cast: a cell of 1/128 gives 57. Each
  // level has 7 seeds to itself, and the four draws below use offsets 0 to 3.
  const auto level = static_cast<std::uint64_t>(std::lround(std::log2(cell)) + 64);
  const double H = frame.height;
  // floor, unlike a plain cast, also puts negative coordinates in the right cell.
  for (auto j = static_cast<std::int64_t>(std::floor(y0 / cell_y));
       j <= static_cast<std::int64_t>(std::floor(y1 / cell_y)); ++j) {
    for (auto i = static_cast<std::int64_t>(std::floor(x0 / cell));
         i <= static_cast<std::int64_t>(std::floor(x1 / cell)); ++i) {
      // The place depends on the cell, level and seed but not on the view, so an icon moves with
      // the map during a pan.
      const double ux = (static_cast<double>(i) + hash_unit(i, j, seed + level * 7)) * cell;
      const double uy = (static_cast<double>(j) + hash_unit(i, j, seed + level * 7 + 1)) * cell_y;
      // The lattice runs on past the map's edge, but icons belong only on the map itself.
      if (ux < 0.0 || ux > 1.0 || uy < 0.0 || uy > 1.0) {
        continue;
      }
      const double x = view.to_x(ux);
      const double y = view.to_y(uy);
      const double size = (16.0 + 24.0 * hash_unit(i, j, seed + level * 7 + 2)) * H / 1080.0;
      // Tests with the player marker's radius, whatever size the icon has.
      if (!marker_fits(frame, x, y)) {
        continue;  // icons stay off the interface panels
      }
      // Maps the hash to colours 0 to 3: 0.6 gives 2.
      const auto colour =
          static_cast<HudIconColour>(static_cast<int>(hash_unit(i, j, seed + level * 7 + 3) * 4.0));
      draw_hud_icon(canvas, x, y, size, colour);
    }
  }
}

// The first route in layout order whose bounds hold the centre wins, so the order matters where
// bounds overlap.
std::string header_text_at(const World& world, WorldPoint centre) {
  for (const RouteLayout& route : world.layout().routes) {
    if (route.bounds.contains(centre)) {
      return std::string(route.info->has_waypoint ? route.info->waypoint_name : route.info->region);
    }
  }
  return "성역";
}

void draw_cursor_and_marker(Picture& picture, const ScreenFrame& frame,
                            std::optional<WorldPoint> marker_px, double marker_angle,
                            Random& random, ScreenTruth& truth) {
  {
    ScreenCanvas canvas(picture);
    double cx = 0.0;
    double cy = 0.0;
    // Draws again until the cursor is at least 0.06 of the height from the marker, 43.2 pixels at
    // 720, so that it does not cover the marker.
    do {
      cx = random.uniform(frame.content_left() + 0.1 * frame.content_width(),
                          frame.content_left() + 0.9 * frame.content_width());
      cy = random.uniform(0.2 * frame.height, 0.85 * frame.height);
    } while (marker_px && std::hypot(cx - marker_px->x, cy - marker_px->y) < 0.06 * frame.height);
    draw_cursor(canvas, cx, cy, 0.03 * frame.height);
    // The canvas is finished before the marker is drawn straight into the picture, on top of it.
    canvas.finish();
  }
  if (marker_px) {
    const int mx = static_cast<int>(std::floor(marker_px->x));
    const int my = static_cast<int>(std::floor(marker_px->y));
    draw_player_marker(picture, mx, my, marker_scale(frame.height), marker_angle);
    // Records the centre of the pixel the marker was drawn at, not the exact position: 640.7
    // becomes 640.5, over the frame's width. Without a marker on the screen the truth has none.
    truth.marker = WorldPoint{(mx + 0.5) / frame.width, (my + 0.5) / frame.height};
  }
}

}  // namespace

Screen render_tabmap(const World& world, const ScreenFrame& frame, const TabMapScene& scene,
                     const Distortion& distortion, std::uint64_t seed) {
  Screen out;
  out.picture = black_picture(frame);
  const MapView& view = scene.view;
  const PixelBox box = content_box(frame);
  draw_map_layer(world, out.picture, box, view, distortion, seed, scene.player);
  finish_map(out.picture, frame, distortion);

  ScreenTruth& truth = out.truth;
  truth.kind = ScreenKind::tabmap;
  truth.width = frame.width;
  truth.height = frame.height;
  truth.subject = scene.subject;
  const double units_x = 1.0 / view.pixels_per_unit;
  const double units_y = kSanctuaryAspect / view.pixels_per_unit;
  // The whole frame in whole-map units, side bars included: origin_x = -640 at 1280 pixels a unit
  // puts the left edge at x = 0.5.
  truth.map_rect = WorldRect{-view.origin_x * units_x, -view.origin_y * units_y,
                             frame.width * units_x, frame.height * units_y};
  // Records a template's width, left and top as fractions of the frame, and skips those that do
  // not reach into the content box. A template cut by the edge keeps its full width, so left or
  // top can be negative.
  auto add_template = [&](int index, const WorldRect& area) {
    const double left = view.to_x(area.x);
    const double top = view.to_y(area.y);
    const double right = view.to_x(area.x + area.width);
    const double bottom = view.to_y(area.y + area.height);
    if (right <= box.x || left >= box.x + box.width || bottom <= 0.0 || top >= frame.height) {
      return;
    }
    truth.templates.push_back(
        {index, (right - left) / frame.width, left / frame.width, top / frame.height});
  };
  // Index 0 is the whole map; route i has index i + 1.
  add_template(0, WorldRect{0.0, 0.0, 1.0, 1.0});
  const auto& routes = world.layout().routes;
  for (std::size_t i = 0; i < routes.size(); ++i) {
    add_template(static_cast<int>(i) + 1, routes[i].bounds);
  }

  Random random(mix_bits(seed ^ 0x7ab3a9ULL));
  // The map point under the screen's centre, which decides the header text.
  const WorldPoint centre{(0.5 * frame.width - view.origin_x) * units_x,
                          (0.5 * frame.height - view.origin_y) * units_y};
  {
    ScreenCanvas canvas(out.picture);
    draw_map_icons(canvas, frame, view, distortion.icons, seed);
    draw_map_interface(canvas, frame, header_text_at(world, centre), false, distortion.panels);
    canvas.finish();
  }
  std::optional<WorldPoint> marker_px;
  if (scene.player) {
    const WorldPoint p{view.to_x(scene.player->x), view.to_y(scene.player->y)};
    // A player outside the view or under a panel is neither drawn nor recorded.
    if (marker_fits(frame, p.x, p.y)) {
      marker_px = p;
    }
  }
  draw_cursor_and_marker(out.picture, frame, marker_px, scene.marker_angle, random, truth);
  // Comes last, so the noise covers map, interface, cursor and marker alike.
  add_noise(out.picture, distortion.noise, seed + 3);
  return out;
}

// Draws a random dungeon that has no place in the world, so its truth gets no map rectangle or
// templates. `marker` is in fractions of the frame.
Screen render_dungeon(const ScreenFrame& frame, std::optional<WorldPoint> marker,
                      double marker_angle, const Distortion& distortion, std::uint64_t seed) {
  Screen out;
  out.picture = black_picture(frame);
  Random random(mix_bits(seed ^ 0xd0d0ULL));
  const double H = frame.height;
  const double left = frame.content_left();
  const double W = frame.content_width();
  {
    ScreenCanvas canvas(out.picture);
    cairo_t* cr = canvas.cr();
    cairo_set_source_rgb(cr, 0.035, 0.032, 0.03);
    cairo_rectangle(cr, left, 0, W, H);
    cairo_fill(cr);
    // Rooms joined by corridors, in the muted stone of a dungeon map.
    const int rooms = random.integer(7, 14);
    double px = left + random.uniform(0.35, 0.65) * W;
    double py = random.uniform(0.3, 0.7) * H;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < rooms; ++i) {
      // Each room lies within 0.22 W and 0.25 H of the last, and the clamp keeps its centre right
      // of the left panel: from 280 to about 1178 for a 1280x720 content that starts at 0.
      const double nx = std::clamp(px + random.uniform(-0.22, 0.22) * W, left + 0.3 * H + 0.05 * W,
                                   left + 0.92 * W);
      const double ny = std::clamp(py + random.uniform(-0.25, 0.25) * H, 0.15 * H, 0.9 * H);
      cairo_set_source_rgb(cr, 0.27, 0.25, 0.22);
      cairo_set_line_width(cr, random.uniform(0.012, 0.025) * H);
      cairo_move_to(cr, px, py);
      // The corridor goes up or down first, then sideways, from the previous centre to the new
      // one. The new room is painted over its end.
      cairo_line_to(cr, px, ny);
      cairo_line_to(cr, nx, ny);
      cairo_stroke(cr);
      const double rw = random.uniform(0.05, 0.16) * H;
      const double rh = random.uniform(0.05, 0.14) * H;
      cairo_rectangle(cr, nx - rw / 2, ny - rh / 2, rw, rh);
      cairo_set_source_rgb(cr, 0.31, 0.29, 0.26);
      // Preserving the path lets the stroke below outline the same rectangle.
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0.45, 0.41, 0.35);
      cairo_set_line_width(cr, std::max(1.0, 0.003 * H));
      cairo_stroke(cr);
      px = nx;
      py = ny;
    }
    canvas.finish();
  }
  // Must stay between the rooms and the icons, so that tone and blur reach only the map.
  finish_map(out.picture, frame, distortion);
  {
    ScreenCanvas canvas(out.picture);
    // Counts attempts, not icons: density 1 makes 12, and those that land on a panel are dropped.
    for (int i = 0; i < 4 + static_cast<int>(8 * distortion.icons); ++i) {
      const double x = left + random.uniform(0.3, 0.9) * W;
      const double y = random.uniform(0.2, 0.85) * H;
      if (marker_fits(frame, x, y)) {
        draw_hud_icon(canvas, x, y, random.uniform(16, 40) * H / 1080.0,
                      static_cast<HudIconColour>(random.integer(0, 3)));
      }
    }
    draw_map_interface(canvas, frame, "지하 묘지", true, distortion.panels);
    canvas.finish();
  }
  out.truth.kind = ScreenKind::dungeon;
  out.truth.width = frame.width;
  out.truth.height = frame.height;
  out.truth.dungeon = true;
  std::optional<WorldPoint> marker_px;
  // Turns the fractions into pixels, as marker_fits and the drawing expect; a marker that does not
  // fit is left out of picture and truth.
  if (marker && marker_fits(frame, marker->x * frame.width, marker->y * frame.height)) {
    marker_px = WorldPoint{marker->x * frame.width, marker->y * frame.height};
  }
  draw_cursor_and_marker(out.picture, frame, marker_px, marker_angle, random, out.truth);
  add_noise(out.picture, distortion.noise, seed + 3);
  return out;
}

}  // namespace zn::assetgen
