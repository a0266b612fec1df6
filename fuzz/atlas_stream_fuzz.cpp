// The atlas reader over any bytes as its zlib stream, and the piecewise inflater beside the
// whole one.
#include "core/atlas.hpp"
#include "core/inflate.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto stream = zn::fuzz::input(data, size);
  const auto whole = zn::inflate_all(stream);
  std::vector<std::uint8_t> pieces;
  zn::InflateStream inflater(stream);
  for (auto piece = inflater.read(); !piece.empty(); piece = inflater.read()) {
    zn::fuzz::require(piece.size() <= zn::INFLATE_BUFFER_SIZE, "pieces fit the window");
    pieces.insert(pieces.end(), piece.begin(), piece.end());
  }
  zn::fuzz::require(whole.has_value() == !inflater.error().has_value(),
                    "whole and piecewise inflation fail alike");
  if (whole) zn::fuzz::require(*whole == pieces, "whole and piecewise inflation agree");
  if (zn::load_atlas(stream)) {
    zn::fuzz::require(whole && zn::fuzz::is_json(*whole), "an accepted atlas is valid JSON");
  }
  return 0;
}
