/*
 * Checks the desktop window's geometry as plain calculations on rectangles, then its message
 * handling against fake windows and panel calls. The handler finds its state through the window's
 * user data and passes work on by posting messages to the panel or to itself. The tests therefore
 * send one message at a time and read what the fakes recorded.
 */
#include "shell/desktop_window.hpp"

#include <gtest/gtest.h>

#include "shell/panel_commands.hpp"
#include "shell/panel_window_proc.hpp"
#include "shell_fixture.hpp"
#include "support/graphics_session.hpp"

namespace zn {
namespace {

using platform::ClientRect;

TEST(DesktopWindowGeometry, FirstPlaceIsCentredAndCapped) {
  struct Case {
    ClientRect work;
    std::uint32_t dpi;
    ClientRect expected;
  };
  // At 96 DPI the window is 1080 x 720, centred: (1920 - 1080) / 2 = 420. Each side is capped at
  // four fifths of the work area: at 144 DPI on 1280 x 680 it becomes 1024 x 544, leaving margins
  // of 128 and 68. The last case shows that the work area's own origin is added.
  const std::vector<Case> cases = {
      {{0, 0, 1920, 1040}, 96, {420, 160, 1500, 880}},
      {{0, 0, 1920, 1040}, 0, {420, 160, 1500, 880}},  // unknown DPI counts as 96
      {{0, 0, 1280, 680}, 144, {128, 68, 1152, 612}},
      {{100, 40, 1380, 720}, 96, {228, 108, 1252, 652}},
  };
  for (const Case& c : cases) {
    const ClientRect got = initial_desktop_rect(c.work, c.dpi);
    EXPECT_EQ((std::array{got.left, got.top, got.right, got.bottom}),
              (std::array{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}));
  }
}

TEST(DesktopWindowGeometry, SizingKeepsTheMapRatio) {
  const platform::ScreenSize frame{16, 39};
  struct Case {
    std::uintptr_t edge;
    ClientRect proposed;
    ClientRect expected;
  };
  // In the side and corner cases the width leads, and a top corner keeps the bottom edge: 1000 -
  // 917 = 83. For the top edge, a height of 817 less 39 and 175 leaves 603, times the ratio 1030
  // wide. For the bottom edge, 917 leaves 703 and gives 1201.
  const std::vector<Case> cases = {
      // Client width 1200 at ratio 1.70803 below a 175-pixel panel: 703 + 175 + 39.
      {platform::SIZING_BOTTOMRIGHT, {0, 0, 1216, 500}, {0, 0, 1216, 917}},
      {platform::SIZING_RIGHT, {0, 0, 1216, 500}, {0, 0, 1216, 917}},
      {platform::SIZING_TOPLEFT, {0, 0, 1216, 1000}, {0, 83, 1216, 1000}},
      {platform::SIZING_TOPRIGHT, {0, 0, 1216, 1000}, {0, 83, 1216, 1000}},
      // The width follows the height, the left edge stays.
      {platform::SIZING_TOP, {10, 100, 400, 917}, {10, 100, 10 + 16 + 1030, 917}},
      {platform::SIZING_BOTTOM, {10, 0, 400, 917}, {10, 0, 10 + 16 + 1201, 917}},
  };
  for (const Case& c : cases) {
    ClientRect rect = c.proposed;
    keep_ratio_while_sizing(rect, c.edge, frame, 175, 1.70803f);
    EXPECT_EQ((std::array{rect.left, rect.top, rect.right, rect.bottom}),
              (std::array{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
        << "edge " << c.edge;
  }
}

TEST(DesktopWindowGeometry, MaximisedIsTheLargestRatioTrueWindowAndTheSmallestFitsThePanel) {
  platform::MinMaxInfo info{};
  // A recognisable value, to show that the function doesn't touch this field.
  info.max_track_size = {7, 7};
  fill_min_max_info(info, {0, 0, 1920, 1040}, {16, 39}, 100, 1.5f, 96);
  // Height-bound: (1040 - 139) * 1.5 = 1351.5 -> 1352 wide, 901 high.
  EXPECT_EQ((std::array{info.max_size.x, info.max_size.y}), (std::array{1368, 1040}));
  // The window is centred across the work area: (1920 - 1368) / 2 = 276.
  EXPECT_EQ((std::array{info.max_position.x, info.max_position.y}), (std::array{276, 0}));
  // The 576 includes 16 of frame, so 560 remain for the map; 560 / 1.5 gives 373, plus the 100 of
  // panel and 39 of frame.
  EXPECT_EQ((std::array{info.min_track_size.x, info.min_track_size.y}),
            (std::array{576, 373 + 139}));
  EXPECT_EQ(info.max_track_size.x, 7) << "left as the system set it";

  // A work area narrower than the panel: the smallest width is the largest.
  fill_min_max_info(info, {0, 0, 400, 300}, {16, 39}, 100, 1.5f, 96);
  // The height allows only (300 - 139) * 1.5, about 242, plus 16 of frame. The usual minimum of
  // 576 would exceed that maximum, so it gives way.
  EXPECT_EQ(info.min_track_size.x, info.max_size.x);
}

// Declaration order matters: ui is built from world, and window is read from ui. Destruction runs
// the other way, so ui goes while the fakes still exist.
struct DesktopProcTest : GraphicsSessionTest {
  test::ShellWorld world;
  std::unique_ptr<UiState> ui = world.make_ui();
  DesktopCalls calls{world.windows, world.panel_calls};
  platform::WindowHandle window = ui->desktop.window();
};

TEST_F(DesktopProcTest, CloseAsksWhetherToQuitAndTheWindowStays) {
  // The handler answers the message itself; the default handling of a close would destroy the
  // window.
  EXPECT_EQ(handle_desktop_message(calls, window, platform::MSG_CLOSE, 0, 0), 0);
  ASSERT_EQ(world.panel_calls.posted.size(), 1u);
  EXPECT_EQ(
      world.panel_calls.posted[0],
      (platform::WindowMessage{ui->panel.window, PANEL_COMMAND_MESSAGE, COMMAND_ASK_EXIT, 0}));
  EXPECT_FALSE(world.windows.window(window).destroyed);
  handle_desktop_message(calls, window, platform::MSG_EXITSIZEMOVE, 0, 0);
  EXPECT_EQ(world.panel_calls.posted.back().message, REFRESH_MESSAGE);
}

TEST_F(DesktopProcTest, PaintsTheMapOnlyForAValidRoute) {
  // Painted while no route has been set, so the map must not be drawn.
  handle_desktop_message(calls, window, platform::MSG_PAINT, 0, 0);
  ui->desktop.state().route = 1;
  ui->desktop.state().header = 40;
  world.windows.window(window).rect = {0, 0, 600, 400};
  handle_desktop_message(calls, window, platform::MSG_PAINT, 0, 0);
  // The stand-in gives the paint no device context, so the drawn map cannot be copied: the
  // failure text shows and the request is not taken as drawn.
  EXPECT_EQ(world.windows.painted, (std::vector<std::string>{"header", MAP_UNAVAILABLE_TEXT}));
  EXPECT_EQ(world.windows.last_paint_header, 40);
  // With no request remembered, a later paint can't mistake the failed picture for a finished one.
  // The renderer must also be released on this failing path.
  EXPECT_FALSE(ui->desktop.state().renderer.last_request);
  EXPECT_FALSE(ui->desktop.state().renderer_in_use);
}

TEST_F(DesktopProcTest, ShellRestartReAddsTheTrayIconOfTheDockedPanel) {
  // The message number is handed out at run time, so it has to be asked for.
  const std::uint32_t taskbar_created = register_taskbar_created(world.panel_calls);
  // Actions recorded earlier are skipped by comparing from this index on.
  const std::size_t before = world.panel_calls.tray_actions.size();
  // Makes the panel a child of the desktop window. The shell broadcasts its restart to top-level
  // windows only, so the desktop window has to act for a docked panel.
  world.panel_calls.parents[ui->panel.window] = window;
  EXPECT_EQ(handle_desktop_message(calls, window, taskbar_created, 0, 0), 0);
  ASSERT_GT(world.panel_calls.tray_actions.size(), before);
  EXPECT_EQ(world.panel_calls.tray_actions[before], platform::TrayAction::add);
}

TEST_F(DesktopProcTest, WithoutItsStateEverythingGoesToTheDefault) {
  // Clears the pointer through which the handler finds its state; a close then posts no question
  // to the panel.
  world.windows.set_user_data(window, 0);
  handle_desktop_message(calls, window, platform::MSG_CLOSE, 0, 0);
  EXPECT_TRUE(world.panel_calls.posted.empty());
  // Puts the state back, so the window is complete again when the fixture takes ui down.
  world.windows.set_user_data(window, reinterpret_cast<std::uintptr_t>(&ui->desktop.state()));
}

}  // namespace
}  // namespace zn
