// The stand-in knows the words of the few codes that its fakes report.
#include "platform/system_error.hpp"

namespace zn::platform {

std::optional<std::string> system_error_description(SystemErrorCode code) {
  switch (code) {
    case 6:
      return "The handle is invalid.";
    case 8:
      return "Not enough memory resources are available to process this command.";
    default:
      return std::nullopt;
  }
}

}  // namespace zn::platform
