/*
 * Decides from a seed and a position which biomes rule a point, whether it is water and how high
 * it lies. A query starts with a BiomeMix, found by warping the position and ranking anchors by
 * power distance; the water, pattern and elevation steps take that mix and use its weights. x is
 * scaled by kSanctuaryAspect before distances and noise reads, so both axes count in map heights.
 * The seed is the only state, and each noise field adds its own offset to it.
 */
#include "assetgen/geography.hpp"

#include "assetgen/noise.hpp"
#include "assetgen/route_table.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zn::assetgen {

namespace {

struct Anchor {
  double x;
  double y;
  Biome biome;
  double weight;  // power-diagram weight: a larger one claims a larger area
};

// Several anchors per region give irregular borders; the fields of hatred appear twice,
// in two regions, so two places of the world look alike.
constexpr std::array<Anchor, 27> kAnchors{{
    {0.12, 0.12, Biome::forest, 0.0},     {0.22, 0.20, Biome::forest, 0.0},
    {0.30, 0.30, Biome::forest, 0.0},     {0.10, 0.30, Biome::forest, 0.0},
    {0.44, 0.14, Biome::snow, 0.0},       {0.60, 0.10, Biome::snow, 0.0},
    {0.52, 0.26, Biome::snow, 0.0},       {0.40, 0.34, Biome::snow, -0.004},
    {0.78, 0.18, Biome::steppe, 0.0},     {0.72, 0.40, Biome::steppe, 0.0},
    {0.92, 0.40, Biome::steppe, 0.0},     {0.64, 0.30, Biome::steppe, 0.0},
    {0.835, 0.245, Biome::hatred, 0.006}, {0.43, 0.66, Biome::hatred, 0.006},
    {0.60, 0.56, Biome::desert, 0.0},     {0.60, 0.80, Biome::desert, 0.0},
    {0.72, 0.88, Biome::desert, 0.0},     {0.72, 0.66, Biome::dunes, 0.0},
    {0.50, 0.47, Biome::dunes, -0.002},   {0.27, 0.60, Biome::marsh, 0.0},
    {0.38, 0.80, Biome::marsh, 0.0},      {0.20, 0.48, Biome::marsh, 0.0},
    {0.88, 0.70, Biome::jungle, 0.0},     {0.85, 0.87, Biome::jungle, 0.0},
    {0.96, 0.56, Biome::jungle, 0.0},     {0.10, 0.70, Biome::isles, 0.0},
    {0.18, 0.88, Biome::isles, 0.0},
}};

struct SeaBlob {
  double x;
  double y;
  double radius;
};

// Open sea to the west and south-west (where the isles lie), a northern bay and the
// southern coast.
constexpr std::array<SeaBlob, 5> kSea{{
    {-0.28, 0.62, 0.36},
    {0.08, 0.95, 0.22},
    {-0.05, -0.05, 0.16},
    {0.76, 1.17, 0.24},
    {1.25, 0.95, 0.22},
}};

double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

}  // namespace

Geography::Geography(std::uint64_t seed) : seed_(seed) {}

// One noise field serves both axes; the second read is shifted by 31.7 and -12.9 so that the two
// offsets differ.
void Geography::biome_warp(double x, double y, double* wx, double* wy) const {
  const FractalNoise warp{seed_ + 11, 5.0, 5, 0.55};
  *wx = x + 0.055 * fractal(warp, x * kSanctuaryAspect, y);
  *wy = y + 0.055 * fractal(warp, x * kSanctuaryAspect + 31.7, y - 12.9);
}

BiomeMix Geography::biome(double x, double y) const {
  double wx = 0.0;
  double wy = 0.0;
  biome_warp(x, y, &wx, &wy);
  return biome_at(wx, wy);
}

BiomeMix Geography::biome_at(double wx, double wy) const {
  double best = 1e9;
  double second = 1e9;
  Biome best_biome = Biome::steppe;
  Biome second_biome = Biome::steppe;
  for (const Anchor& a : kAnchors) {
    const double dx = (wx - a.x) * kSanctuaryAspect;
    const double dy = wy - a.y;
    const double d = dx * dx + dy * dy - a.weight;
    if (d < best) {
      // second tracks the nearest anchor of another biome, not the second nearest anchor, so the
      // line between two forest anchors causes no blending. When a new biome takes the lead, the
      // old leader becomes second.
      if (best_biome != a.biome) {
        second = best;
        second_biome = best_biome;
      }
      best = d;
      best_biome = a.biome;
    } else if (d < second && a.biome != best_biome) {
      second = d;
      second_biome = a.biome;
    }
  }
  BiomeMix mix;
  mix.first = best_biome;
  mix.second = second_biome;
  // Power distances differ by about 2 * spacing * offset near a border.
  const double gap = (second - best) / 0.04;
  // On a border gap is 0 and both biomes weigh 0.5, so first and second can swap there without a
  // jump. Power distances of 0.010 and 0.030 give gap 0.5, smoothstep 0.5 and blend 0.25; from gap
  // 1 on, blend is 0.
  mix.blend = 0.5 * (1.0 - smoothstep(0.0, 1.0, gap));
  return mix;
}

