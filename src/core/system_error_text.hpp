// How a system error is shown to the user: the system's description, a blank and the code
// as an HRESULT in parentheses, e.g. "Not enough memory resources are available to process
// this command. (HRESULT(80070008))"; the code alone, "HRESULT(80070008)", when the system
// has no description.
#pragma once

#include <cstdint>
#include <string>

namespace zn {

// HRESULT_FROM_WIN32: 0 stays 0, values that are already HRESULTs pass unchanged.
std::uint32_t hresult_from_win32(std::uint32_t code);
std::string system_error_text(std::uint32_t code);
// The form of the fatal start-up and message-loop errors: the description, then
// " (os error ", the code and ")"; the parenthesis alone when there is no description.
std::string os_error_text(std::uint32_t code);

}  // namespace zn
