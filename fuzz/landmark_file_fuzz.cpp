// Landmark files: what is accepted is valid JSON and comes back bit for bit once written.
#include <bit>
#include <cmath>

#include "fuzz_support.hpp"
#include "minimap/landmark_file.hpp"

namespace {

bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = zn::fuzz::input(data, size);
  const auto landmark = zn::parse_landmark(bytes);
  if (!landmark) return 0;
  zn::fuzz::require(zn::fuzz::is_json(bytes), "an accepted landmark is valid JSON");
  const auto text = zn::serialize_landmark(*landmark);
  zn::fuzz::require(text.has_value(), "an accepted landmark can be written");
  const auto again = zn::parse_landmark(
      {reinterpret_cast<const std::uint8_t*>(text->data()), text->size()});
  zn::fuzz::require(again.has_value(), "a written landmark reads back");
  zn::fuzz::require(same_bits(again->cx, landmark->cx) && same_bits(again->cy, landmark->cy) &&
                        same_bits(again->span, landmark->span) &&
                        again->terrain == landmark->terrain,
                    "a landmark round-trips bit for bit");
  return 0;
}
