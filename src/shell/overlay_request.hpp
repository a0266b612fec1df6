// What the overlay map window is to show over the game, and the panel's status line: both
// decided from the user interface's state alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/atlas.hpp"
#include "shell/render_request.hpp"
#include "vision/worker_snapshot.hpp"

namespace zn {

inline constexpr const char* OVERVIEW_TEMPLATE = "sanctuary-overview";
inline constexpr const char* STATUS_SEPARATOR = "  ·  ";
inline constexpr const char* STATUS_SESSION_ONLY = "설정을 이 세션에만 적용했습니다";
inline constexpr const char* STATUS_PREVIEW = "지도 미리보기";
inline constexpr const char* STATUS_NO_CAPTURE_EXCLUSION =
    "캡처 제외 미지원 · 화면 녹화에 표시될 수 있음";
inline constexpr const char* STATUS_CHECKING_ROUTE = "현재 위치의 순환로 확인 중";

struct OverlayInputs {
  const WorkerSnapshot& snapshot;
  const Atlas& atlas;
  std::optional<std::uint64_t> selected_route;
  std::uint64_t shown_route = 0;
  bool overview = false;
  bool hide_extra = false;
  bool settings_open = false;
  bool overlay_visible = true;
};

// None when nothing is to be drawn over the game.
std::optional<RenderRequest> build_overlay_request(const OverlayInputs& in);

struct StatusInputs {
  const WorkerSnapshot& snapshot;
  const Atlas& atlas;
  std::optional<std::uint64_t> selected_route;
  bool attached = false;
  bool options_save_failed = false;
  bool settings_open = false;
  bool capture_exclusion_failed = false;
};

std::string compose_status(const StatusInputs& in);

}  // namespace zn
