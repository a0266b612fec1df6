/*
 * Reduces a frame to a fixed grid of grey samples, so comparing two captures costs the same at any
 * resolution.
 */
#include "vision/frame_signature.hpp"

#include <cstdlib>

namespace zn {
namespace {

constexpr int SAME_DIFFERENCE = 9;
constexpr std::size_t MAX_DIFFERING_SAMPLES = 25;

}  // namespace

FrameSignature frame_signature(const CapturedFrame& frame) {
  FrameSignature signature;
  signature.width = frame.width;
  signature.height = frame.height;
  // An empty frame has no pixel to read and keeps its zero samples.
  if (frame.width == 0 || frame.height == 0) return signature;
  const std::uint64_t w = frame.width;
  const std::uint64_t h = frame.height;
  for (std::size_t r = 0; r < SIGNATURE_ROWS; ++r) {
    // Stays clear of the borders: at height 1080 the rows run from 126 to 954.
    const std::uint64_t y = h * (2 * r + 7) / 60;
    for (std::size_t c = 0; c < SIGNATURE_COLUMNS; ++c) {
      const std::uint64_t x = w * (2 * c + 8) / 96;
      const std::uint8_t* p = &frame.pixels[(y * w + x) * 4];
      signature.samples[r * SIGNATURE_COLUMNS + c] =
          static_cast<std::uint8_t>((p[0] + 2 * p[1] + p[2]) / 4);
    }
  }
  return signature;
}

bool shows_same_picture(const FrameSignature& a, const FrameSignature& b) {
  if (a.width != b.width || a.height != b.height) return false;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.samples.size(); ++i) {
    // The bytes are promoted to int, so the difference may go negative before abs; 8 still counts
    // as equal.
    if (std::abs(a.samples[i] - b.samples[i]) >= SAME_DIFFERENCE) ++differing;
  }
  return differing < MAX_DIFFERING_SAMPLES;
}

}  // namespace zn
