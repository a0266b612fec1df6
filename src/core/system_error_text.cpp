/*
 * Builds two texts for a system error that share the description lookup and differ in how they
 * write the code.
 */
#include "core/system_error_text.hpp"

#include <cstdio>

#include "platform/system_error.hpp"

namespace zn {

std::uint32_t hresult_from_win32(std::uint32_t code) {
  if (code == 0 || (code & 0x80000000u) != 0) return code;
  // Keeps the low 16 bits under the Win32 facility: 8 becomes 0x80070008.
  return (code & 0xFFFFu) | 0x80070000u;
}

std::string system_error_text(std::uint32_t code) {
  // The longest text, "HRESULT(FFFFFFFF)", takes 17 characters and the terminator.
  char hresult[24];
  std::snprintf(hresult, sizeof hresult, "HRESULT(%X)",
                static_cast<unsigned>(hresult_from_win32(code)));
  if (auto description = platform::system_error_description(code);
      description && !description->empty()) {
    return *description + " (" + hresult + ")";
  }
  return hresult;
}

std::string os_error_text(std::uint32_t code) {
  const std::string tail = "(os error " + std::to_string(code) + ")";
  if (auto description = platform::system_error_description(code);
      description && !description->empty()) {
    return *description + " " + tail;
  }
  return tail;
}

}  // namespace zn
