#include "assetgen/screen_sequence.hpp"

#include "assetgen/noise.hpp"
#include "assetgen/screen_truth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zn::assetgen {

namespace {

constexpr ScreenFrame kSequenceFrame{1280, 720, 0};
// Hundreds of frames per sequence: fast compression, the pixels are the same.
constexpr int kSequencePngLevel = 1;

// Walks along a route's loop at a given speed in minimap pixels per frame.
struct Walker {
  const RouteLayout* route = nullptr;
  std::size_t segment = 0;
  double along = 0.0;  // whole-map x units from the segment's start

  WorldPoint position() const {
    const WorldPoint a = route->path[segment];
    const WorldPoint b = route->path[(segment + 1) % route->path.size()];
    const double len = std::hypot(b.x - a.x, (b.y - a.y) / kSanctuaryAspect);
    const double t = len > 0.0 ? std::min(1.0, along / len) : 0.0;
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }
  void advance(double units) {
    along += units;
    for (;;) {
      const WorldPoint a = route->path[segment];
      const WorldPoint b = route->path[(segment + 1) % route->path.size()];
      const double len = std::hypot(b.x - a.x, (b.y - a.y) / kSanctuaryAspect);
      if (along < len) {
        return;
      }
      along -= len;
      segment = (segment + 1) % route->path.size();
    }
  }
};

double loop_length(const RouteLayout& route) {
  double length = 0.0;
  for (std::size_t i = 0; i < route.path.size(); ++i) {
    const WorldPoint a = route.path[i];
    const WorldPoint b = route.path[(i + 1) % route.path.size()];
    length += std::hypot(b.x - a.x, (b.y - a.y) / kSanctuaryAspect);
  }
  return length;
}

// A point at `reach` (whole-map x units) in a random direction from `p`.
WorldPoint around(WorldPoint p, double reach, Random& random) {
  const double a = random.uniform(0.0, 2.0 * M_PI);
  return {p.x + reach * std::cos(a), p.y + reach * std::sin(a) * kSanctuaryAspect};
}

// Enemies in packs along the route: each wanders a little from frame to frame, held near
// the place its pack stands.
struct Enemies {
  std::vector<WorldPoint> home;
  std::vector<WorldPoint> at;
  std::vector<double> heading;

