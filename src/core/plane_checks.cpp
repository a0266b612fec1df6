#include "core/plane_checks.hpp"

#include "core/internal_error.hpp"

namespace zn {

void check_plane_size(const Plane& plane) {
  const std::size_t cells = plane.width * plane.height;
  if ((plane.height != 0 && cells / plane.height != plane.width) || plane.values.size() != cells ||
      plane.weights.size() != cells) {
    internal_error("plane lists do not match the plane's size");
  }
}

}  // namespace zn
