/*
 * Works out what the registration could have achieved on a screen. The true score and the range
 * check are computed separately from the subject's known placement, and classify_miss combines
 * them with the outcome into one reason.
 */
#include "tabmap_eval/true_placement.hpp"

#include <algorithm>
#include <cmath>

#include "core/cancel_flag.hpp"
#include "core/scale_sweep.hpp"
#include "tabmap/candidate_ranking.hpp"
#include "tabmap/search_scales.hpp"

namespace zn::eval {

namespace {

// A few query cells and about one coarse scale step around the truth.
constexpr float SWEEP_SPREAD = 0.03f;
constexpr std::uint64_t SWEEP_STEPS = 7;
constexpr std::int32_t SWEEP_RADIUS = 2;

// The margin pass's largest zoom step (1.8 widths times 1.12^14) after its 8 % sweep.
constexpr double LARGEST_MARGIN_SCALE = 1.8 * 4.887112 * 1.08;

}  // namespace

std::optional<float> true_placement_score(const Plane& feature_query,
                                          const TemplatePlacement& subject) {
  std::optional<float> best;
  for (const PlaneKind kind : {PlaneKind::feature, PlaneKind::luminance}) {
    MatchCandidate truth;
    truth.template_index = subject.index;
    truth.scale = static_cast<float>(subject.scale);
    truth.x = static_cast<float>(subject.x);
    truth.y = static_cast<float>(subject.y);
    truth.kind = kind;
    const MatchCandidate swept =
        sweep_candidate_scales(feature_query, truth, SWEEP_SPREAD, SWEEP_STEPS, SWEEP_RADIUS,
                               POLARITY_EITHER, CancelFlag{});
    // A plane without a peak is passed over, so the result stays empty only when both planes fail.
    if (swept.kind == PlaneKind::none) continue;
    const float score = weight_by_coverage(swept, feature_query).score;
    if (!best || score > *best) best = score;
  }
  return best;
}

bool in_search_range(const TemplateSet& templates, const TemplatePlacement& subject,
                     std::uint32_t width, std::uint32_t height) {
  const double aspect = static_cast<double>(width) / std::max<std::uint32_t>(height, 1);
  // A 1920 x 1080 capture has an aspect of about 1.78 and gets a factor of 0.9; at 1.6 or narrower
  // the factor stays 1.
  const double shrink = std::min(1.6 / aspect, 1.0);
  const auto coarse = search_scales(false);
  // Relies on the coarse scales being non-empty and ascending, as the first is taken as the
  // smallest and the last as the largest.
  const double lowest = double{coarse.front()} * shrink;
  const bool overview =
      subject.index < templates.size() && templates[subject.index].name == "sanctuary-overview";
  const double highest = overview ? double{coarse.back()} * shrink : LARGEST_MARGIN_SCALE;
  return subject.scale >= lowest && subject.scale <= highest;
}

MissKind classify_miss(const MissInputs& in) {
  if (in.outcome == Outcome::right) return MissKind::none;
  // The order of the tests matters: a near miss on a subject outside the range counts as out of
  // range.
  if (!in.in_range) return MissKind::out_of_range;
  if (in.outcome == Outcome::near_miss) return MissKind::near_miss;
  // A missing true score counts as 0. With both scores above the acceptance score, truth 0.50
  // against answer 0.55 is signal, while 0.60 against 0.55, or a tie, is search.
  const float truth = in.true_score.value_or(0.0f);
  if (!(truth >= TAB_ACCEPT_SCORE) || (in.answer_score && truth < *in.answer_score))
    return MissKind::signal;
  return MissKind::search;
}

}  // namespace zn::eval
