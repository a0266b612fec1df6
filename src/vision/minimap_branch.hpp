// The play view's side of the vision loop: the minimap square cut out of the frame, the
// minimap session kept across frames and stepped once per frame, and its fix turned into
// the placement the overlay draws the route around.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/norm_geometry.hpp"
#include "core/rgba_image.hpp"
#include "core/screen_rect.hpp"
#include "core/template_set.hpp"
#include "minimap/minimap_session.hpp"
#include "vision/region_hint.hpp"
#include "vision/worker_snapshot.hpp"

namespace zn {

inline constexpr char STATUS_MINIMAP_GUIDING[] = "미니맵 경로 안내 중";
inline constexpr char STATUS_MINIMAP_LOCATING[] = "고정 순환로에서 현재 위치 확인 중";

using MinimapStepper =
    std::function<MinimapStepResult(MinimapSession&, const RgbaImage&, const MinimapLink&)>;

struct MinimapBranch {
  std::optional<MinimapSession> session;
  std::optional<PixelRect> previous_crop;  // the client pixels the last crop was cut from
  MinimapStepper step = step_minimap_session;
  // Hooks of the sessions the branch creates.
  std::function<MinimapSessionHooks()> session_hooks = default_minimap_session_hooks;
};

struct MinimapFrame {
  const CapturedFrame& frame;  // the whole client, or only the minimap square
  bool minimap_only = false;
  NormRect minimap_rect;
  std::uint32_t client_width = 1;
  std::uint32_t client_height = 1;
  std::optional<std::uint64_t> manual_template;
};

// One "in_game" frame outside dungeons. Without candidates no session starts and the status
// is left as it is.
void run_minimap_branch(MinimapBranch& branch, const MinimapFrame& in, RegionHint& hint,
                        const MinimapLink& link, WorkerSnapshot& snapshot,
                        const TemplateSet& templates = template_set());

// The session has a confirmed fix whose valid signature has not changed for 120 ms.
bool minimap_fix_settled(const MinimapSession& session, std::chrono::steady_clock::time_point now);

}  // namespace zn
