#include "vision/player_marker.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zn {
namespace {

// The marker as drawn at a client height of 936 pixels: its light part at a, the dark
// ground around it at b.
struct PatternPair {
  int ax, ay, bx, by;
};
constexpr std::array<PatternPair, 12> PATTERN{{
    {-4, -2, -8, -2},
    {4, 3, 4, 6},
    {-4, -2, -1, -2},
    {2, 0, 0, 0},
    {-5, -3, -4, -5},
    {5, 2, 8, 1},
    {-5, 0, -7, 2},
    {1, 3, -1, 0},
    {6, 4, 6, 6},
    {-2, 4, -3, 2},
    {2, -1, 5, -2},
    {-5, -1, -2, 1},
}};
constexpr float PATTERN_HEIGHT = 936.0f;
constexpr int ROTATIONS = 32;
constexpr int MIN_OTHER_PAIRS = 9;  // of pairs 2 to 11, besides the two that always must hold
constexpr std::uint32_t MIN_HEIGHT = 160;
// The marker is drawn on the map, so terrain surrounds it; the light strokes of the side
// panel's text on its black fill pass the pattern. On the 100 development Tab maps the ring
// around panel text was 97% dark or more, around real markers at most 98% once and below 93%
// otherwise.
constexpr float MAX_DARK_SURROUND = 0.95f;

struct Offset {
  int dx = 0;
  int dy = 0;
};
struct RotatedPair {
  Offset a, b;
};

// One bit per pixel, 64 pixels a word, one spare zero word at each row's end so that a
// window of 64 bits can start at any pixel of the row.
class BitPlane {
 public:
  BitPlane(std::uint32_t width, std::uint32_t height)
      : words_per_row_(width / 64 + 2), bits_(words_per_row_ * height, 0) {}
  void set(std::uint32_t x, std::uint32_t y) {
    bits_[y * words_per_row_ + x / 64] |= std::uint64_t{1} << (x % 64);
  }
  bool test(std::uint32_t x, std::uint32_t y) const {
    return (bits_[y * words_per_row_ + x / 64] >> (x % 64)) & 1;
  }
  // Bits x to x + 63 of row y, bit 0 = pixel x.
  std::uint64_t window(std::uint32_t x, std::uint32_t y) const {
    const std::uint64_t* row = &bits_[y * words_per_row_];
    const std::uint32_t shift = x % 64;
    const std::uint64_t low = row[x / 64] >> shift;
    return shift == 0 ? low : low | (row[x / 64 + 1] << (64 - shift));
  }

 private:
  std::size_t words_per_row_;
  std::vector<std::uint64_t> bits_;
};

struct Hit {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  int score = 0;
};

int round_half_away(float v) { return static_cast<int>(std::round(v)); }

RotatedPair rotate(const PatternPair& pair, float c, float s, float k) {
  const auto turn = [&](int px, int py) {
    const float fx = static_cast<float>(px);
    const float fy = static_cast<float>(py);
    return Offset{round_half_away((c * fx - s * fy) * k), round_half_away((s * fx + c * fy) * k)};
  };
  return {turn(pair.ax, pair.ay), turn(pair.bx, pair.by)};
}

// The share of dark pixels on the ring of radii 2 m to 3 m around (x, y) that lies in the
// picture.
float dark_surround(const BitPlane& dark, std::uint32_t W, std::uint32_t H, std::uint32_t x,
                    std::uint32_t y, std::uint32_t m) {
  const auto inner = static_cast<std::int64_t>(2 * m);
  const auto outer = static_cast<std::int64_t>(3 * m);
  std::int64_t count = 0;
  std::int64_t dark_count = 0;
  for (std::int64_t dy = -outer; dy <= outer; ++dy) {
    const std::int64_t py = std::int64_t{y} + dy;
    if (py < 0 || py >= std::int64_t{H}) continue;
    for (std::int64_t dx = -outer; dx <= outer; ++dx) {
      const std::int64_t px = std::int64_t{x} + dx;
      const std::int64_t d2 = dx * dx + dy * dy;
      if (px < 0 || px >= std::int64_t{W} || d2 < inner * inner || d2 > outer * outer) continue;
      ++count;
      if (dark.test(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py))) ++dark_count;
    }
  }
  return count == 0 ? 1.0f : static_cast<float>(dark_count) / static_cast<float>(count);
}

}  // namespace

