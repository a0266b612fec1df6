// The map screen's interface as the game draws it over the map: translucent black panels
// (the header bar with its seven marks and red tab, the area name below it, the left panel,
// the legend and the hint bar) under light text, marks and icons. Through a panel of the
// default opacity even the brightest ground stays below the luma a capture counts.
#pragma once

#include "assetgen/screen.hpp"
#include "assetgen/screen_canvas.hpp"

#include <string>

namespace zn::assetgen {

// `header_text` is the area's waypoint or region name; a dungeon map shows the "세계지도"
// label in the left panel; `opacity` is the panels' (Distortion::panels).
void draw_map_interface(ScreenCanvas& canvas, const ScreenFrame& frame,
                        const std::string& header_text, bool dungeon, double opacity);

}  // namespace zn::assetgen
