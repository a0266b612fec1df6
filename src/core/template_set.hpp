// The terrain templates: one reference raster per loop-route area and one of the whole map,
// decoded from the embedded terrain container and luminance stream and joined with the
// atlas's route metadata by name. A template's position in the set is its template index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/norm_geometry.hpp"

namespace zn {

inline constexpr const char* SANCTUARY_OVERVIEW = "sanctuary-overview";

struct TerrainTemplate {
  std::string name;  // a route id of the atlas, or SANCTUARY_OVERVIEW
  std::size_t width = 0;
  std::size_t height = 0;
  // Width-to-height ratio of the area shown, as stored; not the raster's own ratio.
  float aspect = 0;
  std::vector<float> feature;    // width x height, row-major, 0 to 1
  std::vector<float> luminance;  // same layout
  NormRect bounds{0, 0, 1, 1};   // whole-map units
  float world_width = 1;         // bounds.width
  std::string region;
  std::string waypoint_name;
  std::vector<Point> path_vertices;  // template units
};

using TemplateSet = std::vector<TerrainTemplate>;

// The bytes of one embedded zlib stream; an internal error when it does not inflate.
std::vector<std::uint8_t> inflate_embedded_asset(std::span<const std::uint8_t> compressed);

// Decodes the set from the inflated atlas JSON, terrain container and luminance stream. A
// container with another magic gives an empty set; entries that run past their container or
// luminance, or luminance left over, give the reason.
[[nodiscard]] std::expected<TemplateSet, const char*> decode_template_set(
    std::span<const std::uint8_t> atlas_json, std::span<const std::uint8_t> container,
    std::span<const std::uint8_t> luminance);
// Decodes the set from the three zlib streams. A container with another magic gives an empty
// set; streams that do not inflate or do not fit together are internal errors.
TemplateSet build_template_set(std::span<const std::uint8_t> atlas_zlib,
                               std::span<const std::uint8_t> container_zlib,
                               std::span<const std::uint8_t> luminance_zlib);
// The set decoded from the embedded data.
TemplateSet build_template_set();

// The process-wide set, built on first use by any thread; read-only afterwards.
const TemplateSet& template_set();

// The index of the first template of that name (a route id); none without a name or match.
std::optional<std::uint64_t> template_index_named(const TemplateSet& templates,
                                                  const std::optional<std::string>& name);

// The template of that index. Indices come from the set itself, so one outside it is an
// internal error.
const TerrainTemplate& template_at(const TemplateSet& templates, std::uint64_t index);
const TerrainTemplate& template_at(std::uint64_t index);  // of the process-wide set

// The aspect a template's height is taken from: at least 0.1, also for a NaN aspect.
float height_aspect(const TerrainTemplate& terrain);

// The template's height as a fraction of the picture's height for a Tab-map match of that
// scale (its width in picture widths) on a picture of that width / height.
float tab_template_height(float scale, float picture_aspect, const TerrainTemplate& terrain);

}  // namespace zn
