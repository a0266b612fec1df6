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

void VisionLoop::check_memory(VisionClock::time_point t0) {
  if (!deps_.reduced_mode() && at_least(last_memory_check_, t0, MEMORY_CHECK_PERIOD)) {
    deps_.check_memory_pressure();
    last_memory_check_ = t0;
  }
}

VisionLoop::PassWindow VisionLoop::observe_window(const ControlSelection& selection,
                                                  VisionClock::time_point t0) {
  PassWindow w;
  w.window = deps_.find_window();
  w.active = w.window.found && w.window.focused;
  w.manual = template_named(template_names_, selection.manual_route_id);
  w.client = ClientBox{w.window.x, w.window.y, w.window.width, w.window.height};

  const bool rect_changed = !last_client_ || *last_client_ != w.client;
  const bool active_changed = w.active != was_active_;
  const bool manual_changed = w.manual != last_manual_;
  w.previously_active = was_active_;
  last_client_ = w.client;
  last_manual_ = w.manual;
  was_active_ = w.active;
  if (rect_changed || active_changed || manual_changed) branches_->drop_minimap_session();
  if (rect_changed || active_changed) {
    branches_->forget_tab_data();
    branches_->leave_tab_map(false);
  }

  w.width = static_cast<std::uint32_t>(std::max(w.window.width, 1));
  w.height = static_cast<std::uint32_t>(std::max(w.window.height, 1));
  w.fast_path = !(rect_changed || active_changed || manual_changed) && minimap_located_ &&
                (w.width <= 2 * std::uint64_t{w.height} ||
                 !at_least(last_full_capture_, t0, FULL_CAPTURE_PERIOD_WIDE));
  w.probe_due = at_least(last_probe_capture_, t0, PROBE_PERIOD);
  return w;
}

std::optional<std::string> VisionLoop::region_name(
    const std::optional<std::uint64_t>& manual) const {
  const std::optional<std::uint64_t> region = manual ? manual : branches_->locked_region();
  if (!region || *region >= template_names_.size()) return std::nullopt;
  return template_names_[*region];
}

PassOutcome VisionLoop::rest_inactive(const PassWindow& w, WorkerSnapshot& snapshot,
                                      bool overlay_visible) {
  if (w.previously_active) deps_.release_capture();
  snapshot.status = w.window.found ? STATUS_NOT_FOCUSED : STATUS_SEARCHING_WINDOW;
  publish(snapshot, overlay_visible);
  minimap_located_ = false;
  deps_.park(IDLE_SLEEP);
  return PassOutcome::rested;
}

std::expected<CapturedFrame, std::string> VisionLoop::capture_part(const PassWindow& w,
                                                                   const PixelRect& part) {
  return deps_.capture(w.window.x + static_cast<std::int32_t>(part.x),
                       w.window.y + static_cast<std::int32_t>(part.y),
                       static_cast<std::int32_t>(part.width),
                       static_cast<std::int32_t>(part.height));
}

// The minimap square on the fast path, unless the probe shows that the picture may no
// longer be the play view (then no frame, and the whole client is captured instead).
std::expected<VisionLoop::PassFrame, std::string> VisionLoop::capture_minimap(
    const PassWindow& w, VisionClock::time_point t0) {
  const PixelRect square = minimap_square(w.width, w.height, minimap_rect_);
  if (!w.probe_due) {
    auto captured = capture_part(w, square);
    if (!captured) return std::unexpected(std::move(captured.error()));
    return PassFrame{std::make_shared<const CapturedFrame>(std::move(*captured)), true};
  }
  const PixelRect probe = probe_rect(w.width, w.height, square);
  auto captured = capture_part(w, probe);
  if (!captured) return std::unexpected(std::move(captured.error()));
  auto minimap = minimap_from_probe(*captured, probe, w.width, w.height, square);
  if (!minimap) return PassFrame{};
  last_probe_capture_ = t0;
  return PassFrame{std::make_shared<const CapturedFrame>(std::move(*minimap)), true};
}

