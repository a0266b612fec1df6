#include "shell/fallback_panel.hpp"

#include "platform/window_messages.hpp"
#include "shell/overlay_request.hpp"
#include "shell/panel_commands.hpp"

namespace zn {
namespace {

using platform::TextAlign;
using platform::UnitRect;

constexpr const char* FOOTER_TEXT = "문의와 제안은 배포 페이지에 남겨 주세요";
constexpr const char* MODE_ROUTE = "현재 순환로";
constexpr const char* MODE_WHOLE_MAP = "성역 전체";

std::int32_t signed_word(std::uintptr_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

void add_list_entries(std::vector<FallbackItem>& items, const std::vector<std::string>& labels,
                      std::uint64_t selected, std::uint16_t command) {
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const bool left_column = i % 2 == 0;
    const auto top = static_cast<std::int32_t>(32 * (i / 2) + 41);
    items.push_back({labels[i],
                     {left_column ? 12 : 283, top, left_column ? 276 : 547, top + 27},
                     i,
                     PANEL_CONTROL,
                     i == selected ? PANEL_ACCENT : PANEL_TEXT,
                     command});
  }
  items.push_back({"돌아가기", {463, 5, 548, 32}, 0, PANEL_BACKGROUND, PANEL_MUTED, ITEM_BACK});
}

void activate(PanelState& state, platform::WindowHandle window, std::size_t index,
              platform::PanelCalls& calls) {
  const std::vector<FallbackItem> items = build_fallback_items(state);
  if (index < items.size()) {
    const FallbackItem& item = items[index];
    if (item.command == ITEM_BACK) {
      state.view = PanelView::main;
      state.focus = 0;
    } else if (item.command == ITEM_OPEN_ROUTE_LIST) {
      state.view = PanelView::route_list;
      state.focus = state.choice;
    } else if (item.command == ITEM_OPEN_MODE_LIST) {
      state.view = PanelView::mode_list;
      state.focus = state.overview ? 1 : 0;
    } else {
      state.view = PanelView::main;
      state.focus = 0;
      calls.post(window, PANEL_COMMAND_MESSAGE, item.command,
                 static_cast<std::intptr_t>(item.argument));
    }
  }
  state.pressed.reset();
}

// False for the keys the panel leaves alone.
bool handle_key(PanelState& state, platform::WindowHandle window, std::uintptr_t key,
                std::intptr_t lparam, platform::PanelCalls& calls) {
  const std::uint64_t n = build_fallback_items(state).size();
  const auto step = [&](bool forward) {
    if (n == 0) return;
    state.focus = forward ? (state.focus + 1) % n : (state.focus + n - 1) % n;
  };
  switch (key) {
    case platform::KEY_TAB:
      step(!calls.shift_down());
      return true;
    case platform::KEY_LEFT:
    case platform::KEY_UP:
      step(false);
      return true;
    case platform::KEY_RIGHT:
    case platform::KEY_DOWN:
      step(true);
      return true;
    case platform::KEY_HOME:
      state.focus = 0;
      return true;
    case platform::KEY_END:
      if (n > 0) state.focus = n - 1;
      return true;
    case platform::KEY_RETURN:
    case platform::KEY_SPACE:
      // A held key activates once and asks for nothing more.
      if ((lparam & platform::KEY_REPEAT_BIT) != 0) return false;
      activate(state, window, static_cast<std::size_t>(state.focus), calls);
      return true;
    case platform::KEY_ESCAPE:
      if (state.view == PanelView::main)
        calls.post(window, PANEL_COMMAND_MESSAGE, COMMAND_CLOSE_SETTINGS, 0);
      state.view = PanelView::main;
      state.focus = 0;
      state.pressed.reset();
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<FallbackItem> build_fallback_items(const PanelState& state) {
  std::vector<FallbackItem> items;
  if (!state.expanded) return items;
  switch (state.view) {
    case PanelView::main: {
      const std::int32_t d = state.pickers ? 140 : 105;
      items.push_back({"설정 닫기 (F9)",
                       {440, 5, 548, 33},
                       0,
                       PANEL_BACKGROUND,
                       PANEL_ACCENT,
                       COMMAND_CLOSE_SETTINGS});
      if (state.pickers) {
        const std::string current =
            state.choice < state.choices.size() ? state.choices[state.choice] : std::string();
        items.push_back(
            {current, {60, 44, 321, 72}, 0, PANEL_CONTROL, PANEL_TEXT, ITEM_OPEN_ROUTE_LIST});
        items.push_back({state.overview ? MODE_WHOLE_MAP : MODE_ROUTE,
                         {376, 44, 548, 72},
                         0,
                         PANEL_CONTROL,
                         PANEL_TEXT,
                         ITEM_OPEN_MODE_LIST});
      }
      items.push_back({state.show_extra ? "경로 외 보르낙 표시  켜짐" : "경로 외 보르낙 표시  꺼짐",
                       {14, d - 61, 199, d - 35},
                       state.show_extra ? 0u : 1u,
                       PANEL_CONTROL,
                       state.show_extra ? PANEL_ACCENT : PANEL_MUTED,
                       COMMAND_SHOW_EXTRA});
      items.push_back({"프로그램 종료",
                       {440, d - 61, 548, d - 35},
                       0,
                       PANEL_BACKGROUND,
                       PANEL_QUIT_TEXT,
                       COMMAND_ASK_EXIT});
      break;
    }
    case PanelView::route_list:
      add_list_entries(items, state.choices, state.choice, COMMAND_CHOOSE_ROUTE);
      break;
    case PanelView::mode_list:
      add_list_entries(items, {MODE_ROUTE, MODE_WHOLE_MAP}, state.overview ? 1 : 0,
                       COMMAND_CHOOSE_MODE);
      break;
    case PanelView::exit_confirmation:
      items.push_back({"취소", {183, 55, 275, 87}, 0, PANEL_CONTROL, PANEL_TEXT, ITEM_BACK});
      items.push_back({"종료", {285, 55, 377, 87}, 0, PANEL_DANGER, PANEL_TEXT, COMMAND_EXIT});
      break;
  }
  return items;
}

UnitSize fallback_panel_size(const PanelState& state) {
  if (!state.expanded) {
    return {static_cast<std::int32_t>(state.collapsed_width), COLLAPSED_HEIGHT};
  }
  switch (state.view) {
    case PanelView::main:
      return {PANEL_WIDTH, state.pickers ? 140 : 105};
    case PanelView::route_list:
      return {PANEL_WIDTH, static_cast<std::int32_t>((state.choices.size() + 1) / 2 * 32 + 50)};
    case PanelView::mode_list:
    case PanelView::exit_confirmation:
      break;
  }
  return {PANEL_WIDTH, 105};
}

std::optional<std::size_t> hit_test_fallback_item(const PanelState& state, std::intptr_t lparam) {
  const auto bits = static_cast<std::uintptr_t>(lparam);
  const auto dpi = static_cast<std::int32_t>(state.dpi);
  const std::int32_t x = signed_word(bits) * 96 / dpi;
  const std::int32_t y = signed_word(bits >> 16) * 96 / dpi;
  const std::vector<FallbackItem> items = build_fallback_items(state);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const UnitRect& r = items[i].rect;
    if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) return i;
  }
  return std::nullopt;
}

void handle_fallback_input(PanelState& state, platform::WindowHandle window, std::uint32_t message,
                           std::uintptr_t wparam, std::intptr_t lparam,
                           platform::PanelCalls& calls) {
  if (!state.expanded) return;
  if (message == platform::MSG_KEYDOWN) {
    if (!handle_key(state, window, wparam, lparam, calls)) return;
  } else if (message == platform::MSG_LBUTTONDOWN) {
    state.pressed = hit_test_fallback_item(state, lparam);
    if (state.pressed) state.focus = *state.pressed;
  } else if (message == platform::MSG_LBUTTONUP) {
    const std::optional<std::size_t> released = hit_test_fallback_item(state, lparam);
    if (state.pressed && released == state.pressed) {
      activate(state, window, *released, calls);
    }
    state.pressed.reset();
  } else {
    return;
  }
  calls.post(window, REFRESH_MESSAGE, 0, 0);
  calls.invalidate(window);
}

void paint_fallback_panel(const PanelState& state, platform::PanelPainter& painter) {
  const UnitSize size = fallback_panel_size(state);
  const std::int32_t w = size.width;
  const std::int32_t h = size.height;
  painter.fill({0, 0, w, h}, PANEL_BACKGROUND);
  if (!state.expanded) {
    painter.text(state.status, {7, 0, w - 39, h}, PANEL_TEXT, TextAlign::left);
    painter.text("F9", {w - 29, 0, w - 7, h}, PANEL_MUTED, TextAlign::right);
  } else if (state.view == PanelView::main) {
    painter.text(state.status, {14, 2, w - 131, 32}, PANEL_TEXT, TextAlign::left);
    painter.fill({12, 37, w - 12, 38}, PANEL_SEPARATOR);
    if (state.pickers) {
      painter.text("순환로", {14, 44, 58, 72}, PANEL_MUTED, TextAlign::left);
      painter.text("지도", {338, 44, 376, 72}, PANEL_MUTED, TextAlign::left);
    }
    // The status line cuts the capture-exclusion warning short after a route's name; the
    // footer, whose wording is ours, then carries it whole.
    const bool warning = state.status.ends_with(STATUS_NO_CAPTURE_EXCLUSION);
    painter.text(warning ? STATUS_NO_CAPTURE_EXCLUSION : FOOTER_TEXT, {0, h - 30, w, h - 5},
                 PANEL_MUTED, TextAlign::centre);
  } else if (state.view == PanelView::exit_confirmation) {
    painter.text("오버레이를 종료할까요?", {12, 10, w - 12, 44}, PANEL_TEXT, TextAlign::centre);
  } else {
    painter.text(state.view == PanelView::route_list ? "순환로" : "지도", {14, 4, 344, 33},
                 PANEL_TEXT, TextAlign::left);
  }
  const std::vector<FallbackItem> items = build_fallback_items(state);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const FallbackItem& item = items[i];
    const UnitRect& r = item.rect;
    if (i == state.focus) {
      painter.fill(r, PANEL_ACCENT);
      painter.fill({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, item.back);
    } else {
      painter.fill(r, item.back);
    }
    painter.text(item.text, r, item.text_colour, TextAlign::centre);
  }
}

void center_docked_panel(platform::WindowHandle panel, platform::WindowHandle desktop_window,
                         platform::PanelCalls& calls) {
  if (calls.parent(panel) != desktop_window) return;
  const auto desktop = calls.client_size(desktop_window);
  const auto own = calls.client_size(panel);
  if (!desktop || !own) return;
  calls.move(panel, (desktop->width - own->width) / 2, 0);
}

}  // namespace zn
