#include "shell/panel_window_proc.hpp"

#include <gtest/gtest.h>

#include "platform/in_memory_panel_window.hpp"
#include "shell/fallback_panel.hpp"
#include "shell/panel_commands.hpp"
#include "shell/panel_state.hpp"

namespace zn {
namespace {

using platform::InMemoryPanelWindow;
using platform::TrayAction;
using platform::WindowMessage;

constexpr platform::WindowHandle kPanel = 0x77;

class PanelWindowProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    while (take_deferred_message()) {
    }
    calls.user_data_of[kPanel] = reinterpret_cast<std::uintptr_t>(&box);
  }
  std::intptr_t send(std::uint32_t message, std::uintptr_t wparam = 0, std::intptr_t lparam = 0) {
    return handle_panel_message(calls, kPanel, message, wparam, lparam);
  }
  std::vector<WindowMessage> deferred() {
    std::vector<WindowMessage> all;
    while (auto message = take_deferred_message()) all.push_back(*message);
    return all;
  }

  InMemoryPanelWindow calls;
  PanelStateBox box{PanelState{}};
};

TEST_F(PanelWindowProcTest, TrayIconAddedWithItsRecordAndRetriedUntilItHolds) {
  EXPECT_EQ(send(platform::MSG_CREATE), 0);
  EXPECT_EQ(calls.tray_actions,
            (std::vector<TrayAction>{TrayAction::add, TrayAction::set_version}));
  const platform::TrayIcon& icon = calls.tray_icons[0];
  EXPECT_EQ(icon.window, kPanel);
  EXPECT_EQ(icon.id, 1u);
  EXPECT_EQ(icon.callback_message, platform::MSG_APP + 4);
  EXPECT_EQ(icon.icon, calls.tray_icon);
  EXPECT_EQ(icon.tip, "디아블로 IV 보르낙 오버레이");
  EXPECT_TRUE(calls.timers.empty());
  EXPECT_TRUE(calls.released_icons.contains(calls.tray_icon));

  // Already there (a second add fails): modified instead.
  calls.tray_actions.clear();
  send(platform::MSG_TIMER, 1);
  EXPECT_EQ(calls.tray_actions, (std::vector<TrayAction>{TrayAction::add, TrayAction::modify,
                                                         TrayAction::set_version}));
  EXPECT_TRUE(calls.timers.empty());

  // The shell refuses: a 5 s timer, which the first success stops.
  calls.icon_present = false;
  calls.fail_add = true;
  calls.tray_actions.clear();
  send(platform::MSG_TIMER, 1);
  EXPECT_EQ(calls.tray_actions, (std::vector<TrayAction>{TrayAction::add, TrayAction::modify}));
  EXPECT_EQ(calls.timers, (std::map<std::uintptr_t, std::uint32_t>{{1, 5000}}));
  calls.fail_add = false;
  calls.fail_set_version = true;
  send(platform::MSG_TIMER, 1);
  EXPECT_EQ(calls.timers.size(), 1u);  // added but not on version 4: still retrying
  calls.fail_set_version = false;
  send(platform::MSG_TIMER, 1);
  EXPECT_TRUE(calls.timers.empty());

  send(platform::MSG_TIMER, 2);
  EXPECT_EQ(calls.defaulted.size(), 1u);

  EXPECT_EQ(send(platform::MSG_DESTROY), 0);
  EXPECT_EQ(calls.tray_actions.back(), TrayAction::remove);
  EXPECT_FALSE(calls.icon_present);
}

TEST_F(PanelWindowProcTest, TaskbarRestartBringsTheIconBack) {
  send(platform::MSG_CREATE);
  calls.icon_present = false;  // the shell restarted and lost it
  // Registered once per process, whichever window system asked first.
  const std::uint32_t taskbar_created = register_taskbar_created(calls);
  EXPECT_GE(taskbar_created, platform::MSG_FIRST_REGISTERED);
  EXPECT_EQ(send(taskbar_created), 0);
  EXPECT_TRUE(calls.icon_present);
  EXPECT_TRUE(calls.defaulted.empty());

  send(taskbar_created + 1);
  EXPECT_EQ(calls.defaulted.size(), 1u);
}

