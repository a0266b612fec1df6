/*
 * Drives the shell's command and message handling against test doubles for the message queue, the
 * tray menu and the windows. Tests change the state through handle_command(), handle_message() or
 * take_snapshot(), then read the result from the shared UiState and from what the doubles
 * recorded. A snapshot with a game window moves the UI from the desktop preview to the overlay,
 * and one without it moves it back, so many tests attach a game first. One test runs the whole
 * loop over queued messages until the exit command ends it.
 */
#include "shell/message_loop.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "platform/desktop_window_messages.hpp"
#include "shell/panel_commands.hpp"
#include "shell/refresh.hpp"
#include "shell_fixture.hpp"
#include "support/graphics_session.hpp"

namespace zn {
namespace {

// An empty queue is reported as success with no message, not as an error. Dispatched messages are
// only recorded, so a test can tell those the loop passed on from those it handled itself.
class QueuedMessages final : public platform::MessageSource {
 public:
  std::deque<platform::WindowMessage> queue;
  std::vector<platform::WindowMessage> dispatched;
  std::expected<std::optional<platform::WindowMessage>, platform::SystemErrorCode> next() override {
    if (queue.empty()) return std::optional<platform::WindowMessage>{};
    platform::WindowMessage m = queue.front();
    queue.pop_front();
    return m;
  }
  void dispatch(const platform::WindowMessage& m) override { dispatched.push_back(m); }
};

class ScriptedTray final : public platform::TrayMenu {
 public:
  std::uint32_t answer = 0;
  std::vector<platform::TrayMenuItem> items;
  std::optional<platform::ScreenPoint> anchor;
  std::uint32_t choose(platform::WindowHandle, std::uint32_t,
                       std::span<const platform::TrayMenuItem> shown,
                       std::optional<platform::ScreenPoint> at) override {
    // The span only borrows the caller's items, so they are copied for checks made after the call
    // has returned.
    items.assign(shown.begin(), shown.end());
    anchor = at;
    return answer;
  }
};

// Members are destroyed in reverse order, so ui goes before the world whose windows it uses. The
// calls object comes last because it is built from messages and tray.
struct LoopTest : GraphicsSessionTest {
  test::ShellWorld world;
  std::unique_ptr<UiState> ui = world.make_ui();
  QueuedMessages messages;
  ScriptedTray tray;
  LoopCalls calls{messages, tray};

