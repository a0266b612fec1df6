#include "shell/app_startup.hpp"

#include <utility>

#include "core/app_data_dir.hpp"
#include "core/system_error_text.hpp"
#include "minimap/landmark_cache.hpp"
#include "platform/desktop_window_messages.hpp"
#include "platform/panel_calls.hpp"
#include "shell/panel_commands.hpp"
#include "shell/panel_window_proc.hpp"
#include "shell/refresh.hpp"
#include "vision/vision_worker.hpp"

namespace zn {
namespace {

using platform::WindowHandle;

std::intptr_t map_window_proc(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                              std::intptr_t lparam) {
  return platform::system_shell_windows().default_procedure(window, message, wparam, lparam);
}

// A handle or token of the start that the end gives back, whichever way the run ends.
class Release {
 public:
  Release() = default;
  explicit Release(std::function<void()> undo) : undo_(std::move(undo)) {}
  Release(Release&&) = delete;
  Release& operator=(Release&& other) noexcept {
    run();
    undo_ = std::exchange(other.undo_, nullptr);
    return *this;
  }
  ~Release() { run(); }
  void run() {
    if (undo_) std::exchange(undo_, nullptr)();
  }

 private:
  std::function<void()> undo_;
};

struct Fatal {
  std::string text;
};

std::expected<void, Fatal> fail(std::string text) {
  return std::unexpected(Fatal{std::move(text)});
}

// Start-up, loop and shutdown; the error text, if any, is shown by the caller after every
// resource has been given back.
std::expected<void, Fatal> run(AppServices& s, bool& quiet_exit) {
  platform::AppCalls& app = s.app;
  const auto mutex = app.create_mutex(INSTANCE_MUTEX_NAME);
  if (!mutex) return fail(os_error_text(mutex.error()));
  Release mutex_release([&app, handle = mutex->handle] { app.close_handle(handle); });
  if (mutex->already_existed || app.find_window(MAP_WINDOW_CLASS, MAP_WINDOW_TITLE) != 0) {
    quiet_exit = true;
    return {};
  }
  const auto gdiplus = app.start_gdiplus();
  if (!gdiplus) return fail("GDI+ (" + std::to_string(gdiplus.error()) + ")");
  Release gdiplus_release([&app, token = *gdiplus] { app.shutdown_gdiplus(token); });

  auto loaded = s.load_atlas();
  if (!loaded) return fail(loaded.error());
  auto atlas = std::make_shared<const Atlas>(std::move(*loaded));

  platform::ShellWindows& windows = s.shell.windows;
  if (auto r = windows.register_class(MAP_WINDOW_CLASS, map_window_proc); !r) {
    return fail(os_error_text(r.error()));
  }
  if (auto r = windows.register_class(PANEL_WINDOW_CLASS, panel_window_proc); !r) {
    return fail(os_error_text(r.error()));
  }
  const auto map_window =
      windows.create_window({MAP_WINDOW_CLASS, MAP_WINDOW_TITLE, platform::WS_POPUP_BIT,
                             platform::WS_EX_NOACTIVATE_BIT | platform::WS_EX_LAYERED_BIT |
                                 platform::WS_EX_TOOLWINDOW_BIT | platform::WS_EX_TRANSPARENT_BIT |
                                 platform::WS_EX_TOPMOST_BIT,
                             0});
  if (!map_window) return fail(os_error_text(map_window.error()));
  // Destroyed last of the windows: it owns the panel.
  Release map_release([&windows, window = *map_window] { windows.destroy_window(window); });
  if (auto r = s.shell.configure_overlay(*map_window, true); !r) return fail(r.error());

  auto panel = create_panel_window(*map_window, atlas->routes, s.shell.panel);
  if (!panel) return fail(os_error_text(panel.error()));
  const WindowHandle panel_window = panel->window;
  auto desktop = create_desktop_window(panel_window, atlas, windows);
  if (!desktop) return fail(os_error_text(desktop.error()));

  HotkeyOutcome hotkeys;
  hotkeys.overlay = app.register_hotkey(panel_window, HOTKEY_TOGGLE_OVERLAY, platform::KEY_F8);
  hotkeys.settings = app.register_hotkey(panel_window, HOTKEY_TOGGLE_SETTINGS, platform::KEY_F9);
  Release hotkeys_release([&app, panel_window, hotkeys] {
    if (hotkeys.overlay) app.unregister_hotkey(panel_window, HOTKEY_TOGGLE_OVERLAY);
    if (hotkeys.settings) app.unregister_hotkey(panel_window, HOTKEY_TOGGLE_SETTINGS);
  });
  if (auto r = s.shell.configure_overlay(panel_window, hotkeys.settings); !r) {
    return fail(r.error());
  }

  auto control = std::make_shared<SharedControl>(panel_window);
  WorkerSnapshot initial;
  initial.window = s.find_game(panel_window);
  initial.status = INITIAL_STATUS;
  const Options options = s.load_options();

  std::unique_ptr<UiState> ui(new UiState{s.shell, std::move(initial), control, std::move(*desktop),
                                          std::move(*panel), MapRenderer(), atlas, *map_window,
                                          std::nullopt, 0, 0, false, false, false, true, false});
  atlas.reset();
  ui->overview = options.sanctuary;
  ui->hide_extra = options.hide_extra;
  ui->settings_open = !hotkeys.settings || !ui->snapshot.window.found;
  publish_selection(*ui);
  if (auto r = refresh_ui(*ui); !r) return fail(r.error());

  auto slot = std::make_shared<SnapshotSlot>();
  const LandmarkFolder landmarks = landmark_cache_folder(s.app_data_dir());
  std::optional<platform::NamedThread> vision =
      s.spawn_vision(control, landmarks, slot, panel_window);
  if (!vision) return fail(os_error_text(app.last_error()));

  auto looped = run_message_loop(*slot, *ui, hotkeys, s.loop);

  control->request_stop();
  control->wake_worker();
  vision->join();
  hotkeys_release.run();
  ui.reset();
  map_release.run();
  slot.reset();
  control.reset();
  if (!looped) return fail(looped.error());
  return {};
}

}  // namespace

AppServices system_app_services() {
  return {platform::system_app_calls(),
          system_shell_calls(),
          {platform::system_message_source(), platform::system_tray_menu()},
          [] { return load_atlas(); },
          [](WindowHandle panel) { return find_game_window(panel); },
          [] { return load_options(); },
          [] { return app_data_dir(); },
          [](std::shared_ptr<SharedControl> control, LandmarkFolder folder,
             std::shared_ptr<SnapshotSlot> slot, WindowHandle panel) {
            return spawn_vision_thread(std::move(control), std::move(folder), std::move(slot),
                                       panel);
          }};
}

int run_app(AppServices& services) {
  bool quiet_exit = false;
  // Every handle of the run is given back before the box shows.
  const std::expected<void, Fatal> outcome = run(services, quiet_exit);
  if (outcome) return 0;
  services.app.show_error_box(outcome.error().text);
  return 1;
}

}  // namespace zn