TEST_F(PanelWindowProcTest, TaskbarRestartReachesAPanelDockedInTheDesktopWindow) {
  constexpr platform::WindowHandle desktop = 0x99;
  const std::uint32_t taskbar_created = register_taskbar_created(calls);
  // Top-level: the panel hears the broadcast itself, the desktop window leaves it alone.
  EXPECT_TRUE(forward_taskbar_created(calls, desktop, taskbar_created, kPanel));
  EXPECT_TRUE(calls.tray_actions.empty());
  // A child of the desktop window: the broadcast reaches only its parent, which passes it on.
  calls.parents[kPanel] = desktop;
  EXPECT_TRUE(forward_taskbar_created(calls, desktop, taskbar_created, kPanel));
  EXPECT_TRUE(calls.icon_present);
  EXPECT_EQ(calls.tray_icons.back().window, kPanel);
  EXPECT_FALSE(forward_taskbar_created(calls, desktop, platform::MSG_PAINT, kPanel));
}

TEST_F(PanelWindowProcTest, HotkeysCommandsAndRefreshesWaitForTheMainLoop) {
  send(platform::MSG_HOTKEY, 9);
  send(PANEL_COMMAND_MESSAGE, 102, 3);
  send(platform::MSG_HOTKEY, 10, 5);
  send(REFRESH_MESSAGE);
  send(platform::MSG_HOTKEY, 8);
  EXPECT_EQ(deferred(), (std::vector<WindowMessage>{{kPanel, platform::MSG_HOTKEY, 9, 0},
                                                    {kPanel, PANEL_COMMAND_MESSAGE, 102, 3},
                                                    {kPanel, REFRESH_MESSAGE, 0, 0},
                                                    {kPanel, platform::MSG_HOTKEY, 8, 0}}));
  EXPECT_EQ(calls.defaulted, (std::vector<WindowMessage>{{kPanel, platform::MSG_HOTKEY, 10, 5}}));
}

TEST_F(PanelWindowProcTest, TrayCallbackPostsOpenOrMenuWithTheAnchor) {
  const std::uintptr_t anchor = (300u << 16) | 1200u;
  const auto callback = [](std::uint32_t notification, std::uint32_t id) {
    return static_cast<std::intptr_t>((id << 16) | notification);
  };
  send(TRAY_CALLBACK_MESSAGE, anchor, callback(platform::NOTIFY_SELECT, 1));
  send(TRAY_CALLBACK_MESSAGE, anchor, callback(platform::NOTIFY_KEYSELECT, 1));
  send(TRAY_CALLBACK_MESSAGE, anchor, callback(platform::MSG_CONTEXTMENU, 1));
  send(TRAY_CALLBACK_MESSAGE, anchor, callback(platform::MSG_CONTEXTMENU, 2));  // not our icon
  send(TRAY_CALLBACK_MESSAGE, anchor, callback(0x0200, 1));                     // a mouse move
  const auto anchor_lparam = static_cast<std::intptr_t>(anchor);
  EXPECT_EQ(calls.posted,
            (std::vector<WindowMessage>{{kPanel, PANEL_COMMAND_MESSAGE, 109, anchor_lparam},
                                        {kPanel, PANEL_COMMAND_MESSAGE, 109, anchor_lparam},
                                        {kPanel, PANEL_COMMAND_MESSAGE, 110, anchor_lparam}}));
}

