/*
 * Pins down what the native panel and its web page exchange. State goes out as compact JSON with
 * sorted keys. Messages come in as text, are parsed, turned into a numeric command and posted to
 * the panel window; anything unusable posts nothing. The last test covers navigation, where a flag
 * owned by the caller lets a single data page through.
 */
#include "shell/page_contract.hpp"

#include <gtest/gtest.h>

#include "platform/in_memory_panel_window.hpp"
#include "shell/panel_commands.hpp"

namespace zn {
namespace {

// The automatic choice is left out of the routes, and the others carry their index in choices as a
// string, so the first real route has the value "1". Choice 0 is written as an empty string.
TEST(PageStateJson, SortedCompactAndEscaped) {
  PanelState state;
  state.choices = {AUTOMATIC_ROUTE_CHOICE, "케지스탄 · 북부", "a\"b\\c"};
  state.status = "줄\n\t\x01끝";
  state.pickers = true;
  EXPECT_EQ(
      page_state_json(state, 3, 1),
      "{\"choice\":\"\",\"confirmRequest\":1,\"epoch\":3,\"isLocked\":false,"
      "\"overview\":false,\"pickers\":true,\"routeName\":\"\",\"routes\":["
      "{\"name\":\"케지스탄 · 북부\",\"value\":\"1\"},{\"name\":\"a\\\"b\\\\c\",\"value\":\"2\"}],"
      "\"showExtra\":true,\"status\":\"줄\\n\\t\\u0001끝\"}");
  state.choice = 2;
  state.overview = true;
  state.show_extra = false;
  // Just the automatic entry is left, so routes is empty, yet choice is still written as "2": it
  // is not checked against the list.
  state.choices.resize(1);
  EXPECT_EQ(page_state_json(state, 0, 0),
            "{\"choice\":\"2\",\"confirmRequest\":0,\"epoch\":0,\"isLocked\":false,"
            "\"overview\":true,\"pickers\":true,\"routeName\":\"\",\"routes\":[],"
            "\"showExtra\":false,\"status\":\"줄\\n\\t\\u0001끝\"}");
}

// Every message from the page is outside input: only the exact forms below post anything.
TEST(PageMessages, OnlyKnownActionsWithUsableValuesPostCommands) {
  // The command numbers are literals, so renumbering a command fails here. An empty route value
  // means argument 0, and 65535 is the largest accepted. Route numbers may have leading zeros, so
  // "007" is 7, but mode and extra take exactly "0" or "1". An array is read as action, then
  // value. Unknown fields are ignored, whereas a repeated action or value rejects the message.
  const struct {
    std::string text;
    std::optional<PanelCommand> command;
  } cases[] = {
      {R"({"action":"ready"})", PanelCommand{107, 0}},
      {R"({"action":"ready","value":"x"})", PanelCommand{107, 0}},
      {R"({"action":"close"})", PanelCommand{101, 0}},
      {R"({"action":"exit","value":null})", PanelCommand{106, 0}},
      {R"({"action":"hide","extra":[1,{"a":2}]})", PanelCommand{108, 0}},
      {R"({"action":"route","value":""})", PanelCommand{102, 0}},
      {R"({"action":"route","value":"3"})", PanelCommand{102, 3}},
      {R"({"action":"route","value":"65535"})", PanelCommand{102, 65535}},
      {R"({"action":"route","value":"007"})", PanelCommand{102, 7}},
      {R"(["route","5"])", PanelCommand{102, 5}},
      {R"({"action":"mode","value":"1"})", PanelCommand{103, 1}},
      {R"({"action":"mode","value":"0"})", PanelCommand{103, 0}},
      {R"({"action":"extra","value":"1"})", PanelCommand{104, 1}},
      {R"({"value":"0","action":"extra"})", PanelCommand{104, 0}},
      // Unknown or misspelt actions.
      {R"({"action":"Ready"})", std::nullopt},
      {R"({"action":"quit"})", std::nullopt},
      {R"({"action":""})", std::nullopt},
      // Unusable values.
      {R"({"action":"route","value":"abc"})", std::nullopt},
      {R"({"action":"route","value":"70000"})", std::nullopt},
      {R"({"action":"route","value":"65536"})", std::nullopt},
      {R"({"action":"route","value":"99999999999999999999999"})", std::nullopt},
      {R"({"action":"route","value":"-1"})", std::nullopt},
      {R"({"action":"route","value":"+3"})", std::nullopt},
      {R"({"action":"route","value":" 3"})", std::nullopt},
      {R"({"action":"route","value":"3 "})", std::nullopt},
      {R"({"action":"route"})", std::nullopt},
      {R"({"action":"mode","value":"true"})", std::nullopt},
      {R"({"action":"mode","value":"2"})", std::nullopt},
      {R"({"action":"mode"})", std::nullopt},
      {R"({"action":"extra","value":"true"})", std::nullopt},
      {R"({"action":"extra","value":"01"})", std::nullopt},
      // Wrong types.
      {R"({"action":"route","value":3})", std::nullopt},
      {R"({"action":"mode","value":1})", std::nullopt},
      {R"({"action":"extra","value":true})", std::nullopt},
      {R"({"action":7})", std::nullopt},
      {R"({"action":null})", std::nullopt},
      {R"({"action":["close"]})", std::nullopt},
      // Not a message at all.
      {R"({"value":"1"})", std::nullopt},
      {R"({"action":"close","action":"exit"})", std::nullopt},
      {R"({"action":"mode","value":"1","value":"0"})", std::nullopt},
      {R"(["close","1","2"])", std::nullopt},
      {R"("close")", std::nullopt},
      {R"({"action":"close"} x)", std::nullopt},
      {R"({"action":"close")", std::nullopt},
      {"", std::nullopt},
      {"\xff\xfe", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto message = parse_page_message(c.text);
    // Parsing and mapping can each refuse: {"action":"quit"} has a valid shape but no command,
    // while broken JSON fails in the first step.
    const auto got = message ? page_message_command(*message) : std::nullopt;
    EXPECT_EQ(got, c.command) << c.text;

    platform::InMemoryPanelWindow calls;
    // Sends the same text down the whole path to confirm that it posts exactly what the two
    // separate steps produced, to the window given here.
    handle_page_message(c.text, 0x51, calls);
    if (c.command) {
      ASSERT_EQ(calls.posted.size(), 1u) << c.text;
      // The command travels as the first message parameter and its argument as the second.
      EXPECT_EQ(calls.posted[0],
                (platform::WindowMessage{0x51, PANEL_COMMAND_MESSAGE, c.command->command,
                                         c.command->argument}));
    } else {
      EXPECT_TRUE(calls.posted.empty()) << c.text;
    }
  }
}

// Covers a value of 1,048,576 digits, which must not wrap round into a valid number, and 100,001
// nested brackets, which must not exhaust the stack.
TEST(PageMessages, OversizedValuesChangeNothing) {
  platform::InMemoryPanelWindow calls;
  const std::string huge(1 << 20, '7');
  // The raw string ends with the opening quote of the value; the closing one comes after the
  // digits.
  handle_page_message(R"({"action":"route","value":")" + huge + "\"}", 1, calls);
  handle_page_message(R"({"action":"mode","value":")" + huge + "\"}", 1, calls);
  handle_page_message("[" + std::string(100000, '['), 1, calls);
  EXPECT_TRUE(calls.posted.empty());
}

TEST(PageNavigation, OnlyTheFirstPageContentAndBlank) {
  // Passed by reference: the filter clears it when it lets the data page through, and about:blank
  // leaves it as it is.
  bool first = true;
  EXPECT_TRUE(filter_page_navigation("about:blank", first));
  // One byte short of the data:text/html prefix, so it is refused without using up the first page.
  EXPECT_FALSE(filter_page_navigation("data:text/htm", first));  // 13 bytes
  EXPECT_TRUE(first);
  EXPECT_TRUE(filter_page_navigation("data:text/html;charset=utf-8,<p>", first));
  // The same address is refused now, because the first page has been spent.
  EXPECT_FALSE(filter_page_navigation("data:text/html;charset=utf-8,<p>", first));
  EXPECT_TRUE(filter_page_navigation("about:blank", first));
  bool fresh = true;
  EXPECT_FALSE(filter_page_navigation("https://example.org/", fresh));
  // The blank address must match exactly, and the data prefix is case-sensitive, as the next line
  // shows.
  EXPECT_FALSE(filter_page_navigation("about:blank#x", fresh));
  EXPECT_FALSE(filter_page_navigation("DATA:text/html,x", fresh));
  EXPECT_TRUE(fresh);
  // New windows are refused even for the blank address that navigation allows.
  EXPECT_FALSE(deny_new_window("about:blank"));
}

}  // namespace
}  // namespace zn
