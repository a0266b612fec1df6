// The user's two display choices, kept in display.json in the application data folder
// between runs.
#pragma once

#include <expected>
#include <string>

#include "platform/file_system.hpp"

namespace zn {

inline constexpr const char* OPTIONS_FILE_NAME = "display.json";

struct Options {
  bool sanctuary = false;   // whole-map overview instead of the route
  bool hide_extra = false;  // hide the sites off the shown route
  bool operator==(const Options&) const = default;
};

// Never fails: anything wrong gives the defaults.
Options load_options(platform::FileSystem& files = platform::system_file_system());
// The error text is for logs only; the caller keeps the options in force either way.
[[nodiscard]] std::expected<void, std::string> save_options(
    bool sanctuary, bool hide_extra, platform::FileSystem& files = platform::system_file_system());

}  // namespace zn
