/*
 * Turns the panel's state into JSON for the settings page and the page's messages into panel
 * commands. handle_page_message runs a message through two checks: parse_page_message for its
 * shape, then page_message_command for its action and value. Only a message that passes both is
 * posted to the panel window; others are dropped without a reply. The commands are not carried out
 * here, and the page's navigation is limited by the two filters at the end.
 */
#include "shell/page_contract.hpp"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "core/json_readers.hpp"
#include "core/json_stream.hpp"
#include "shell/panel_commands.hpp"

namespace zn {
namespace {

// Reads a single value: null empties the target, a string is moved into it, and other events are a
// type error. The target is held by reference and must outlive the reader.
class OptionalTextReader final : public ValueReader {
 public:
  explicit OptionalTextReader(std::optional<std::string>& out) : out_(out) {}
  Reaction on(JsonEvent& event) override {
    if (event.kind == JsonEvent::Kind::value) {
      if (std::holds_alternative<std::nullptr_t>(event.value)) {
        out_.reset();
        return finished();
      }
      if (auto* text = std::get_if<std::string>(&event.value)) {
        out_ = std::move(*text);
        return finished();
      }
    }
    return invalid_type(event, "a string or null");
  }

 private:
  std::optional<std::string>& out_;
};

// The false that ends the second entry lets the member be left out, in which case the message
// keeps its empty value.
constexpr std::array<RecordField<PageMessage>, 2> MESSAGE_FIELDS{{
    {"action", [](PageMessage& m) { return read_text(m.action); }},
    {"value",
     [](PageMessage& m) -> std::unique_ptr<ValueReader> {
       return std::make_unique<OptionalTextReader>(m.value);
     },
     false},
}};

// Digits only, no sign or space; leading zeros are harmless.
std::optional<std::uint16_t> route_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint16_t number = 0;
  // A number too large for 16 bits is an error and does not wrap, so "65536" gives none. The test
  // of end turns away trailing text such as "3x", while "007" gives 7.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// An empty optional equals neither text, so a missing value gives none as well.
std::optional<std::intptr_t> switch_value(const std::optional<std::string>& value) {
  if (value == "1") return 1;
  if (value == "0") return 0;
  return std::nullopt;
}

}  // namespace

std::string page_state_json(const PanelState& state, std::uint32_t epoch,
                            std::uint32_t confirm_request) {
  nlohmann::json routes = nlohmann::json::array();
  // Starts at 1 because entry 0 is the automatic choice, which the page sees as an empty "choice".
  // The values are the numbers the page sends back: the first route is "1".
  for (std::size_t i = 1; i < state.choices.size(); ++i) {
    routes.push_back({{"name", state.choices[i]}, {"value", std::to_string(i)}});
  }
  // Each item is a pair that starts with a string, which is what makes the library build an object
  // here and not an array.
  const nlohmann::json object = {
      {"choice", state.choice == 0 ? std::string() : std::to_string(state.choice)},
      {"confirmRequest", confirm_request},
      {"epoch", epoch},
      {"isLocked", false},
      {"overview", state.overview},
      {"pickers", state.pickers},
      {"routeName", ""},
      {"routes", std::move(routes)},
      {"showExtra", state.show_extra},
      {"status", state.status},
  };
  // Text that is not UTF-8 cannot come from the atlas or the status texts; if it ever did,
  // replacing it keeps the page working.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<PageMessage> parse_page_message(std::string_view text) {
  PageMessage message;
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // A failed read can leave the message partly filled, so none is returned in its place.
  if (!read_json_text(bytes, read_record<PageMessage>("struct Message", MESSAGE_FIELDS, message))) {
    return std::nullopt;
  }
  return message;
}

std::optional<PanelCommand> page_message_command(const PageMessage& message) {
  const std::string& action = message.action;
  if (action == "ready") return PanelCommand{COMMAND_PAGE_READY, 0};
  if (action == "close") return PanelCommand{COMMAND_CLOSE_SETTINGS, 0};
  if (action == "exit") return PanelCommand{COMMAND_EXIT, 0};
  if (action == "hide") return PanelCommand{COMMAND_HIDE_OVERLAY, 0};
  // An empty value and "0" both mean the automatic choice. Other numbers pass up to 65535, since
  // the count of routes is not known here. Without a value this block is skipped and the action
  // ends at the last return.
  if (action == "route" && message.value) {
    if (message.value->empty()) return PanelCommand{COMMAND_CHOOSE_ROUTE, 0};
    if (const auto number = route_number(*message.value)) {
      return PanelCommand{COMMAND_CHOOSE_ROUTE, *number};
    }
    return std::nullopt;
  }
  // Shared by the two switches below; when the value is neither "1" nor "0", both tests fail and
  // the result is none.
  const auto value = switch_value(message.value);
  if (action == "mode" && value) return PanelCommand{COMMAND_CHOOSE_MODE, *value};
  if (action == "extra" && value) return PanelCommand{COMMAND_SHOW_EXTRA, *value};
  return std::nullopt;
}

void handle_page_message(std::string_view text, platform::WindowHandle panel_window,
                         platform::PanelCalls& calls) {
  const auto message = parse_page_message(text);
  if (!message) return;
  const auto command = page_message_command(*message);
  if (!command) return;
  calls.post(panel_window, PANEL_COMMAND_MESSAGE, command->command, command->argument);
}

bool filter_page_navigation(std::string_view url, bool& first_content) {
  if (url == "about:blank") return true;
  if (url.size() >= 14 && url.starts_with("data:text/html")) {
    // Hands back the old flag while clearing it, so the first such address gets true and a later
    // one, even with the same content, gets false.
    return std::exchange(first_content, false);
  }
  return false;
}

bool deny_new_window(std::string_view) { return false; }

}  // namespace zn
