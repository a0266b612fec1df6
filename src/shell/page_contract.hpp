// What the panel host and the settings page say to each other: the state pushed into the
// page, and the messages the page posts back, which are outside input and checked in full.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/panel_calls.hpp"
#include "shell/panel_state.hpp"

namespace zn {

// The page's state as compact JSON, members sorted by name.
std::string page_state_json(const PanelState& state, std::uint32_t epoch,
                            std::uint32_t confirm_request);

struct PageMessage {
  std::string action;
  std::optional<std::string> value;  // absent or null: none
};

// A JSON object with `action` and optionally `value`, or the same two as an array; none for
// anything else, a member given twice included.
std::optional<PageMessage> parse_page_message(std::string_view text);

struct PanelCommand {
  std::uint16_t command = 0;
  std::intptr_t argument = 0;
  friend bool operator==(const PanelCommand&, const PanelCommand&) = default;
};

// None for an unknown action or an unusable value.
std::optional<PanelCommand> page_message_command(const PageMessage& message);

// Posts the command a page message asks for to the panel window; ignores anything else.
void handle_page_message(std::string_view text, platform::WindowHandle panel_window,
                         platform::PanelCalls& calls);

// Allows about:blank always, and the page's own content once: `first_content` is cleared
// by the navigation it allows.
bool filter_page_navigation(std::string_view url, bool& first_content);
bool deny_new_window(std::string_view url);

}  // namespace zn
