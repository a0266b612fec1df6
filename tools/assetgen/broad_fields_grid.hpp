// The world's broad fields between four samples of a grid, for renderers that sample them
// coarsely (they vary slowly; world.hpp).
#pragma once

#include "assetgen/world.hpp"

namespace zn::assetgen {

// a, b: upper samples (left, right); c, d: lower; fx, fy: position between them, 0 to 1.
inline World::BroadFields interpolate_broad_fields(const World::BroadFields& a,
                                                   const World::BroadFields& b,
                                                   const World::BroadFields& c,
                                                   const World::BroadFields& d, double fx,
                                                   double fy) {
  auto lerp = [&](double World::BroadFields::*m) {
    const double top = a.*m + (b.*m - a.*m) * fx;
    const double bottom = c.*m + (d.*m - c.*m) * fx;
    return top + (bottom - top) * fy;
  };
  return {lerp(&World::BroadFields::warp_x), lerp(&World::BroadFields::warp_y),
          lerp(&World::BroadFields::tone), lerp(&World::BroadFields::stands),
          lerp(&World::BroadFields::river)};
}

}  // namespace zn::assetgen
