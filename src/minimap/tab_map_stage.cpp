/*
 * Locates the minimap in the Tab-map context by trying the cheapest method first. A current match
 * is tried again at its own place and size; failing that, a list of sizes goes to the ring search
 * if the processor supports it, and finally to the full search over sizes. An expected point, from
 * the current match or the hint, narrows both searches; without one they cover the whole plane.
 * The full search sorts its candidates, matches the leader again and gives up if another place
 * scores about as well. Its steps depend on that sorting and on a non-empty list.
 */
#include "minimap/tab_map_stage.hpp"

#include <algorithm>
#include <cmath>

#include "core/low_power.hpp"
#include "core/numeric.hpp"
#include "kernels/cpu_dispatch.hpp"
#include "minimap/tab_map_ring_search.hpp"
#include "minimap/template_geometry.hpp"
#include "platform/cpu.hpp"

namespace zn {
namespace {

constexpr float FIRST_SIZE = 0.045f;  // of the cells per unit
constexpr std::uint64_t MIN_FIRST_SIZE = 10;
constexpr float LAST_SIZE = 0.38f;
constexpr float MAX_LAST_SIZE = 100.0f;
constexpr float SIZE_STEP = 1.12f;
constexpr float MARGIN = 0.055f;
constexpr std::size_t MIN_SIZES_TO_SPLIT = 8;
constexpr std::uint32_t MIN_PROCESSORS_TO_SPLIT = 4;
constexpr std::int32_t REMATCH_MARGIN = 3;
constexpr float REMATCH_MIN_SCORE = 0.74f;
constexpr float HUD_ACCEPT = 0.76f;
constexpr float RIVAL_DISTANCE = 0.35f;  // minimap widths
constexpr float RIVAL_SCORE_MARGIN = 0.035f;
constexpr std::size_t CLOSE_RIVAL_RECHECKS = 4;

bool in_template(const MatchCandidate& c, const TabMapContext& context) {
  return c.kind != PlaneKind::none && c.template_index == context.template_index;
}

// In template x units, the y offset stretched to the context's x cells.
float stage_distance(const MatchCandidate& a, const MatchCandidate& b,
                     const TabMapContext& context) {
  return std::hypot(a.x - b.x, (a.y - b.y) * context.cells_per_unit_y / context.cells_per_unit_x);
}

// The limit scales with r and not with c: for r at scale 0.1, a centre more than 0.035 template
// units away is another place.
bool far_from(const MatchCandidate& c, const MatchCandidate& r, const TabMapContext& context) {
  return stage_distance(c, r, context) > RIVAL_DISTANCE * r.scale;
}

// The inverse of the scale that search_tab_map_patch reports, so a candidate comes back at the
// cell size it was found with.
std::uint64_t size_in_context(float scale, const TabMapContext& context) {
  return saturating_cast<std::uint64_t>(std::round(scale * context.cells_per_unit_x));
}

// The minimap again at a candidate's own size and place.
MatchCandidate rematch(const TabMapContext& context, const RgbaImage& minimap,
                       const MatchCandidate& c) {
  return match_minimap_in_tab_map(context, minimap, size_in_context(c.scale, context),
                                  ExpectedPoint{c.x, c.y, REMATCH_MARGIN}, std::nullopt);
}

bool is_strong_rematch(const MatchCandidate& q) {
  return q.kind != PlaneKind::none && q.score >= REMATCH_MIN_SCORE;
}

// Against r at 0.80, a rematch of 0.77 is a rival (0.805) and one of 0.76 is not (0.795).
bool rivals(const MatchCandidate& q, const MatchCandidate& r) {
  return is_strong_rematch(q) && q.score + RIVAL_SCORE_MARGIN >= r.score;
}

std::vector<MatchCandidate> hud_candidates(const TabMapContext& context, const RgbaImage& minimap,
                                           const std::vector<std::uint64_t>& sizes,
                                           std::optional<ExpectedPoint> expected) {
  // With an expected point each size searches just a small window, so the work is split only for
  // searches of the whole plane.
  const bool split = !expected && sizes.size() >= MIN_SIZES_TO_SPLIT && !reduced_mode() &&
                     platform::logical_processor_count() >= MIN_PROCESSORS_TO_SPLIT;
  if (!split) return search_hud_scales(sizes, context, minimap, expected);
  const std::span<const std::uint64_t> all(sizes);
  // Both parts keep the order of sizes and are joined in that order, so splitting does not change
  // the candidates or how ties are sorted.
  const std::size_t half = sizes.size() / 2;
  return search_hud_scales_parallel(context, minimap, expected, all.first(half), all.subspan(half));
}

// A candidate from the first few that beats r clearly, when a distant one scores about as
// well as r.
void settle_close_rival(const TabMapContext& context, const RgbaImage& minimap,
                        const std::vector<MatchCandidate>& found, MatchCandidate& r) {
  // Skips the leader, from which r was made. This needs a non-empty list, which
  // run_hud_scale_stage ensures before the call.
  const bool close_rival = std::ranges::any_of(found.begin() + 1, found.end(), [&](const auto& c) {
    return far_from(c, r, context) && c.score + RIVAL_SCORE_MARGIN >= r.score;
  });
  if (!close_rival) return;
  std::optional<MatchCandidate> best;
  // The list is sorted by score, so these are the strongest four, the leader included.
  for (std::size_t i = 0; i < std::min(found.size(), CLOSE_RIVAL_RECHECKS); ++i) {
    if (!in_template(found[i], context)) continue;
    const MatchCandidate q = rematch(context, minimap, found[i]);
    if (is_strong_rematch(q) && (!best || q.score >= best->score)) best = q;
  }
  // A narrow win is not enough: r at 0.80 is replaced only by a score above 0.835. Otherwise r
  // stays, and the rival checks in run_hud_scale_stage decide.
  if (best && best->score > r.score + RIVAL_SCORE_MARGIN) r = *best;
}

}  // namespace

std::vector<std::uint64_t> tab_map_stage_sizes(float cells_per_unit_x) {
  const float sx = cells_per_unit_x;
  // For 300 cells per unit the sizes start at 14 (13.5 rounded) and end by 100, since 0.38 * 300 =
  // 114 is capped: 14, 16, 18, 20, 22, 25 and so on up to 96, eighteen in all. Below about 25
  // cells per unit the last size is under 10 and the list is empty.
  std::uint64_t r =
      std::max(saturating_cast<std::uint64_t>(std::round(FIRST_SIZE * sx)), MIN_FIRST_SIZE);
  // NaN cells per unit give no last size, hence no sizes.
  const auto last =
      saturating_cast<std::uint64_t>(std::round(std::min(LAST_SIZE * sx, MAX_LAST_SIZE)));
  std::vector<std::uint64_t> sizes;
  while (r <= last) {
    sizes.push_back(r);
    // The r + 1 guarantees progress whatever the rounding does, so the loop ends.
    r = std::max(r + 1,
                 saturating_cast<std::uint64_t>(std::round(SIZE_STEP * static_cast<float>(r))));
  }
  return sizes;
}

std::int32_t tab_map_stage_margin(float cells_per_unit_x) {
  // The margin is in cells and rounded up: 0.055 * 300 = 16.5 becomes 17 either way.
  return saturating_cast<std::int32_t>(std::ceil(MARGIN * cells_per_unit_x));
}

std::optional<ExpectedPoint> tab_map_stage_expected_point(const MinimapJob& job,
                                                          const TabMapContext& context) {
  const std::int32_t margin = tab_map_stage_margin(context.cells_per_unit_x);
  // A current match of this template takes precedence over the hint. One of another template is
  // passed over, because its coordinates are in different units.
  if (in_template(job.current_fix, context)) {
    return ExpectedPoint{job.current_fix.x, job.current_fix.y, margin};
  }
  if (!job.hint) return std::nullopt;
  const Point h = whole_map_to_template(template_at(context.template_index), *job.hint);
  return ExpectedPoint{h.x, h.y, margin};
}

MatchCandidate run_hud_scale_stage(const TabMapContext& context, const RgbaImage& minimap,
                                   const std::vector<std::uint64_t>& sizes,
                                   std::optional<ExpectedPoint> expected) {
  std::vector<MatchCandidate> found = hud_candidates(context, minimap, sizes, expected);
  std::ranges::stable_sort(found, std::ranges::greater{}, &MatchCandidate::score);
  if (found.empty() || !in_template(found.front(), context)) return {};
  // The search of the whole plane moves in steps of 2 cells. The rematch goes through the
  // surroundings cell by cell and can improve both place and score.
  MatchCandidate r = rematch(context, minimap, found.front());
  if (!is_strong_rematch(r)) return {};
  settle_close_rival(context, minimap, found, r);
  // Tested after the rival is settled, because that step may have replaced r with a stronger
  // match.
  if (r.score < HUD_ACCEPT) return {};

  const std::uint64_t s = size_in_context(r.scale, context);
  const float half = static_cast<float>(s) / 2;
  // The top-left cell of r, as ExcludedSquare expects: its centre in cells less half the size.
  const ExcludedSquare around_r{saturating_cast<std::int32_t>(std::round(
                                    context.cells_per_unit_x * r.x + context.origin_x - half)),
                                saturating_cast<std::int32_t>(std::round(
                                    context.cells_per_unit_y * r.y + context.origin_y - half))};
  // The list holds at most one place per size, so a second place at r's own size would not appear
  // in it. This search looks for one away from r.
  const MatchCandidate second_best =
      match_minimap_in_tab_map(context, minimap, s, expected, around_r);

  // Every distant candidate is matched again before it is compared, so that it is judged on the
  // same footing as r. One real rival is enough to report nothing.
  for (const MatchCandidate& e : found) {
    if (!in_template(e, context) || !far_from(e, r, context)) continue;
    if (rivals(rematch(context, minimap, e), r)) return {};
  }
  if (in_template(second_best, context) && far_from(second_best, r, context) &&
      rivals(rematch(context, minimap, second_best), r)) {
    return {};
  }
  return r;
}

MatchCandidate run_tab_map_stage(const MinimapJob& job, const TabMapContext& context) {
  if (job.current_fix.kind != PlaneKind::none) {
    // Returns none for a match of another template, so the full path below then runs.
    const MatchCandidate shortcut = rematch_in_tab_map(context, job.minimap, job.current_fix);
    if (shortcut.kind != PlaneKind::none) return shortcut;
  }
  const std::optional<ExpectedPoint> expected = tab_map_stage_expected_point(job, context);
  const std::vector<std::uint64_t> sizes = tab_map_stage_sizes(context.cells_per_unit_x);
  // The ring kernel needs these instructions. Without them, or when the ring search finds nothing
  // conclusive, the search over sizes decides.
  if (fast_kernels_available()) {
    const MatchCandidate ring = ring_search(context, job.minimap, sizes, expected);
    if (ring.kind != PlaneKind::none) return ring;
  }
  return run_hud_scale_stage(context, job.minimap, sizes, expected);
}

}  // namespace zn
