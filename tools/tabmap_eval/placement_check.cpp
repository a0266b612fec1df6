/*
 * Scores a registration by comparing two whole-map rectangles: the one the capture really spans
 * and the one the match implies. judge_registration gets the second from implied_map_rect, has
 * placement_error measure how far map points move between the two on screen, and sorts the answer
 * by acceptance and that distance. Rectangles are in whole-map units, boxes and placements in
 * fractions of the capture, and the resulting errors in percent.
 */
#include "tabmap_eval/placement_check.hpp"

#include <algorithm>
#include <cmath>

namespace zn::eval {

namespace {

// A rectangle in fractions of the capture.
struct ScreenBox {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  // Clipping a template that lies off the capture leaves the edges crossed, for example left 1.2
  // and right 1.0, which counts as empty.
  bool empty() const { return !(left < right && top < bottom); }
};

// Where `view` (the whole-map rectangle a capture spans) shows `bounds`, clipped to the capture.
ScreenBox visible_part(const MapRect& view, const NormRect& bounds) {
  ScreenBox b;
  const double x = bounds.x;
  const double y = bounds.y;
  const double w = bounds.width;
  const double h = bounds.height;
  // A view from 0.2 with width 0.4 shows bounds from 0.3 to 0.8 at 0.25 to 1.5, clipped to 1.
  b.left = std::max(0.0, (x - view.x) / view.width);
  b.right = std::min(1.0, (x + w - view.x) / view.width);
  b.top = std::max(0.0, (y - view.y) / view.height);
  b.bottom = std::min(1.0, (y + h - view.y) / view.height);
  return b;
}

// The largest distance, in capture widths, between a point of `box` as `from` shows it and
// the same map point as `to` shows it; both maps are axis-aligned, so a corner is the worst.
double worst_displacement(const ScreenBox& box, const MapRect& from, const MapRect& to,
                          double rows_per_width) {
  double worst = 0;
  for (const double u : {box.left, box.right}) {
    for (const double v : {box.top, box.bottom}) {
      // Goes from the screen to the map through `from` and back through `to`. With both widths 0.4
      // and origins 0.2 and 0.22, u = 0.5 is map point 0.4, shown at 0.45, so du is -0.05.
      const double du = (from.x + u * from.width - to.x) / to.width - u;
      const double dv = (from.y + v * from.height - to.y) / to.height - v;
      // dv is in capture heights; the factor turns it into widths, so 0.1 on a 1920x1080 capture
      // counts as 0.05625.
      worst = std::max(worst, std::hypot(du, dv * rows_per_width));
    }
  }
  return worst;
}

}  // namespace

// Inverts the placement: finds the map rectangle for which the template's top left corner falls at
// placement.x, placement.y and its width covers `scale` of the capture.
std::optional<MapRect> implied_map_rect(const TerrainTemplate& tmpl,
                                        const MatchCandidate& placement, std::uint32_t width,
                                        std::uint32_t height) {
  const double scale = placement.scale;
  if (!std::isfinite(scale) || scale <= 0 || width == 0) return std::nullopt;
  const double aspect = std::max(tmpl.aspect, 0.1f);
  // The template's height on screen in pixels: scale 0.5, width 1920 and aspect 1.5 give 640 rows.
  // Bounds 0.4 high on a 1080-row capture then imply a map height of 0.675.
  const double template_rows = scale * width / aspect;
  MapRect r;
  r.width = double{tmpl.bounds.width} / scale;
  r.height = double{tmpl.bounds.height} * height / template_rows;
  r.x = double{tmpl.bounds.x} - double{placement.x} * r.width;
  r.y = double{tmpl.bounds.y} - double{placement.y} * r.height;
  return r;
}

PlacementError placement_error(const MapRect& found, const MapRect& truth, const NormRect& bounds,
                               std::uint32_t width, std::uint32_t height) {
  const double rows_per_width = static_cast<double>(height) / width;
  double worst = 0;
  // Measures where the template is really visible. If it is not, the area the answer claims is
  // used, with the rectangles swapped because that box belongs to `found`; failing both, the whole
  // capture.
  if (const ScreenBox shown = visible_part(truth, bounds); !shown.empty()) {
    worst = worst_displacement(shown, truth, found, rows_per_width);
  } else if (const ScreenBox claimed = visible_part(found, bounds); !claimed.empty()) {
    worst = worst_displacement(claimed, found, truth, rows_per_width);
  } else {
    worst = worst_displacement({0, 0, 1, 1}, truth, found, rows_per_width);
  }
  // The second value is the scale error: a true width of 0.4 against a found 0.5 gives -20, the
  // template taken as too small.
  return {100 * worst, 100 * (truth.width / found.width - 1)};
}

// Applies the standard acceptance rule; the overload below takes the decision from the caller, so
// another rule can be judged on the same match.
Verdict judge_registration(const RankedMatch& ranked, const TemplateSet& templates,
                           const TabMapTruth& truth) {
  return judge_registration(ranked, is_accepted(ranked), templates, truth);
}

Verdict judge_registration(const RankedMatch& ranked, bool accepted, const TemplateSet& templates,
                           const TabMapTruth& truth) {
  Verdict v;
  v.accepted = accepted;
  // Without a map rectangle there is nothing to place, so refusing is right and accepting is
  // wrong; no error is computed.
  if (!truth.map_rect) {
    v.outcome = v.accepted ? Outcome::wrong_place : Outcome::right;
    return v;
  }
  const MatchCandidate& best = ranked.best;
  std::optional<MapRect> found;
  if (best.kind != PlaneKind::none && best.template_index < templates.size()) {
    found = implied_map_rect(templates[best.template_index], best, truth.width, truth.height);
  }
  if (found) {
    v.error = placement_error(*found, *truth.map_rect, templates[best.template_index].bounds,
                              truth.width, truth.height);
  }
  // The error computed above stays in the verdict even when the answer was not accepted.
  if (!v.accepted) {
    v.outcome = Outcome::none;
  } else if (v.error && v.error->error_pct <= RIGHT_LIMIT_PCT) {  // false for NaN
    v.outcome = Outcome::right;
  } else if (v.error && v.error->error_pct <= NEAR_LIMIT_PCT) {
    v.outcome = Outcome::near_miss;
  } else {
    // Also reached by an accepted answer that has no usable placement and so no error.
    v.outcome = Outcome::wrong_place;
  }
  return v;
}

}  // namespace zn::eval
