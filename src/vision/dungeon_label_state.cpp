/*
 * Limits how often the label is looked for and turns the answers into two flags, one for the
 * current map visit and one that outlasts it. Each visit starts with a reset, after which frames
 * go through check_dungeon_label and settle_dungeon_sticky.
 */
#include "vision/dungeon_label_state.hpp"

#include <algorithm>

#include "vision/dungeon_label.hpp"

namespace zn {
namespace {

constexpr auto CHECK_INTERVAL = std::chrono::milliseconds(1500);
constexpr auto STICKY_CHECK_INTERVAL = std::chrono::milliseconds(350);
constexpr std::uint8_t NEGATIVES_TO_CLEAR = 2;

bool checked_recently(const DungeonLabelState& state, std::chrono::steady_clock::time_point now) {
  if (!state.last_label_check) return false;
  const auto interval = state.dungeon_sticky ? STICKY_CHECK_INTERVAL : CHECK_INTERVAL;
  return now < *state.last_label_check || now - *state.last_label_check < interval;
}

}  // namespace

void reset_dungeon_label_state(DungeonLabelState& state) {
  state.dungeon_seen = false;
  state.label_negatives = 0;
  state.last_label_check.reset();
}

bool check_dungeon_label(const CapturedFrame& frame, DungeonLabelState& state,
                         std::chrono::steady_clock::time_point now) {
  if (state.dungeon_seen) return true;
  // False here only means that no new check is due, so the negatives are left alone.
  if (checked_recently(state, now)) return false;
  state.last_label_check = now;
  switch (dungeon_label_answer(frame, now)) {
    case LabelAnswer::present:
      state.dungeon_sticky = true;
      state.dungeon_seen = true;
      state.label_negatives = 0;
      return true;
    case LabelAnswer::absent:
      // Capped, since wrapping from 255 to 0 would discard the evidence gathered.
      state.label_negatives = static_cast<std::uint8_t>(std::min(state.label_negatives + 1, 255));
      return false;
    case LabelAnswer::not_tested:
      // Breaks the run: absent, not_tested, absent leaves a count of 1, too few to clear the
      // sticky flag.
      state.label_negatives = 0;
      return false;
  }
  return false;
}

void settle_dungeon_sticky(DungeonLabelState& state, bool has_registration) {
  if (has_registration && state.label_negatives >= NEGATIVES_TO_CLEAR) state.dungeon_sticky = false;
}

}  // namespace zn
