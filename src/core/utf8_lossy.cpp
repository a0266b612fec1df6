/*
 * Copies bytes into a string that is well-formed UTF-8 whatever the input. The lead byte sets how
 * many continuation bytes must follow and the range of the first, which shuts out overlong forms,
 * surrogates and values above U+10FFFF. A sequence that breaks off becomes one replacement
 * character, and reading resumes at the byte that broke it.
 */
#include "core/utf8_lossy.hpp"

#include <cstddef>

namespace zn {
namespace {

constexpr const char* REPLACEMENT = "\xEF\xBF\xBD";

struct Lead {
  std::size_t continuations;
  std::uint8_t second_low;  // allowed range of the byte after the lead
  std::uint8_t second_high;
};

// Leads that can start a well-formed sequence; the others are ill-formed on their own.
bool lead_of(std::uint8_t byte, Lead& lead) {
  // ED lies within E1 to EF, so its narrower range has to be tested first.
  if (byte >= 0xC2 && byte <= 0xDF)
    lead = {1, 0x80, 0xBF};
  else if (byte == 0xE0)
    lead = {2, 0xA0, 0xBF};
  else if (byte == 0xED)
    lead = {2, 0x80, 0x9F};
  else if (byte >= 0xE1 && byte <= 0xEF)
    lead = {2, 0x80, 0xBF};
  else if (byte == 0xF0)
    lead = {3, 0x90, 0xBF};
  else if (byte >= 0xF1 && byte <= 0xF3)
    lead = {3, 0x80, 0xBF};
  else if (byte == 0xF4)
    lead = {3, 0x80, 0x8F};
  else
    return false;
  return true;
}

}  // namespace

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t byte = bytes[i];
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    Lead lead{};
    if (!lead_of(byte, lead)) {
      out += REPLACEMENT;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    for (std::size_t k = 0; k < lead.continuations && end < bytes.size(); ++k, ++end) {
      const std::uint8_t low = k == 0 ? lead.second_low : 0x80;
      const std::uint8_t high = k == 0 ? lead.second_high : 0xBF;
      if (bytes[end] < low || bytes[end] > high) break;
    }
    // For E2 82 41 the loop stops at 41 with end - i = 2 instead of 3: one replacement, then 41 is
    // read as a character.
    if (end - i == lead.continuations + 1) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), end - i);
    } else {
      out += REPLACEMENT;
    }
    i = end;
  }
  return out;
}

}  // namespace zn
