// The program's folder under the user's local application data folder.
#pragma once

#include <optional>
#include <string>

namespace zn {

inline constexpr const char* APP_DATA_FOLDER_NAME = "com.zuraruriri.vornak";

// LOCALAPPDATA joined with APP_DATA_FOLDER_NAME; none when the variable is not set or is no
// absolute path (empty, ".", "relative/dir" would put our files in or above the working
// folder). Never created here.
std::optional<std::string> app_data_dir();

}  // namespace zn
