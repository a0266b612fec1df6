#include "minimap/minimap_session.hpp"

namespace zn {

MinimapSignature minimap_signature(const RgbaImage&, std::int32_t, std::int32_t) { return {}; }

Plane minimap_ring_patch(const RgbaImage&) { return {}; }

MinimapSessionHooks default_minimap_session_hooks() { return {}; }

MinimapSession::MinimapSession(std::vector<std::uint64_t> c, std::optional<Point> h,
                               MonotonicInstant h_at, TabMapContextHandle context,
                               const MinimapLink& link, MinimapSessionHooks session_hooks)
    : candidates(std::move(c)),
      hint(h),
      hint_at(h_at),
      job_epoch(link.job_epoch),
      tab_context(std::move(context)),
      hooks(std::move(session_hooks)) {}

MinimapSession::MinimapSession(MinimapSession&& other) noexcept = default;
MinimapSession& MinimapSession::operator=(MinimapSession&& other) noexcept = default;
MinimapSession::~MinimapSession() = default;

void MinimapSession::drop() {}

MinimapStepResult step_minimap_session(MinimapSession&, const RgbaImage&, const MinimapLink&) {
  return {};
}

}  // namespace zn