double Geography::water(double x, double y, const BiomeMix& mix) const {
  const double mx = x * kSanctuaryAspect;
  // A blob gives 1 at its centre and 0 at its rim. The start value holds points more than two
  // radii from every blob at -1 until the coast noise is added.
  double sea = -1.0;
  for (const SeaBlob& b : kSea) {
    const double dx = (x - b.x) * kSanctuaryAspect;
    const double dy = y - b.y;
    sea = std::max(sea, 1.0 - std::sqrt(dx * dx + dy * dy) / b.radius);
  }
  const FractalNoise coast{seed_ + 23, 6.0, 7, 0.55};
  sea += 0.28 * fractal(coast, mx, y);
  const double isles = (mix.first == Biome::isles    ? 1.0 - mix.blend
                        : mix.second == Biome::isles ? mix.blend
                                                     : 0.0);
  if (isles > 0.0) {
    // An archipelago: channels of sea between islands.
    const FractalNoise islands{seed_ + 29, 11.0, 6, 0.5};
    const double channel = 0.06 - fractal(islands, mx, y);
    // Taking the maximum can add water but not remove open sea. The second term closes the
    // channels towards the biome's edge: at isles 1 any positive channel is water, at isles 0.5 it
    // must exceed about 0.167.
    sea = std::max(sea, isles * channel * 3.0 - (1.0 - isles) * 0.5);
  }
  return sea;
}

void Geography::pattern_position(double x, double y, const BiomeMix& mix, double* px,
                                 double* py) const {
  const double twin = (mix.first == Biome::hatred ? 1.0 - mix.blend : 0.0) +
                      (mix.second == Biome::hatred ? mix.blend : 0.0);
  *px = x * kSanctuaryAspect;
  *py = y;
  // blend is at most 0.5, so with a mix from biome_at only points whose first biome is hatred go
  // on.
  if (twin <= 0.5) {
    return;
  }
  // kAnchors must keep at least one hatred anchor, or this stays null when it is used below. Equal
  // offsets from either centre give the same pattern position, near 40 in y, where ordinary map
  // positions run from 0 to 1.
  const Anchor* nearest = nullptr;
  double best = 1e9;
  for (const Anchor& a : kAnchors) {
    const double d = std::hypot((x - a.x) * kSanctuaryAspect, y - a.y);
    if (a.biome == Biome::hatred && d < best) {
      best = d;
      nearest = &a;
    }
  }
  *px = (x - nearest->x) * kSanctuaryAspect + 40.0;
  *py = y - nearest->y + 40.0;
}

NoiseValue Geography::elevation(double x, double y, const BiomeMix& mix) const {
  auto weight_of = [&](Biome b) {
    return (mix.first == b ? 1.0 - mix.blend : 0.0) + (mix.second == b ? mix.blend : 0.0);
  };
  double mx = 0.0;
  double my = 0.0;
  pattern_position(x, y, mix, &mx, &my);
  const FractalNoise base{seed_ + 37, 3.0, 9, 0.52};
  NoiseValue e = fractal_with_gradient(base, mx, my);
  const double snow = weight_of(Biome::snow);
  // Snow blended 0.8 to 0.2 with steppe gives 0.8 + 0.35 * 0.2 = 0.87. Value and gradient must be
  // scaled by the same factors to stay in step.
  const double rocky = snow + 0.35 * weight_of(Biome::steppe) + 0.3 * weight_of(Biome::isles) +
                       0.25 * weight_of(Biome::desert) + 0.3 * weight_of(Biome::hatred);
  if (rocky > 0.0) {
    const FractalNoise ridges{seed_ + 41, 7.0, 7, 0.5};
    const NoiseValue r = ridged_with_gradient(ridges, mx, my);
    e.value += rocky * 1.3 * r.value;
    e.dx += rocky * 1.3 * r.dx;
    e.dy += rocky * 1.3 * r.dy;
  }
  // Pure dunes keep 0.25 of the relief, pure marsh 0.625.
  const double keep = 1.0 - 0.75 * (weight_of(Biome::dunes) + 0.5 * weight_of(Biome::marsh));
  return {e.value * keep, e.dx * keep, e.dy * keep};
}

}  // namespace zn::assetgen
