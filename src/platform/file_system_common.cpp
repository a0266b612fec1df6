// What both sides' file systems share.
#include <algorithm>

#include "platform/file_system.hpp"

namespace zn::platform {

bool make_room(std::vector<std::uint8_t>& buffer, std::size_t filled, std::size_t max_bytes) {
  if (filled < buffer.size()) return true;
  if (buffer.size() > max_bytes) return false;
  constexpr std::size_t SMALLEST_GROWTH = 4096;
  const std::size_t grown = buffer.size() + std::max(buffer.size(), SMALLEST_GROWTH);
  buffer.resize(std::min(grown, max_bytes + 1));
  return true;
}

}  // namespace zn::platform
