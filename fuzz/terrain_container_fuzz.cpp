// The terrain container with its luminance stream. Input: a 4-byte little-endian length of
// the container, the container, then the luminance stream.
#include "core/template_set.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t stated = std::size_t{data[0]} | std::size_t{data[1]} << 8 |
                             std::size_t{data[2]} << 16 | std::size_t{data[3]} << 24;
  const auto rest = zn::fuzz::input(data + 4, size - 4);
  const std::size_t split = std::min(stated, rest.size());
  const auto set = zn::decode_template_set({}, rest.first(split), rest.subspan(split));
  if (!set) return 0;
  for (const zn::TerrainTemplate& entry : *set) {
    const std::size_t cells = entry.width * entry.height;
    zn::fuzz::require(entry.feature.size() == cells, "feature plane is width x height");
    zn::fuzz::require(entry.luminance.size() == cells, "luminance plane is width x height");
  }
  return 0;
}
