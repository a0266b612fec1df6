/*
 * Computes the colour of the world's ground at a point, once in the map's style and once in the
 * minimap's. The constructor derives the layout from the geography and sorts road segments and
 * settlements into bucket grids, so the cover functions test just the items near a point. The
 * caller gets the slowly varying noise from broad_fields and hands it to terrain, which adds
 * biome, water, relief, vegetation, rivers, buildings and roads. Distances use x multiplied by
 * kSanctuaryAspect, so both axes share a unit; mx marks such a value.
 */
#include "assetgen/world.hpp"

#include "assetgen/noise.hpp"
#include "assetgen/route_table.hpp"

#include <algorithm>
#include <cmath>

namespace zn::assetgen {

namespace {

// Channels are on the 0 to 255 scale but may leave it between steps; finish brings them back
// before they become bytes.
struct Colour {
  double r, g, b;
};

Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Colour operator*(Colour a, double k) { return {a.r * k, a.g * k, a.b * k}; }
// t = 0 gives a and t = 1 gives b.
Colour mix(Colour a, Colour b, double t) { return a * (1.0 - t) + b * t; }
double luma(Colour c) { return 0.587 * c.g + 0.299 * c.r + 0.114 * c.b; }

// Map-style ground colours per biome, in the order of Biome.
constexpr Colour kGround[kBiomeCount] = {
    {150, 138, 114},  // desert
    {160, 149, 124},  // dunes
    {66, 80, 64},     // jungle
    {80, 90, 76},     // forest
    {98, 106, 92},    // isles
    {122, 118, 98},   // steppe
    {186, 189, 194},  // snow
    {76, 86, 80},     // marsh
    {110, 82, 76},    // hatred
};
// How strongly the fine ground texture shows, per biome.
constexpr double kTexture[kBiomeCount] = {0.08, 0.015, 0.10, 0.09, 0.08, 0.07, 0.06, 0.07, 0.10};
// How much relief shading shows, per biome.
constexpr double kRelief[kBiomeCount] = {0.8, 0.15, 0.6, 0.7, 0.9, 0.9, 1.2, 0.35, 0.9};
// How densely tree canopy covers the ground, per biome; zero skips the canopy noise altogether.
constexpr double kForest[kBiomeCount] = {0.0, 0.0, 1.0, 0.8, 0.35, 0.1, 0.15, 0.3, 0.0};

constexpr Colour kSea{44, 55, 66};
constexpr Colour kDeepSea{33, 43, 55};
constexpr Colour kRiver{52, 64, 76};
constexpr Colour kRoadMap{176, 166, 146};
constexpr Colour kRoadMinimap{196, 188, 170};
// Strength of roads and rivers in the map's style against the minimap's.
constexpr double kMapLines = 0.5;

// The early returns also cover e0 == e1, where the division would otherwise be by zero; the result
// is then a hard step.
double smoothstep(double e0, double e1, double x) {
  if (x <= e0) {
    return 0.0;
  }
  if (x >= e1) {
    return 1.0;
  }
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// With a blend of 0.3 the first biome weighs 0.7 and the second 0.3. If both are the same biome
// the two parts add up to 1.
double weight_of(const BiomeMix& m, Biome b) {
  return (m.first == b ? 1.0 - m.blend : 0.0) + (m.second == b ? m.blend : 0.0);
}

// Blends a table's two entries: forest to snow at 0.4 gives a relief of 0.7 * 0.6 + 1.2 * 0.4 =
// 0.9.
double per_biome(const BiomeMix& m, const double (&table)[kBiomeCount]) {
  return table[static_cast<int>(m.first)] * (1.0 - m.blend) +
         table[static_cast<int>(m.second)] * m.blend;
}

// Keeps terrain inside the luminance grid's valid range: luma 14 to 228, and bright
// colours close enough to grey.
Rgb finish(Colour c, double saturation) {
  // Mixing with a grey of the colour's own luma changes saturation but not luma.
  const double l0 = luma(c);
  c = mix(Colour{l0, l0, l0}, c, saturation);
  const double l = luma(c);
  const double target = std::clamp(l, 14.0, 228.0);
  // One factor for all channels keeps their ratios. Pure black has nothing to scale, and the test
  // avoids dividing by zero.
  if (l > 0.0) {
    c = c * (target / l);
  }
  const double hi = std::max({c.r, c.g, c.b});
  const double lo = std::min({c.r, c.g, c.b});
  // Pulls strong colours towards a grey of equal luma, so brightness holds. With hi = 200 and lo =
  // 40, t = (90 - 40) / 160 = 0.3125, and the colour moves about 41 percent of the way.
  if (target > 66.0 && lo < 0.45 * hi) {
    const double t = (0.45 * hi - lo) / (hi - lo + 1e-9);
    c = mix(c, Colour{target, target, target}, std::clamp(t * 1.3, 0.0, 1.0));
  }
  auto byte = [](double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  };
  return {byte(c.r), byte(c.g), byte(c.b)};
}

double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0;
  // Beyond either end the nearest point is that end. A segment of zero length has t = 0 and gives
  // the distance to its single point.
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

constexpr double kBucketCell = 1.0 / 256.0;
constexpr double kBuildingCell = 0.0011;

}  // namespace

// Files the item under every bucket its box touches; the corners may come in either order. Boxes
// beyond the grid are clamped into the border buckets, which keeps the index in range.
void World::Buckets::insert(std::uint32_t item, double ax, double ay, double bx, double by) {
  const int c0 =
      std::clamp(static_cast<int>(std::floor((std::min(ax, bx) - x0) / cell)), 0, columns - 1);
  const int c1 =
      std::clamp(static_cast<int>(std::floor((std::max(ax, bx) - x0) / cell)), 0, columns - 1);
  const int r0 =
      std::clamp(static_cast<int>(std::floor((std::min(ay, by) - y0) / cell)), 0, rows - 1);
  const int r1 =
      std::clamp(static_cast<int>(std::floor((std::max(ay, by) - y0) / cell)), 0, rows - 1);
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      items[static_cast<std::size_t>(r * columns + c)].push_back(item);
    }
  }
}

