// The two ranking rules shared by the correlation searches: a short list of the best
// candidate scores, and the running best exact peak. Both use strict comparisons, so the
// candidate met first keeps a tie.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/correlation.hpp"

namespace zn {

struct RankedOffset {
  float score = -std::numeric_limits<float>::infinity();
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// Descending list of at most kMax entries; a new score goes behind equal ones.
template <std::size_t kMax>
class BestOffsets {
 public:
  explicit BestOffsets(std::size_t capacity) : capacity_(capacity) {}

  void offer(float score, std::int64_t x, std::int64_t y) {
    if (!(score > entries_[capacity_ - 1].score)) return;
    std::size_t at = capacity_ - 1;
    while (at > 0 && entries_[at - 1].score < score) {
      entries_[at] = entries_[at - 1];
      --at;
    }
    entries_[at] = {score, x, y};
    if (filled_ < capacity_) ++filled_;
  }

  // The entries that received an offset, best first.
  const RankedOffset* begin() const { return entries_.data(); }
  const RankedOffset* end() const { return entries_.data() + filled_; }

 private:
  std::array<RankedOffset, kMax> entries_{};
  std::size_t capacity_;
  std::size_t filled_ = 0;
};

// The first offset whose score beats every earlier one; a NaN never wins.
class BestPeak {
 public:
  explicit BestPeak(std::int8_t polarity) : polarity_(polarity) {}

  void offer(float r, std::int64_t x, std::int64_t y) {
    const float score = apply_polarity(r, polarity_);
    if (peak_.found != 0 && !(score > peak_.score)) return;
    if (std::isnan(score)) return;
    peak_ = {1, score, r, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
  }

  const CorrelationPeak& peak() const { return peak_; }

 private:
  std::int8_t polarity_;
  CorrelationPeak peak_;
};

}  // namespace zn
