// The complete description of one map picture; also the key that spares redrawing an
// unchanged picture.
#pragma once

#include <cstdint>

namespace zn {

struct RenderRequest {
  std::int32_t x = 0;  // screen position of the target window (overlay); 0 otherwise
  std::int32_t y = 0;
  std::int32_t width = 0;  // canvas size in pixels
  std::int32_t height = 0;
  std::uint64_t route = 0;  // index into the atlas's routes
  bool minimap = false;
  bool overview = false;  // whole-map view; ignored in the minimap view
  bool show_image = false;
  // Minimap view: the player's position and the minimap's span in route-area units.
  // Other views: canvas rectangle, in pixels, of the shown area.
  float view_x = 0;
  float view_y = 0;
  float view_w = 0;
  float view_h = 0;
  bool show_extra = false;
};

// Floats compare by value, so a request holding a NaN equals nothing. In the minimap view
// overview and show_image do not change the picture and are not compared.
bool operator==(const RenderRequest& a, const RenderRequest& b);

}  // namespace zn
