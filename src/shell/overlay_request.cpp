/*
 * Turns a snapshot and the user's choices into one render request, or none, and picks the status
 * text with the highest priority. build_overlay_request checks visibility and focus, then lets
 * minimap_key or tab_map_key find the map's rectangle as fractions of the game window. That
 * rectangle, or a transformed one when extra content is shown, is rounded out to pixels and cut to
 * the window. No state is kept between calls, so equal inputs give equal results.
 */
#include "shell/overlay_request.hpp"

#include <cmath>

#include "core/numeric.hpp"
#include "shell/map_geometry.hpp"

namespace zn {
namespace {

constexpr float ROUTE_VIEW_MARGIN = 10;

// The result points into atlas.routes, so it holds only while that vector is unchanged. The first
// match wins.
const Route* route_by_id(const Atlas& atlas, const std::string& id) {
  for (const Route& route : atlas.routes) {
    if (route.id == id) return &route;
  }
  return nullptr;
}

// Puts the overview and the routes into one shared space, where the overview is the unit square,
// so that tab_map_key can convert between any two of them.
std::optional<NormRect> bounds_of(const Atlas& atlas, const std::string& name) {
  if (name == OVERVIEW_TEMPLATE) return NormRect{0, 0, 1, 1};
  const Route* route = route_by_id(atlas, name);
  if (route == nullptr) return std::nullopt;
  return route->boundsInSanctuary;
}

bool finite(float v) { return std::isfinite(v); }

struct Keyed {
  NormRect key;
  float margin = 0;
  bool minimap = false;
};

std::optional<Keyed> minimap_key(const OverlayInputs& in) {
  const auto& placement = in.snapshot.minimap;
  if (!placement || !in.selected_route || *in.selected_route >= in.atlas.routes.size()) {
    return std::nullopt;
  }
  if (placement->name != in.atlas.routes[*in.selected_route].id) return std::nullopt;
  // Phrased so that NaN fails too. These extents become view_w and view_h, which the minimap
  // drawing divides by.
  if (!(placement->extent_x > 0 && placement->extent_y > 0)) return std::nullopt;
  // A non-finite player position would redraw every frame with a meaningless transform.
  if (!finite(placement->x) || !finite(placement->y)) return std::nullopt;
  return Keyed{placement->minimap_rect, 0, true};
}

std::optional<Keyed> tab_map_key(const OverlayInputs& in) {
  const auto& placement = in.snapshot.tab_map;
  if (!placement) return std::nullopt;
  const NormRect p{placement->x, placement->y, placement->width, placement->height};
  std::string key;
  if (in.overview) {
    key = OVERVIEW_TEMPLATE;
  } else if (in.shown_route < in.atlas.routes.size()) {
    key = in.atlas.routes[in.shown_route].id;
  } else {
    return std::nullopt;
  }
  // When the placed map is the one to show, its rectangle is used as it is and no bounds are
  // needed.
  if (key == placement->name) return Keyed{p, ROUTE_VIEW_MARGIN, false};
  const std::optional<NormRect> b_t = bounds_of(in.atlas, placement->name);
  const std::optional<NormRect> b_k = bounds_of(in.atlas, key);
  if (!b_t || !b_k) return std::nullopt;
  // Window fractions per unit of the shared space. If the overview is placed at x = 0.2 with width
  // 0.6, a route with x = 0.5 and width 0.25 lands at 0.5 * 0.6 + 0.2 = 0.5 with width 0.15.
  // Zero-sized bounds give a non-finite size, which build_overlay_request turns away.
  const float sx = p.width / b_t->width;
  const float sy = p.height / b_t->height;
  return Keyed{{(b_k->x - b_t->x) * sx + p.x, (b_k->y - b_t->y) * sy + p.y, b_k->width * sx,
                b_k->height * sy},
               ROUTE_VIEW_MARGIN,
               false};
}

std::int32_t clamped_pixel(float value, float limit) {
  const float clamped = value < 0 ? 0 : (value > limit ? limit : value);
  // NaN passes both comparisons and becomes 0 here.
  return saturating_cast<std::int32_t>(clamped);
}

}  // namespace

std::optional<RenderRequest> build_overlay_request(const OverlayInputs& in) {
  const WorkerSnapshot& snap = in.snapshot;
  if (!in.overlay_visible || !snap.window.found) return std::nullopt;
  // An open settings panel lifts the need for the game window to have the focus.
  if (!snap.window.focused && !in.settings_open) return std::nullopt;
  std::optional<Keyed> keyed;
  if (snap.screen_kind == "in_game") {
    keyed = minimap_key(in);
  } else if (snap.screen_kind == "world_map") {
    keyed = tab_map_key(in);
  }
  if (!keyed) return std::nullopt;
  const NormRect& k = keyed->key;
  // Needed beside the test for positive sizes, because infinity would pass that one.
  if (!finite(k.x) || !finite(k.y) || !finite(k.width) || !finite(k.height)) return std::nullopt;
  if (!(k.width > 0 && k.height > 0)) return std::nullopt;

  // From here k stays the rectangle of the map itself and sets the view, while r is the area the
  // overlay window has to cover.
  NormRect r = k;
  if (!keyed->minimap && !in.hide_extra) {
    const auto whole = sanctuary_transform(in.atlas.routes, in.shown_route, in.overview,
                                           {k.x, k.y, k.width, k.height});
    if (!whole) return std::nullopt;
    r = {whole->x, whole->y, whole->width, whole->height};
  }
  const auto w = static_cast<float>(snap.window.width);
  const auto h = static_cast<float>(snap.window.height);
  const float m = keyed->margin;
  // Left and top round down, right and bottom round up, so partly covered pixels are kept. With w
  // = 1000, r.x = 0.1004, r.width = 0.2 and m = 10, left is floor(90.4) = 90 and right is
  // ceil(310.4) = 311.
  const std::int32_t left = clamped_pixel(std::floor(r.x * w - m), w);
  const std::int32_t top = clamped_pixel(std::floor(r.y * h - m), h);
  const std::int32_t right = clamped_pixel(std::ceil((r.x + r.width) * w + m), w);
  const std::int32_t bottom = clamped_pixel(std::ceil((r.y + r.height) * h + m), h);
  const std::int32_t width = right - left;
  const std::int32_t height = bottom - top;
  // A rectangle wholly outside the window has both sides clamped to the same edge and ends here
  // with size zero.
  if (width <= 0 || height <= 0) return std::nullopt;

  RenderRequest request;
  request.x = left + snap.window.x;
  request.y = top + snap.window.y;
  request.width = width;
  request.height = height;
  request.minimap = keyed->minimap;
  // minimap_key gives a result only when the selected route and the minimap placement are present,
  // so both can be read without another check.
  request.route = keyed->minimap ? *in.selected_route : in.shown_route;
  request.overview = in.overview;
  request.show_image = false;
  request.show_extra = !in.hide_extra;
  if (keyed->minimap) {
    request.view_x = snap.minimap->x;
    request.view_y = snap.minimap->y;
    request.view_w = snap.minimap->extent_x;
    request.view_h = snap.minimap->extent_y;
  } else {
    // Measured from the clamped corner, so it can be negative: with k.x = -0.05, w = 1000 and left
    // cut to 0, view_x is -50 and the map keeps its place and scale.
    request.view_x = k.x * w - static_cast<float>(left);
    request.view_y = k.y * h - static_cast<float>(top);
    request.view_w = k.width * w;
    request.view_h = k.height * h;
  }
  return request;
}

std::string compose_status(const StatusInputs& in) {
  std::string line;
  if (in.attached && in.selected_route && *in.selected_route < in.atlas.routes.size()) {
    line = in.atlas.routes[*in.selected_route].name + STATUS_SEPARATOR;
  }
  // The order is the priority: a failed save hides the preview text, and the snapshot's own status
  // shows only when no other case applies. The route name in front does not depend on the branch
  // taken.
  if (in.options_save_failed) {
    line += STATUS_SESSION_ONLY;
  } else if (!in.attached) {
    line += STATUS_PREVIEW;
  } else if (in.settings_open && in.capture_exclusion_failed) {
    line += STATUS_NO_CAPTURE_EXCLUSION;
  } else if (!in.selected_route && in.snapshot.tab_map) {
    line += STATUS_CHECKING_ROUTE;
  } else {
    line += in.snapshot.status;
  }
  return line;
}

}  // namespace zn
