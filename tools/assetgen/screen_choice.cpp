// Every choice a screen's seed makes: resolution, pillar boxes, template, zoom, offset,
// player and HUD.
#include "assetgen/asset_set.hpp"
#include "assetgen/noise.hpp"
#include "assetgen/screen.hpp"

#include <array>
#include <cmath>

namespace zn::assetgen {

namespace {

struct Resolution {
  int width;
  int height;
};
// Five 16:9 sizes, one narrower and two wider. Only the last two are wider than twice their
// height, so only they can get bars from scanned_bar.
constexpr std::array<Resolution, 8> kResolutions{{{1280, 720},
                                                  {1600, 900},
                                                  {1920, 1080},
                                                  {2560, 1440},
                                                  {3840, 2160},
                                                  {1280, 1024},
                                                  {2560, 1080},
                                                  {3440, 1440}}};

// Pillar boxes that the minimap's black-bar scan measures exactly: an even width of at
// most twice its step count, on screens wider than twice their height.
int scanned_bar(Random& random, int width, int height) {
  // For 2560 x 1080 the excess is 400 and steps is 200 - 100 = 100, so each bar is an even width
  // from 100 to 200. For 1920 x 1080 the excess is 0 and there are no bars.
  const int excess = std::max(0, width - 2 * height);
  const int steps = excess / 2 - excess / 4;
  if (steps < 2) {
    return 0;
  }
  return 2 * random.integer(steps / 2, steps);
}

ScreenFrame choose_frame(Random& random, const ScreenRequest& request, bool any_aspect_bars) {
  // The table entry is drawn even when the request sets both sizes, so the next draw starts from
  // the same random state either way.
  const Resolution r =
      kResolutions[static_cast<std::size_t>(random.integer(0, kResolutions.size() - 1))];
  ScreenFrame frame{request.width.value_or(r.width), request.height.value_or(r.height), 0};
  const bool bars = random.uniform() < 0.3;
  if (bars) {
    // At a height of 1080 the first form gives 2 * (21 to 81), so 42 to 162 pixels on each side.
    frame.bar = any_aspect_bars ? 2 * random.integer(frame.height / 50, frame.height * 3 / 40)
                                : scanned_bar(random, frame.width, frame.height);
  }
  return frame;
}

// Picks a segment, then a point along it. The path is a closed loop, so the last point joins the
// first, and it must not be empty. Each segment is equally likely whatever its length.
WorldPoint on_path(const RouteLayout& route, Random& random) {
  const std::size_t n = route.path.size();
  const std::size_t i = static_cast<std::size_t>(random.integer(0, static_cast<int>(n) - 1));
  const WorldPoint a = route.path[i];
  const WorldPoint b = route.path[(i + 1) % n];
  const double t = random.uniform();
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Spreads draws evenly over ratios, so zooming in and out get equal weight: between 0.3 and 8, a
// draw of 0.5 gives about 1.55. Both bounds must be positive.
double log_uniform(Random& random, double lo, double hi) {
  return lo * std::pow(hi / lo, random.uniform());
}

// One of 32 directions, 11.25 degrees apart, shifted by up to 0.02 radians.
double marker_angle(Random& random) {
  return 2.0 * M_PI * random.integer(0, 31) / 32.0 + random.uniform(-0.02, 0.02);
}

TabMapScene choose_tabmap(const World& world, const ScreenFrame& frame, Random& random) {
  const auto& routes = world.layout().routes;
  const bool overview = random.uniform() < 0.2;
  const int route_index = random.integer(0, static_cast<int>(routes.size()) - 1);
  // The route is needed for an overview too, since the player is placed on it.
  const RouteLayout& route = routes[static_cast<std::size_t>(route_index)];
  const WorldRect area = overview ? WorldRect{0.0, 0.0, 1.0, 1.0} : route.bounds;
  const double widths = overview ? random.uniform(0.4, 2.6) : log_uniform(random, 0.3, 8.0);
  const double content = frame.content_width();
  TabMapScene scene;
  scene.subject = overview ? 0 : route_index + 1;
  MapView& view = scene.view;
  // Here widths says how many content widths the area spans: an area 0.15 wide at widths 2 on 1920
  // pixels gives 2 * 1920 / 0.15 = 25600 pixels per unit.
  view.pixels_per_unit = widths * content / area.width;
  const double area_w = area.width * view.pixels_per_unit;
  const double area_h = area.height * view.pixels_per_unit / kSanctuaryAspect;
  double left = 0.0;
  double top = 0.0;
  if (widths < 1.0) {
    // The whole area near the screen, sometimes partly off it.
    left = frame.content_left() + random.uniform(-0.3 * area_w, content - 0.7 * area_w);
    top = random.uniform(-0.3 * area_h, frame.height - 0.7 * area_h);
  } else {
    // The area is at least as wide as the content here, so it is placed to have the screen's
    // centre inside it.
    left = 0.5 * frame.width - random.uniform() * area_w;
    top = 0.5 * frame.height - random.uniform() * area_h;
  }
  // Solves to_x and to_y for the origin, so that the area's corner lands on (left, top).
  view.origin_x = left - area.x * view.pixels_per_unit;
  view.origin_y = top - area.y * view.pixels_per_unit / kSanctuaryAspect;
  if (random.uniform() < 0.85) {
    scene.player = on_path(route, random);
  }
  scene.marker_angle = marker_angle(random);
  return scene;
}

PlayScene choose_play(const World& world, Random& random) {
  const auto& routes = world.layout().routes;
  PlayScene scene;
  scene.route = random.integer(0, static_cast<int>(routes.size()) - 1);
  scene.player = on_path(routes[static_cast<std::size_t>(scene.route)], random);
  scene.view_scale = random.uniform(0.05, 0.36);
  scene.hud_scale = random.uniform() < 0.5 ? random.uniform(0.9, 1.1) : 1.0;
  scene.heading = random.uniform(0.0, 2.0 * M_PI);
  return scene;
}

}  // namespace

const World& screen_world() {
  // Built on the first call, which is thread-safe for a local static, and never deleted, so the
  // reference stays valid even during shutdown.
  static const World& world = *new World(kDefaultSeed);
  return world;
}

Screen render_screen(const World& world, const ScreenRequest& request) {
  // The four kinds have values 0 to 3, so seed * 4 + kind differs for each pair: seed 1 uses 4 to
  // 7, seed 2 uses 8 to 11.
  Random random(mix_bits(request.seed * 4 + static_cast<std::uint64_t>(request.kind) + 0x5c4eeULL));
  // Drawn before the scene choices, so changing those leaves the fog, icons and noise seed as it
  // was.
  const std::uint64_t detail = random.next();
  switch (request.kind) {
    case ScreenKind::tabmap: {
      const ScreenFrame frame = choose_frame(random, request, true);
      return render_tabmap(world, frame, choose_tabmap(world, frame, random), request.distortion,
                           detail);
    }
    case ScreenKind::dungeon: {
      const ScreenFrame frame = choose_frame(random, request, true);
      std::optional<WorldPoint> marker;
      if (random.uniform() < 0.8) {
        marker = WorldPoint{random.uniform(0.35, 0.85), random.uniform(0.25, 0.8)};
      }
      return render_dungeon(frame, marker, marker_angle(random), request.distortion, detail);
    }
    case ScreenKind::play: {
      // False limits the bars to widths from scanned_bar, since this view shows the minimap.
      const ScreenFrame frame = choose_frame(random, request, false);
      return render_play(world, frame, choose_play(world, random), request.distortion, detail);
    }
    case ScreenKind::loading: {
      const ScreenFrame frame = choose_frame(random, request, true);
      return render_loading(frame, random.uniform() < 0.35, detail);
    }
  }
  return {};
}

Screen development_screen(ScreenKind kind, int seed) {
  // The empty sizes leave the resolution to the seed, and the empty distortion takes the defaults.
  return render_screen(screen_world(),
                       ScreenRequest{kind, static_cast<std::uint64_t>(seed), {}, {}, {}});
}

std::string kind_label(ScreenKind kind) {
  switch (kind) {
    case ScreenKind::tabmap:
    case ScreenKind::dungeon:
      return "world_map";
    case ScreenKind::play:
      return "in_game";
    case ScreenKind::loading:
      return "other";
  }
  return "other";
}

// Takes the enumerators' names, matched exactly, and not the labels from kind_label: "world_map"
// gives nullopt.
std::optional<ScreenKind> parse_screen_kind(const std::string& name) {
  if (name == "tabmap") {
    return ScreenKind::tabmap;
  }
  if (name == "play") {
    return ScreenKind::play;
  }
  if (name == "loading") {
    return ScreenKind::loading;
  }
  if (name == "dungeon") {
    return ScreenKind::dungeon;
  }
  return std::nullopt;
}

}  // namespace zn::assetgen
