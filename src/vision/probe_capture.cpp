#include "vision/probe_capture.hpp"

#include <algorithm>
#include <array>

#include "vision/screen_classification.hpp"

namespace zn {
namespace {

constexpr std::array<std::uint32_t, 8> SAMPLE_COLUMNS = {8, 10, 12, 14, 16, 18, 20, 22};  // of 32
constexpr std::uint8_t LIT_LEVEL = 12;
constexpr int LIT_SAMPLES_NEEDED = 12;

std::uint64_t right(PixelRect r) { return std::uint64_t{r.x} + r.width; }
std::uint64_t bottom(PixelRect r) { return std::uint64_t{r.y} + r.height; }

PixelRect cover(PixelRect a, PixelRect b) {
  const std::uint32_t x = std::min(a.x, b.x);
  const std::uint32_t y = std::min(a.y, b.y);
  return {x, y, static_cast<std::uint32_t>(std::max(right(a), right(b)) - x),
          static_cast<std::uint32_t>(std::max(bottom(a), bottom(b)) - y)};
}

std::uint64_t scaled(std::uint32_t size, std::uint32_t numerator, std::uint32_t denominator) {
  return std::uint64_t{size} * numerator / denominator;
}

bool lit(const CapturedFrame& probe, PixelRect origin, std::uint64_t x, std::uint64_t y) {
  // Outside the probe counts as dark; the band lies inside it by construction.
  if (x < origin.x || y < origin.y || x - origin.x >= probe.width || y - origin.y >= probe.height) {
    return false;
  }
  const std::uint8_t* p = &probe.pixels[((y - origin.y) * probe.width + (x - origin.x)) * 4];
  return std::max({p[0], p[1], p[2]}) >= LIT_LEVEL;
}

}  // namespace

PixelRect minimap_square(std::uint32_t width, std::uint32_t height, NormRect minimap_rect) {
  const PixelRect p = norm_rect_to_pixels(width, height, minimap_rect);
  const std::uint32_t side = std::min(p.width, p.height);
  return {p.x + (p.width - side) / 2, p.y + (p.height - side) / 2, side, side};
}

PixelRect probe_rect(std::uint32_t width, std::uint32_t height, PixelRect square) {
  const auto x0 = static_cast<std::uint32_t>(width / 4);
  const auto x1 = static_cast<std::uint32_t>(scaled(width, 11, 16) + 1);
  const auto y0 = static_cast<std::uint32_t>(scaled(height, 7, 32));
  const auto y1 = static_cast<std::uint32_t>(scaled(height, 9, 32) + 1);
  const PixelRect band{x0, y0, x1 - x0, y1 - y0};
  return cover(cover(red_probe_rect(width, height), square), band);
}

std::optional<CapturedFrame> minimap_from_probe(const CapturedFrame& probe, PixelRect origin,
                                                std::uint32_t width, std::uint32_t height,
                                                PixelRect square) {
  if (width < PROBE_MIN_CLIENT_WIDTH || height < PROBE_MIN_CLIENT_HEIGHT) return std::nullopt;
  // The red mark in the probe's own pixels; is_red_region ignores what lies outside.
  PixelRect red = red_probe_rect(width, height);
  if (red.x < origin.x || red.y < origin.y) return std::nullopt;
  red.x -= origin.x;
  red.y -= origin.y;
  if (red.x < probe.width && red.y < probe.height && is_red_region(probe, red)) {
    return std::nullopt;
  }
  int lit_samples = 0;
  for (const std::uint64_t row : {scaled(height, 7, 32), scaled(height, 9, 32)}) {
    for (const std::uint32_t k : SAMPLE_COLUMNS) {
      lit_samples += lit(probe, origin, scaled(width, k, 32), row) ? 1 : 0;
    }
  }
  if (lit_samples < LIT_SAMPLES_NEEDED) return std::nullopt;
  if (square.x < origin.x || square.y < origin.y) return std::nullopt;
  CapturedFrame minimap =
      crop(probe, square.x - origin.x, square.y - origin.y, square.width, square.height);
  if (minimap.width == 0 || minimap.height == 0) return std::nullopt;
  return minimap;
}

}  // namespace zn
