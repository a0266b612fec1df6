// Bytes to UTF-8 text, replacing what is not UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zn {

// Every maximal ill-formed subsequence becomes one U+FFFD, as Unicode recommends.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace zn
