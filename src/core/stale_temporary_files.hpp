// Temporary files that a killed writer left behind in one of our folders.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"

namespace zn {

// The id of the process that wrote a temporary file of ours, from its name; none for a
// name of any other kind.
using TemporaryFileOwner = std::function<std::optional<std::uint32_t>(std::string_view name)>;

// The decimal number that is exactly `text` (no sign, no leading zero).
std::optional<std::uint32_t> exact_decimal(std::string_view text);

// Removes the folder's temporary files whose writer is this process or no process at all:
// a writer that is still running may be about to move its file into place. Writers of one
// process write one file at a time, so a file of this process is left from an earlier one
// that had the same id. Failures are ignored.
void remove_stale_temporary_files(platform::FileSystem& files, const std::string& folder,
                                  const TemporaryFileOwner& owner_of);

}  // namespace zn
