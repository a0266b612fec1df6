// Conversions between minimap positions and terrain templates: the view's height, nearness
// to a reference position, moving a position into another template's frame, and distances
// to a route's path. Positions are minimap candidates: the view's centre and width as
// fractions of one template's raster.
#pragma once

#include <cstdint>
#include <optional>

#include "core/match_candidate.hpp"
#include "core/norm_geometry.hpp"
#include "core/template_set.hpp"

namespace zn {

// A minimap view expressed in a target template: centre and extent as fractions of that
// template's width (x, extent_x) and height (y, extent_y).
struct TemplateView {
  float x = 0;
  float y = 0;
  float extent_x = 0;
  float extent_y = 0;
};

// A whole-map point as a fraction of the template's route area.
Point whole_map_to_template(const TerrainTemplate& t, Point whole_map);

// The minimap's height as a fraction of its template's height (the view is square).
float candidate_y_scale(const MatchCandidate& candidate, const TemplateSet& templates);

// The distance from the candidate to a point of its own template, in the candidate's minimap
// widths.
float minimap_widths_to(const MatchCandidate& candidate, Point p, const TemplateSet& templates);

// Whether the candidate lies closer than the tolerance, in minimap widths, to the fix (which
// the caller passes only when it lies in the candidate's template), else to the whole-map
// hint mapped into that template. False with neither, and whenever the distance is NaN.
bool is_near_reference(const std::optional<MatchCandidate>& fix, const std::optional<Point>& hint,
                       const MatchCandidate& candidate, float tolerance,
                       const TemplateSet& templates);

// The candidate's view in the target template, through the whole map when the templates
// differ.
TemplateView rebase_candidate(const MatchCandidate& candidate, std::uint64_t target,
                              const TemplateSet& templates);

// Distance from (px, py) to the template's closed path polygon, with offsets divided by
// (sx, sy) in x and y; +inf without a path, NaN only when every segment gives NaN.
float distance_to_route_path(std::uint64_t template_index, float px, float py, float sx, float sy,
                             const TemplateSet& templates);

// Less-than for sorting templates by how far the whole-map point lies from their route path,
// in whole-map widths; distances compare as a total order of f32.
bool compare_by_path_distance(Point whole_map_point, std::uint64_t a, std::uint64_t b,
                              const TemplateSet& templates);

}  // namespace zn
