/*
 * Runs the whole application start and shutdown against recording fakes, with one chosen step made
 * to fail. A test sets the failure by name, builds the services and calls run_app, then compares
 * the exit code, the error boxes and the log of process-wide calls. The message source ends at
 * once, so a successful start goes straight on to shutdown. The vision thread is a real one that
 * writes to the same log, which makes the order of its end visible.
 */
#include "shell/app_startup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "core/system_error_text.hpp"
#include "shell_fixture.hpp"

namespace zn {
namespace {

// Records the process-wide calls in order and fails the one it is told to.
class RecordingApp final : public platform::AppCalls {
 public:
  std::mutex mutex;
  std::vector<std::string> log;
  std::string fail;
  bool other_instance = false;
  std::vector<std::string> boxes;

  // Locked because the vision thread also writes its end here.
  void note(std::string what) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(what));
  }
  std::expected<platform::NamedMutex, platform::SystemErrorCode> create_mutex(
      std::u16string_view) override {
    // Fails before the note, so a refused step leaves no trace in the log; start_gdiplus does the
    // same.
    if (fail == "mutex") return std::unexpected(5u);
    note("mutex");
    return platform::NamedMutex{7, other_instance};
  }
  void close_handle(std::uintptr_t) override { note("close mutex"); }
  platform::WindowHandle find_window(std::u16string_view, std::string_view) override {
    // A nonzero handle tells run_app that another instance already has its window.
    return fail == "other window" ? 99 : 0;
  }
  std::expected<std::uintptr_t, std::int32_t> start_gdiplus() override {
    if (fail == "gdiplus") return std::unexpected(3);
    note("gdiplus");
    return 11;
  }
  void shutdown_gdiplus(std::uintptr_t) override { note("gdiplus shutdown"); }
  bool register_hotkey(platform::WindowHandle, std::uintptr_t id, std::uint32_t) override {
    // Only id 9 can be refused; other hotkeys still register.
    return !(fail == "f9 taken" && id == 9);
  }
  void unregister_hotkey(platform::WindowHandle, std::uintptr_t id) override {
    note("unregister " + std::to_string(id));
  }
  // A fixed code, so the text shown when the thread cannot start is known: os_error_text(8).
  platform::SystemErrorCode last_error() override { return 8; }
  void show_error_box(std::string_view text) override { boxes.emplace_back(text); }
};

struct StartupTest : ::testing::Test {
  test::ShellWorld world;
  RecordingApp app;
  // Refers to the object inside world, so it stays valid when a test assigns a fresh value to
  // world.windows.
  platform::InMemoryShellWindows& windows = world.windows;
  struct NoMessages final : platform::MessageSource {
    std::expected<std::optional<platform::WindowMessage>, platform::SystemErrorCode> next()
        override {
      // A successful result holding an empty optional: the messages are over, without an error,
      // and run_app can return 0.
      return std::optional<platform::WindowMessage>{};
    }
    void dispatch(const platform::WindowMessage&) override {}
  } messages;
  struct NoTray final : platform::TrayMenu {
    std::uint32_t choose(platform::WindowHandle, std::uint32_t,
                         std::span<const platform::TrayMenuItem>,
                         std::optional<platform::ScreenPoint>) override {
      return 0;
    }
  } tray;
  bool game_running = false;

  // The callbacks capture this and read fail and game_running when they are called, so a test may
  // change both until run_app reaches the step. The services must not outlive the fixture.
  AppServices services() {
    AppServices s{app,
                  world.calls(),
                  {messages, tray},
                  [this]() -> std::expected<Atlas, std::string> {
                    if (app.fail == "atlas")
                      return std::unexpected(std::string("bad atlas at 1:2"));
                    return test::two_route_atlas();
                  },
                  [this](platform::WindowHandle) {
                    GameWindowInfo info;
                    if (game_running) info = test::game_window();
                    return info;
                  },
                  [] {
                    return Options{true, false};
                  },
                  [] { return std::optional<std::string>(); },
                  [this](std::shared_ptr<SharedControl> control, LandmarkFolder folder,
                         std::shared_ptr<SnapshotSlot>,
                         platform::WindowHandle) -> std::optional<platform::NamedThread> {
                    // No thread object stands for a failed start.
                    if (app.fail == "thread") return std::nullopt;
                    EXPECT_FALSE(folder) << "no cache without an application data folder";
                    return platform::start_named_thread("zn-auto-vision", 0, [this, control] {
                      auto parker = std::make_shared<Parker>();
                      // Registers the parker so that the worker can be woken through the control.
                      // The 50 ms limit on each wait lets it notice a stop request even if no wake
                      // comes.
                      control->set_worker_thread(parker);
                      while (!control->stop_requested())
                        parker->park_for(std::chrono::milliseconds(50));
                      app.note("vision ended");
                    });
                  }};
    // The original call is copied first; the wrapper would otherwise have nothing to pass the
    // other cases on to.
    const auto configure = s.shell.configure_overlay;
    s.shell.configure_overlay = [this, configure](platform::WindowHandle w,
                                                  bool click) -> std::expected<void, std::string> {
      if (app.fail == "configure")
        return std::unexpected(std::string("오버레이 창의 클릭 통과 설정에 실패했습니다."));
      return configure(w, click);
    };
    return s;
  }
};

