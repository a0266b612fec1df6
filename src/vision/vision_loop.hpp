// The body of the vision thread, one pass at a time: read the user's choice, find the game
// window, capture all of it or only the minimap, hand the frame to the branch for its kind
// of screen, publish what changed and rest. The clock, the desktop and the branches are
// given, so that a pass can be run on its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/norm_geometry.hpp"
#include "core/rgba_image.hpp"
#include "core/screen_rect.hpp"
#include "vision/game_window.hpp"
#include "vision/screen_classification.hpp"
#include "vision/shared_control.hpp"
#include "vision/snapshot_slot.hpp"
#include "vision/worker_snapshot.hpp"

namespace zn {

inline constexpr char STATUS_SEARCHING_WINDOW[] = "Diablo IV 창을 찾는 중";
inline constexpr char STATUS_NOT_FOCUSED[] = "Diablo IV가 활성 창이 아님";
inline constexpr char STATUS_CAPTURE_FAILED[] = "화면 캡처 실패: ";
inline constexpr char STATUS_LOADING_OR_MENU[] = "로딩/메뉴 화면";
inline constexpr char STATUS_WAITING_FOR_TAB_MAP[] = "Tab 지도 대기";

// What the loop asks of the system; the live set calls the desktop and the real clock.
struct VisionDeps {
  std::function<VisionClock::time_point()> now;
  std::function<GameWindowInfo()> find_window;
  // A screen rectangle.
  std::function<std::expected<CapturedFrame, std::string>(std::int32_t x, std::int32_t y,
                                                          std::int32_t width, std::int32_t height)>
      capture;
  std::function<void()> release_capture;
  std::function<ScreenKind(const CapturedFrame&)> classify;
  std::function<bool()> reduced_mode;
  std::function<void()> check_memory_pressure;
  std::function<void()> start_terrain_index;
  // Sleeps until woken or the time-out.
  std::function<void(VisionClock::duration)> park;
  // The user interface is told that the slot holds a snapshot.
  std::function<void()> notify_snapshot;
  // Sees every snapshot stored in the slot, on the vision thread (the replay tool).
  std::function<void(const WorkerSnapshot&)> published;
};

// The system's calls: the game window beside our panel, the GDI capture, and parking on the
// calling thread's parker.
VisionDeps live_vision_deps(platform::WindowHandle panel_window);

// What a branch is told about the pass.
struct PassContext {
  VisionClock::time_point now;
  const std::optional<std::string>* current_route_id = nullptr;
  std::optional<std::uint64_t> manual_template;
  std::uint32_t client_width = 1;
  std::uint32_t client_height = 1;
};

struct MinimapPacing {
  bool session = false;
  bool settled_fix = false;
};

// The state the branches keep between passes (world-map session, region hint, dungeon label,
// minimap session) and what the loop asks of it.
class VisionBranches {
 public:
  virtual ~VisionBranches() = default;

  virtual void drop_minimap_session() = 0;
  // The Tab-map data of the region hint and its context; the locked template stays.
  virtual void forget_tab_data() = 0;
  // Tab-map data none or at least 2 s old: cleared, and the context unless a template is locked.
  virtual void age_tab_data(VisionClock::time_point now) = 0;
  // The region hint entirely, its locked template included.
  virtual void forget_region() = 0;
  // Leaving the Tab map (or never being on it): a new dungeon-label visit, the Tab-map visit
  // ended, the world-map session reset (committing its last fix when asked) and the next
  // player-marker search due at once.
  virtual void leave_tab_map(bool commit) = 0;
  virtual bool dungeon_sticky() const = 0;
  virtual std::optional<std::uint64_t> locked_region() const = 0;

