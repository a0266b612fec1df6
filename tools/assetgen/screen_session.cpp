#include "assetgen/screen_session.hpp"

#include "assetgen/encoding.hpp"
#include "assetgen/noise.hpp"
#include "assetgen/parallel.hpp"
#include "assetgen/screen_truth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <variant>
#include <vector>

namespace zn::assetgen {

namespace {

constexpr ScreenFrame kSessionFrame{1280, 720, 0};
constexpr int kKeyframeTicks = 30;  // the play view's scene, twice a second
constexpr int kPngLevel = 3;

struct PlayTick {
  PlayScene scene;
  bool dungeon = false;
  bool keyframe = false;
  std::uint64_t detail = 0;
};
struct MapTick {
  TabMapScene scene;
  std::uint64_t detail = 0;
};
struct DungeonMapTick {
  std::optional<WorldPoint> marker;
  double angle = 0.0;
  std::uint64_t detail = 0;
};
struct LoadingTick {
  std::uint64_t detail = 0;
};
using Tick = std::variant<PlayTick, MapTick, DungeonMapTick, LoadingTick>;

// Along a route's loop, in whole-map x units.
struct PathWalker {
  const RouteLayout* route = nullptr;
  std::size_t segment = 0;
  double along = 0.0;

  double length(std::size_t i) const {
    const WorldPoint a = route->path[i];
    const WorldPoint b = route->path[(i + 1) % route->path.size()];
    return std::hypot(b.x - a.x, (b.y - a.y) / kSanctuaryAspect);
  }
  WorldPoint position() const {
    const WorldPoint a = route->path[segment];
    const WorldPoint b = route->path[(segment + 1) % route->path.size()];
    const double len = length(segment);
    const double t = len > 0.0 ? std::min(1.0, along / len) : 0.0;
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }
  double heading() const {
    const WorldPoint a = route->path[segment];
    const WorldPoint b = route->path[(segment + 1) % route->path.size()];
    return std::atan2(b.x - a.x, -(b.y - a.y) / kSanctuaryAspect);
  }
  void advance(double units) {
    along += units;
    while (along >= length(segment)) {
      along -= length(segment);
      segment = (segment + 1) % route->path.size();
    }
  }
};

// The session's frames, decided in order; rendering comes later and in parallel.
std::vector<Tick> plan_session(const World& world, std::uint64_t seed) {
  Random random(mix_bits(seed ^ 0x5e55ULL));
  const auto& routes = world.layout().routes;
  const int route_count = static_cast<int>(routes.size());
  std::vector<Tick> ticks;
  const double side = std::floor(0.2 * kSessionFrame.height);
  std::uint64_t detail = seed * 100000;

  PlayScene play;
  play.route = random.integer(0, route_count - 1);
  play.view_scale = random.uniform(0.1, 0.25);
  PathWalker walker{
      &routes[static_cast<std::size_t>(play.route)],
      static_cast<std::size_t>(random.integer(
          0, static_cast<int>(routes[static_cast<std::size_t>(play.route)].path.size()) - 1)),
      0.0};
  // Walking speed in minimap pixels a second; a pause now and then.
  auto walk = [&](int frames, bool dungeon) {
    const double speed = random.uniform(40.0, 90.0) / kSessionFramesPerSecond;
    const int pause_at = random.integer(frames / 4, frames / 2);
    const int pause = random.integer(20, 50);
    for (int i = 0; i < frames; ++i) {
      const double units_per_pixel = play.view_scale * walker.route->bounds.width / side;
      if (i < pause_at || i >= pause_at + pause) walker.advance(speed * units_per_pixel);
      play.player = walker.position();
      play.heading = walker.heading();
      // Between keyframes only the minimap corner is kept, so the scene around it can be cheap.
      const bool keyframe = i % kKeyframeTicks == 0;
      play.cheap_surroundings = !keyframe;
      ticks.emplace_back(std::in_place_type<PlayTick>, play, dungeon, keyframe, ++detail);
    }
  };
  auto hold = [&](const Tick& tick, int frames) {
    for (int i = 0; i < frames; ++i) ticks.push_back(tick);
  };

  walk(480, false);

  // The Tab map around the player: still, a drag, a zoom step.
  MapTick map;
  map.detail = ++detail;
  MapView& view = map.scene.view;
  view.pixels_per_unit =
      random.uniform(1.2, 2.5) * kSessionFrame.width / walker.route->bounds.width;
  view.origin_x =
      random.uniform(0.4, 0.6) * kSessionFrame.width - play.player.x * view.pixels_per_unit;
  view.origin_y = random.uniform(0.45, 0.6) * kSessionFrame.height -
                  play.player.y * view.pixels_per_unit / kSanctuaryAspect;
  map.scene.player = play.player;
  map.scene.marker_angle = play.heading;
  hold(map, 150);
  const double angle = random.uniform(0.0, 2.0 * M_PI);
  const double distance = random.uniform(0.1, 0.25) * kSessionFrame.width;
  const int drag = 30;
  for (int i = 0; i < drag; ++i) {
    const double step =
        distance * (std::cos(M_PI * i / drag) - std::cos(M_PI * (i + 1) / drag)) / 2.0;
    view.origin_x += step * std::cos(angle);
    view.origin_y += step * std::sin(angle);
    ticks.emplace_back(std::in_place_type<MapTick>, map);
  }
  hold(map, 45);
  const double factor = std::exp2((random.integer(0, 1) == 0 ? 1.0 : -1.0) / 4.0);
  view.origin_x = 0.5 * kSessionFrame.width + (view.origin_x - 0.5 * kSessionFrame.width) * factor;
  view.origin_y =
      0.5 * kSessionFrame.height + (view.origin_y - 0.5 * kSessionFrame.height) * factor;
  view.pixels_per_unit *= factor;
  hold(map, 75);

  walk(360, false);
  hold(LoadingTick{++detail}, 150);

  // A dungeon somewhere else: its Tab map, then walking in it.
  play.route = (play.route + 1 + random.integer(0, route_count - 2)) % route_count;
  walker = PathWalker{&routes[static_cast<std::size_t>(play.route)], 0, 0.0};
  hold(DungeonMapTick{WorldPoint{random.uniform(0.4, 0.6), random.uniform(0.4, 0.6)},
                      random.uniform(0.0, 2.0 * M_PI), ++detail},
       150);
  walk(360, true);
  return ticks;
}

Picture crop_picture(const Picture& picture, int x, int y, int width, int height) {
  Picture out{width, height, picture.channels, {}};
  out.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                     static_cast<std::size_t>(picture.channels));
  for (int row = y; row < y + height; ++row) {
    const std::uint8_t* from = picture.at(x, row);
    out.pixels.insert(
        out.pixels.end(), from,
        from + static_cast<std::size_t>(width) * static_cast<std::size_t>(picture.channels));
  }
  return out;
}

// The minimap with its rim and a few pixels around it, inside the picture.
std::array<int, 4> minimap_box(const ScreenTruth& truth) {
  const WorldRect r = *truth.minimap_rect;
  const int x0 = std::max(0, static_cast<int>(std::floor(r.x * truth.width)) - 4);
  const int y0 = std::max(0, static_cast<int>(std::floor(r.y * truth.height)) - 4);
  const int x1 =
      std::min(truth.width, static_cast<int>(std::ceil((r.x + r.width) * truth.width)) + 4);
  const int y1 =
      std::min(truth.height, static_cast<int>(std::ceil((r.y + r.height) * truth.height)) + 4);
  return {x0, y0, x1 - x0, y1 - y0};
}

Screen render_tick(const World& world, const Tick& tick) {
  const Distortion distortion;
  if (const auto* p = std::get_if<PlayTick>(&tick)) {
    Screen screen = render_play(world, kSessionFrame, p->scene, distortion, p->detail);
    screen.truth.dungeon = p->dungeon;
    return screen;
  }
  if (const auto* m = std::get_if<MapTick>(&tick)) {
    return render_tabmap(world, kSessionFrame, m->scene, distortion, m->detail);
  }
  if (const auto* d = std::get_if<DungeonMapTick>(&tick)) {
    return render_dungeon(kSessionFrame, d->marker, d->angle, distortion, d->detail);
  }
  return render_loading(kSessionFrame, false, std::get<LoadingTick>(tick).detail);
}

bool same_picture(const Tick& a, const Tick& b) {
  if (a.index() != b.index() || std::holds_alternative<PlayTick>(a)) return false;
  if (const auto* m = std::get_if<MapTick>(&a)) {
    const auto& n = std::get<MapTick>(b);
    return m->detail == n.detail && m->scene.view.origin_x == n.scene.view.origin_x &&
           m->scene.view.origin_y == n.scene.view.origin_y &&
           m->scene.view.pixels_per_unit == n.scene.view.pixels_per_unit;
  }
  if (const auto* d = std::get_if<DungeonMapTick>(&a))
    return d->detail == std::get<DungeonMapTick>(b).detail;
  return std::get<LoadingTick>(a).detail == std::get<LoadingTick>(b).detail;
}

std::string numbered(const char* stem, std::size_t i) {
  char name[40];
  std::snprintf(name, sizeof name, "%s-%04zu.png", stem, i);
  return name;
}

}  // namespace