TEST_F(PanelWindowProcTest, StripClickOpensTheSettingsAndExpandedInputGoesToThePanel) {
  send(platform::MSG_LBUTTONDOWN, 0, 0);
  EXPECT_TRUE(calls.posted.empty());
  send(platform::MSG_LBUTTONUP, 0, 0);
  EXPECT_EQ(calls.posted, (std::vector<WindowMessage>{{kPanel, PANEL_COMMAND_MESSAGE, 109, 0}}));

  (*box.take_exclusive())->expanded = true;
  calls.posted.clear();
  send(platform::MSG_KEYDOWN, platform::KEY_ESCAPE);
  EXPECT_EQ(calls.posted, (std::vector<WindowMessage>{{kPanel, PANEL_COMMAND_MESSAGE, 101, 0},
                                                      {kPanel, REFRESH_MESSAGE, 0, 0}}));
}

TEST_F(PanelWindowProcTest, ClickOnTheOpenPanelGoesToItsItemsAndNeverReopensTheSettings) {
  (*box.take_exclusive())->expanded = true;
  const auto click = [&](std::int32_t x, std::int32_t y) {
    calls.posted.clear();
    const std::intptr_t at = x | (y << 16);
    send(platform::MSG_LBUTTONDOWN, 0, at);
    send(platform::MSG_LBUTTONUP, 0, at);
    return calls.posted;
  };
  const std::vector<FallbackItem> items = build_fallback_items(**box.take_shared());
  ASSERT_FALSE(items.empty());
  const platform::UnitRect& first = items.front().rect;
  for (const FallbackItem& item : items) {
    ASSERT_FALSE(item.rect.left <= 1 && 1 < item.rect.right && item.rect.top <= 1 &&
                 1 < item.rect.bottom);
  }
  const WindowMessage refresh{kPanel, REFRESH_MESSAGE, 0, 0};
  EXPECT_EQ(click(1, 1), (std::vector<WindowMessage>{refresh, refresh})) << "a blank spot";

  const std::vector<WindowMessage> on_item =
      click((first.left + first.right) / 2, (first.top + first.bottom) / 2);
  for (const WindowMessage& m : on_item) {
    EXPECT_FALSE(m.message == PANEL_COMMAND_MESSAGE && m.wparam == COMMAND_OPEN_SETTINGS);
  }
  EXPECT_EQ(on_item.back(), refresh) << "the item's own action, then a refresh";
}

TEST_F(PanelWindowProcTest, StateInUseDropsInputAndSkipsThePaint) {
  {
    auto held = box.take_exclusive();
    send(platform::MSG_LBUTTONUP);
    send(platform::MSG_PAINT);
    EXPECT_TRUE(calls.posted.empty());
    EXPECT_EQ(calls.paints_without_drawing, 1);
    EXPECT_TRUE(calls.paints.empty());
  }
  {
    auto shared = box.take_shared();
    send(platform::MSG_PAINT);  // painting only reads
    EXPECT_EQ(calls.paints.size(), 1u);
    send(platform::MSG_LBUTTONUP);
    EXPECT_TRUE(calls.posted.empty());
  }
  calls.user_data_of[kPanel] = 0;  // during destruction
  send(platform::MSG_PAINT);
  send(platform::MSG_KEYDOWN, platform::KEY_TAB);
  EXPECT_EQ(calls.paints_without_drawing, 2);
  EXPECT_TRUE(calls.posted.empty());
}

TEST_F(PanelWindowProcTest, CloseDpiAndBackground) {
  EXPECT_EQ(send(platform::MSG_CLOSE), 0);
  EXPECT_EQ(send(platform::MSG_DPICHANGED, 0x00900090, 0x1234), 0);
  EXPECT_EQ(calls.posted, (std::vector<WindowMessage>{{kPanel, PANEL_COMMAND_MESSAGE, 105, 0},
                                                      {kPanel, REFRESH_MESSAGE, 0, 0}}));
  EXPECT_TRUE(calls.placements.empty());
  EXPECT_EQ(send(platform::MSG_ERASEBKGND), 1);
  EXPECT_TRUE(calls.destroyed.empty());
  EXPECT_TRUE(calls.defaulted.empty());
}

}  // namespace
}  // namespace zn
