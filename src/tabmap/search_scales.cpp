/*
 * Holds the scales that the correlation stages try, the band that splits them between stages and
 * the score order of their results.
 */
#include "tabmap/search_scales.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>

namespace zn {
namespace {

constexpr std::array<float, 15> COARSE_SCALES = {
    0.38f,        0.435953349f, 0.500145555f, 0.573789775f, 0.658277869f,
    0.755206347f, 0.866407216f, 0.993981838f, 1.1403414f,   1.30825162f,
    1.50088596f,  1.72188473f,  1.97542477f,  2.26629734f,  2.6f};

constexpr float BAND_LOW = 0.65f;
constexpr float BAND_HIGH = 1.55f;
constexpr float WIDEST_UNSCALED_ASPECT = 1.6f;

std::array<float, 29> make_fine_scales() {
  std::array<float, 29> fine{};
  std::copy(COARSE_SCALES.begin(), COARSE_SCALES.end(), fine.begin());
  // The mean of entries 4 and 5, 0.658 and 0.755, is about 0.705 and lands at index 15 + 4 = 19.
  for (std::size_t k = 0; k + 1 < COARSE_SCALES.size(); ++k) {
    const float product = COARSE_SCALES[k] * COARSE_SCALES[k + 1];
    fine[COARSE_SCALES.size() + k] = std::sqrt(product);
  }
  return fine;
}

}  // namespace

std::span<const float> search_scales(bool fine) {
  // Built on the first call and never freed, so the returned spans stay valid even during program
  // exit.
  static const std::array<float, 29>& fine_scales = *new std::array<float, 29>(make_fine_scales());
  if (fine) return fine_scales;
  return COARSE_SCALES;
}

bool is_in_region_band(float scale) { return scale >= BAND_LOW && scale <= BAND_HIGH; }

float scale_width_factor(float aspect) { return std::min(WIDEST_UNSCALED_ASPECT / aspect, 1.0f); }

std::vector<float> band_scales(std::span<const float> scales, bool inside, float factor) {
  std::vector<float> out;
  for (const float s : scales) {
    // The band is tested before scaling: at aspect 2 the factor is 0.8, and 0.658 counts as inside
    // although 0.527 is stored.
    if (is_in_region_band(s) == inside) out.push_back(s * factor);
  }
  return out;
}

void sort_by_score(std::span<MatchCandidate> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const MatchCandidate& a, const MatchCandidate& b) {
                     // strong_order ranks NaN too, which keeps the comparison valid for the sort.
                     return std::is_gt(std::strong_order(a.score, b.score));
                   });
}

}  // namespace zn
