// How long the vision loop rests after a pass: fast while a minimap placement is shown,
// slower on the Tab map, slow when idle; reduced mode and a hidden overlay slow it further.
#pragma once

#include <chrono>

namespace zn {

struct PacingFacts {
  bool minimap_placement = false;
  bool minimap_session = false;
  // The session has a confirmed fix whose valid signature has not changed for 120 ms.
  bool settled_fix = false;
  bool tab_map_placement = false;
  bool registration_pending = false;
  bool world_map = false;
  bool overlay_visible = true;
  bool reduced_mode = false;
};

std::chrono::microseconds choose_period(const PacingFacts& facts);

}  // namespace zn
