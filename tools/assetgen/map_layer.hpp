// The open world as the Tab map draws it, into a box of a capture: terrain, the map's
// icons and place names, the dark surroundings beyond the map, the fog of war, and the
// magnification of the map picture to the screen.
#pragma once

#include "assetgen/distortion.hpp"
#include "assetgen/screen.hpp"

#include <optional>

namespace zn::assetgen {

// The map picture has at most this many pixels across the whole map; closer zooms
// magnify it.
inline constexpr double kMapPictureLimit = 16384.0;
// Icons and names are drawn as on a map this many pixels high (at 1080 rows), or smaller.
inline constexpr double kMarkHeight = 4000.0;

void draw_map_layer(const World& world, Picture& screen, const PixelBox& box, const MapView& view,
                    const Distortion& distortion, std::uint64_t seed,
                    std::optional<WorldPoint> explored_at);

// The terrain of the minimap's style in a square of the capture: `centre` at the square's
// centre, `units_per_pixel` whole-map x units per pixel.
void draw_minimap_terrain(const World& world, Picture& screen, const PixelBox& square,
                          WorldPoint centre, double units_per_pixel, double fog,
                          std::uint64_t seed);

}  // namespace zn::assetgen