TEST_F(StartupTest, FatalStepsShowTheirTextAfterEverythingIsGivenBack) {
  struct Case {
    std::string fail;
    std::string text;
    bool gdiplus_started;
  };
  const std::string no_memory = os_error_text(8);
  // Each text comes from the code its fake returns, such as status 3 becoming "GDI+ (3)". The flag
  // says whether graphics had started by then and so must be shut down.
  const std::vector<Case> cases = {
      {"mutex", os_error_text(5), false},
      {"gdiplus", "GDI+ (3)", false},
      {"atlas", "bad atlas at 1:2", true},
      {"configure", "오버레이 창의 클릭 통과 설정에 실패했습니다.", true},
      {"window", os_error_text(1400), true},
      {"work area", os_error_text(1460), true},
      {"refresh", os_error_text(1400), true},
      {"thread", no_memory, true},
  };
  for (const Case& c : cases) {
    // Fresh windows drop both the windows and the injected failure of the previous case.
    world.windows = platform::InMemoryShellWindows();
    app.log.clear();
    app.boxes.clear();
    app.other_instance = false;
    app.fail = c.fail;
    // These three failures are set in the window fake, the others in the app fake or in the
    // callbacks.
    if (c.fail == "window") world.windows.fail_create = 1400;
    if (c.fail == "work area") world.windows.fail_work_area = 1460;
    if (c.fail == "refresh") world.windows.refuse_parent = true;
    AppServices s = services();
    EXPECT_EQ(run_app(s), 1) << c.fail;
    EXPECT_EQ(app.boxes, (std::vector<std::string>{c.text})) << c.fail;
    const bool mutex_taken = c.fail != "mutex";
    // Only the end of the log is compared, since the steps before it differ from case to case.
    // Graphics must go before the mutex: for "atlas" the tail is "gdiplus shutdown", "close
    // mutex"; for "gdiplus" only the latter; for "mutex" it is empty.
    std::vector<std::string> tail;
    if (c.gdiplus_started) tail.push_back("gdiplus shutdown");
    if (mutex_taken) tail.push_back("close mutex");
    // Without this check a short log would put the start of the range below before the log's
    // beginning.
    ASSERT_GE(app.log.size(), tail.size()) << c.fail;
    EXPECT_EQ(std::vector<std::string>(app.log.end() - static_cast<std::ptrdiff_t>(tail.size()),
                                       app.log.end()),
              tail)
        << c.fail;
  }
}

TEST_F(StartupTest, AnotherInstanceEndsQuietly) {
  // Another instance shows itself either by the mutex already existing or by its window being
  // found.
  for (const bool by_mutex : {true, false}) {
    app.log.clear();
    app.boxes.clear();
    app.other_instance = false;
    app.other_instance = by_mutex;
    app.fail = by_mutex ? "" : "other window";
    AppServices s = services();
    EXPECT_EQ(run_app(s), 0);
    EXPECT_TRUE(app.boxes.empty());
    // The mutex handle is given back on this path as well, and graphics never start.
    EXPECT_EQ(app.log, (std::vector<std::string>{"mutex", "close mutex"}));
    EXPECT_TRUE(world.panel_calls.created.empty()) << "no window, no tray icon";
  }
}

TEST_F(StartupTest, NormalEndJoinsTheVisionThreadBeforeAnyWindowGoes) {
  AppServices s = services();
  EXPECT_EQ(run_app(s), 0);
  EXPECT_TRUE(app.boxes.empty());
  // The thread's end comes before the hotkeys are released, so the worker is gone while the
  // windows it was given still exist.
  EXPECT_EQ(app.log, (std::vector<std::string>{"mutex", "gdiplus", "vision ended", "unregister 8",
                                               "unregister 9", "gdiplus shutdown", "close mutex"}));
  for (const auto& [handle, window] : world.windows.windows) {
    // The panel's entry here holds only its styles; the panel calls destroy it.
    if (!window.request.class_name.empty()) {
      EXPECT_TRUE(window.destroyed) << window.request.title;
    }
  }
  EXPECT_FALSE(world.panel_calls.destroyed.empty());
}

TEST_F(StartupTest, SettingsStartOpenWithoutTheGameOrWithoutF9) {
  struct Case {
    bool game;
    std::string fail;
    bool panel_click_through;
  };
  for (const Case& c :
       std::vector<Case>{{true, "", true}, {true, "f9 taken", false}, {false, "", true}}) {
    // Earlier cases would otherwise leave their entries in front, and the indexes below would read
    // those.
    world.configured.clear();
    app.log.clear();
    app.boxes.clear();
    app.other_instance = false;
    app.fail = c.fail;
    game_running = c.game;
    AppServices s = services();
    EXPECT_EQ(run_app(s), 0);
    ASSERT_GE(world.configured.size(), 2u);
    // The map window first, then the panel: click-through exactly when F9 is ours.
    EXPECT_TRUE(world.configured[0].second);
    EXPECT_EQ(world.configured[1].second, c.panel_click_through) << c.fail;
  }
}

}  // namespace
}  // namespace zn
