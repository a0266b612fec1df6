#include "minimap/patch_motion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/internal_error.hpp"
#include "core/numeric.hpp"
#include "core/pearson_sums.hpp"
#include "core/total_order.hpp"

namespace zn {
namespace {

constexpr std::int64_t SIDE = static_cast<std::int64_t>(PATCH_SIZE);

// Fewest counted cells, and the per-sample variance (value units squared) a side must exceed.
constexpr double MIN_CORRELATION_CELLS = 80;
constexpr double MIN_SAMPLE_VARIANCE = 4;

constexpr std::int32_t WINDOW_SIZE = 10;
constexpr std::array<std::array<std::int32_t, 2>, 4> WINDOW_CORNERS = {
    {{10, 10}, {28, 10}, {10, 28}, {28, 28}}};
constexpr std::int32_t MAX_WINDOW_SHIFT = 6;
constexpr std::size_t WINDOW_SHIFTS = (2 * MAX_WINDOW_SHIFT + 1) * (2 * MAX_WINDOW_SHIFT + 1);
constexpr double MIN_WINDOW_CELLS = 60;
constexpr float MIN_VOTE_SCORE = 0.78f;
constexpr float VOTE_LEAD = 0.08f;
constexpr std::size_t VOTES_FOR_CONSENSUS = 3;

constexpr float MAX_DISPLACEMENT = 0.5f;
constexpr double HALF_CELL_LOW = 0.75;
constexpr double CONFIRM_SCORE = 0.85;
constexpr double DISTINCT_LEAD = 0.08;
constexpr std::int32_t DISTINCT_OFFSET = 4;

void check_patch(const Plane& patch) {
  const std::size_t cells = PATCH_SIZE * PATCH_SIZE;
  if (patch.width != PATCH_SIZE || patch.height != PATCH_SIZE || patch.values.size() != cells ||
      patch.weights.size() != cells) {
    internal_error("motion patch of 48 x 48 cells");
  }
}

std::size_t cell(std::int64_t x, std::int64_t y) { return static_cast<std::size_t>(y * SIDE + x); }

struct ShiftScore {
  float r = 0;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
};

// The window's score at one shift, when enough cells overlap and both sides have contrast.
std::optional<float> window_correlation(const Plane& reference, const Plane& current,
                                        std::int32_t left, std::int32_t top, std::int32_t dx,
                                        std::int32_t dy) {
  PearsonSums sums;
  for (std::int32_t y = top; y < top + WINDOW_SIZE; ++y) {
    for (std::int32_t x = left; x < left + WINDOW_SIZE; ++x) {
      const std::size_t from = cell(x, y);
      const std::size_t to = cell(x + dx, y + dy);
      if (reference.weights[from] * current.weights[to] == 0) continue;
      sums.add(reference.values[from], current.values[to]);
    }
  }
  if (!(sums.n >= MIN_WINDOW_CELLS)) return std::nullopt;
  const std::optional<double> r = sums.correlation(MIN_SAMPLE_VARIANCE);
  if (!r) return std::nullopt;
  return static_cast<float>(*r);
}

// The window's clear best shift: a strong score that every shift more than one cell away
// trails by VOTE_LEAD.
std::optional<ShiftScore> window_vote(const Plane& reference, const Plane& current,
                                      std::int32_t left, std::int32_t top) {
  std::array<ShiftScore, WINDOW_SHIFTS> kept;
  std::size_t count = 0;
  std::optional<ShiftScore> best;
  for (std::int32_t dy = -MAX_WINDOW_SHIFT; dy <= MAX_WINDOW_SHIFT; ++dy) {
    for (std::int32_t dx = -MAX_WINDOW_SHIFT; dx <= MAX_WINDOW_SHIFT; ++dx) {
      const std::optional<float> r = window_correlation(reference, current, left, top, dx, dy);
      if (!r) continue;
      kept[count++] = {*r, dx, dy};
      // The later of equal scores wins.
      if (!best || !total_order_greater(best->r, *r)) best = ShiftScore{*r, dx, dy};
    }
  }
  if (!best || !(best->r >= MIN_VOTE_SCORE)) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    const ShiftScore& other = kept[i];
    const bool neighbour = std::abs(other.dx - best->dx) <= 1 && std::abs(other.dy - best->dy) <= 1;
    if (!neighbour && !(best->r - other.r >= VOTE_LEAD)) return std::nullopt;
  }
  return best;
}

// Floor of half, also for negative values (C++ division truncates).
std::int32_t floor_half(std::int32_t v) { return v >> 1; }

}  // namespace

