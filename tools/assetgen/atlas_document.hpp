// The atlas JSON: routes with their areas, loop paths, sites and waypoints, and every site
// of the whole map.
#pragma once

#include "assetgen/world_layout.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace zn::assetgen {

using Json = nlohmann::ordered_json;

Json atlas_document(const WorldLayout& layout, std::uint64_t seed);

// What the rest of the generator needs from a route of an atlas document.
struct AtlasRoute {
  std::string id;
  WorldRect bounds;
};

std::expected<std::vector<AtlasRoute>, std::string> atlas_routes(const Json& document);

// Compact text, as embedded.
std::string atlas_text(const Json& document);

}  // namespace zn::assetgen