std::expected<int, std::string> write_session(const World& world, std::uint64_t seed,
                                              const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected("cannot create " + folder.string() + ": " + ec.message());
  const std::vector<Tick> ticks = plan_session(world, seed);

  // Which frames need a render of their own, and which full picture each one shows.
  std::vector<bool> rendered(ticks.size(), false);
  std::vector<std::size_t> shows(ticks.size(), 0);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const auto* play = std::get_if<PlayTick>(&ticks[i]);
    rendered[i] = play != nullptr || i == 0 || !same_picture(ticks[i], ticks[i - 1]);
    const bool new_picture = play ? play->keyframe : rendered[i];
    shows[i] = new_picture || i == 0 ? i : shows[i - 1];
  }

  std::vector<Json> truth(ticks.size());
  std::mutex error_mutex;
  std::string error;
  auto save = [&](const Picture& picture, const std::string& name) {
    const auto png = encode_png(picture, kPngLevel);
    auto written = png ? write_file(folder / name, *png) : std::unexpected(png.error());
    if (!written) {
      std::lock_guard lock(error_mutex);
      if (error.empty()) error = written.error();
    }
  };
  parallel_for(ticks.size(), [&](std::size_t i) {
    if (!rendered[i]) return;
    const Screen screen = render_tick(world, ticks[i]);
    Json t = truth_json(screen.truth);
    if (shows[i] == i) save(screen.picture, numbered("frame", i));
    if (screen.truth.kind == ScreenKind::play) {
      const auto box = minimap_box(screen.truth);
      save(crop_picture(screen.picture, box[0], box[1], box[2], box[3]), numbered("minimap", i));
      t["minimap_file"] = numbered("minimap", i);
      t["minimap_box"] = Json::array({box[0], box[1], box[2], box[3]});
    }
    truth[i] = std::move(t);
  });
  if (!error.empty()) return std::unexpected(error);
  Json frames = Json::array();
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    Json t = rendered[i] ? truth[i] : frames.back();
    t["file"] = numbered("frame", shows[i]);
    frames.push_back(std::move(t));
  }
  const Json document{{"frames_per_second", kSessionFramesPerSecond},
                      {"width", kSessionFrame.width},
                      {"height", kSessionFrame.height},
                      {"frames", std::move(frames)}};
  if (auto saved = save_json_file(document, folder / "truth.json"); !saved) {
    return std::unexpected(saved.error());
  }
  return static_cast<int>(ticks.size());
}

}  // namespace zn::assetgen
