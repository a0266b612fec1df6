/*
 * Builds the world's layout from the geography's seed: route loops first, then sites, settlements,
 * roads, icons and labels, each stage reading the results of the ones before. One Random feeds the
 * stages in turn, so adding, removing or moving a draw changes whatever is drawn after it.
 * Positions are fractions of the map's width and height, while distances and road widths are in
 * map heights, hence the repeated scaling of x by the aspect. Loops are shaped in polar form
 * around their area's centre, and routes that share sites do so by passing through identical
 * vertices.
 */
#include "assetgen/world_layout.hpp"

#include "assetgen/noise.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace zn::assetgen {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kMinPathVertices = 113;
constexpr int kMaxPathVertices = 215;
constexpr int kOffRouteSites = 396;
constexpr int kTowns = 42;
constexpr int kRuins = 34;
constexpr int kDungeons = 30;
constexpr double kLoopRoadWidth = 0.00062;
constexpr double kRoadWidth = 0.00046;

// Scales x by the map's aspect so that both axes count in map heights; without that, equal steps
// in x and y would not be equal lengths on the ground.
double metric_distance(WorldPoint a, WorldPoint b) {
  const double dx = (a.x - b.x) * kSanctuaryAspect;
  const double dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

WorldPoint centre_of(const WorldRect& r) { return {r.x + 0.5 * r.width, r.y + 0.5 * r.height}; }

// A loop around the area's centre: elliptical coordinates (angle, radius as a fraction of
// the half extents), the radius a smooth periodic function of the angle.
struct LoopShape {
  WorldPoint centre;
  // Both half extents must be nonzero, because angle_of and radius_of divide by them.
  double half_w = 0.0;
  double half_h = 0.0;
  std::uint64_t seed = 0;

  // Noise is sampled on the unit circle rather than along theta, so the radius at -pi and at pi
  // agree and the loop closes without a step. The second, finer term uses its own seed and a
  // shifted position.
  double raw_radius(double theta) const {
    const FractalNoise n{seed, 1.15, 4, 0.5};
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    return 0.66 + 0.24 * fractal(n, c, s) +
           0.03 * gradient_noise(6.0 * c + 40.0, 6.0 * s, seed + 1);
  }
  // Measured after the area is squashed to a unit circle, so this is not the angle seen on screen.
  // Together with radius_of it is the inverse of at(), up to rounding.
  double angle_of(WorldPoint p) const {
    return std::atan2((p.y - centre.y) / half_h, (p.x - centre.x) / half_w);
  }
  double radius_of(WorldPoint p) const {
    return std::hypot((p.y - centre.y) / half_h, (p.x - centre.x) / half_w);
  }
  WorldPoint at(double theta, double radius) const {
    return {centre.x + half_w * radius * std::cos(theta),
            centre.y + half_h * radius * std::sin(theta)};
  }
};

double angle_gap(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 2.0 * kPi);
  return d > kPi ? 2.0 * kPi - d : d;
}