// Clamps just as insert does, so a point outside the grid finds the items filed in the border
// buckets. One bucket is read, so an item filed in several is seen once per lookup.
const std::vector<std::uint32_t>& World::Buckets::at(double mx, double my) const {
  const int c = std::clamp(static_cast<int>(std::floor((mx - x0) / cell)), 0, columns - 1);
  const int r = std::clamp(static_cast<int>(std::floor((my - y0) / cell)), 0, rows - 1);
  return items[static_cast<std::size_t>(r * columns + c)];
}

// build_layout reads geography_, so the class must declare geography_ before layout_: members are
// initialised in declaration order.
World::World(std::uint64_t seed) : geography_(seed), layout_(build_layout(geography_)) {
  // Both grids reach a quarter of the world's size past each side, from -0.25 to 1.25 vertically,
  // which makes 1.5 * 256 = 384 rows.
  for (Buckets* b : {&road_buckets_, &settlement_buckets_}) {
    b->x0 = -0.25 * kSanctuaryAspect;
    b->y0 = -0.25;
    b->cell = kBucketCell;
    b->columns = static_cast<int>(std::ceil(1.5 * kSanctuaryAspect / kBucketCell));
    b->rows = static_cast<int>(std::ceil(1.5 / kBucketCell));
    b->items.resize(static_cast<std::size_t>(b->columns * b->rows));
  }
  for (const Road& road : layout_.roads) {
    // Writing i + 1 < size() keeps an empty line from wrapping below zero; a line of one point
    // yields no segment.
    for (std::size_t i = 0; i + 1 < road.line.size(); ++i) {
      const Segment s{road.line[i].x * kSanctuaryAspect, road.line[i].y,
                      road.line[i + 1].x * kSanctuaryAspect, road.line[i + 1].y, road.width};
      // A lookup reads one bucket, so the box must include road_cover's reach of half the width
      // plus half a pixel. This pad does so while the pixel is no larger than the road width +
      // 0.001.
      const double pad = s.width + 0.0005;
      // The item is the index the segment is about to get, so the insert has to come before the
      // push_back.
      road_buckets_.insert(static_cast<std::uint32_t>(segments_.size()), std::min(s.ax, s.bx) - pad,
                           std::min(s.ay, s.by) - pad, std::max(s.ax, s.bx) + pad,
                           std::max(s.ay, s.by) + pad);
      segments_.push_back(s);
    }
  }
  for (std::size_t i = 0; i < layout_.settlements.size(); ++i) {
    const Settlement& s = layout_.settlements[i];
    const double mx = s.position.x * kSanctuaryAspect;
    // Items are indices into layout_.settlements, so that list must keep its order from here on.
    settlement_buckets_.insert(static_cast<std::uint32_t>(i), mx - s.radius,
                               s.position.y - s.radius, mx + s.radius, s.position.y + s.radius);
  }
}

