// The synthetic world: its geography and layout, and the colour of its terrain at any
// point in the two styles the game draws it in. Icons and labels are not terrain; the
// master picture adds them (map_marks.hpp).
#pragma once

#include "assetgen/geography.hpp"
#include "assetgen/world_layout.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace zn::assetgen {

using Rgb = std::array<std::uint8_t, 3>;

struct TerrainColours {
  Rgb map;      // the Tab map: muted, nearly grey, soft
  Rgb minimap;  // the minimap: closer, sharper, another tone curve
};

class World {
 public:
  explicit World(std::uint64_t seed);

  const Geography& geography() const { return geography_; }
  const WorldLayout& layout() const { return layout_; }

  // Slowly varying inputs of the terrain (features of 40 master pixels and more), which a
  // renderer may sample on a coarse grid and interpolate linearly.
  struct BroadFields {
    double warp_x = 0.0;  // warped position for the biome borders
    double warp_y = 0.0;
    double tone = 0.0;    // broad tonal variation
    double stands = 0.0;  // where forests stand
    double river = 0.0;   // rivers run along its zero lines
  };
  BroadFields broad_fields(double x, double y) const;

  // The terrain at (x, y) in whole-map units; `pixel` is the size of one picture pixel in
  // map heights, which sets how lines are smoothed.
  TerrainColours terrain(double x, double y, double pixel) const {
    return terrain(x, y, pixel, broad_fields(x, y));
  }
  TerrainColours terrain(double x, double y, double pixel, const BroadFields& broad) const;

 private:
  struct Buckets {
    double x0 = 0.0, y0 = 0.0, cell = 0.0;
    int columns = 0, rows = 0;
    std::vector<std::vector<std::uint32_t>> items;
    void insert(std::uint32_t item, double ax, double ay, double bx, double by);
    const std::vector<std::uint32_t>& at(double mx, double my) const;
  };
  struct Segment {
    double ax, ay, bx, by, width;
  };

  double road_cover(double mx, double my, double pixel) const;
  double building_cover(double mx, double my, double* ruin) const;

  Geography geography_;
  WorldLayout layout_;
  std::vector<Segment> segments_;  // in map heights (x scaled by the map's aspect)
  Buckets road_buckets_;
  Buckets settlement_buckets_;
};

}  // namespace zn::assetgen