  // A full capture classified "world_map": the dungeon label, then the world-map session,
  // the placement, the region hint and its context. Sets status, tab_map and
  // registration_pending.
  virtual void world_map(const std::shared_ptr<const CapturedFrame>& frame, const PassContext& pass,
                         WorkerSnapshot& snapshot) = 0;
  // The minimap rectangle of a full "in_game" capture.
  virtual NormRect minimap_rect(const CapturedFrame& frame) const = 0;
  // An "in_game" frame outside dungeons: frame is the whole client, or only the minimap square
  // when minimap_only.
  virtual void minimap(const CapturedFrame& frame, bool minimap_only, NormRect minimap_rect,
                       const PassContext& pass, WorkerSnapshot& snapshot) = 0;
  virtual MinimapPacing minimap_pacing(VisionClock::time_point now) const = 0;
};

enum class PassOutcome : std::uint8_t { rested, restart, stopped };

class VisionLoop {
 public:
  // template_names: the names of the terrain templates in order (the manual route's template).
  VisionLoop(std::shared_ptr<SharedControl> control, std::shared_ptr<SnapshotSlot> slot,
             VisionDeps deps, std::unique_ptr<VisionBranches> branches,
             std::vector<std::string> template_names);
  ~VisionLoop();

  PassOutcome run_pass();
  // Passes until stop is seen, then the teardown.
  void run();

 private:
  struct ClientBox {
    std::int32_t x, y, width, height;
    friend bool operator==(const ClientBox&, const ClientBox&) = default;
  };
  using Instant = std::optional<VisionClock::time_point>;

  // The game window of this pass and what changed since the last one.
  struct PassWindow {
    GameWindowInfo window;
    bool active = false;
    bool previously_active = false;
    std::optional<std::uint64_t> manual;
    ClientBox client{};
    std::uint32_t width = 1;  // the client's, at least 1
    std::uint32_t height = 1;
    bool fast_path = false;  // only the minimap needs capturing
    bool probe_due = false;
  };
  // No frame when the probe says the whole client is needed.
  struct PassFrame {
    std::shared_ptr<const CapturedFrame> frame;
    bool minimap_only = false;
  };

  bool at_least(const Instant& since, VisionClock::time_point now,
                VisionClock::duration limit) const;
  void publish(const WorkerSnapshot& snapshot, bool overlay_visible);
  PassOutcome capture_failed(const std::string& error, WorkerSnapshot& snapshot,
                             VisionClock::time_point t0, bool overlay_visible);
  void teardown();

  // The steps of a pass, in order.
  void check_memory(VisionClock::time_point t0);
  PassWindow observe_window(const ControlSelection& selection, VisionClock::time_point t0);
  std::optional<std::string> region_name(const std::optional<std::uint64_t>& manual) const;
  PassOutcome rest_inactive(const PassWindow& w, WorkerSnapshot& snapshot, bool overlay_visible);
  [[nodiscard]] std::expected<CapturedFrame, std::string> capture_part(const PassWindow& w,
                                                                       const PixelRect& part);
  [[nodiscard]] std::expected<PassFrame, std::string> capture_minimap(const PassWindow& w,
                                                                      VisionClock::time_point t0);
  [[nodiscard]] std::expected<PassFrame, std::string> capture_frame(const PassWindow& w,
                                                                    VisionClock::time_point t0);
  ScreenKind hand_to_branch(const PassFrame& captured, const PassContext& pass,
                            WorkerSnapshot& snapshot);
  bool window_moved_under(const WorkerSnapshot& snapshot, const ClientBox& client);
  void sleep_out_period(const WorkerSnapshot& snapshot, ScreenKind kind, bool overlay_visible,
                        VisionClock::time_point t0);

  std::shared_ptr<SharedControl> control_;
  std::shared_ptr<SnapshotSlot> slot_;
  VisionDeps deps_;
  std::unique_ptr<VisionBranches> branches_;
  std::vector<std::string> template_names_;

  std::optional<WorkerSnapshot> last_published_;
  bool was_active_ = false;
  std::optional<ClientBox> last_client_;
  std::optional<std::uint64_t> last_manual_;
  bool minimap_located_ = false;
  NormRect minimap_rect_;
  Instant last_memory_check_;
  Instant last_full_capture_;
  Instant last_probe_capture_;
};

}  // namespace zn
