#include "core/utf8_lossy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zn {
namespace {

std::string lossy(std::string_view bytes) {
  return utf8_lossy({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

TEST(Utf8Lossy, KeepsUtf8AndReplacesEachMaximalIllFormedSubsequence) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string_view in;
    std::string out;
  } cases[] = {
      {"sanctuary-overview", "sanctuary-overview"},
      {"\xEC\xBC\x80\xF0\x9F\x98\x80", "\xEC\xBC\x80\xF0\x9F\x98\x80"},  // 3- and 4-byte forms
      {"a\xFFz", "a" + fffd + "z"},
      {"\xC0\xAF", fffd + fffd},                        // overlong lead, then a lone continuation
      {"\xE2\x82z", fffd + "z"},                        // truncated sequence is one subpart
      {"\xF0\x9F\x98", fffd},                           // truncated at the end
      {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate: second byte out of range
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
      {"\xE0\xA0\xC2\xA9", fffd + "\xC2\xA9"},          // next lead starts anew
  };
  for (const auto& c : cases) EXPECT_EQ(lossy(c.in), c.out) << testing::PrintToString(c.in);
}

}  // namespace
}  // namespace zn
