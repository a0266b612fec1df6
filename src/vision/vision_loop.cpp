#include "vision/vision_loop.hpp"

#include <algorithm>
#include <utility>

#include "core/low_power.hpp"
#include "core/parker.hpp"
#include "core/terrain_index.hpp"
#include "platform/desktop.hpp"
#include "vision/dungeon_label_state.hpp"
#include "vision/probe_capture.hpp"
#include "vision/screen_capture.hpp"
#include "vision/vision_pacing.hpp"

namespace zn {
namespace {

using namespace std::chrono_literals;

constexpr auto MEMORY_CHECK_PERIOD = 5s;
constexpr auto FULL_CAPTURE_PERIOD_WIDE = 2s;
constexpr auto PROBE_PERIOD = 150ms;
constexpr auto IDLE_SLEEP = 500ms;
constexpr auto PACING_LIMIT = 1s;

std::optional<std::uint64_t> template_named(const std::vector<std::string>& names,
                                            const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  const auto it = std::find(names.begin(), names.end(), *name);
  if (it == names.end()) return std::nullopt;
  return static_cast<std::uint64_t>(it - names.begin());
}

}  // namespace

VisionDeps live_vision_deps(platform::WindowHandle panel_window) {
  VisionDeps deps;
  deps.now = [] { return VisionClock::now(); };
  deps.find_window = [panel_window] { return find_game_window(panel_window); };
  deps.capture = capture_screen_rect;
  deps.release_capture = release_capture_surface;
  deps.classify = classify_screen;
  deps.reduced_mode = [] { return reduced_mode(); };
  deps.check_memory_pressure = [] { check_memory_pressure(); };
  deps.start_terrain_index = [] { start_terrain_index_thread(); };
  deps.park = [parker = current_thread_parker()](VisionClock::duration timeout) {
    parker->park_for(timeout);
  };
  return deps;
}

VisionLoop::VisionLoop(std::shared_ptr<SharedControl> control, std::shared_ptr<SnapshotSlot> slot,
                       VisionDeps deps, std::unique_ptr<VisionBranches> branches,
                       std::vector<std::string> template_names)
    : control_(std::move(control)),
      slot_(std::move(slot)),
      deps_(std::move(deps)),
      branches_(std::move(branches)),
      template_names_(std::move(template_names)) {}

VisionLoop::~VisionLoop() { teardown(); }

bool VisionLoop::at_least(const Instant& since, VisionClock::time_point now,
                          VisionClock::duration limit) const {
  // Never counts as longer ago than any limit; an instant in the future as age 0.
  if (!since) return true;
  return now > *since && now - *since >= limit;
}

void VisionLoop::publish(const WorkerSnapshot& snapshot, bool overlay_visible) {
  if (overlay_visible &&
      publish_snapshot(snapshot, *slot_, deps_.notify_snapshot, last_published_) &&
      deps_.published) {
    deps_.published(snapshot);
  }
}

void VisionLoop::run() {
  while (run_pass() != PassOutcome::stopped) {
  }
  teardown();
}

void VisionLoop::teardown() {
  // The registration threads end when the branches let go of their queues.
  last_published_.reset();
  branches_.reset();
  slot_.reset();
  control_.reset();
}

PassOutcome VisionLoop::capture_failed(const std::string& error, WorkerSnapshot& snapshot,
                                       VisionClock::time_point t0, bool overlay_visible) {
  branches_->drop_minimap_session();
  branches_->age_tab_data(t0);
  branches_->leave_tab_map(false);
  snapshot.status = STATUS_CAPTURE_FAILED + error;
  publish(snapshot, overlay_visible);
  deps_.park(IDLE_SLEEP);
  minimap_located_ = false;
  return PassOutcome::rested;
}

PassOutcome VisionLoop::run_pass() {
  if (!control_ || control_->stop_requested()) return PassOutcome::stopped;
  const VisionClock::time_point t0 = deps_.now();

  if (!deps_.reduced_mode() && at_least(last_memory_check_, t0, MEMORY_CHECK_PERIOD)) {
    deps_.check_memory_pressure();
    last_memory_check_ = t0;
  }

  const ControlSelection selection = control_->selection();
  if (control_->take_selection_changed()) last_published_.reset();

  const GameWindowInfo window = deps_.find_window();
  const bool active = window.found && window.focused;
  const std::optional<std::uint64_t> manual =
      template_named(template_names_, selection.manual_route_id);
  const ClientBox client{window.x, window.y, window.width, window.height};

  const bool rect_changed = !last_client_ || *last_client_ != client;
  const bool active_changed = active != was_active_;
  const bool manual_changed = manual != last_manual_;
  const bool previously_active = was_active_;
  last_client_ = client;
  last_manual_ = manual;
  was_active_ = active;
  if (rect_changed || active_changed || manual_changed) branches_->drop_minimap_session();
  if (rect_changed || active_changed) {
    branches_->forget_tab_data();
    branches_->leave_tab_map(false);
  }

  const auto width = static_cast<std::uint32_t>(std::max(window.width, 1));
  const auto height = static_cast<std::uint32_t>(std::max(window.height, 1));
  const bool fast_path = !(rect_changed || active_changed || manual_changed) && minimap_located_ &&
                         (width <= 2 * std::uint64_t{height} ||
                          !at_least(last_full_capture_, t0, FULL_CAPTURE_PERIOD_WIDE));
  const bool probe_due = at_least(last_probe_capture_, t0, PROBE_PERIOD);

  const auto region_name = [&]() -> std::optional<std::string> {
    const std::optional<std::uint64_t> region = manual ? manual : branches_->locked_region();
    if (!region || *region >= template_names_.size()) return std::nullopt;
    return template_names_[*region];
  };
  WorkerSnapshot snapshot;
  snapshot.window = window;
  snapshot.region_name = region_name();

  if (!active) {
    if (previously_active) deps_.release_capture();
    snapshot.status = window.found ? STATUS_NOT_FOCUSED : STATUS_SEARCHING_WINDOW;
    publish(snapshot, selection.overlay_visible);
    minimap_located_ = false;
    deps_.park(IDLE_SLEEP);
    return PassOutcome::rested;
  }
  if (!deps_.reduced_mode()) deps_.start_terrain_index();

  // The frame: the minimap square on the fast path, unless the probe shows that the picture
  // may no longer be the play view; the whole client otherwise.
  std::shared_ptr<const CapturedFrame> frame;
  bool minimap_only = false;
  if (fast_path) {
    const PixelRect square = minimap_square(width, height, minimap_rect_);
    if (probe_due) {
      const PixelRect probe = probe_rect(width, height, square);
      auto captured = deps_.capture(window.x + static_cast<std::int32_t>(probe.x),
                                    window.y + static_cast<std::int32_t>(probe.y),
                                    static_cast<std::int32_t>(probe.width),
                                    static_cast<std::int32_t>(probe.height));
      if (!captured)
        return capture_failed(captured.error(), snapshot, t0, selection.overlay_visible);
      if (auto minimap = minimap_from_probe(*captured, probe, width, height, square)) {
        frame = std::make_shared<const CapturedFrame>(std::move(*minimap));
        minimap_only = true;
        last_probe_capture_ = t0;
      }
    } else {
      auto captured = deps_.capture(window.x + static_cast<std::int32_t>(square.x),
                                    window.y + static_cast<std::int32_t>(square.y),
                                    static_cast<std::int32_t>(square.width),
                                    static_cast<std::int32_t>(square.height));
      if (!captured)
        return capture_failed(captured.error(), snapshot, t0, selection.overlay_visible);
      frame = std::make_shared<const CapturedFrame>(std::move(*captured));
      minimap_only = true;
    }
  }
  if (!frame) {
    auto captured = deps_.capture(window.x, window.y, window.width, window.height);
    if (!captured) return capture_failed(captured.error(), snapshot, t0, selection.overlay_visible);
    frame = std::make_shared<const CapturedFrame>(std::move(*captured));
    last_full_capture_ = t0;
    last_probe_capture_ = t0;
  }

  const ScreenKind kind = minimap_only ? ScreenKind::in_game : deps_.classify(*frame);
  snapshot.screen_kind = screen_kind_label(kind);
  const PassContext pass{t0, &selection.current_route_id, manual, width, height};
  switch (kind) {
    case ScreenKind::world_map:
      branches_->drop_minimap_session();
      branches_->world_map(frame, pass, snapshot);
      break;
    case ScreenKind::in_game: {
      const NormRect rect = minimap_only ? minimap_rect_ : branches_->minimap_rect(*frame);
      const bool sticky = branches_->dungeon_sticky();
      branches_->leave_tab_map(!sticky);
      snapshot.status = STATUS_WAITING_FOR_TAB_MAP;
      if (sticky) {
        snapshot.status = DUNGEON_STATUS;
        branches_->drop_minimap_session();
        branches_->forget_region();
      } else {
        branches_->minimap(*frame, minimap_only, rect, pass, snapshot);
      }
      minimap_rect_ = rect;
      break;
    }
    case ScreenKind::other:
      branches_->leave_tab_map(false);
      branches_->age_tab_data(t0);
      snapshot.status = STATUS_LOADING_OR_MENU;
      branches_->drop_minimap_session();
      break;
  }
  minimap_located_ = kind == ScreenKind::in_game;
  frame.reset();
  snapshot.region_name = region_name();

  // A placement for a window that has just moved or lost focus must not reach the overlay.
  if (snapshot.tab_map || snapshot.minimap) {
    const GameWindowInfo again = deps_.find_window();
    if (!again.found || !again.focused ||
        ClientBox{again.x, again.y, again.width, again.height} != client) {
      return PassOutcome::restart;
    }
  }
  publish(snapshot, selection.overlay_visible);

  const MinimapPacing minimap = branches_->minimap_pacing(deps_.now());
  const auto period = choose_period({snapshot.minimap.has_value(), minimap.session,
                                     minimap.settled_fix, snapshot.tab_map.has_value(),
                                     snapshot.registration_pending, kind == ScreenKind::world_map,
                                     selection.overlay_visible, deps_.reduced_mode()});
  const VisionClock::duration elapsed = deps_.now() - t0;
  if (elapsed < PACING_LIMIT && period > elapsed) deps_.park(period - elapsed);
  return PassOutcome::rested;
}

}  // namespace zn
