// The large-scale shape of the synthetic world: land and sea, biomes, elevation. Every
// query takes whole-map units (x and y from 0 to 1 across the map, beyond for the
// surroundings) and is a pure function of the seed and the position.
#pragma once

#include "assetgen/noise.hpp"

#include <cstdint>

namespace zn::assetgen {

enum class Biome : std::uint8_t {
  desert,
  dunes,
  jungle,
  forest,
  isles,
  steppe,
  snow,
  marsh,
  hatred
};
inline constexpr int kBiomeCount = 9;

struct BiomeMix {
  Biome first = Biome::steppe;
  Biome second = Biome::steppe;
  double blend = 0.0;  // weight of `second`, 0 to 0.5
};

class Geography {
 public:
  explicit Geography(std::uint64_t seed);

  BiomeMix biome(double x, double y) const;
  // The biome borders are bent by a smooth warp; biome_at takes the warped position.
  void biome_warp(double x, double y, double* wx, double* wy) const;
  BiomeMix biome_at(double wx, double wy) const;
  // Positive over water (sea and the channels between islands), negative on land.
  double water(double x, double y, const BiomeMix& mix) const;
  double water(double x, double y) const { return water(x, y, biome(x, y)); }
  // Where the fine patterns of the ground are read: the position in map heights, except in
  // the fields of hatred, whose two places are cut from one pattern (placed relative to
  // their own centre) so that two far-apart places of the world look alike.
  void pattern_position(double x, double y, const BiomeMix& mix, double* px, double* py) const;
  // Height in about [-1, 2], with its gradient per map height; mountains rise in the snow
  // biome.
  NoiseValue elevation(double x, double y, const BiomeMix& mix) const;

  std::uint64_t seed() const { return seed_; }

 private:
  std::uint64_t seed_;
};

}  // namespace zn::assetgen
