#include "core/app_data_dir.hpp"

#include "platform/cpu.hpp"
#include "platform/file_system.hpp"

namespace zn {

std::optional<std::string> app_data_dir() {
  const std::optional<std::string> local = platform::environment_variable("LOCALAPPDATA");
  // A relative value would put our files in or above the working folder.
  if (!local || !platform::is_absolute_path(*local)) return std::nullopt;
  return platform::join_path(*local, APP_DATA_FOLDER_NAME);
}

}  // namespace zn
