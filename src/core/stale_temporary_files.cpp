/*
 * Clears leftovers out of a folder by asking the caller's rule which process wrote each name, and
 * offers a strict number parser for reading such ids.
 */
#include "core/stale_temporary_files.hpp"

#include <charconv>

namespace zn {

std::optional<std::uint32_t> exact_decimal(std::string_view text) {
  // from_chars would accept "007", so leading zeros are refused here, while "0" alone passes. A
  // minus sign, trailing characters and values past 32 bits fail below.
  if (text.empty() || (text.size() > 1 && text.front() == '0') || text.front() == '+') {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void remove_stale_temporary_files(platform::FileSystem& files, const std::string& folder,
                                  const TemporaryFileOwner& owner_of) {
  const auto names = files.list_folder(folder);
  if (!names) return;
  const std::uint32_t self = platform::current_process_id();
  for (const std::string& name : *names) {
    const std::optional<std::uint32_t> owner = owner_of(name);
    if (!owner || (*owner != self && platform::process_is_running(*owner))) continue;
    const std::string path = platform::join_path(folder, name);
    // A folder or other entry with a matching name is left alone.
    const auto status = files.path_status(path);
    if (status && status->kind == platform::PathKind::regular_file) (void)files.remove_file(path);
  }
}

}  // namespace zn
