// A coarse ring template of the minimap matched at every place of the Tab-map context and at
// every size through the sparse AVX2 kernel, then confirmed by the full minimap match.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/match_candidate.hpp"
#include "core/rgba_image.hpp"
#include "minimap/tab_map_context.hpp"
#include "minimap/tab_map_matching.hpp"

namespace zn {

struct RingPeak {
  std::uint64_t size = 0;  // minimap size in context cells
  float score = 0;
  float x = 0;  // centre, template units
  float y = 0;
};

// Up to two separated peaks per size, all sizes together, by descending score (equal scores
// in size order). Needs AVX2 and FMA.
std::vector<RingPeak> find_ring_peaks(const TabMapContext& context, const RgbaImage& minimap,
                                      std::span<const std::uint64_t> sizes,
                                      std::optional<ExpectedPoint> expected);

// The first peak when no other comes close to it in score at another place or at a clearly
// other size, and it is strong enough; peaks sorted as find_ring_peaks leaves them.
std::optional<RingPeak> unambiguous_ring_peak(std::span<const RingPeak> peaks,
                                              const TabMapContext& context);

// The ring search confirmed by the full match at the peak's size or a neighbouring one of
// `sizes`; kind none when it finds nothing. Needs AVX2 and FMA.
MatchCandidate ring_search(const TabMapContext& context, const RgbaImage& minimap,
                           std::span<const std::uint64_t> sizes,
                           std::optional<ExpectedPoint> expected);

}  // namespace zn