// The loop's vertices in increasing angle (clockwise on screen), passing exactly through
// every point of `through`.
std::vector<WorldPoint> loop_vertices(const LoopShape& shape, int base_count,
                                      const std::vector<WorldPoint>& through,
                                      std::vector<std::size_t>* through_index) {
  struct Target {
    double theta;
    double radius;
    WorldPoint point;
  };
  std::vector<Target> targets;
  for (WorldPoint p : through) {
    targets.push_back({shape.angle_of(p), shape.radius_of(p), p});
  }
  // Bends the loop towards the targets with a raised cosine. At a target the weight is 1 and the
  // correction turns the raw radius into the target's; at 0.3 rad the weight is 0.5, and at 0.6
  // rad it fades to 0, so the bend has no kink. Corrections of targets closer together than that
  // add up.
  auto radius = [&](double theta) {
    double r = shape.raw_radius(theta);
    for (const Target& t : targets) {
      const double d = angle_gap(theta, t.theta);
      if (d < 0.6) {
        r += (t.radius - shape.raw_radius(t.theta)) * 0.5 * (1.0 + std::cos(kPi * d / 0.6));
      }
    }
    // Keeps ordinary vertices away from the centre and inside the area even where noise and
    // corrections add up.
    return std::clamp(r, 0.3, 0.92);
  };
  struct Vertex {
    double theta;
    int target;  // -1 for an ordinary vertex
  };
  std::vector<Vertex> vertices;
  const double step = 2.0 * kPi / base_count;
  for (int k = 0; k < base_count; ++k) {
    const double theta = -kPi + step * k;
    bool near_target = false;
    for (const Target& t : targets) {
      // Drops ordinary vertices that would crowd a target. The window is 0.7 of a step wide in
      // total, so a target displaces at most one of them, and the loop has between base_count and
      // base_count plus the number of targets vertices.
      near_target = near_target || angle_gap(theta, t.theta) < 0.35 * step;
    }
    if (!near_target) {
      vertices.push_back({theta, -1});
    }
  }
  for (std::size_t i = 0; i < targets.size(); ++i) {
    vertices.push_back({targets[i].theta, static_cast<int>(i)});
  }
  // Angles of both kinds lie between -pi and pi, so sorting by angle yields a single lap with the
  // targets slotted in.
  std::sort(vertices.begin(), vertices.end(),
            [](const Vertex& a, const Vertex& b) { return a.theta < b.theta; });
  std::vector<WorldPoint> out;
  through_index->assign(targets.size(), 0);
  for (const Vertex& v : vertices) {
    if (v.target >= 0) {
      (*through_index)[static_cast<std::size_t>(v.target)] = out.size();
      // Emits the stored point instead of recomputing it from angle and radius. Rounding would
      // otherwise change its last bits, and build_layout recognises a shared site by exactly equal
      // coordinates.
      out.push_back(targets[static_cast<std::size_t>(v.target)].point);
    } else {
      out.push_back(shape.at(v.theta, radius(v.theta)));
    }
  }
  return out;
}

// `count` vertex indices spread evenly over a loop of n vertices, including `forced`.
std::vector<std::size_t> spread_indices(std::size_t n, int count,
                                        const std::vector<std::size_t>& forced, Random& random) {
  std::vector<std::size_t> picked;
  // One pick per stride. With n = 150 and count = 12 the stride is 12.5 and the jitter at most
  // 3.125 either way, so before rounding down neighbouring picks stay at least half a stride
  // apart.
  const double step = static_cast<double>(n) / count;
  const double offset = random.uniform(0.0, step);
  for (int j = 0; j < count; ++j) {
    const double jitter = random.uniform(-0.25, 0.25) * step;
    picked.push_back(static_cast<std::size_t>(std::floor(offset + j * step + jitter)) % n);
  }
  for (std::size_t f : forced) {
    std::size_t nearest = 0;
    std::size_t best = n;
    for (std::size_t i = 0; i < picked.size(); ++i) {
      // Distance around the loop in either direction. With n = 150, f = 2 and a pick at 148, the
      // two ways are 146 and 4, so 4 counts.
      const std::size_t d = std::min((picked[i] + n - f) % n, (f + n - picked[i]) % n);
      // Picks already on a forced index are left alone, so that serving one forced index does not
      // undo another. If f itself was picked, a different pick moves onto it and the duplicate is
      // erased below.
      const bool is_forced = std::find(forced.begin(), forced.end(), picked[i]) != forced.end();
      if (d < best && !is_forced) {
        best = d;
        nearest = i;
      }
    }
    picked[nearest] = f;
  }
  std::sort(picked.begin(), picked.end());
  picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
  // Collisions cost a point: add one in the middle of the longest gap until the count holds.
  while (picked.size() < static_cast<std::size_t>(count)) {
    std::size_t best_gap = 0;
    std::size_t after = 0;
    for (std::size_t i = 0; i < picked.size(); ++i) {
      const std::size_t next = picked[(i + 1) % picked.size()];
      // The modulus makes the gap from the last pick to the first wrap around. With n = 150 and
      // picks 10, 40 and 140 the gaps are 30, 100 and 20, so the new pick is 90.
      const std::size_t gap = (next + n - picked[i]) % n;
      if (gap > best_gap) {
        best_gap = gap;
        after = picked[i];
      }
    }
    // With two or more picks the gaps add up to n, so while there are fewer picks than vertices
    // the longest gap is at least 2 and its middle is unused. The count must therefore not exceed
    // n.
    picked.push_back((after + best_gap / 2) % n);
    std::sort(picked.begin(), picked.end());
  }
  return picked;
}

