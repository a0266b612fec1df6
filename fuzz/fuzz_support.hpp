// What the fuzz targets share: the properties they check and the zlib wrapping they need.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

namespace zn::fuzz {

inline std::span<const std::uint8_t> input(const std::uint8_t* data, std::size_t size) {
  return {data, size};
}

// A broken property is a finding like a crash: libFuzzer keeps the input that shows it.
inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

inline bool is_json(std::span<const std::uint8_t> text) {
  return nlohmann::json::accept(text.begin(), text.end());
}

// One zlib stream of the bytes at the fastest level, so the reader's window sees them as given.
inline std::vector<std::uint8_t> zlib_stream(std::span<const std::uint8_t> bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 1) != Z_OK) {
    std::abort();
  }
  out.resize(size);
  return out;
}

}  // namespace zn::fuzz
