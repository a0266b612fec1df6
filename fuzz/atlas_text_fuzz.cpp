// The atlas reader over any JSON text, wrapped in a zlib stream; texts beyond 32 KiB cross
// the inflate window.
#include "core/atlas.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = zn::fuzz::input(data, size);
  if (zn::load_atlas(zn::fuzz::zlib_stream(text))) {
    zn::fuzz::require(zn::fuzz::is_json(text), "an accepted atlas is valid JSON");
  }
  return 0;
}
