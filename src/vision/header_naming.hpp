// Which templates a recognised Tab-map header names, by their waypoint or region names.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/template_set.hpp"

namespace zn {

inline constexpr char WAYPOINT_SUFFIX[] = "순간이동진";

struct NamedTemplate {
  const TerrainTemplate* entry = nullptr;
  std::size_t index = 0;
};

// The next template from `from` on, in set order, whose waypoint name (without
// WAYPOINT_SUFFIX, normalized, at least 2 characters) occurs in the normalized text.
std::optional<NamedTemplate> next_template_named_in_text(const TemplateSet& templates,
                                                         std::size_t from,
                                                         std::string_view normalized_text);

// The one template the header text names: by waypoint names, else by region names; none
// when no template or more than one is named.
std::optional<std::uint64_t> template_named_by_header(const TemplateSet& templates,
                                                      std::string_view text);

}  // namespace zn