// A road between two points that wanders like a real one.
std::vector<WorldPoint> meander(WorldPoint a, WorldPoint b, Random& random) {
  std::vector<WorldPoint> line{a, b};
  // Each pass splits every segment in two, so five passes turn one segment into 32 with 33 points.
  // The ends a and b are kept exactly.
  for (int depth = 0; depth < 5; ++depth) {
    std::vector<WorldPoint> next;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      const WorldPoint p = line[i];
      const WorldPoint q = line[i + 1];
      const double dx = (q.x - p.x) * kSanctuaryAspect;
      const double dy = q.y - p.y;
      const double offset = random.uniform(-0.22, 0.22);
      // Shifts the midpoint at right angles to the segment by up to 22% of its length, worked out
      // in map heights and converted back for x. A level segment 0.1 long with an offset of 0.2
      // has its middle moved by 0.02. Shorter segments get smaller shifts, so later passes add
      // finer bends.
      const WorldPoint mid{0.5 * (p.x + q.x) - dy * offset / kSanctuaryAspect,
                           0.5 * (p.y + q.y) + dx * offset};
      next.push_back(p);
      next.push_back(mid);
    }
    next.push_back(line.back());
    line = std::move(next);
  }
  return line;
}

// Draws until the water value is below -0.05, so it returns only if the geography has such a point
// within the margin. The number of draws used varies with the terrain.
WorldPoint random_land_point(const Geography& geography, Random& random, double margin) {
  for (;;) {
    // Braces evaluate from left to right, so x takes the first draw and y the second on every
    // compiler.
    const WorldPoint p{random.uniform(margin, 1.0 - margin), random.uniform(margin, 1.0 - margin)};
    if (geography.water(p.x, p.y) < -0.05) {
      return p;
    }
  }
}

// True for an empty list; a point at exactly the given distance passes.
bool far_from_all(WorldPoint p, const std::vector<WorldPoint>& others, double distance) {
  return std::all_of(others.begin(), others.end(),
                     [&](WorldPoint o) { return metric_distance(p, o) >= distance; });
}

}  // namespace

WorldRect context_rect(const WorldRect& b) {
  // A cell is 1/240 of the width and 1/141 of the height. A width of 0.24 gains 0.04 on each side
  // and becomes 0.32. The result is not clipped to the map.
  const double dx = b.width * 40.0 / 240.0;
  const double dy = b.height * 40.0 / 141.0;
  return {b.x - dx, b.y - dy, b.width + 2.0 * dx, b.height + 2.0 * dy};
}

