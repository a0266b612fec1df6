// The play view: a game scene with the HUD and the round minimap near the top-right
// corner of the game picture.
#include "assetgen/distortion.hpp"
#include "assetgen/map_layer.hpp"
#include "assetgen/noise.hpp"
#include "assetgen/parallel.hpp"
#include "assetgen/screen.hpp"
#include "assetgen/screen_canvas.hpp"
#include "assetgen/screen_hud.hpp"

#include <algorithm>
#include <cmath>

namespace zn::assetgen {

namespace {

// Address of a pixel's first byte in tightly packed RGB rows. There is no bounds check, and the
// row length comes from p.width, so the width must match the buffer.
std::uint8_t* at(Picture& p, int x, int y) {
  return &p.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                    static_cast<std::size_t>(x)) *
                   3];
}

// Ground seen from above at an angle, moving with the player: soil, grass and stones from
// a few octaves of noise. Lit everywhere, so the middle of the screen is never black.
void draw_scene(Picture& picture, const ScreenFrame& frame, WorldPoint player, const World& world,
                int step) {
  const std::uint64_t world_seed = world.geography().seed();
  // The ground takes its colour from the terrain under the player.
  const Rgb under = world.terrain(player.x, player.y, 1e-4).minimap;
  // Each channel is a ratio to a reference level, clamped so that extreme terrain cannot black out
  // or bleach the scene: a red of 120 gives 1.2, and 200 gives 1.6 rather than 2.
  const double tint[3] = {std::clamp(under[0] / 100.0, 0.5, 1.6),
                          std::clamp(under[1] / 92.0, 0.5, 1.6),
                          std::clamp(under[2] / 76.0, 0.5, 1.6)};
  const double H = frame.height;
  const double scale = 220000.0;  // scene pixels per whole-map x unit, at 1080 rows
  const double ox = player.x * scale;
  // The aspect division brings y to the same scale as x. Noise is sampled at these world offsets,
  // so the ground scrolls as the player moves.
  const double oy = player.y * scale / kSanctuaryAspect;
  const FractalNoise soil{world_seed + 301, 1.0 / 160.0, 4, 0.55};
  const FractalNoise grass{world_seed + 307, 1.0 / 45.0, 3, 0.5};
  const FractalNoise stones{world_seed + 311, 1.0 / 14.0, 2, 0.5};
  // Drawn at a lower resolution and enlarged: the scene only has to look lit.
  const int kStep = std::max(step, 1);
  Picture coarse;
  // Two spare columns and rows are computed and trimmed off again below. A content width of 1920
  // at step 4 gives 482 here and 480 after the trim.
  coarse.width = frame.content_width() / kStep + 2;
  coarse.height = frame.height / kStep + 2;
  coarse.pixels.resize(static_cast<std::size_t>(coarse.width) *
                       static_cast<std::size_t>(coarse.height) * 3);
  // Each row writes only its own pixels, so the rows can run in parallel without locking.
  parallel_for(static_cast<std::size_t>(coarse.height), [&](std::size_t row) {
    for (int col = 0; col < coarse.width; ++col) {
      const double x = frame.content_left() + col * kStep;
      const double sx = ox + (x - 0.5 * frame.width) * 1080.0 / H;
      // Scaling by 1080 / H shows the same stretch of ground at any resolution. The factor 1.35
      // squeezes the ground vertically as if seen at an angle: 135 noise units take 100 pixels at
      // 1080 rows.
      const double sy = oy + (static_cast<double>(row) * kStep - 0.5 * H) * 1080.0 / H * 1.35;
      const double s = fractal(soil, sx, sy);
      const double g = fractal(grass, sx, sy);
      const double st = fractal(stones, sx, sy);
      double r = (92 + 40 * s) * tint[0];
      double gr = (84 + 34 * s + 18 * g) * tint[1];
      double b = (66 + 22 * s) * tint[2];
      if (st > 0.3) {
        // Stones are plain grey and ignore the terrain's tint, from 125 at the threshold upwards.
        r = gr = b = 110 + 50 * st;
      }
      std::uint8_t* p = at(coarse, col, static_cast<int>(row));
      // The floor of 30 keeps the scene lit, and the range also keeps the conversion to a byte
      // from overflowing.
      p[0] = static_cast<std::uint8_t>(std::clamp(r, 30.0, 230.0));
      p[1] = static_cast<std::uint8_t>(std::clamp(gr, 30.0, 230.0));
      p[2] = static_cast<std::uint8_t>(std::clamp(b, 30.0, 230.0));
    }
  });
  const PixelBox content{frame.content_left(), 0, frame.content_width(), frame.height};
  coarse.width -= 2;
  coarse.height -= 2;
  Picture trimmed{coarse.width, coarse.height, 3, {}};
  for (int y = 0; y < coarse.height; ++y) {
    // The buffer still has its untrimmed row length, so the offset adds back the 2 taken off the
    // width. at() would use the reduced width and read the wrong place.
    const std::uint8_t* row =
        &coarse
             .pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(coarse.width + 2) * 3];
    trimmed.pixels.insert(trimmed.pixels.end(), row,
                          row + static_cast<std::size_t>(coarse.width) * 3);
  }
  resample_into(trimmed, picture, content, ResampleFilter::bilinear);
}

