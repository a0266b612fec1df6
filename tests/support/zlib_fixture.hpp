// zlib streams made in the tests, for readers that take compressed bytes.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace zn::test {

inline std::vector<std::uint8_t> zlib_compress(const void* data, std::size_t size) {
  uLongf length = compressBound(static_cast<uLong>(size));
  std::vector<std::uint8_t> out(length);
  compress2(out.data(), &length, static_cast<const Bytef*>(data), static_cast<uLong>(size), 9);
  out.resize(length);
  return out;
}

inline std::vector<std::uint8_t> zlib_compress(std::string_view text) {
  return zlib_compress(text.data(), text.size());
}

inline std::vector<std::uint8_t> zlib_compress(const std::vector<std::uint8_t>& bytes) {
  return zlib_compress(bytes.data(), bytes.size());
}

}  // namespace zn::test
