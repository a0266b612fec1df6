// A coarse fingerprint of a Tab-map capture: enough to tell whether two captures show the
// same picture without comparing every pixel.
#pragma once

#include <array>
#include <cstdint>

#include "core/rgba_image.hpp"

namespace zn {

inline constexpr std::size_t SIGNATURE_COLUMNS = 40;
inline constexpr std::size_t SIGNATURE_ROWS = 24;

struct FrameSignature {
  // Row after row; sample (c, r) is (R + 2G + B) / 4 of the pixel at
  // (W (2c + 8) / 96, H (2r + 7) / 60).
  std::array<std::uint8_t, SIGNATURE_COLUMNS * SIGNATURE_ROWS> samples{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const FrameSignature&, const FrameSignature&) = default;
};

FrameSignature frame_signature(const CapturedFrame& frame);

// Same size and fewer than 25 samples apart by 9 or more: small changes (an animated icon,
// the cursor) still count as the same picture.
bool shows_same_picture(const FrameSignature& a, const FrameSignature& b);

}  // namespace zn