double patch_correlation_at(const Plane& reference, const Plane& current, std::int32_t dx,
                            std::int32_t dy, bool half_x, bool half_y) {
  check_patch(reference);
  check_patch(current);
  const std::int64_t hx = half_x ? 1 : 0;
  const std::int64_t hy = half_y ? 1 : 0;
  // 64-bit bounds so that any offset only empties the sample.
  const std::int64_t x_begin = std::max<std::int64_t>(-std::int64_t{dx}, 0);
  const std::int64_t x_end = std::min<std::int64_t>(SIDE - dx - hx, SIDE);
  const std::int64_t y_begin = std::max<std::int64_t>(-std::int64_t{dy}, 0);
  const std::int64_t y_end = std::min<std::int64_t>(SIDE - dy - hy, SIDE);
  PearsonSums sums;
  for (std::int64_t y = y_begin; y < y_end; y += 2) {
    for (std::int64_t x = x_begin; x < x_end; x += 2) {
      if (reference.weights[cell(x, y)] == 0) continue;
      const std::int64_t cx = x + dx;
      const std::int64_t cy = y + dy;
      // Without half flags the four reads are one cell.
      const std::array<std::size_t, 4> reads = {cell(cx, cy), cell(cx + hx, cy), cell(cx, cy + hy),
                                                cell(cx + hx, cy + hy)};
      if (std::any_of(reads.begin(), reads.end(),
                      [&](std::size_t i) { return current.weights[i] == 0; })) {
        continue;
      }
      double sum = 0;
      for (std::size_t i : reads) sum += static_cast<double>(current.values[i]);
      sums.add(static_cast<double>(reference.values[cell(x, y)]), sum * 0.25);
    }
  }
  if (sums.n < MIN_CORRELATION_CELLS) return 0;
  return sums.correlation(MIN_SAMPLE_VARIANCE).value_or(0);
}

PatchShift find_patch_shift(const Plane& reference, const Plane& current) {
  check_patch(reference);
  check_patch(current);
  std::array<std::optional<ShiftScore>, WINDOW_CORNERS.size()> votes;
  for (std::size_t w = 0; w < WINDOW_CORNERS.size(); ++w) {
    votes[w] = window_vote(reference, current, WINDOW_CORNERS[w][0], WINDOW_CORNERS[w][1]);
  }
  for (const std::optional<ShiftScore>& vote : votes) {
    if (!vote) continue;
    const auto same =
        std::count_if(votes.begin(), votes.end(), [&](const std::optional<ShiftScore>& v) {
          return v && v->dx == vote->dx && v->dy == vote->dy;
        });
    if (static_cast<std::size_t>(same) >= VOTES_FOR_CONSENSUS) return {1, vote->dx, vote->dy};
  }
  return {};
}

bool confirm_displacement(const Plane& reference, const Plane& current, float dx, float dy) {
  if (!(std::hypot(dx, dy) <= MAX_DISPLACEMENT)) return false;
  const float cells = static_cast<float>(PATCH_SIZE);
  const std::int32_t cx = saturating_cast<std::int32_t>(std::round(-cells * dx));
  const std::int32_t cy = saturating_cast<std::int32_t>(std::round(-cells * dy));
  const auto at = [&](std::int32_t x, std::int32_t y, bool half_x = false, bool half_y = false) {
    return patch_correlation_at(reference, current, x, y, half_x, half_y);
  };
  double best = 0;
  for (std::int32_t y = cy - 1; y <= cy + 1; ++y) {
    for (std::int32_t x = cx - 1; x <= cx + 1; ++x) best = max_ignore_nan(best, at(x, y));
  }
  if (best >= HALF_CELL_LOW && best < CONFIRM_SCORE) {
    // Half-cell units around the expected offset; whole-cell pairs were tried above.
    for (std::int32_t hy = 2 * cy - 2; hy <= 2 * cy + 2; ++hy) {
      for (std::int32_t hx = 2 * cx - 2; hx <= 2 * cx + 2; ++hx) {
        const bool odd_x = (hx & 1) != 0;
        const bool odd_y = (hy & 1) != 0;
        if (!odd_x && !odd_y) continue;
        best = max_ignore_nan(best, at(floor_half(hx), floor_half(hy), odd_x, odd_y));
      }
    }
  }
  if (best < CONFIRM_SCORE) return false;
  const std::array<std::array<std::int32_t, 2>, 5> rivals = {{{0, 0},
                                                              {cx - DISTINCT_OFFSET, cy},
                                                              {cx + DISTINCT_OFFSET, cy},
                                                              {cx, cy - DISTINCT_OFFSET},
                                                              {cx, cy + DISTINCT_OFFSET}}};
  return std::all_of(rivals.begin(), rivals.end(), [&](const std::array<std::int32_t, 2>& offset) {
    return best - at(offset[0], offset[1]) >= DISTINCT_LEAD;
  });
}

PatchMotion measure_patch_motion(const PatchMotion& known, const Plane& reference,
                                 const Plane& current) {
  if (known.found) return known;
  const PatchShift shift = find_patch_shift(reference, current);
  if (!shift.found) return {};
  const float cells = static_cast<float>(PATCH_SIZE);
  return {1, static_cast<float>(shift.dx) / cells, static_cast<float>(shift.dy) / cells};
}

}  // namespace zn
