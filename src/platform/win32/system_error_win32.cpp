#include <windows.h>

#include "platform/system_error.hpp"
#include "platform/win32/wide_text.hpp"

namespace zn::platform {

std::optional<std::string> system_error_description(SystemErrorCode code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return std::nullopt;
  std::wstring_view text(buffer, length);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  std::optional<std::string> description = from_wide(text);
  LocalFree(buffer);
  if (description && description->empty()) return std::nullopt;
  return description;
}

}  // namespace zn::platform