  void move(double step, double leash, Random& random) {
    for (std::size_t i = 0; i < at.size(); ++i) {
      heading[i] += random.uniform(-0.5, 0.5);
      const double hx = (home[i].x - at[i].x) / leash;
      const double hy = (home[i].y - at[i].y) / (leash * kSanctuaryAspect);
      const double pull = std::min(1.0, std::hypot(hx, hy));
      const double dx =
          (1.0 - pull) * std::cos(heading[i]) + pull * hx / std::max(1e-9, std::hypot(hx, hy));
      const double dy =
          (1.0 - pull) * std::sin(heading[i]) + pull * hy / std::max(1e-9, std::hypot(hx, hy));
      at[i].x += step * dx;
      at[i].y += step * dy * kSanctuaryAspect;
    }
  }
};

// The objective icons and enemy packs of a route, as dense on the minimap as a screenshot
// has them: about 1 + 4 `icons` icons and up to 3 + 10 `icons` enemies in view. `radius` is
// the minimap's radius in whole-map x units.
MinimapContents scatter_marks(const RouteLayout& route, double radius, double icons,
                              std::uint64_t map_seed, Enemies& enemies, Random& random) {
  MinimapContents contents;
  contents.map_seed = map_seed;
  const double length = loop_length(route);
  const auto on_route = [&] {
    Walker w{&route, 0, 0.0};
    w.advance(random.uniform(0.0, length));
    return w.position();
  };
  // Icons within 0.8 radii of the route: those of 1.6 radii of route are in view.
  const double icon_count = (1.0 + 4.0 * icons) * length / (1.6 * radius);
  for (int i = 0; i < static_cast<int>(std::ceil(icon_count)); ++i) {
    contents.icons.push_back({around(on_route(), random.uniform(0.25, 0.8) * radius, random),
                              random.uniform(0.05, 0.08), random.integer(0, 1) == 0});
  }
  const double mean_in_view = 0.5 * (3.0 + 10.0 * icons);
  const double pack_count = mean_in_view / 3.0 * length / (1.6 * radius);
  enemies = {};
  for (int i = 0; i < static_cast<int>(std::ceil(pack_count)); ++i) {
    const WorldPoint pack = around(on_route(), random.uniform(0.15, 0.8) * radius, random);
    for (int k = random.integer(1, 5); k > 0; --k) {
      const WorldPoint p = around(pack, random.uniform(0.0, 0.12) * radius, random);
      enemies.home.push_back(p);
      enemies.at.push_back(p);
      enemies.heading.push_back(random.uniform(0.0, 2.0 * M_PI));
    }
  }
  contents.enemies = enemies.at;
  return contents;
}

// A Tab-map view around the player, as the player opens the map.
TabMapScene map_around(const RouteLayout& route, WorldPoint player) {
  TabMapScene map;
  map.view.pixels_per_unit = 1.5 * kSequenceFrame.width / route.bounds.width;
  map.view.origin_x = 0.5 * kSequenceFrame.width - player.x * map.view.pixels_per_unit;
  map.view.origin_y =
      0.55 * kSequenceFrame.height - player.y * map.view.pixels_per_unit / kSanctuaryAspect;
  map.player = player;
  return map;
}

// About 10 s of play at 60 frames a second: a look at the Tab map, a walk with a stop, a
// teleport to another route through a loading screen, another look at the map, a walk.
void walk(const World& world, std::uint64_t seed, std::size_t limit,
          const std::function<void(const Screen&)>& show) {
  std::size_t shown = 0;
  const auto more = [&] { return shown < limit; };
  const auto frame = [&](const Screen& screen) {
    ++shown;
    show(screen);
  };
  Random random(mix_bits(seed ^ 0x3a1cULL));
  const auto& routes = world.layout().routes;
  Distortion distortion;
  PlayScene scene;
  scene.route = random.integer(0, static_cast<int>(routes.size()) - 1);
  scene.view_scale = random.uniform(0.08, 0.3);
  scene.cheap_surroundings = true;  // hundreds of frames: only the minimap needs its detail
  Walker walker{&routes[static_cast<std::size_t>(scene.route)], 0, 0.0};
  std::uint64_t n = 0;
  const int side = static_cast<int>(0.2 * kSequenceFrame.height);
  // The map's marks and fog stay where they are in the world; only the capture's pixel
  // noise changes from frame to frame.
  Enemies enemies;
  const auto enter_route = [&] {
    const double units_per_pixel = scene.view_scale * walker.route->bounds.width / side;
    scene.contents = scatter_marks(*walker.route, 0.47 * side * units_per_pixel, distortion.icons,
                                   seed, enemies, random);
  };
  enter_route();
  auto play = [&](int frames, double speed) {
    for (int i = 0; i < frames && more(); ++i) {
      const double units_per_pixel = scene.view_scale * walker.route->bounds.width / side;
      const WorldPoint was = walker.position();
      walker.advance(speed * units_per_pixel);
      scene.player = walker.position();
      // The arrow points where the player walks, in minimap pixels.
      const double px = (scene.player.x - was.x) / units_per_pixel;
      const double py = (scene.player.y - was.y) / (units_per_pixel * kSanctuaryAspect);
      if (std::hypot(px, py) > 1e-6) {
        scene.heading = std::atan2(px, -py);
      }
      // Enemies amble at about a third of a minimap pixel a frame.
      enemies.move(0.35 * units_per_pixel, 0.15 * side * units_per_pixel, random);
      scene.contents->enemies = enemies.at;
      frame(render_play(world, kSequenceFrame, scene, distortion, seed + n++));
    }
  };
  auto look_at_map = [&] {
    const TabMapScene map = map_around(*walker.route, walker.position());
    for (int i = 0; i < 8 && more(); ++i) {
      frame(render_tabmap(world, kSequenceFrame, map, distortion, seed + 2000 + n));
    }
  };
  look_at_map();
  play(180, random.uniform(2.0, 6.0));
  play(40, 0.0);  // a stop
  play(180, random.uniform(2.0, 6.0));
  // A teleport to another route, through a loading screen.
  for (int i = 0; i < 12 && more(); ++i) {
    frame(render_loading(kSequenceFrame, false, seed + 1000));
  }
  scene.route = (scene.route + 1 + random.integer(0, static_cast<int>(routes.size()) - 2)) %
                static_cast<int>(routes.size());
  walker = Walker{&routes[static_cast<std::size_t>(scene.route)],
                  static_cast<std::size_t>(random.integer(0, 50)), 0.0};
  enter_route();
  look_at_map();
  play(180, random.uniform(2.0, 6.0));
}

void pan(const World& world, std::uint64_t seed, const std::function<void(const Screen&)>& frame) {
  Random random(mix_bits(seed ^ 0x9a11ULL));
  const auto& routes = world.layout().routes;
  const RouteLayout& route =
      routes[static_cast<std::size_t>(random.integer(0, static_cast<int>(routes.size()) - 1))];
  Distortion distortion;
  TabMapScene scene;
  MapView& view = scene.view;
  view.pixels_per_unit = random.uniform(0.8, 2.5) * kSequenceFrame.width / route.bounds.width;
  const WorldPoint c{route.bounds.x + 0.5 * route.bounds.width,
                     route.bounds.y + 0.5 * route.bounds.height};
  view.origin_x = 0.5 * kSequenceFrame.width - c.x * view.pixels_per_unit;
  view.origin_y = 0.5 * kSequenceFrame.height - c.y * view.pixels_per_unit / kSanctuaryAspect;
  scene.player = c;
  std::uint64_t detail = seed;  // the same map details on every frame
  auto show = [&] { frame(render_tabmap(world, kSequenceFrame, scene, distortion, detail)); };
  // A drag that speeds up and slows down.
  const double angle = random.uniform(0.0, 2.0 * M_PI);
  const double distance = random.uniform(0.2, 0.5) * kSequenceFrame.width;
  const int drag = 16;
  for (int i = 0; i < drag; ++i) {
    const double step =
        distance * (std::cos(M_PI * i / drag) - std::cos(M_PI * (i + 1) / drag)) / 2.0;
    view.origin_x += step * std::cos(angle);
    view.origin_y += step * std::sin(angle);
    show();
  }
  for (int i = 0; i < 4; ++i) {
    show();  // still
  }
  // Zoom notches of 2^(1/8) about the screen centre, in and back out.
  for (int i = 0; i < 12; ++i) {
    const double factor = std::exp2((i < 6 ? 1.0 : -1.0) / 8.0);
    view.origin_x =
        0.5 * kSequenceFrame.width + (view.origin_x - 0.5 * kSequenceFrame.width) * factor;
    view.origin_y =
        0.5 * kSequenceFrame.height + (view.origin_y - 0.5 * kSequenceFrame.height) * factor;
    view.pixels_per_unit *= factor;
    show();
  }
}

}  // namespace

void render_sequence(const World& world, SequenceKind kind, std::uint64_t seed,
                     const std::function<void(const Screen&)>& frame, std::size_t limit) {
  if (kind == SequenceKind::walk) {
    walk(world, seed, limit, frame);
  } else {
    pan(world, seed, frame);
  }
}

std::expected<int, std::string> write_sequence(const World& world, SequenceKind kind,
                                               std::uint64_t seed,
                                               const std::filesystem::path& folder,
                                               std::size_t limit) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  Json truth = Json::array();
  std::string error;
  int count = 0;
  render_sequence(
      world, kind, seed,
      [&](const Screen& screen) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", count++);
        if (auto saved = save_png_file(screen.picture, folder / name, kSequencePngLevel);
            !saved && error.empty()) {
          error = saved.error();
        }
        Json t = truth_json(screen.truth);
        t["file"] = name;
        truth.push_back(t);
      },
      limit);
  if (!error.empty()) {
    return std::unexpected(error);
  }
  if (auto saved =
          save_json_file(Json{{"frames_per_second", 60}, {"frames", truth}}, folder / "truth.json");
      !saved) {
    return std::unexpected(saved.error());
  }
  return count;
}

}  // namespace zn::assetgen
