// What the vision loop keeps between Tab-map frames: the fix it tracks from frame to frame,
// the fix remembered when the map was closed, the registration request in flight and the
// back-off after an answer that was not accepted.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cancel_flag.hpp"
#include "core/channel.hpp"
#include "core/match_candidate.hpp"
#include "core/rgba_image.hpp"
#include "core/template_set.hpp"
#include "tabmap/placement_tracker.hpp"
#include "tabmap/tab_registration.hpp"
#include "vision/frame_signature.hpp"

namespace zn {

using VisionClock = std::chrono::steady_clock;

inline constexpr char TAB_MAP_HELD_STATUS[] = "지도 위치 확인 중";

// track_tab_map_placement, or a stand-in in tests.
using TabMapTracker =
    std::function<MatchCandidate(const RgbaImage& capture, const MatchCandidate& prior,
                                 std::int8_t polarity, std::optional<Displacement> hint)>;

struct SessionFix {
  std::optional<VisionClock::time_point> time;  // none: no fix
  MatchCandidate fix;                           // Tab-map convention
  FrameSignature signature;                     // of the capture the fix belongs to
  // The answer led its runner-up clearly, or the fix was revived from a committed one.
  bool clear_winner = false;
};

struct BackoffRecord {
  std::optional<VisionClock::time_point> time;  // none: no record
  FrameSignature signature;                     // of the capture the request was sent for
  std::shared_ptr<const CapturedFrame> frame;   // as returned in the answer
};

struct PendingRegistration {
  Receiver<TabRegistrationResult> reply;
  CancelFlag cancel;
};

struct WorldSession {
  explicit WorldSession(Sender<TabRegistrationRequest> request_queue,
                        TabMapTracker tracker = track_tab_map_placement)
      : requests(std::move(request_queue)), track(std::move(tracker)) {}

  std::optional<std::uint64_t> ocr_template;  // named by the last kept header text
  Sender<TabRegistrationRequest> requests;    // to "zn-tab-registration", capacity 1
  std::optional<PendingRegistration> pending;
  FrameSignature pending_signature;
  std::vector<std::uint64_t> candidates;  // of the last frame
  SessionFix current;                     // tracked from frame to frame
  SessionFix committed;                   // remembered when the map was closed
  BackoffRecord backoff;                  // the last answer that was not accepted
  std::optional<Displacement> motion_hint;
  float best_score = 0;     // of the last answer; 0 after a new request
  std::uint8_t misses = 0;  // consecutive failed trackings of current, saturating
  TabMapTracker track;
};

// The frame's Tab-map registration. A held fix is the current one while tracking misses.
struct TabMapResult {
  MatchCandidate fix;
  bool held = false;
};

struct WorldMapStep {
  std::optional<TabMapResult> result;
  std::string status;  // the Tab map's status line, for a snapshot whose status is empty
  bool registration_pending = false;
};

// One Tab-map frame without a dungeon verdict: tracks, revives, takes an answer or sends a
// request, in that order of preference.
WorldMapStep run_world_map_step(WorldSession& session,
                                const std::shared_ptr<const CapturedFrame>& capture,
                                const std::optional<std::string>& current_route_id,
                                VisionClock::time_point now,
                                const TemplateSet& templates = template_set());

// Ends the current attempt. With commit, a good current fix (score at least 0.42, a clear
// winner, no missed frame) is remembered so that reopening the map revives it.
void reset_world_session(WorldSession& session, bool commit);

}  // namespace zn
