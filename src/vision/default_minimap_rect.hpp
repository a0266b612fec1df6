// Where the round minimap sits in a full capture of the play view.
#pragma once

#include "core/norm_geometry.hpp"
#include "core/rgba_image.hpp"

namespace zn {

// The minimap rectangle as fractions of the client area: sized from the capture's height,
// anchored near the top-right corner, and moved left past the black pillar-box bars that
// a screen wider than twice its height may carry.
NormRect default_minimap_rect(const CapturedFrame& frame);

}  // namespace zn
