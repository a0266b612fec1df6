// What the vision loop remembers about dungeons between passes: whether this Tab-map visit
// has shown one, and the sticky flag that keeps the route hidden in the play view after it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/rgba_image.hpp"

namespace zn {

inline constexpr char DUNGEON_STATUS[] = "던전 · 미니맵 경로 숨김";

struct DungeonLabelState {
  bool dungeon_sticky = false;
  bool dungeon_seen = false;         // on the current Tab-map visit
  std::uint8_t label_negatives = 0;  // consecutive "absent" answers on this visit
  std::optional<std::chrono::steady_clock::time_point> last_label_check;  // none: never
};

// A new visit starts: the sticky flag survives.
void reset_dungeon_label_state(DungeonLabelState& state);

// On a Tab-map frame: whether it shows a dungeon. Checks the label at most every 1.5 s
// (350 ms while sticky); a dungeon marks the rest of the visit as one.
bool check_dungeon_label(const CapturedFrame& frame, DungeonLabelState& state,
                         std::chrono::steady_clock::time_point now);

// On a Tab-map frame without a dungeon, once the world-map session has its result: two
// answers "absent" in a row together with a registration show the open world again.
void settle_dungeon_sticky(DungeonLabelState& state, bool has_registration);

}  // namespace zn
