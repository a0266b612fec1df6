#include "vision/region_hint.hpp"

#include <algorithm>

namespace zn {
namespace {

// Tab-map data survive a loading screen this long: the map is often closed by teleporting.
constexpr std::chrono::seconds TAB_DATA_LIFETIME{2};

void clear_tab_data_only(RegionHint& hint) {
  hint.tab_candidates.clear();
  hint.tab_time.reset();
  hint.player.reset();
}

}  // namespace

std::vector<std::uint64_t> select_minimap_candidates(const RegionHint& hint,
                                                     std::optional<std::uint64_t> manual) {
  if (manual && (!hint.player || std::find(hint.tab_candidates.begin(), hint.tab_candidates.end(),
                                           *manual) != hint.tab_candidates.end())) {
    return {*manual};
  }
  if (hint.locked) return {*hint.locked};
  return hint.tab_candidates;
}

void clear_region_hint(RegionHint& hint) { hint = RegionHint{}; }

void clear_tab_map_data(RegionHint& hint) {
  clear_tab_data_only(hint);
  hint.context.reset();
}

void expire_tab_map_data(RegionHint& hint, std::chrono::steady_clock::time_point now) {
  if (hint.tab_time && now - *hint.tab_time < TAB_DATA_LIFETIME) return;
  clear_tab_data_only(hint);
  if (!hint.locked) hint.context.reset();
}

}  // namespace zn
