// The stress set: the development Tab-map screens' scenes under distortions beyond the
// development ranges, one kind per screen in turn. The goal there is no wrong place rather
// than success.
#pragma once

#include "assetgen/screen.hpp"

#include <string>

namespace zn::assetgen {

struct StressDistortion {
  std::string kind;  // "panels", "fog", "icons" or "blur"
  Distortion distortion;
};

// Panels translucent enough to count again (opacity 0.6 to 0.9, the ground beyond the map's
// edge lightening with them), heavy fog (0.5 to 0.8 of the map), dense icons (density 2 to
// 3, 140 to 200 icons) or a blur of 2 pixels; the other distortions at their defaults.
// Stress screen `seed` is the development Tab-map screen of that seed under it.
StressDistortion stress_distortion(int seed);

}  // namespace zn::assetgen
