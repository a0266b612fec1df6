// What crosses between the minimap session on the vision thread and the minimap registration
// thread: one job per wanted registration, at most one reply per job, and the epoch counter
// that tells the thread which jobs the session still wants.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/channel.hpp"
#include "core/match_candidate.hpp"
#include "core/norm_geometry.hpp"
#include "core/rgba_image.hpp"
#include "minimap/tab_map_context.hpp"

namespace zn {

using MonotonicInstant = std::chrono::steady_clock::time_point;

// Only ever grows: sessions raise it, the registration thread only loads it. A job whose
// epoch differs from the current value is stale.
using JobEpoch = std::atomic<std::uint64_t>;

struct MinimapAnswer {
  MonotonicInstant sent_at;  // the job's, echoed
  MatchCandidate fix;        // minimap convention
  bool from_tab_stage = false;
};

// None: the job was served and nothing was found.
using MinimapReply = std::optional<MinimapAnswer>;

struct MinimapJob {
  Sender<MinimapReply> reply;  // of a fresh unbounded channel per job
  std::vector<std::uint64_t> candidates;
  RgbaImage minimap;
  MonotonicInstant sent_at;
  MatchCandidate current_fix;  // kind none without a fix
  std::uint64_t epoch = 0;
  TabMapContextHandle tab_context;  // null without a committed Tab-map registration
  std::optional<Point> hint;        // whole-map units, younger than 3 s
};

}  // namespace zn