std::optional<Point> find_player_marker(const CapturedFrame& capture) {
  const std::uint32_t W = capture.width;
  const std::uint32_t H = capture.height;
  const float k = static_cast<float>(H) / PATTERN_HEIGHT;
  const auto r = static_cast<std::uint32_t>(std::ceil(14.0f * k));
  const std::uint32_t m = r + 1;
  if (H < MIN_HEIGHT || 2 * r + 2 >= W) return std::nullopt;

  BitPlane light(W, H);
  BitPlane dark(W, H);
  for (std::uint32_t y = 0; y < H; ++y) {
    for (std::uint32_t x = 0; x < W; ++x) {
      const std::uint8_t* p = &capture.pixels[(static_cast<std::size_t>(y) * W + x) * 4];
      const int mn = std::min({p[0], p[1], p[2]});
      const int mx = std::max({p[0], p[1], p[2]});
      if (mn >= 113 && mx - mn < 64) {
        light.set(x, y);
      } else if (mx < 82) {
        dark.set(x, y);
      }
    }
  }

  const std::uint32_t x_begin = m;
  const std::uint32_t x_end = W - m;
  const std::uint32_t y_begin = std::max(m, H / 10);
  const std::uint32_t y_end = std::min(H - m, H - H / 12);
  // Every rotated offset is shorter than m, so lookups from inside the window stay inside
  // the picture.
  const auto holds = [&](const RotatedPair& pair, std::uint32_t x, std::uint32_t y) {
    return light.test(x + pair.a.dx, y + pair.a.dy) && dark.test(x + pair.b.dx, y + pair.b.dy);
  };
  const auto both_windows = [&](const RotatedPair& pair, std::uint32_t x, std::uint32_t y) {
    return light.window(x + pair.a.dx, y + pair.a.dy) & dark.window(x + pair.b.dx, y + pair.b.dy);
  };

  std::vector<Hit> hits;
  for (int i = 0; i < ROTATIONS; ++i) {
    const float t = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / ROTATIONS;
    const float c = std::cos(t);
    const float s = std::sin(t);
    std::array<RotatedPair, PATTERN.size()> pairs;
    for (std::size_t p = 0; p < PATTERN.size(); ++p) pairs[p] = rotate(PATTERN[p], c, s, k);
    for (std::uint32_t y = y_begin; y < y_end; ++y) {
      for (std::uint32_t x0 = x_begin; x0 < x_end; x0 += 64) {
        std::uint64_t candidates = both_windows(pairs[0], x0, y) & both_windows(pairs[1], x0, y);
        if (x_end - x0 < 64) candidates &= (std::uint64_t{1} << (x_end - x0)) - 1;
        while (candidates != 0) {
          const std::uint32_t x = x0 + static_cast<std::uint32_t>(std::countr_zero(candidates));
          candidates &= candidates - 1;
          int others = 0;
          for (std::size_t p = 2; p < pairs.size(); ++p) others += holds(pairs[p], x, y) ? 1 : 0;
          if (others >= MIN_OTHER_PAIRS) hits.push_back({x, y, 2 + others});
        }
      }
    }
  }
  if (hits.empty()) return std::nullopt;

  Hit best = hits.front();
  for (const Hit& hit : hits) {
    if (hit.score >= best.score) best = hit;
  }
  const auto apart = [&](std::uint32_t a, std::uint32_t b) { return (a > b ? a - b : b - a) > m; };
  for (const Hit& hit : hits) {
    if (hit.score == best.score && (apart(hit.x, best.x) || apart(hit.y, best.y))) {
      return std::nullopt;  // two separate candidates
    }
  }
  if (dark_surround(dark, W, H, best.x, best.y, m) > MAX_DARK_SURROUND) return std::nullopt;
  return Point{(static_cast<float>(best.x) + 0.5f) / static_cast<float>(W),
               (static_cast<float>(best.y) + 0.5f) / static_cast<float>(H)};
}

}  // namespace zn
