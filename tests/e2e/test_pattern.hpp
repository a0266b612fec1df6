// The picture the stand-in game shows when it is given no file: every pixel of the client
// area tells its own position, so a capture that is shifted, flipped or has R and B swapped
// shows at once.
#pragma once

#include <cstdint>

namespace zn::e2e {

struct PatternColour {
  std::uint8_t r, g, b;
};

inline PatternColour pattern_colour(std::uint32_t x, std::uint32_t y) {
  return {static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 3),
          static_cast<std::uint8_t>((x ^ y) + 64)};
}

}  // namespace zn::e2e