// Sizes use the scaled H, while anchors use the real frame, so a smaller HUD still sits at the
// bottom edge. With 1080 rows and a scale of 0.5 the bar starts 54 pixels above the bottom.
void draw_play_hud(ScreenCanvas& canvas, const ScreenFrame& frame, double hud) {
  cairo_t* cr = canvas.cr();
  const double H = frame.height * hud;
  const double mid = 0.5 * frame.width;
  // The hero in the middle.
  cairo_set_source_rgb(cr, 0.2, 0.12, 0.1);
  cairo_arc(cr, mid, 0.5 * frame.height, 0.02 * H, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.55, 0.5, 0.45);
  cairo_arc(cr, mid, 0.5 * frame.height - 0.03 * H, 0.011 * H, 0, 2 * M_PI);
  cairo_fill(cr);
  // Skill bar, health and resource orbs.
  const double bar_w = 0.62 * H;
  const double top = frame.height - 0.1 * H;
  cairo_set_source_rgb(cr, 0.07, 0.065, 0.06);
  cairo_rectangle(cr, mid - 0.5 * bar_w, top, bar_w, 0.09 * H);
  cairo_fill(cr);
  for (int i = 0; i < 6; ++i) {
    // The remainders by 3 and by 2 form a different pair for each of the six slots, so no two
    // share a colour.
    cairo_set_source_rgb(cr, 0.25 + 0.05 * (i % 3), 0.2, 0.15 + 0.06 * (i % 2));
    cairo_rectangle(cr, mid - 0.5 * bar_w + 0.11 * H + i * 0.068 * H, top + 0.015 * H, 0.058 * H,
                    0.058 * H);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0.62, 0.06, 0.05);
  // The orbs' centres lie 0.05 H beyond the bar's ends with a radius of 0.065 H, so each overlaps
  // the bar slightly and is drawn over it.
  cairo_arc(cr, mid - 0.5 * bar_w - 0.05 * H, frame.height - 0.07 * H, 0.065 * H, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.1, 0.22, 0.7);
  cairo_arc(cr, mid + 0.5 * bar_w + 0.05 * H, frame.height - 0.07 * H, 0.065 * H, 0, 2 * M_PI);
  cairo_fill(cr);
  canvas.text("레벨 60", frame.content_left() + 0.02 * frame.height, 0.05 * frame.height, 0.02 * H,
              0.85, 0.8, 0.7);
}

}  // namespace

