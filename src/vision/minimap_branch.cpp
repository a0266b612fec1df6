#include "vision/minimap_branch.hpp"

#include <algorithm>

#include "minimap/template_geometry.hpp"

namespace zn {
namespace {

using namespace std::chrono_literals;

constexpr auto SETTLED_SIGNATURE_AGE = 120ms;

}  // namespace

void run_minimap_branch(MinimapBranch& branch, const MinimapFrame& in, RegionHint& hint,
                        const MinimapLink& link, WorkerSnapshot& snapshot,
                        const TemplateSet& templates) {
  if (!branch.session && select_minimap_candidates(hint, in.manual_template).empty()) return;

  const PixelRect p = norm_rect_to_pixels(in.client_width, in.client_height, in.minimap_rect);
  if (branch.previous_crop != p) branch.session.reset();
  branch.previous_crop = p;

  const std::uint32_t side = std::min(p.width, p.height);
  CapturedFrame copied;
  if (!in.minimap_only) {
    copied = crop(in.frame, p.x + (p.width - side) / 2, p.y + (p.height - side) / 2, side, side);
  }
  const CapturedFrame& minimap = in.minimap_only ? in.frame : copied;
  if (minimap.width == 0 || minimap.height == 0) return;

  if (!branch.session) {
    std::optional<Point> position;
    std::chrono::steady_clock::time_point seen_at{};
    if (hint.player) {
      position = hint.player->position;
      seen_at = hint.player->time;
    }
    branch.session.emplace(select_minimap_candidates(hint, in.manual_template), position, seen_at,
                           hint.context, link, branch.session_hooks());
  }
  const MinimapStepResult r = branch.step(*branch.session, minimap, link);
  if (r.fix.kind == PlaneKind::none) {
    snapshot.status = STATUS_MINIMAP_LOCATING;
    return;
  }
  const std::uint64_t target = in.manual_template.value_or(r.fix.template_index);
  if (target >= templates.size()) return;
  const TemplateView v = rebase_candidate(r.fix, target, templates);
  if (!in.manual_template) hint.locked = target;
  const float c = static_cast<float>(side);
  snapshot.minimap = MinimapPlacement{templates[target].name,
                                      in.minimap_rect,
                                      v.x,
                                      v.y,
                                      v.extent_x * static_cast<float>(p.width) / c,
                                      v.extent_y * static_cast<float>(p.height) / c};
  snapshot.status = STATUS_MINIMAP_GUIDING;
}

bool minimap_fix_settled(const MinimapSession& session, std::chrono::steady_clock::time_point now) {
  return session.confirmed_at && session.signature_valid &&
         now - session.signature_changed_at >= SETTLED_SIGNATURE_AGE;
}

}  // namespace zn