// Returns 0 off the road and 1 on it, with an edge blended over one pixel; all lengths use the
// aspect-scaled unit.
double World::road_cover(double mx, double my, double pixel) const {
  double cover = 0.0;
  for (std::uint32_t i : road_buckets_.at(mx, my)) {
    const Segment& s = segments_[i];
    const double reach = 0.5 * (s.width + pixel);
    // A cheap box test that spares most distant segments the exact distance.
    if (mx < std::min(s.ax, s.bx) - reach || mx > std::max(s.ax, s.bx) + reach ||
        my < std::min(s.ay, s.by) - reach || my > std::max(s.ay, s.by) + reach) {
      continue;
    }
    const double d = segment_distance(mx, my, s.ax, s.ay, s.bx, s.by);
    const double half = 0.5 * s.width;
    // For a width of 0.004 and a pixel of 0.002 the edge fades between distances 0.001 and 0.003,
    // with 0.5 at 0.002. Taking the maximum keeps joints and crossings from adding up past 1.
    cover = std::max(cover, 1.0 - smoothstep(half - 0.5 * pixel, half + 0.5 * pixel, d));
  }
  return cover;
}

// Returns 1 on a building and 0 elsewhere, and sets *ruin each time. Where settlements overlap,
// the last one with a building at the point decides *ruin.
double World::building_cover(double mx, double my, double* ruin) const {
  double cover = 0.0;
  *ruin = 0.0;
  for (std::uint32_t i : settlement_buckets_.at(mx, my)) {
    const Settlement& s = layout_.settlements[i];
    const double d = std::hypot(mx - s.position.x * kSanctuaryAspect, my - s.position.y);
    if (d >= s.radius) {
      continue;
    }
    const double cx = std::floor(mx / kBuildingCell);
    const double cy = std::floor(my / kBuildingCell);
    const auto ix = static_cast<std::int64_t>(cx);
    const auto iy = static_cast<std::int64_t>(cy);
    // Buildings thin out towards the rim: halfway out, a town has 0.75 * 0.5 = 0.375.
    const double density = (s.kind == SettlementKind::town ? 0.75 : 0.45) * (1.0 - d / s.radius);
    // The hash takes the cell and not the exact point, so a building is one block. Adding the
    // settlement's index gives overlapping settlements different patterns.
    if (hash_unit(ix, iy, geography_.seed() + 71 + i) < density) {
      // A building fills its cell except for a lane along two sides.
      const double fx = mx / kBuildingCell - cx;
      const double fy = my / kBuildingCell - cy;
      // The building covers 0.78 * 0.78, or about 61 percent, of its cell.
      if (fx > 0.22 && fy > 0.22) {
        cover = 1.0;
        *ruin = s.kind == SettlementKind::ruin ? 1.0 : 0.0;
      }
    }
  }
  return cover;
}