// Builds the capture in layers: ground, vignette and HUD, then a minimap composed in a copy and
// pasted back through a circle, then its frame and arrow, and noise last. Each canvas is finished
// before its picture is read or changed again, and that order must hold. The truth is filled from
// the same values that placed the minimap.
Screen render_play(const World& world, const ScreenFrame& frame, const PlayScene& scene,
                   const Distortion& distortion, std::uint64_t seed) {
  Screen out;
  out.picture = {
      frame.width, frame.height, 3,
      std::vector<std::uint8_t>(
          static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3, 0)};
  // The larger step computes far fewer ground samples when only the minimap needs to look right.
  draw_scene(out.picture, frame, scene.player, world, scene.cheap_surroundings ? 16 : 4);
  const PixelBox content{frame.content_left(), 0, frame.content_width(), frame.height};
  // Applied before the HUD and minimap are drawn, so neither is darkened by it.
  apply_vignette(out.picture, content, distortion.vignette);
  {
    ScreenCanvas canvas(out.picture);
    draw_play_hud(canvas, frame, scene.hud_scale);
    canvas.finish();
  }

  // The minimap rectangle, anchored at the top-right corner of the game picture.
  const double H = frame.height;
  const double s = scene.hud_scale;
  const double rect_w = 0.273 * H * s;
  const double rect_h = 0.2 * H * s;
  const double rect_x = frame.content_left() + frame.content_width() - (0.018 + 0.273) * H * s;
  const double rect_y = 0.047 * H * s;
  // The map itself is the largest whole-pixel square centred in the wider rectangle. At 1920 by
  // 1080, full content width and scale 1, the rectangle is 294.84 by 216 at x = 1605.72, so the
  // square is 216 wide and starts at x = 1645.
  const int side = static_cast<int>(std::floor(std::min(rect_w, rect_h)));
  const int sq_x = static_cast<int>(std::floor(rect_x + 0.5 * (rect_w - side)));
  const int sq_y = static_cast<int>(std::floor(rect_y + 0.5 * (rect_h - side)));
  const PixelBox square{sq_x, sq_y, side, side};
  const double bw = world.layout().routes[static_cast<std::size_t>(scene.route)].bounds.width;
  // The view scale is the share of the route's width that spans the square: a route 0.02 wide at
  // 0.5 over 200 pixels gives 0.00005 map units per pixel. The route must be a valid index and
  // `side` above zero.
  const double units_per_pixel = scene.view_scale * bw / side;

  // Terrain in a copy, masked to the circle over the scene.
  Picture map = out.picture;
  const std::uint64_t map_seed = scene.contents ? scene.contents->map_seed : seed;
  draw_minimap_terrain(world, map, square, scene.player, units_per_pixel, distortion.fog, map_seed);
  // The tone change comes before the icons are drawn, so it affects the terrain alone.
  apply_tone(map, square, 0.0, distortion.gamma, distortion.brightness);
  const double cx = sq_x + 0.5 * side;
  const double cy = sq_y + 0.5 * side;
  // Less than half the side, so the circle fits inside the square and its corners are discarded.
  const double radius = 0.47 * side;
  // Drawn from only when the scene brings no contents of its own; otherwise marks and enemies come
  // from the scene.
  Random random(mix_bits(seed ^ 0x5eedULL));
  {
    // Icons of the world and enemies inside the ring, drawn on the map before the blur.
    ScreenCanvas canvas(map);
    cairo_t* cr = canvas.cr();
    for (const Icon& icon : world.layout().icons) {
      const double x = cx + (icon.position.x - scene.player.x) / units_per_pixel;
      // Map y needs the aspect factor to match the scale of x, as in draw_scene.
      const double y =
          cy + (icon.position.y - scene.player.y) / (units_per_pixel * kSanctuaryAspect);
      // World icons near the ring are left out whole, unlike the scene's own marks below, which
      // may be cut by it.
      if (std::hypot(x - cx, y - cy) < radius * 0.85) {
        const HudIconColour colours[] = {HudIconColour::blue, HudIconColour::gold,
                                         HudIconColour::red};
        // Indexed by the icon's kind, so a new kind needs a colour here too.
        draw_hud_icon(canvas, x, y, 0.07 * side, colours[static_cast<int>(icon.kind)]);
      }
    }
    const auto enemy = [&](double x, double y) {
      cairo_set_source_rgb(cr, 0.92, 0.1, 0.08);
      cairo_arc(cr, x, y, 0.012 * side + 1.0, 0, 2 * M_PI);
      cairo_fill(cr);
    };
    if (scene.contents) {
      const auto on_map = [&](WorldPoint p) {
        return std::pair{cx + (p.x - scene.player.x) / units_per_pixel,
                         cy + (p.y - scene.player.y) / (units_per_pixel * kSanctuaryAspect)};
      };
      for (const MinimapMark& mark : scene.contents->icons) {
        const auto [x, y] = on_map(mark.position);
        // The margin keeps a mark until it lies wholly outside the circle; the circular copy below
        // trims one that straddles the edge.
        if (std::hypot(x - cx, y - cy) < radius + mark.size * side) {
          draw_hud_icon(canvas, x, y, mark.size * side,
                        mark.gold ? HudIconColour::gold : HudIconColour::white);
        }
      }
      for (const WorldPoint& p : scene.contents->enemies) {
        const auto [x, y] = on_map(p);
        if (std::hypot(x - cx, y - cy) < radius + 0.03 * side) {
          enemy(x, y);
        }
      }
    } else {
      // At least one icon is drawn; an icon level of 0.5 gives 1 + 2 = 3 here and an upper limit
      // of 3 + 5 = 8 enemies below.
      const int hud_icons = 1 + static_cast<int>(4 * distortion.icons);
      for (int i = 0; i < hud_icons; ++i) {
        const double a = random.uniform(0, 2 * M_PI);
        const double r = random.uniform(0.25, 0.8) * radius;
        draw_hud_icon(canvas, cx + r * std::cos(a), cy + r * std::sin(a),
                      random.uniform(0.05, 0.08) * side,
                      random.integer(0, 1) == 0 ? HudIconColour::white : HudIconColour::gold);
      }
      const int enemies = random.integer(0, 3 + static_cast<int>(10 * distortion.icons));
      for (int i = 0; i < enemies; ++i) {
        const double a = random.uniform(0, 2 * M_PI);
        const double r = random.uniform(0.15, 0.9) * radius;
        enemy(cx + r * std::cos(a), cy + r * std::sin(a));
      }
    }
    canvas.finish();
  }
  // Blurs terrain and icons together. The frame and the arrow are drawn later and stay sharp.
  gaussian_blur(map, square, distortion.blur);
  for (int y = sq_y; y < sq_y + side; ++y) {
    for (int x = sq_x; x < sq_x + side; ++x) {
      // Tests the pixel's centre and copies whole pixels, which leaves a stepped edge that the
      // ring then borders. The square must lie inside the picture, since at() does not check.
      if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius) {
        std::copy_n(at(map, x, y), 3, at(out.picture, x, y));
      }
    }
  }
  {
    ScreenCanvas canvas(out.picture);
    cairo_t* cr = canvas.cr();
    // The frame: a dark ring and a bright, saturated rim.
    cairo_set_line_width(cr, 0.035 * side);
    cairo_set_source_rgb(cr, 0.1, 0.08, 0.06);
    // The stroke is centred half its width outside the radius, so the ring begins exactly where
    // the map ends. The rim does the same and covers the ring's inner third.
    cairo_arc(cr, cx, cy, radius + 0.0175 * side, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.012 * side);
    cairo_set_source_rgb(cr, 0.93, 0.7, 0.24);
    cairo_arc(cr, cx, cy, radius + 0.006 * side, 0, 2 * M_PI);
    cairo_stroke(cr);
    // The player's arrow in the centre.
    const double len = 0.12 * radius;
    const double a = scene.heading;
    // Turns arrow coordinates into pixels. Heading 0 points up and grows clockwise: at a quarter
    // turn, `along` moves right.
    auto point = [&](double along, double across) {
      return std::pair{cx + along * std::sin(a) + across * std::cos(a),
                       cy - along * std::cos(a) + across * std::sin(a)};
    };
    const auto [tx, ty] = point(len, 0);
    const auto [lx, ly] = point(-0.7 * len, -0.6 * len);
    // The notch between the two rear corners gives the arrow its swept-back tail.
    const auto [mx, my] = point(-0.35 * len, 0);
    const auto [rx, ry] = point(-0.7 * len, 0.6 * len);
    cairo_move_to(cr, tx, ty);
    cairo_line_to(cr, lx, ly);
    cairo_line_to(cr, mx, my);
    cairo_line_to(cr, rx, ry);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.98, 0.95, 0.85);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    canvas.finish();
  }
  // Noise goes on last, over the frame and arrow as well. With cheap surroundings only the
  // minimap's square gets it, which saves work on the rest.
  if (scene.cheap_surroundings) {
    add_noise(out.picture, square, distortion.noise, seed + 3);
  } else {
    add_noise(out.picture, distortion.noise, seed + 3);
  }

  ScreenTruth& truth = out.truth;
  truth.kind = ScreenKind::play;
  truth.width = frame.width;
  truth.height = frame.height;
  truth.player = scene.player;
  // Stored as fractions of the frame and taken from the unrounded rectangle, not the square inside
  // it. In the 1920 by 1080 case above that is about 0.836, 0.047, 0.154 and 0.2.
  truth.minimap_rect =
      WorldRect{rect_x / frame.width, rect_y / H, rect_w / frame.width, rect_h / H};
  truth.view_scale = scene.view_scale;
  truth.route = scene.route;
  return out;
}

}  // namespace zn::assetgen
