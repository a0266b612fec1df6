#include "shell/render_request.hpp"

namespace zn {

bool operator==(const RenderRequest& a, const RenderRequest& b) {
  const bool same_view_kind =
      a.minimap == b.minimap &&
      (a.minimap || (a.overview == b.overview && a.show_image == b.show_image));
  return same_view_kind && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
         a.route == b.route && a.view_x == b.view_x && a.view_y == b.view_y &&
         a.view_w == b.view_w && a.view_h == b.view_h && a.show_extra == b.show_extra;
}

}  // namespace zn
