#include "vision/vision_pacing.hpp"

#include <algorithm>

namespace zn {

using std::chrono::microseconds;
using std::chrono::milliseconds;

microseconds choose_period(const PacingFacts& f) {
  const bool settled = f.minimap_placement && f.minimap_session && f.settled_fix;
  microseconds period = milliseconds(500);
  if (settled) {
    period = milliseconds(33);
  } else if (f.minimap_placement) {
    period = microseconds(16'667);
  } else if (f.minimap_session) {
    period = milliseconds(45);
  } else if (f.tab_map_placement || f.registration_pending) {
    period = milliseconds(83);
  } else if (f.world_map) {
    period = milliseconds(250);
  }
  if (!f.overlay_visible) return std::max<microseconds>(period, milliseconds(125));
  if (f.reduced_mode) {
    const milliseconds floor = settled       ? milliseconds(66)
                               : f.world_map ? milliseconds(100)
                                             : milliseconds(33);
    period = std::max<microseconds>(period, floor);
  }
  return period;
}

}  // namespace zn
