#include "tabmap/register_tab_map.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/numeric.hpp"
#include "core/scale_sweep.hpp"
#include "core/template_set.hpp"
#include "tabmap/exhaustive_stage.hpp"
#include "tabmap/find_tab_placement.hpp"
#include "tabmap/query_grids.hpp"
#include "tabmap/search_scales.hpp"
#include "tabmap/search_workers.hpp"
#include "tabmap/registration_crops.hpp"

namespace zn {
namespace {

constexpr std::size_t MARGIN_REFINEMENTS = 4;
constexpr float MARGIN_SPREAD = 0.08f;
constexpr std::uint64_t MARGIN_STEPS = 9;
constexpr std::int32_t MARGIN_RADIUS = 5;
constexpr float SECOND_PASS_SPREAD = 0.016f;
constexpr std::uint64_t SECOND_PASS_STEPS = 9;
constexpr std::int32_t SECOND_PASS_RADIUS = 3;

// An answer that ends the request, or nothing to hand on to the next stage.
struct Outcome {
  RankedMatch ranked;
  RegistrationStage stage = RegistrationStage::none;
};
using StageAnswer = std::optional<Outcome>;

const Outcome CANCELLED{};

bool has_result(const RankedMatch& match) { return match.best.kind != PlaneKind::none; }

StageAnswer search_wide_crop(const RgbaImage& frame, std::span<const std::uint64_t> candidates,
                             std::int8_t polarity, const CancelFlag& cancel) {
  const std::optional<WideCrop> wide = wide_crop(frame.width, frame.height);
  if (!wide) return std::nullopt;
  const RgbaImage picture = crop(frame, wide->rect.x, 0, wide->rect.width, frame.height);
  std::vector<MatchCandidate> scratch;
  const RankedMatch found = find_tab_placement(picture, candidates, polarity, cancel, scratch);
  if (cancel.is_cancelled()) return CANCELLED;
  if (!is_accepted(found)) return std::nullopt;
  return Outcome{from_wide_crop(found, *wide, frame.width), RegistrationStage::wide_crop};
}

std::vector<MatchCandidate> search_margin_crop(const RgbaImage& frame,
                                               std::span<const std::uint64_t> candidates,
                                               std::int8_t polarity, const CancelFlag& cancel) {
  const CropRect inner = margin_crop(frame.width, frame.height);
  const RgbaImage margin = crop(frame, inner.x, inner.y, inner.width, inner.height);
  std::vector<std::uint64_t> templates;
  std::vector<std::uint64_t> widths;
  for (const std::uint64_t t : candidates) {
    const TerrainTemplate& terrain = template_set().at(t);
    if (terrain.name == SANCTUARY_OVERVIEW) continue;
    templates.push_back(t);
    widths.push_back(terrain.width);
  }
  if (templates.empty() || margin.width == 0 || margin.height == 0) return {};
  const QueryGridMap grids = build_query_grid_map(margin, frame.width, widths, cancel);
  if (cancel.is_cancelled()) return {};
  const GridSearchEnvironment environment{grids,       cancel,       polarity, margin.width,
                                          frame.width, frame.height, inner.x,  inner.y};
  std::vector<MatchCandidate> found = search_margin_worker(environment, templates);
  sort_by_score(found);
  return found;
}

// A close race between two strong candidates: the leaders swept again, finely.
StageAnswer run_second_pass(const SearchEnvironment& refine, const RankedMatch& whole,
                            const RankedMatch& best, std::vector<MatchCandidate>& refined) {
  for (MatchCandidate& entry : refined) {
    if (!(entry.score >= best.best.score - TAB_ACCEPT_MARGIN)) break;
    const MatchCandidate swept = sweep_with_coverage(refine, entry, SECOND_PASS_SPREAD,
                                                     SECOND_PASS_STEPS, SECOND_PASS_RADIUS);
    if (swept.kind != PlaneKind::none && swept.score >= entry.score) entry = swept;
  }
  if (refine.cancel.is_cancelled()) return CANCELLED;
  const RankedMatch second = pick_best_and_runner_up(refine.query, whole, refined);
  if (has_result(second) && second.best.score - second.runner_up >= TAB_ACCEPT_MARGIN) {
    return Outcome{second, RegistrationStage::second_pass};
  }
  return std::nullopt;
}

StageAnswer refine_margin_candidates(const SearchEnvironment& refine, const RankedMatch& whole,
                                     std::span<const MatchCandidate> margin,
                                     std::vector<MatchCandidate>& refined) {
  for (const MatchCandidate& entry : margin.first(std::min(MARGIN_REFINEMENTS, margin.size()))) {
    const MatchCandidate swept =
        sweep_with_coverage(refine, entry, MARGIN_SPREAD, MARGIN_STEPS, MARGIN_RADIUS);
    if (swept.kind != PlaneKind::none) refined.push_back(swept);
  }
  if (refine.cancel.is_cancelled()) return CANCELLED;
  if (has_result(whole)) refined.push_back(whole.best);
  const RankedMatch best = pick_best_and_runner_up(refine.query, whole, refined);
  switch (judge_margin_ranking(best)) {
    case MarginVerdict::accept:
      return Outcome{best, RegistrationStage::margin_pass};
    case MarginVerdict::second_pass:
      return run_second_pass(refine, whole, best, refined);
    case MarginVerdict::last_resort:
      break;
  }
  return std::nullopt;
}

Outcome run_last_resort(const SearchEnvironment& refine, const RankedMatch& whole,
                        std::span<const MatchCandidate> handed_over,
                        std::vector<MatchCandidate>& refined) {
  const std::vector<MatchCandidate> found = refine_fallback_worker(refine, handed_over);
  if (refine.cancel.is_cancelled()) return CANCELLED;
  refined.insert(refined.end(), found.begin(), found.end());
  return Outcome{pick_best_and_runner_up(refine.query, whole, refined),
                 RegistrationStage::last_resort};
}

Outcome run_stages(const RgbaImage& frame, std::span<const std::uint64_t> candidates,
                   std::int8_t polarity, const CancelFlag& cancel) {
  if (StageAnswer wide = search_wide_crop(frame, candidates, polarity, cancel)) return *wide;

  std::vector<MatchCandidate> handed_over;
  const RankedMatch whole = find_tab_placement(frame, candidates, polarity, cancel, handed_over);
  if (cancel.is_cancelled()) return CANCELLED;
  if (is_accepted(whole)) return {whole, RegistrationStage::whole_frame};

  const std::vector<MatchCandidate> margin =
      search_margin_crop(frame, candidates, polarity, cancel);
  if (cancel.is_cancelled()) return CANCELLED;

  const Plane query = build_feature_query(frame);
  const SearchEnvironment refine{query, valid_cell_count(query), polarity, cancel};
  std::vector<MatchCandidate> refined;
  if (StageAnswer answer = refine_margin_candidates(refine, whole, margin, refined)) {
    return *answer;
  }
  return run_last_resort(refine, whole, handed_over, refined);
}

}  // namespace

MarginVerdict judge_margin_ranking(const RankedMatch& ranked) {
  if (!has_result(ranked)) return MarginVerdict::last_resort;
  if (is_accepted(ranked)) return MarginVerdict::accept;
  if (ranked.best.score >= TAB_ACCEPT_SCORE && ranked.runner_up >= TAB_ACCEPT_SCORE) {
    return MarginVerdict::second_pass;
  }
  return MarginVerdict::last_resort;
}

RankedMatch register_tab_map(const RgbaImage& frame, std::span<const std::uint64_t> candidates,
                             std::int8_t polarity, const CancelFlag& cancel,
                             RegistrationStage* answered_by) {
  Outcome outcome = run_stages(frame, candidates, polarity, cancel);
  if (cancel.is_cancelled()) outcome = CANCELLED;
  if (answered_by != nullptr) *answered_by = outcome.stage;
  return outcome.ranked;
}

}  // namespace zn
