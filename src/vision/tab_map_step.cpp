#include "vision/tab_map_step.hpp"

#include <algorithm>
#include <vector>

#include "core/internal_error.hpp"
#include "core/numeric.hpp"
#include "minimap/template_geometry.hpp"
#include "tabmap/candidate_ranking.hpp"
#include "vision/player_marker.hpp"

namespace zn {
namespace {

// A marker this far outside the registered area (fractions of it) still places the player;
// the areas around the player take it in with this margin of their own size.
constexpr float MARKER_AREA_MARGIN = 0.15f;
constexpr float AREA_MARGIN = 0.08f;

bool within(float v, float margin) { return v >= -margin && v <= 1.0f + margin; }

bool contains(const std::vector<std::uint64_t>& list, std::uint64_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The player's whole-map position from a marker, when it lies on or near the registered area.
std::optional<Point> player_position(const Point& marker, const MatchCandidate& fix,
                                     float area_height, const TerrainTemplate& registered) {
  const float u = (marker.x - fix.x) / fix.scale;
  const float v = (marker.y - fix.y) / area_height;
  if (!within(u, MARKER_AREA_MARGIN) || !within(v, MARKER_AREA_MARGIN)) return std::nullopt;
  const NormRect& b = registered.bounds;
  return Point{b.x + u * b.width, b.y + v * b.height};
}

void place_player(RegionHint& hint, Point position, std::uint64_t registered,
                  std::optional<std::uint64_t> named, VisionClock::time_point now,
                  const TemplateSet& templates) {
  hint.player = PlayerSighting{position, now};
  std::vector<std::uint64_t> around;
  for (std::uint64_t i = 0; i < templates.size(); ++i) {
    const TerrainTemplate& t = templates[i];
    if (t.name == SANCTUARY_OVERVIEW) continue;
    if (within((position.x - t.bounds.x) / t.bounds.width, AREA_MARGIN) &&
        within((position.y - t.bounds.y) / t.bounds.height, AREA_MARGIN)) {
      around.push_back(i);
    }
  }
  std::stable_sort(around.begin(), around.end(), [&](std::uint64_t a, std::uint64_t b) {
    return compare_by_path_distance(position, a, b, templates);
  });
  if (around.size() == 1) {
    hint.locked = around.front();
  } else if (contains(around, registered)) {
    hint.locked = registered;
  } else if (named && contains(around, *named)) {
    hint.locked = named;
  } else {
    hint.locked.reset();
  }
  hint.tab_candidates = std::move(around);
}

// Without a position, the registered area stands for the player's, unless the whole map is
// registered.
void place_without_player(RegionHint& hint, std::uint64_t registered,
                          std::optional<std::uint64_t> named, const TemplateSet& templates) {
  if (hint.player) return;
  hint.tab_candidates.clear();
  if (templates[registered].name != SANCTUARY_OVERVIEW) {
    hint.tab_candidates.push_back(registered);
  } else if (named && templates[*named].name != SANCTUARY_OVERVIEW) {
    hint.tab_candidates.push_back(*named);
  }
}

}  // namespace

void end_tab_map_visit(TabMapVisit& visit) { visit = TabMapVisit{}; }

std::optional<TabMapPlacement> run_tab_map_step(const std::optional<TabMapResult>& result,
                                                const TabMapFrame& frame, TabMapVisit& visit,
                                                RegionHint& hint, VisionClock::time_point now,
                                                const TemplateSet& templates) {
  if (!result) {
    visit.last_marker_search.reset();
    return std::nullopt;
  }
  const MatchCandidate& fix = result->fix;
  if (fix.template_index >= templates.size())
    internal_error("Tab map result of a template in the set");
  const TerrainTemplate& registered = templates[fix.template_index];
  const float area_height =
      fix.scale * frame.client_ratio / max_ignore_nan(registered.aspect, 0.1f);

  std::optional<Point> marker;
  if (frame.dungeon_sticky) {
    clear_region_hint(hint);
  } else if (!result->held && fix.score >= TAB_ACCEPT_SCORE) {
    if (!visit.applied) clear_region_hint(hint);
    if (!visit.last_marker_search || now - *visit.last_marker_search >= MARKER_SEARCH_INTERVAL) {
      marker = find_player_marker(frame.capture);
      visit.last_marker_search = now;
    }
    const std::optional<std::uint64_t> named =
        template_index_named(templates, frame.current_route_id);
    hint.tab_time = now;
    const std::optional<Point> position =
        marker ? player_position(*marker, fix, area_height, registered) : std::nullopt;
    if (position) {
      place_player(hint, *position, fix.template_index, named, now, templates);
    } else {
      place_without_player(hint, fix.template_index, named, templates);
    }
    const std::vector<std::uint64_t> targets =
        select_minimap_candidates(hint, frame.manual_template);
    hint.context = update_tab_map_context(
        frame.capture, fix,
        targets.empty() ? std::nullopt : std::optional<std::uint64_t>(targets.front()),
        std::move(hint.context), templates);
    visit.applied = true;
  }
  return TabMapPlacement{registered.name,
                         fix.x,
                         fix.y,
                         fix.scale,
                         area_height,
                         marker,
                         result->held ? 0.0f : fix.score};
}

}  // namespace zn