// Each field has its own seed offset, which keeps tone, tree stands and rivers from following the
// same pattern.
World::BroadFields World::broad_fields(double x, double y) const {
  const std::uint64_t seed = geography_.seed();
  const double mx = x * kSanctuaryAspect;
  BroadFields f;
  geography_.biome_warp(x, y, &f.warp_x, &f.warp_y);
  const FractalNoise broad{seed + 89, 18.0, 4, 0.5};
  f.tone = fractal(broad, mx, y);
  const FractalNoise stands{seed + 101, 14.0, 4, 0.5};
  f.stands = fractal(stands, mx, y);
  const FractalNoise river_warp{seed + 109, 9.0, 3, 0.5};
  const FractalNoise river_line{seed + 113, 3.6, 5, 0.5};
  // Shifts the river's sampling point by a little noise so that its course meanders. The second
  // axis samples the same noise at a distant offset; otherwise both shifts would be equal.
  const double rwx = mx + 0.02 * fractal(river_warp, mx, y);
  const double rwy = y + 0.02 * fractal(river_warp, mx + 9.1, y - 3.3);
  f.river = fractal(river_line, rwx, rwy);
  return f;
}

// Positive water takes the short sea path and returns; the rest is for land. broad_fields should
// belong to the same x and y, since its warp picks the biome and its river value places the
// channels.
TerrainColours World::terrain(double x, double y, double pixel,
                              const BroadFields& broad_fields) const {
  const std::uint64_t seed = geography_.seed();
  const double mx = x * kSanctuaryAspect;
  const BiomeMix biome = geography_.biome_at(broad_fields.warp_x, broad_fields.warp_y);
  const double water = geography_.water(x, y, biome);

  double pattern_x = 0.0;
  double pattern_y = 0.0;
  geography_.pattern_position(x, y, biome, &pattern_x, &pattern_y);
  const FractalNoise fine{seed + 83, 260.0, 3, 0.55};
  const double grain = fractal(fine, pattern_x, pattern_y);
  // Patches of ground a few template cells across, between the broad tone and the grain.
  const FractalNoise patches{seed + 131, 110.0, 2, 0.5};
  const double patch = fractal(patches, pattern_x, pattern_y);

  TerrainColours out;
  if (water > 0.0) {
    const double deep = smoothstep(0.0, 0.5, water);
    const Colour sea = mix(kSea, kDeepSea, deep) * (1.0 + 0.015 * grain);
    // Here shore is 1 at the waterline and fades out by a water value of 0.03.
    const double shore = 1.0 - smoothstep(0.0, 0.03, water);
    const Colour map = mix(sea, sea * 1.25, 0.5 * shore);
    out.map = finish(map, 0.8);
    out.minimap = finish(mix(sea * 0.92, sea * 1.4, 0.6 * shore), 0.9);
    // Roads are drawn over water too, slightly darker than on land.
    const double road = road_cover(mx, y, pixel);
    if (road > 0.0) {
      out.map = finish(mix(map, kRoadMap * 0.85, road * kMapLines), 0.8);
      out.minimap = finish(mix(sea, kRoadMinimap * 0.85, road), 0.9);
    }
    return out;
  }

  // Relief: slope towards a light in the north-west.
  const NoiseValue height = geography_.elevation(x, y, biome);
  const double e = height.value;
  const double slope = -(height.dx + height.dy);
  const double relief = per_biome(biome, kRelief);
  // tanh keeps light between -1 and 1, so even with the map's gain of 2.0 relief shifts the ground
  // factor by at most 2.0 * 0.32 = 0.64.
  const double light = std::tanh(slope * 0.012 * relief);

  Colour ground = mix(kGround[static_cast<int>(biome.first)],
                      kGround[static_cast<int>(biome.second)], biome.blend);
  // Broad tonal variation, so plains are never flat.
  ground = ground * (1.0 + 0.10 * broad_fields.tone + 0.05 * std::clamp(e, -1.0, 1.5));
  const double texture = per_biome(biome, kTexture);

  // Dunes: long soft ripples, little else.
  const double dunes = weight_of(biome, Biome::dunes);
  double ripple = 0.0;
  if (dunes > 0.0) {
    // Long crests across the wind, stretched along it.
    const FractalNoise crests{seed + 97, 55.0, 3, 0.5};
    // Scaling mx by 0.35 makes the crests nearly three times longer along x. Subtracting 0.5 lets
    // the ripple darken as well as brighten.
    ripple = dunes * 0.05 * (ridged(crests, mx * 0.35, y) - 0.5);
  }

  // Forest canopy: clumps of trees.
  double canopy = 0.0;
  const double forest = per_biome(biome, kForest);
  if (forest > 0.0) {
    const FractalNoise trees{seed + 103, 380.0, 2, 0.5};
    // The broad stands field decides where woods are and the fine noise places clumps inside them,
    // so canopy needs both.
    const double density = forest * smoothstep(-0.15, 0.2, broad_fields.stands);
    canopy = density * smoothstep(-0.05, 0.2, fractal(trees, mx, y));
  }

  // Marsh pools.
  double pool = 0.0;
  const double marsh = weight_of(biome, Biome::marsh);
  if (marsh > 0.0) {
    const FractalNoise pools{seed + 107, 60.0, 3, 0.5};
    pool = marsh * smoothstep(0.16, 0.22, fractal(pools, mx, y));
  }

  // Rivers: thin meandering channels, dry in the desert, none in the dunes.
  const double channel = std::fabs(broad_fields.river);
  // Measured in noise values, not distance: a channel lies where the river field crosses zero. It
  // widens from 0.006 to 0.010 as elevation falls from 0 to -1.
  const double river_width = 0.006 + 0.004 * std::clamp(-e, 0.0, 1.0);
  // Full strength up to 0.6 of the width, then fading to nothing at the width. Snow keeps 40
  // percent of it and hatred none.
  const double river = (1.0 - smoothstep(0.6 * river_width, river_width, channel)) * (1.0 - dunes) *
                       (1.0 - weight_of(biome, Biome::snow) * 0.6) *
                       (1.0 - weight_of(biome, Biome::hatred));
  const double dry = weight_of(biome, Biome::desert) + weight_of(biome, Biome::hatred) * 0.5;

  // On land this runs the other way from the sea branch: 1 inland and 0 at the waterline, so 1.0 -
  // shore below is the strength of the bright coastal rim.
  const double shore = 1.0 - smoothstep(-0.035, 0.0, water);
  double ruin = 0.0;
  const double building = building_cover(mx, y, &ruin);
  const double road = road_cover(mx, y, pixel);

  // `lines` scales the roads and rivers against the ground between them.
  auto render = [&](double relief_gain, double texture_gain, double lines,
                    const Colour& road_colour, double gamma) {
    Colour c = ground * (1.0 + relief_gain * 0.32 * light + texture_gain * texture * grain +
                         1.6 * texture * patch + ripple);
    // The steps paint over one another, so their order matters: roads come last and cover rivers
    // and buildings. Full canopy darkens the ground by about a third.
    c = mix(c, c * 0.62, canopy * 0.85);
    c = mix(c, mix(kRiver, kSea, 0.5), pool * 0.8);
    // A dry bed is a faint lightening of the ground, a wet one takes the river's colour.
    c = mix(c, dry > 0.5 ? c * 1.18 : kRiver, river * (dry > 0.5 ? 0.6 : 0.9) * lines);
    c = mix(c, c * 1.12, (1.0 - shore) * 0.6);
    if (building > 0.0) {
      c = ruin > 0.0 ? c * 0.68 : mix(c, Colour{150, 146, 138}, 0.7);
    }
    c = mix(c, road_colour, road * 0.85 * lines);
    if (gamma != 1.0) {
      // A gamma below 1 lifts dark ground most: at 0.82, luma 64 becomes about 82 and 128 about
      // 145. The floor of 1 avoids dividing by zero on black.
      const double l = std::max(luma(c), 1.0);
      c = c * (255.0 * std::pow(l / 255.0, gamma) / l);
    }
    return c;
  };
  // The map draws roads and rivers, about a template cell wide, softly over its relief, so
  // that its structure lies mostly at scales a capture's grid resolves.
  out.map = finish(render(2.0, 0.8, kMapLines, kRoadMap, 1.0), 0.72);
  // The minimap shows the grain three times as strongly as the map and its lines at full strength.
  // Its blue tint is applied before finish, which then limits the tinted colour.
  Colour minimap = render(2.2, 2.4, 1.0, kRoadMinimap, 0.82);
  minimap = Colour{minimap.r * 0.96, minimap.g, minimap.b * 1.04};
  out.minimap = finish(minimap, 0.85);
  return out;
}

}  // namespace zn::assetgen
