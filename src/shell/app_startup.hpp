// The program's life on its main thread: one instance only, the windows, hotkeys and shared
// records, the vision thread, the message loop, and the shutdown in a fixed order.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/atlas.hpp"
#include "minimap/minimap_registration.hpp"
#include "platform/app_calls.hpp"
#include "platform/threads.hpp"
#include "shell/display_options.hpp"
#include "shell/message_loop.hpp"
#include "shell/ui_state.hpp"
#include "vision/game_window.hpp"
#include "vision/shared_control.hpp"
#include "vision/snapshot_slot.hpp"

namespace zn {

inline constexpr const char16_t* INSTANCE_MUTEX_NAME = u"Local\\com.zuraruriri.vornak.Overlay";
inline constexpr const char16_t* MAP_WINDOW_CLASS = u"ZenthNativeMap";
inline constexpr const char* MAP_WINDOW_TITLE = "Diablo IV 경로";
inline constexpr const char* ERROR_BOX_CAPTION = "Zenth Vornak Overlay";
inline constexpr const char* INITIAL_STATUS = "Diablo IV 창을 찾는 중";

// Everything the program's life asks of the world; tests replace any of it.
struct AppServices {
  platform::AppCalls& app;
  ShellCalls shell;
  LoopCalls loop;
  std::function<std::expected<Atlas, std::string>()> load_atlas;
  std::function<GameWindowInfo(platform::WindowHandle panel)> find_game;
  std::function<Options()> load_options;
  std::function<std::optional<std::string>()> app_data_dir;
  std::function<std::optional<platform::NamedThread>(std::shared_ptr<SharedControl>, LandmarkFolder,
                                                     std::shared_ptr<SnapshotSlot>,
                                                     platform::WindowHandle panel)>
      spawn_vision;
};

AppServices system_app_services();

// The exit code: 0 after a normal end or when another instance runs; 1 after a fatal error,
// once its text has been shown.
int run_app(AppServices& services);

}  // namespace zn