WorldLayout build_layout(const Geography& geography) {
  WorldLayout world;
  Random random(geography.seed() * 0x2545F4914F6CDD1DULL + 7);
  const auto table = route_table();

  // Route areas and their loop roads. The second route of a shared pair passes through two
  // sites of the first.
  std::vector<std::vector<std::size_t>> point_indices(table.size());
  std::vector<std::vector<WorldPoint>> through(table.size());
  std::vector<int> shared_partner(table.size(), -1);
  for (const SharedPair& pair : shared_route_pairs()) {
    // Indexed by the second route of a pair, holding the first; -1 means that the route has no
    // earlier partner. The first must stand before the second in the table, since its loop
    // supplies the points the second is built through.
    shared_partner[static_cast<std::size_t>(pair.second)] = pair.first;
  }
  for (std::size_t r = 0; r < table.size(); ++r) {
    const RouteInfo& info = table[r];
    RouteLayout route;
    route.info = &info;
    // The two fields of hatred look alike: their areas sit exactly on the centres of one
    // pattern of ground (see Geography::pattern_position) and their loops have one shape.
    const bool hatred = info.id.ends_with("fields-of-hatred");
    // A factor of 0 cancels the shifts but still makes the draws, so the random sequence advances
    // alike for either kind of route.
    const double jitter = hatred ? 0.0 : 1.0;
    const double w = info.width;
    // Widths are fractions of the map's width and heights of its height, so the map's aspect has
    // to enter to give the area the route aspect on the ground.
    const double h = w * kSanctuaryAspect / kRouteAspect;
    route.bounds = {info.centre_x - 0.5 * w + jitter * random.uniform(-0.004, 0.004),
                    info.centre_y - 0.5 * h + jitter * random.uniform(-0.004, 0.004), w, h};
    LoopShape shape;
    shape.centre = centre_of(route.bounds);
    // The shift is at most 4% of the width. With the radius limited to 0.92, an ordinary vertex
    // reaches at most 0.46 w + 0.04 w = 0.5 w from the area's centre, which is just its edge; the
    // same holds for the height.
    shape.centre.x += jitter * random.uniform(-0.04, 0.04) * w;
    shape.centre.y += jitter * random.uniform(-0.04, 0.04) * h;
    shape.half_w = 0.5 * w;
    shape.half_h = 0.5 * h;
    shape.seed = geography.seed() * 131 + (hatred ? 0 : r * 977 + 5);
    // The upper limit leaves room for the vertices that loop_vertices adds for shared points, of
    // which a route receives at most two.
    const int base = random.integer(kMinPathVertices, kMaxPathVertices - 4);
    std::vector<std::size_t> through_index;
    route.path = loop_vertices(shape, base, through[r], &through_index);
    std::vector<std::size_t> forced_points = through_index;

    // A partner to come passes through two vertices of this loop inside its own area; both
    // become sites of this route too.
    for (std::size_t later = r + 1; later < table.size(); ++later) {
      if (shared_partner[later] != static_cast<int>(r)) {
        continue;
      }
      const RouteInfo& other = table[later];
      LoopShape other_shape;
      // The partner's own jitter is not drawn yet, so its table centre stands in. Only angles and
      // radii are asked of this shape, so it needs no seed.
      other_shape.centre = {other.centre_x, other.centre_y};
      other_shape.half_w = 0.5 * other.width;
      other_shape.half_h = 0.5 * other.width * kSanctuaryAspect / kRouteAspect;
      std::vector<std::size_t> chosen;
      for (std::size_t idx = 0; idx < route.path.size() && chosen.size() < 2; ++idx) {
        const WorldPoint p = route.path[idx];
        const double radius = other_shape.radius_of(p);
        // Narrower than the 0.3 to 0.92 allowed to ordinary vertices, which leaves some margin for
        // the partner's later shift.
        if (radius < 0.4 || radius > 0.88) {
          continue;
        }
        // The two points must lie apart as seen from the partner's centre. 0.7 rad is more than
        // the 0.6 rad over which a target bends the loop.
        if (!chosen.empty() &&
            angle_gap(other_shape.angle_of(route.path[chosen[0]]), other_shape.angle_of(p)) < 0.7) {
          continue;
        }
        chosen.push_back(idx);
      }
      for (std::size_t idx : chosen) {
        // The point goes to the partner by value and stays in this route as a forced index, so
        // both routes list the same coordinates. If fewer than two vertices qualify, fewer are
        // shared.
        through[later].push_back(route.path[idx]);
        forced_points.push_back(idx);
      }
    }
    point_indices[r] = spread_indices(route.path.size(), info.route_points, forced_points, random);
    route.clockwise = random.uniform() < 0.6;
    world.routes.push_back(std::move(route));
  }
  for (std::size_t r = 0; r < table.size(); ++r) {
    RouteLayout& route = world.routes[r];
    if (!route.clockwise) {
      // Loops are built clockwise, so the others are turned round here. Index i becomes size - 1 -
      // i, for example 10 of 150 becomes 139; that also reverses the order of the indices, hence
      // the sort.
      std::reverse(route.path.begin(), route.path.end());
      for (std::size_t& i : point_indices[r]) {
        i = route.path.size() - 1 - i;
      }
      std::sort(point_indices[r].begin(), point_indices[r].end());
    }
    for (std::size_t i : point_indices[r]) {
      route.points.push_back(route.path[i]);
    }
    if (route.info->has_waypoint) {
      // j stops one short of the last index so that j + 1 exists, which needs a route of at least
      // two sites. The waypoint goes to the vertex midway between the two, for example 35 between
      // sites at 30 and 41.
      const std::size_t j = static_cast<std::size_t>(
          random.integer(0, static_cast<int>(point_indices[r].size()) - 2));
      const std::size_t v = (point_indices[r][j] + point_indices[r][j + 1]) / 2;
      const WorldPoint p = route.path[v];
      const WorldPoint q = route.path[(v + 1) % route.path.size()];
      // Dividing by the length makes the sideways step 0.0035 map heights whatever the vertex
      // spacing, to the right of travel as y points down. The lower limit avoids a division by
      // zero when two vertices coincide.
      const double len = std::max(metric_distance(p, q), 1e-9);
      // A little beside the road, where the waypoint's plaza is.
      route.waypoint = WorldPoint{p.x - (q.y - p.y) / len * 0.0035 / kSanctuaryAspect,
                                  p.y + (q.x - p.x) * kSanctuaryAspect / len * 0.0035};
    }
  }

  // Sites: every route point once, a site shared by two routes once with both ids.
  std::map<std::pair<double, double>, std::size_t> site_at;
  for (std::size_t r = 0; r < world.routes.size(); ++r) {
    for (WorldPoint p : world.routes[r].points) {
      const auto key = std::make_pair(p.x, p.y);
      auto it = site_at.find(key);
      if (it == site_at.end()) {
        site_at.emplace(key, world.sites.size());
        world.sites.push_back({p, {static_cast<int>(r)}});
      } else {
        world.sites[it->second].routes.push_back(static_cast<int>(r));
      }
    }
  }
  std::vector<WorldPoint> taken;
  for (const Site& s : world.sites) {
    taken.push_back(s.position);
  }
  // Only accepted points are counted, so rejected draws do not reduce the number of sites.
  // Accepted ones join the list and keep later ones at a distance too.
  for (int i = 0; i < kOffRouteSites;) {
    const WorldPoint p = random_land_point(geography, random, 0.02);
    if (far_from_all(p, taken, 0.004)) {
      taken.push_back(p);
      world.sites.push_back({p, {}});
      ++i;
    }
  }
  // Orders sites from top to bottom, then left to right. The indices in site_at refer to the
  // unsorted list, so this has to follow their last use.
  std::sort(world.sites.begin(), world.sites.end(), [](const Site& a, const Site& b) {
    return a.position.y != b.position.y ? a.position.y < b.position.y : a.position.x < b.position.x;
  });

  // Settlements: the waypoints' towns, a town or two on every loop, and more across the land.
  std::vector<WorldPoint> towns;
  for (const RouteLayout& route : world.routes) {
    if (route.waypoint) {
      towns.push_back(*route.waypoint);
    }
    const std::size_t n = route.path.size();
    towns.push_back(
        route.path[static_cast<std::size_t>(random.integer(0, static_cast<int>(n) - 1))]);
  }
  // Fills up to a fixed total, so routes without a waypoint are made up for by towns elsewhere: 17
  // routes give 2 * 17 + 42 = 76. Only the towns added here are kept 0.05 apart from the rest.
  while (towns.size() < world.routes.size() * 2 + kTowns) {
    const WorldPoint p = random_land_point(geography, random, 0.01);
    if (far_from_all(p, towns, 0.05)) {
      towns.push_back(p);
    }
  }
  for (WorldPoint t : towns) {
    world.settlements.push_back({t, random.uniform(0.004, 0.008), SettlementKind::town});
  }
  // Ruins are not entered in the list of towns, so the road and icon steps below pass them by.
  for (int i = 0; i < kRuins; ++i) {
    world.settlements.push_back({random_land_point(geography, random, 0.01),
                                 random.uniform(0.003, 0.007), SettlementKind::ruin});
  }

  // Roads: the loops, each town to its two nearest neighbours, each loop to the nearest town.
  for (const RouteLayout& route : world.routes) {
    Road road{route.path, kLoopRoadWidth};
    // The path does not repeat its first vertex, so the road needs it again at the end to close
    // the loop.
    road.line.push_back(route.path.front());
    world.roads.push_back(std::move(road));
  }
  std::vector<std::pair<std::size_t, std::size_t>> edges;
  for (std::size_t i = 0; i < towns.size(); ++i) {
    std::vector<std::pair<double, std::size_t>> by_distance;
    for (std::size_t j = 0; j < towns.size(); ++j) {
      if (j != i) {
        by_distance.push_back({metric_distance(towns[i], towns[j]), j});
      }
    }
    // Equal distances fall back to the town's index, which keeps the choice of neighbours
    // definite.
    std::sort(by_distance.begin(), by_distance.end());
    for (std::size_t k = 0; k < 2 && k < by_distance.size(); ++k) {
      if (by_distance[k].first < 0.3) {
        // Storing the smaller index first makes an edge found from both of its ends identical, so
        // that sorting and unique leave one road. Neighbours 0.3 or more away are not joined, so
        // the network need not be connected.
        edges.push_back({std::min(i, by_distance[k].second), std::max(i, by_distance[k].second)});
      }
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  for (auto [i, j] : edges) {
    world.roads.push_back({meander(towns[i], towns[j], random), kRoadWidth});
  }
  for (const RouteLayout& route : world.routes) {
    double best = 1e9;
    std::pair<WorldPoint, WorldPoint> link;
    for (WorldPoint t : towns) {
      // Towns inside the area are passed over, so that the link leads out of it; the closest pair
      // of loop vertex and outside town wins.
      if (route.bounds.contains(t)) {
        continue;
      }
      for (WorldPoint v : route.path) {
        const double d = metric_distance(t, v);
        if (d < best) {
          best = d;
          link = {v, t};
        }
      }
    }
    world.roads.push_back({meander(link.first, link.second, random), kRoadWidth});
  }

  // Icons and labels, which the map draws over the terrain.
  for (const RouteLayout& route : world.routes) {
    if (route.waypoint) {
      world.icons.push_back({*route.waypoint, IconKind::waypoint});
      world.labels.push_back({std::string(route.info->waypoint_name),
                              {route.waypoint->x, route.waypoint->y + 0.009},
                              0.0042});
    }
  }
  // The first two entries per route cover the waypoint and loop towns, which get no town icon. Of
  // the 42 or so after them every second one does.
  for (std::size_t i = world.routes.size() * 2; i < towns.size(); i += 2) {
    world.icons.push_back({towns[i], IconKind::town});
  }
  for (int i = 0; i < kDungeons; ++i) {
    world.icons.push_back({random_land_point(geography, random, 0.02), IconKind::dungeon});
  }
  std::map<std::string_view, std::pair<WorldPoint, int>> regions;
  for (const RouteLayout& route : world.routes) {
    // A new entry starts with a zero sum and count, so no separate set-up is needed. The map is
    // ordered, so the labels come out by region name.
    auto& [sum, count] = regions[route.info->region];
    const WorldPoint c = centre_of(route.bounds);
    sum.x += c.x;
    sum.y += c.y;
    ++count;
  }
  for (const auto& [name, entry] : regions) {
    // The mean of the region's area centres, moved down by 0.075 of the map's height.
    const WorldPoint c{entry.first.x / entry.second, entry.first.y / entry.second + 0.075};
    world.labels.push_back({std::string(name), c, 0.0085});
  }
  return world;
}

}  // namespace zn::assetgen
