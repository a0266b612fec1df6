// What the game draws over its pictures: map icons, the player's marker and the mouse
// cursor. Sizes follow the capture's height, as the game's interface does.
#pragma once

#include "assetgen/screen.hpp"
#include "assetgen/screen_canvas.hpp"

namespace zn::assetgen {

enum class HudIconColour : std::uint8_t { white, gold, red, blue };
// A map icon centred at (x, y), `size` pixels across.
void draw_hud_icon(ScreenCanvas& canvas, double x, double y, double size, HudIconColour colour);
void draw_cursor(ScreenCanvas& canvas, double x, double y, double height);

// The player's marker: a dark disc with a light sign, centred on pixel (cx, cy), scaled by
// `k` pattern units per pixel and turned by `angle`.
void draw_player_marker(Picture& picture, int cx, int cy, double k, double angle);
// Pixels from the marker's centre to the edge of its disc.
int player_marker_radius(double k);

}  // namespace zn::assetgen