std::expected<VisionLoop::PassFrame, std::string> VisionLoop::capture_frame(
    const PassWindow& w, VisionClock::time_point t0) {
  if (w.fast_path) {
    auto minimap = capture_minimap(w, t0);
    if (!minimap || minimap->frame) return minimap;
  }
  auto captured = deps_.capture(w.window.x, w.window.y, w.window.width, w.window.height);
  if (!captured) return std::unexpected(std::move(captured.error()));
  last_full_capture_ = t0;
  last_probe_capture_ = t0;
  return PassFrame{std::make_shared<const CapturedFrame>(std::move(*captured)), false};
}

ScreenKind VisionLoop::hand_to_branch(const PassFrame& captured, const PassContext& pass,
                                      WorkerSnapshot& snapshot) {
  const ScreenKind kind =
      captured.minimap_only ? ScreenKind::in_game : deps_.classify(*captured.frame);
  snapshot.screen_kind = screen_kind_label(kind);
  switch (kind) {
    case ScreenKind::world_map:
      branches_->drop_minimap_session();
      branches_->world_map(captured.frame, pass, snapshot);
      break;
    case ScreenKind::in_game: {
      const NormRect rect =
          captured.minimap_only ? minimap_rect_ : branches_->minimap_rect(*captured.frame);
      const bool sticky = branches_->dungeon_sticky();
      branches_->leave_tab_map(!sticky);
      snapshot.status = STATUS_WAITING_FOR_TAB_MAP;
      if (sticky) {
        snapshot.status = DUNGEON_STATUS;
        branches_->drop_minimap_session();
        branches_->forget_region();
      } else {
        branches_->minimap(*captured.frame, captured.minimap_only, rect, pass, snapshot);
      }
      minimap_rect_ = rect;
      break;
    }
    case ScreenKind::other:
      branches_->leave_tab_map(false);
      branches_->age_tab_data(pass.now);
      snapshot.status = STATUS_LOADING_OR_MENU;
      branches_->drop_minimap_session();
      break;
  }
  minimap_located_ = kind == ScreenKind::in_game;
  return kind;
}

// A placement for a window that has just moved or lost focus must not reach the overlay.
bool VisionLoop::window_moved_under(const WorkerSnapshot& snapshot, const ClientBox& client) {
  if (!snapshot.tab_map && !snapshot.minimap) return false;
  const GameWindowInfo again = deps_.find_window();
  return !again.found || !again.focused ||
         ClientBox{again.x, again.y, again.width, again.height} != client;
}

void VisionLoop::sleep_out_period(const WorkerSnapshot& snapshot, ScreenKind kind,
                                  bool overlay_visible, VisionClock::time_point t0) {
  const MinimapPacing minimap = branches_->minimap_pacing(deps_.now());
  const auto period =
      choose_period({snapshot.minimap.has_value(), minimap.session, minimap.settled_fix,
                     snapshot.tab_map.has_value(), snapshot.registration_pending,
                     kind == ScreenKind::world_map, overlay_visible, deps_.reduced_mode()});
  const VisionClock::duration elapsed = deps_.now() - t0;
  if (elapsed < PACING_LIMIT && period > elapsed) deps_.park(period - elapsed);
}

PassOutcome VisionLoop::run_pass() {
  if (!control_ || control_->stop_requested()) return PassOutcome::stopped;
  const VisionClock::time_point t0 = deps_.now();
  check_memory(t0);

  const ControlSelection selection = control_->selection();
  if (control_->take_selection_changed()) last_published_.reset();
  const PassWindow w = observe_window(selection, t0);

  WorkerSnapshot snapshot;
  snapshot.window = w.window;
  snapshot.region_name = region_name(w.manual);
  if (!w.active) return rest_inactive(w, snapshot, selection.overlay_visible);
  if (!deps_.reduced_mode()) deps_.start_terrain_index();

  std::expected<PassFrame, std::string> captured = capture_frame(w, t0);
  if (!captured) return capture_failed(captured.error(), snapshot, t0, selection.overlay_visible);
  const PassContext pass{t0, &selection.current_route_id, w.manual, w.width, w.height};
  const ScreenKind kind = hand_to_branch(*captured, pass, snapshot);
  captured->frame.reset();
  snapshot.region_name = region_name(w.manual);

  if (window_moved_under(snapshot, w.client)) return PassOutcome::restart;
  publish(snapshot, selection.overlay_visible);
  sleep_out_period(snapshot, kind, selection.overlay_visible, t0);
  return PassOutcome::rested;
}

}  // namespace zn
