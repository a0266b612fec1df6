#include "shell/fallback_panel.hpp"

#include <gtest/gtest.h>

#include "platform/in_memory_panel_window.hpp"
#include "shell/overlay_request.hpp"
#include "shell/panel_commands.hpp"

namespace zn {
namespace {

using platform::InMemoryPanelWindow;
using platform::UnitRect;
using platform::WindowMessage;

constexpr platform::WindowHandle kWindow = 0x42;

PanelState expanded_state(std::size_t routes, bool pickers) {
  PanelState state;
  state.choices.emplace_back(AUTOMATIC_ROUTE_CHOICE);
  for (std::size_t i = 1; i <= routes; ++i) state.choices.push_back("경로 " + std::to_string(i));
  state.expanded = true;
  state.pickers = pickers;
  return state;
}

std::intptr_t at(std::int32_t x, std::int32_t y) {
  return static_cast<std::intptr_t>(
      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
      static_cast<std::uint16_t>(x));
}

WindowMessage command(std::uintptr_t number, std::intptr_t argument) {
  return {kWindow, PANEL_COMMAND_MESSAGE, number, argument};
}
const WindowMessage kRefresh{kWindow, REFRESH_MESSAGE, 0, 0};

TEST(FallbackPanelItems, MainViewWithAndWithoutPickers) {
  PanelState state = expanded_state(3, true);
  state.choice = 2;
  state.overview = true;
  const std::vector<FallbackItem> with = build_fallback_items(state);
  const std::vector<FallbackItem> expected = {
      {"설정 닫기 (F9)", {440, 5, 548, 33}, 0, 0x020617, 0xFCD34D, 101},
      {"경로 2", {60, 44, 321, 72}, 0, 0x1E293B, 0xF1F5F9, 2},
      {"성역 전체", {376, 44, 548, 72}, 0, 0x1E293B, 0xF1F5F9, 3},
      {"경로 외 보르낙 표시  켜짐", {14, 79, 199, 105}, 0, 0x1E293B, 0xFCD34D, 104},
      {"프로그램 종료", {440, 79, 548, 105}, 0, 0x020617, 0xFCA5A5, 105},
  };
  EXPECT_EQ(with, expected);
  EXPECT_EQ(fallback_panel_size(state), (UnitSize{560, 140}));

  state.pickers = false;
  state.show_extra = false;
  const std::vector<FallbackItem> without = build_fallback_items(state);
  ASSERT_EQ(without.size(), 3u);
  EXPECT_EQ(
      without[1],
      (FallbackItem{"경로 외 보르낙 표시  꺼짐", {14, 44, 199, 70}, 1, 0x1E293B, 0x94A3B8, 104}));
  EXPECT_EQ(without[2].rect, (UnitRect{440, 44, 548, 70}));
  EXPECT_EQ(fallback_panel_size(state), (UnitSize{560, 105}));

  state.expanded = false;
  state.collapsed_width = 120;
  EXPECT_TRUE(build_fallback_items(state).empty());
  EXPECT_EQ(fallback_panel_size(state), (UnitSize{120, 26}));
}

TEST(FallbackPanelItems, ListViewsAndExitConfirmation) {
  PanelState state = expanded_state(17, true);
  state.choice = 17;
  state.view = PanelView::route_list;
  const std::vector<FallbackItem> routes = build_fallback_items(state);
  ASSERT_EQ(routes.size(), 19u);
  EXPECT_EQ(routes[0],
            (FallbackItem{AUTOMATIC_ROUTE_CHOICE, {12, 41, 276, 68}, 0, 0x1E293B, 0xF1F5F9, 102}));
  EXPECT_EQ(routes[17],
            (FallbackItem{"경로 17", {283, 297, 547, 324}, 17, 0x1E293B, 0xFCD34D, 102}));
  EXPECT_EQ(routes[18], (FallbackItem{"돌아가기", {463, 5, 548, 32}, 0, 0x020617, 0x94A3B8, 1}));
  EXPECT_EQ(fallback_panel_size(state), (UnitSize{560, 338}));

  state.view = PanelView::mode_list;
  const std::vector<FallbackItem> modes = build_fallback_items(state);
  ASSERT_EQ(modes.size(), 3u);
  EXPECT_EQ(modes[0].text, "현재 순환로");
  EXPECT_EQ(modes[0].text_colour, 0xFCD34Du);  // the route view is chosen
  EXPECT_EQ(modes[1], (FallbackItem{"성역 전체", {283, 41, 547, 68}, 1, 0x1E293B, 0xF1F5F9, 103}));
  EXPECT_EQ(fallback_panel_size(state), (UnitSize{560, 105}));

  state.view = PanelView::exit_confirmation;
  const std::vector<FallbackItem> exit = {
      {"취소", {183, 55, 275, 87}, 0, 0x1E293B, 0xF1F5F9, 1},
      {"종료", {285, 55, 377, 87}, 0, 0x991B1B, 0xF1F5F9, 106},
  };
  EXPECT_EQ(build_fallback_items(state), exit);
}

TEST(FallbackPanelHitTest, ScalesClientPixelsToUnits) {
  PanelState state = expanded_state(3, true);
  state.dpi = 144;
  EXPECT_EQ(hit_test_fallback_item(state, at(90, 70)), 1u);  // unit (60, 46): the route picker
  EXPECT_EQ(hit_test_fallback_item(state, at(89, 70)), std::nullopt);  // unit 59
  state.dpi = 96;
  EXPECT_EQ(hit_test_fallback_item(state, at(548, 20)), std::nullopt);  // right edge excluded
  EXPECT_EQ(hit_test_fallback_item(state, at(547, 32)), 0u);
  EXPECT_EQ(hit_test_fallback_item(state, at(-5, -5)), std::nullopt);
}

class FallbackInputTest : public ::testing::Test {
 protected:
  void key(std::uintptr_t code, std::intptr_t lparam = 0) {
    handle_fallback_input(state, kWindow, platform::MSG_KEYDOWN, code, lparam, calls);
  }
  void press(std::int32_t x, std::int32_t y) {
    handle_fallback_input(state, kWindow, platform::MSG_LBUTTONDOWN, 0, at(x, y), calls);
  }
  void release(std::int32_t x, std::int32_t y) {
    handle_fallback_input(state, kWindow, platform::MSG_LBUTTONUP, 0, at(x, y), calls);
  }