  // Feeds in a snapshot that has a game window, as the worker would. This also closes the
  // settings, so a test that needs them open has to set settings_open afterwards.
  void attach(const std::string& screen_kind) {
    WorkerSnapshot snapshot;
    snapshot.window = test::game_window();
    snapshot.screen_kind = screen_kind;
    ASSERT_TRUE(take_snapshot(*ui, snapshot));
  }
  // Calling value() on a result that holds an error throws, so an unexpected failure fails the
  // test at once.
  Handled command(std::uint16_t number, std::intptr_t argument = 0) {
    return handle_command(*ui, calls, number, argument).value();
  }
  platform::WindowMessage to_panel(std::uint32_t message, std::uintptr_t wparam = 0,
                                   std::intptr_t lparam = 0) {
    return {ui->panel.window, message, wparam, lparam};
  }
};

// Each row breaks one condition of a command. The command must still count as handled, even with
// an unknown number, but leave routes, options, saves and the panel as they were.
TEST_F(LoopTest, CommandsWhoseGateFailsChangeNothing) {
  struct Case {
    const char* what;
    bool attached_on_tab_map;
    bool attached_in_play;
    bool settings_open;
    bool overlay_visible;
    std::uint16_t command;
    std::intptr_t argument;
  };
  const std::vector<Case> cases = {
      {"route beyond the list", false, false, true, true, COMMAND_CHOOSE_ROUTE, 3},
      {"route over the play view", false, true, true, true, COMMAND_CHOOSE_ROUTE, 1},
      {"route with the settings closed", false, false, false, true, COMMAND_CHOOSE_ROUTE, 1},
      {"mode over the play view", false, true, true, true, COMMAND_CHOOSE_MODE, 1},
      {"mode argument 2", false, false, true, true, COMMAND_CHOOSE_MODE, 2},
      {"extra sites with the overlay hidden", false, false, true, false, COMMAND_SHOW_EXTRA, 0},
      {"close while closed", true, false, false, true, COMMAND_CLOSE_SETTINGS, 0},
      {"unknown number", false, false, true, true, 111, 0},
  };
  for (const Case& c : cases) {
    // Each row gets its own world so that saves and window calls from one cannot show up in the
    // next.
    test::ShellWorld fresh;
    ui = fresh.make_ui();
    if (c.attached_on_tab_map) attach("world_map");
    if (c.attached_in_play) attach("in_game");
    // These flags are set after attach(), which changes settings_open itself; the other way round
    // the row's values would be overwritten.
    ui->settings_open = c.settings_open;
    ui->overlay_visible = c.overlay_visible;
    const int shows_before = static_cast<int>(fresh.panel_calls.shows.size());
    EXPECT_EQ(command(c.command, c.argument), Handled::done) << c.what;
    // Route arguments count from 1, with 0 for the automatic choice, so an accepted argument of 1
    // would also pick index 0. The manual_route check below tells an ignored choice from an
    // accepted one.
    EXPECT_EQ((std::array{ui->preview_route, ui->current_route}),
              (std::array<std::uint64_t, 2>{0, 0}))
        << c.what;
    EXPECT_FALSE(ui->manual_route) << c.what;
    EXPECT_FALSE(ui->overview) << c.what;
    EXPECT_FALSE(ui->hide_extra) << c.what;
    EXPECT_EQ(ui->settings_open, c.settings_open) << c.what;
    EXPECT_TRUE(fresh.saved.empty()) << c.what;
    EXPECT_EQ(static_cast<int>(fresh.panel_calls.shows.size()), shows_before) << c.what;
    ui.reset();  // before the windows it uses
  }
}

TEST_F(LoopTest, RouteChoiceOverTheTabMapIsManualAndTurnsTheOverviewOff) {
  attach("world_map");
  ui->settings_open = true;
  ui->overview = true;
  ui->snapshot.region_name = "alpha";
  // Argument 2 means index 1, the route "beta". The choice also clears the region name, saves the
  // options once and flags the changed selection for the worker.
  EXPECT_EQ(command(COMMAND_CHOOSE_ROUTE, 2), Handled::done);
  EXPECT_EQ(ui->manual_route, 1u);
  EXPECT_EQ(ui->current_route, 1u);
  EXPECT_FALSE(ui->snapshot.region_name);
  EXPECT_FALSE(ui->overview);
  EXPECT_EQ(world.saved, (std::vector<std::pair<bool, bool>>{{false, false}}));
  EXPECT_EQ(ui->control->selection().manual_route_id, "beta");
  EXPECT_TRUE(ui->control->take_selection_changed());

  // Snapshots naming another region leave a hand-picked route alone.
  WorkerSnapshot next = ui->snapshot;
  next.region_name = "alpha";
  ASSERT_TRUE(take_snapshot(*ui, next));
  EXPECT_EQ(ui->current_route, 1u);

  // The automatic choice keeps the current route and the overview as they are.
  ui->overview = true;
  EXPECT_EQ(command(COMMAND_CHOOSE_ROUTE, 0), Handled::done);
  EXPECT_FALSE(ui->manual_route);
  EXPECT_EQ(ui->current_route, 1u);
  EXPECT_TRUE(ui->overview);
}

// With no game attached, the choice moves preview_route and the window title instead of the
// overlay's route. Here argument 0 returns to the first route, whereas over the tab map it keeps
// the current one.
TEST_F(LoopTest, DesktopRouteChoiceIsThePreview) {
  EXPECT_EQ(command(COMMAND_CHOOSE_ROUTE, 2), Handled::done);
  EXPECT_EQ(ui->preview_route, 1u);
  EXPECT_EQ(world.windows.window(ui->desktop.window()).title, "보르낙 경로 · 베타");
  EXPECT_EQ(command(COMMAND_CHOOSE_ROUTE, 0), Handled::done);
  EXPECT_EQ(ui->preview_route, 0u);
  EXPECT_EQ(world.windows.window(ui->desktop.window()).title, "보르낙 경로 · 알파");
}

// Argument 0 hides the extra sites and 1 shows them. A failed save does not undo the choice; it
// only raises a flag, which the next successful save clears.
TEST_F(LoopTest, FailedSaveShowsInTheStatusUntilASaveSucceeds) {
  world.save_fails = true;
  command(COMMAND_SHOW_EXTRA, 0);
  EXPECT_TRUE(ui->hide_extra) << "kept for the session";
  EXPECT_TRUE(ui->options_save_failed);
  world.save_fails = false;
  command(COMMAND_SHOW_EXTRA, 1);
  EXPECT_FALSE(ui->options_save_failed);
}

TEST_F(LoopTest, ExitNeedsOpenSettingsAndAVisibleOverlay) {
  ui->settings_open = false;
  // With the settings closed, the exit command is swallowed. Asking to exit opens them with the
  // confirmation view, and the exit then still depends on the overlay being visible.
  EXPECT_EQ(command(COMMAND_EXIT), Handled::done);
  EXPECT_EQ(command(COMMAND_ASK_EXIT), Handled::done);
  EXPECT_TRUE(ui->settings_open);
  EXPECT_EQ(ui->panel.confirm_request, 1u);
  EXPECT_EQ((*ui->panel.state->take_shared())->view, PanelView::exit_confirmation);
  ui->overlay_visible = false;
  EXPECT_EQ(command(COMMAND_EXIT), Handled::done);
  ui->overlay_visible = true;
  EXPECT_EQ(command(COMMAND_EXIT), Handled::exit);
}

TEST_F(LoopTest, KeysActOnlyWhereTheHotkeyIsMissingRepeatsIncluded) {
  const platform::WindowMessage f8{ui->desktop.window(), platform::MSG_KEYDOWN, platform::KEY_F8,
                                   platform::KEY_REPEAT_BIT};
  // The pair tells whether the F8 and F9 hotkeys were registered, in that order. With a registered
  // hotkey the key press is left alone, since MSG_HOTKEY brings the same action and handling both
  // would toggle twice.
  EXPECT_EQ(handle_message(*ui, calls, f8, {true, true}).value(), Handled::not_ours);
  EXPECT_TRUE(ui->overlay_visible);
  EXPECT_EQ(handle_message(*ui, calls, f8, {false, true}).value(), Handled::done);
  EXPECT_FALSE(ui->overlay_visible);
  // The message carries the repeat bit both times and still toggles each time, so holding the key
  // down keeps switching the overlay.
  EXPECT_EQ(handle_message(*ui, calls, f8, {false, true}).value(), Handled::done);
  EXPECT_TRUE(ui->overlay_visible);

  const platform::WindowMessage f9{ui->panel.window, platform::MSG_KEYDOWN, platform::KEY_F9, 0};
  EXPECT_EQ(handle_message(*ui, calls, f9, {true, true}).value(), Handled::not_ours);
  EXPECT_EQ(handle_message(*ui, calls, f9, {true, false}).value(), Handled::done);
  EXPECT_FALSE(ui->settings_open);
  EXPECT_EQ(handle_message(*ui, calls, to_panel(platform::MSG_HOTKEY, HOTKEY_TOGGLE_SETTINGS),
                           {true, true})
                .value(),
            Handled::done);
  EXPECT_TRUE(ui->settings_open);
  // A command for another window is not ours to handle.
  EXPECT_EQ(
      handle_message(*ui, calls, {ui->desktop.window(), PANEL_COMMAND_MESSAGE, COMMAND_EXIT, 0},
                     {true, true})
          .value(),
      Handled::not_ours);
}

TEST_F(LoopTest, GameFoundClosesTheSettingsAndLostOpensThem) {
  // The first refresh places the panel inside the desktop window, which gives the later checks a
  // state to move away from and return to.
  ASSERT_TRUE(refresh_ui(*ui));
  ASSERT_TRUE(ui->panel.hosted_in_desktop);
  attach("in_game");
  EXPECT_FALSE(ui->settings_open);
  EXPECT_FALSE(ui->panel.hosted_in_desktop);
  ASSERT_FALSE(world.configured.empty());
  EXPECT_EQ(world.configured.back(), (std::pair{ui->panel.window, true})) << "click-through";
  WorkerSnapshot lost;
  lost.status = "Diablo IV 창을 찾는 중";
  // This snapshot has a status text but no window, which is what marks the game as lost. The panel
  // must become a child of the desktop window again, and that window must be visible.
  ASSERT_TRUE(take_snapshot(*ui, lost));
  EXPECT_TRUE(ui->settings_open);
  EXPECT_TRUE(ui->panel.hosted_in_desktop);
  EXPECT_EQ(world.windows.window(ui->panel.window).parent, ui->desktop.window());
  EXPECT_TRUE(world.windows.window(ui->desktop.window()).visible);
}

TEST_F(LoopTest, SnapshotWhileHiddenIsDroppedButTheWindowsRefresh) {
  ASSERT_TRUE(refresh_ui(*ui));
  ASSERT_TRUE(world.windows.window(ui->desktop.window()).visible);
  command(COMMAND_HIDE_OVERLAY);
  EXPECT_FALSE(world.windows.window(ui->desktop.window()).visible);
  EXPECT_FALSE(ui->desktop.state().renderer.canvas) << "drawing memory freed";
  WorkerSnapshot found;
  found.window = test::game_window();
  // The call still succeeds although the snapshot is dropped: the window it found must not reach
  // the UI state while the overlay is hidden.
  ASSERT_TRUE(take_snapshot(*ui, found));
  EXPECT_FALSE(ui->snapshot.window.found);
  EXPECT_FALSE(ui->control->selection().overlay_visible);
}

TEST_F(LoopTest, TrayMenuOffersTheOverlaySettingsAndExitAndRunsTheChoice) {
  tray.answer = COMMAND_ASK_EXIT;
  ui->settings_open = false;
  // The argument packs two signed 16-bit coordinates, x in the low half and y in the high half:
  // 0xFFF6 is -10 and 0x0010 is 16. Reading x as unsigned would give 65526 and lose positions left
  // of the origin.
  EXPECT_EQ(command(COMMAND_TRAY_MENU, 0x0010FFF6), Handled::done);
  EXPECT_EQ(tray.items,
            (std::vector<platform::TrayMenuItem>{{COMMAND_HIDE_OVERLAY, "오버레이 숨기기\tF8"},
                                                 {COMMAND_OPEN_SETTINGS, "설정\tF9"},
                                                 {COMMAND_ASK_EXIT, "프로그램 종료"}}));
  ASSERT_TRUE(tray.anchor);
  EXPECT_EQ((std::array{tray.anchor->x, tray.anchor->y}), (std::array{-10, 16}));
  EXPECT_TRUE(ui->settings_open);
  EXPECT_EQ(ui->panel.confirm_request, 1u);

  tray.answer = 0;
  // With all 32 bits set, both halves would read as -1; this value stands for no position, so the
  // menu gets no anchor.
  EXPECT_EQ(command(COMMAND_TRAY_MENU, 0xFFFFFFFF), Handled::done);
  EXPECT_FALSE(tray.anchor) << "no anchor";
  tray.answer = COMMAND_TRAY_MENU;  // not an item of the menu
  // The answer is the menu's own command number. Running it would open the menu again, and as the
  // double keeps giving the same answer this would never end, so answers outside the offered items
  // must be ignored.
  EXPECT_EQ(command(COMMAND_TRAY_MENU, 0), Handled::done);
}

TEST_F(LoopTest, LoopHandlesDeferredMessagesFirstAndEndsOnExit) {
  // The paint message belongs to the window procedure and must be dispatched, while the panel's
  // command is handled by the loop and must not be. The exit works here because the settings are
  // open and the overlay is visible from the start.
  messages.queue = {to_panel(platform::MSG_PAINT), to_panel(PANEL_COMMAND_MESSAGE, COMMAND_EXIT)};
  SnapshotSlot slot;
  ASSERT_TRUE(run_message_loop(slot, *ui, {true, true}, calls));
  EXPECT_EQ(messages.dispatched, (std::vector{to_panel(platform::MSG_PAINT)}));
  EXPECT_TRUE(messages.queue.empty());
}

TEST_F(LoopTest, FirstDesktopLayoutUsesTheFirstRoutesRatio) {
  // The desktop window starts without a route; its first layout must not read past the list.
  world.windows.window(ui->desktop.window()).rect = {100, 100, 700, 500};
  ASSERT_TRUE(refresh_ui(*ui));
  const platform::ClientRect r = world.windows.window(ui->desktop.window()).rect;
  const std::int32_t map_width = r.right - r.left - 16;
  // The map's share of the window is what remains after the fixed 16 and 39 and the panel's height
  // are taken off. The tolerance leaves room for rounding to whole pixels.
  EXPECT_NEAR(
      static_cast<float>(map_width) / static_cast<float>(r.bottom - r.top - 39 - ui->panel.height),
      1.70803f, 0.01f);

  // Switching to the overview's ratio keeps the left and top edges.
  command(COMMAND_CHOOSE_MODE, 1);
  const platform::ClientRect o = world.windows.window(ui->desktop.window()).rect;
  EXPECT_EQ((std::array{o.left, o.top}), (std::array{r.left, r.top}));
  EXPECT_EQ(world.windows.window(ui->desktop.window()).title, "보르낙 경로 · 성역 전체");
  EXPECT_NE(o.bottom - o.top, r.bottom - r.top);

  // A maximised window keeps its size.
  world.windows.window(ui->desktop.window()).maximized = true;
  // The count of resizes is compared rather than the rectangle, so even a resize to the same size
  // would be noticed.
  const int resizes = world.windows.window(ui->desktop.window()).resizes;
  command(COMMAND_CHOOSE_MODE, 0);
  EXPECT_EQ(world.windows.window(ui->desktop.window()).resizes, resizes);
}

}  // namespace
}  // namespace zn
