// The lenient route metadata reader over any text.
#include "core/route_terrain_info.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = zn::fuzz::input(data, size);
  if (!zn::route_terrain_info(text).empty()) {
    zn::fuzz::require(zn::fuzz::is_json(text), "metadata is only read from valid JSON");
  }
  return 0;
}