  PanelState state = expanded_state(17, false);
  InMemoryPanelWindow calls;
};

TEST_F(FallbackInputTest, KeysMoveTheFocusAndWrap) {
  ASSERT_EQ(build_fallback_items(state).size(), 3u);
  const struct {
    std::uintptr_t key;
    bool shift;
    std::uint64_t focus;
  } steps[] = {
      {platform::KEY_TAB, true, 2},    {platform::KEY_TAB, false, 0},
      {platform::KEY_RIGHT, false, 1}, {platform::KEY_DOWN, false, 2},
      {platform::KEY_DOWN, false, 0},  {platform::KEY_LEFT, false, 2},
      {platform::KEY_UP, false, 1},    {platform::KEY_HOME, false, 0},
      {platform::KEY_END, false, 2},
  };
  for (const auto& step : steps) {
    calls.shift = step.shift;
    key(step.key);
    EXPECT_EQ(state.focus, step.focus) << "key " << step.key << " shift " << step.shift;
  }
  EXPECT_EQ(calls.posted.size(), std::size(steps));  // a refresh for each
  EXPECT_EQ(calls.invalidations, static_cast<int>(std::size(steps)));

  key('A');
  EXPECT_EQ(calls.posted.size(), std::size(steps));  // other keys ask for nothing
}

TEST_F(FallbackInputTest, HeldEnterActivatesOnce) {
  state.focus = 1;  // the sites switch, on
  key(platform::KEY_RETURN);
  key(platform::KEY_RETURN, platform::KEY_REPEAT_BIT);
  key(platform::KEY_SPACE, platform::KEY_REPEAT_BIT);
  EXPECT_EQ(calls.posted, (std::vector<WindowMessage>{command(104, 0), kRefresh}));
}

TEST_F(FallbackInputTest, EscapeLeavesAListOrClosesTheSettings) {
  state.view = PanelView::route_list;
  state.focus = 5;
  key(platform::KEY_ESCAPE);
  EXPECT_EQ(state.view, PanelView::main);
  EXPECT_EQ(state.focus, 0u);
  EXPECT_EQ(calls.posted, (std::vector<WindowMessage>{kRefresh}));
  key(platform::KEY_ESCAPE);
  EXPECT_EQ(calls.posted, (std::vector<WindowMessage>{kRefresh, command(101, 0), kRefresh}));
}

TEST_F(FallbackInputTest, ClicksActivateOnlyWhenPressAndReleaseMeet) {
  press(20, 50);     // the sites switch
  release(450, 50);  // over the quit item
  EXPECT_EQ(state.focus, 1u);
  EXPECT_FALSE(state.pressed.has_value());
  EXPECT_EQ(calls.posted, (std::vector<WindowMessage>{kRefresh, kRefresh}));

  state.show_extra = false;
  press(20, 50);
  release(21, 51);
  EXPECT_EQ(calls.posted.back(), kRefresh);
  EXPECT_EQ(calls.posted[calls.posted.size() - 2], command(104, 1));  // off: asks to show
}

TEST_F(FallbackInputTest, PickersOpenListsAndChoosingAnEntryPostsIt) {
  state.pickers = true;
  state.choice = 4;
  press(100, 50);
  release(100, 50);
  EXPECT_EQ(state.view, PanelView::route_list);
  EXPECT_EQ(state.focus, 4u);
  press(300, 300);  // entry 17, right column, last row
  release(300, 300);
  EXPECT_EQ(state.view, PanelView::main);
  EXPECT_EQ(calls.posted[calls.posted.size() - 2], command(102, 17));

  state.overview = true;
  press(400, 50);
  release(400, 50);
  EXPECT_EQ(state.view, PanelView::mode_list);
  EXPECT_EQ(state.focus, 1u);
  press(500, 10);  // back
  release(500, 10);
  EXPECT_EQ(state.view, PanelView::main);
}

TEST_F(FallbackInputTest, CollapsedPanelIgnoresInput) {
  state.expanded = false;
  key(platform::KEY_TAB);
  key(platform::KEY_ESCAPE);
  press(10, 10);
  release(10, 10);
  EXPECT_TRUE(calls.posted.empty());
  EXPECT_EQ(calls.invalidations, 0);
  EXPECT_EQ(state.focus, 0u);
}

TEST_F(FallbackInputTest, StaleFocusActivatesNothing) {
  state.focus = 7;  // beyond the three items
  key(platform::KEY_RETURN);
  EXPECT_EQ(calls.posted, (std::vector<WindowMessage>{kRefresh}));
}

TEST(FallbackPanelPaint, CollapsedStripAndFocusFrame) {
  PanelState state;
  state.status = "대기 중";
  state.collapsed_width = 100;
  platform::RecordingPainter strip;
  paint_fallback_panel(state, strip);
  ASSERT_EQ(strip.shapes.size(), 3u);
  EXPECT_EQ(strip.shapes[0].rect, (UnitRect{0, 0, 100, 26}));
  EXPECT_EQ(strip.shapes[0].rgb, 0x020617u);
  EXPECT_EQ(strip.shapes[1].text, "대기 중");
  EXPECT_EQ(strip.shapes[1].rect, (UnitRect{7, 0, 61, 26}));
  EXPECT_EQ(strip.shapes[2].text, "F9");
  EXPECT_EQ(strip.shapes[2].rect, (UnitRect{71, 0, 93, 26}));
  EXPECT_EQ(strip.shapes[2].align, platform::TextAlign::right);

  PanelState expanded = expanded_state(2, false);
  expanded.view = PanelView::exit_confirmation;
  expanded.focus = 1;
  platform::RecordingPainter dialog;
  paint_fallback_panel(expanded, dialog);
  // Background, question, "취소" fill and text, then the focused "종료": frame, inset, text.
  ASSERT_EQ(dialog.shapes.size(), 7u);
  EXPECT_EQ(dialog.shapes[1].text, "오버레이를 종료할까요?");
  EXPECT_EQ(dialog.shapes[4].rect, (UnitRect{285, 55, 377, 87}));
  EXPECT_EQ(dialog.shapes[4].rgb, 0xFCD34Du);
  EXPECT_EQ(dialog.shapes[5].rect, (UnitRect{286, 56, 376, 86}));
  EXPECT_EQ(dialog.shapes[5].rgb, 0x991B1Bu);
}

TEST(FallbackPanelPaint, TheFooterCarriesTheWholeCaptureExclusionWarning) {
  // After a route's name the warning does not fit the status line's 415 units.
  const struct {
    std::string status;
    std::string footer;
  } cases[] = {
      {std::string("메마른 평원 · 남부 보르낙 순환로") + STATUS_SEPARATOR +
           STATUS_NO_CAPTURE_EXCLUSION,
       STATUS_NO_CAPTURE_EXCLUSION},
      {STATUS_NO_CAPTURE_EXCLUSION, STATUS_NO_CAPTURE_EXCLUSION},
      {"미니맵 경로 안내 중", "문의와 제안은 배포 페이지에 남겨 주세요"},
  };
  for (const auto& c : cases) {
    PanelState state = expanded_state(2, true);
    state.status = c.status;
    platform::RecordingPainter painter;
    paint_fallback_panel(state, painter);
    std::vector<std::string> footers;
    for (const auto& shape : painter.shapes) {
      if (shape.rect == UnitRect{0, 110, 560, 135}) footers.push_back(shape.text);
    }
    EXPECT_EQ(footers, std::vector<std::string>{c.footer}) << c.status;
  }
}

TEST(CenterDockedPanel, OnlyWhileAChildOfTheDesktopWindow) {
  InMemoryPanelWindow calls;
  constexpr platform::WindowHandle desktop = 7;
  calls.client_sizes[kWindow] = {560, 140};
  calls.client_sizes[desktop] = {1001, 700};
  center_docked_panel(kWindow, desktop, calls);
  EXPECT_TRUE(calls.moves.empty());
  calls.parents[kWindow] = desktop;
  center_docked_panel(kWindow, desktop, calls);
  EXPECT_EQ(calls.moves, (std::vector<std::pair<std::int32_t, std::int32_t>>{{220, 0}}));
}

}  // namespace
}  // namespace zn
