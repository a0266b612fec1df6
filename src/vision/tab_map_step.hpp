// Turning the frame's Tab-map registration into what the rest of the system uses: the
// placement the overlay draws over, the player's marker and the region hint with its
// Tab-map context.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/norm_geometry.hpp"
#include "core/rgba_image.hpp"
#include "core/template_set.hpp"
#include "vision/region_hint.hpp"
#include "vision/world_session.hpp"

namespace zn {

inline constexpr std::chrono::milliseconds MARKER_SEARCH_INTERVAL{250};

// The registered template's area on the screen, fractions of the client area.
struct TabMapPlacement {
  std::string name;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  std::optional<Point> player;  // the marker found on this frame
  float score = 0;              // 0 for a held fix
  friend bool operator==(const TabMapPlacement&, const TabMapPlacement&) = default;
};

// One visit to the Tab map, from the frame it opens to the first frame that is not the map.
struct TabMapVisit {
  bool applied = false;  // a registration has updated the region hint on this visit
  std::optional<VisionClock::time_point> last_marker_search;  // none: never
};

// A frame that is not the Tab map, or a change of window or activity, ends the visit.
void end_tab_map_visit(TabMapVisit& visit);

struct TabMapFrame {
  const CapturedFrame& capture;
  float client_ratio = 1;  // max(client width, 1) / max(client height, 1)
  const std::optional<std::string>& current_route_id;
  std::optional<std::uint64_t> manual_template;
  bool dungeon_sticky = false;  // after this frame's update
};

// The placement of the frame's result (none without one); called on every Tab-map frame the
// world-map step ran on, since a frame without a result makes the next one search for the
// marker again. A fresh result with a score of at least 0.42 refreshes the region hint, at
// most every 250 ms searches the player's marker, and builds or keeps the hint's Tab-map
// context.
std::optional<TabMapPlacement> run_tab_map_step(const std::optional<TabMapResult>& result,
                                                const TabMapFrame& frame, TabMapVisit& visit,
                                                RegionHint& hint, VisionClock::time_point now,
                                                const TemplateSet& templates = template_set());

}  // namespace zn
