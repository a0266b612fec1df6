/*
 * Converts UTF-16 to UTF-8, and filters or trims UTF-8 by code point. Filtering and trimming share
 * a decoder for characters of one to three bytes, which is enough for trimming because all white
 * space lies below U+10000. Bytes it cannot decode are copied by the filter and end the trimming.
 * The trimmed view points into the caller's text, which must outlive it.
 */
#include "core/unicode_text.hpp"

#include <cstdint>

namespace zn {
namespace {

// Each byte after the lead carries six bits: U+AC00 becomes EA B0 80. Surrogates must not be
// passed in; utf16_to_utf8 replaces or combines them first.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point of the well-formed sequence of `length` bytes at `s`, or none.
bool decode_at(std::string_view s, std::size_t length, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  // Reads byte 0 without a size test, so s must not be empty; the loops of both callers ensure
  // that.
  if (length == 1) {
    c = byte(0);
    return c < 0x80;
  }
  if (s.size() < length) return false;
  // Indexed by length: a two-byte lead is 110xxxxx with five payload bits, a three-byte lead
  // 1110xxxx with four.
  static constexpr std::uint8_t lead_mask[] = {0, 0, 0x1F, 0x0F};
  static constexpr std::uint8_t lead_bits[] = {0, 0, 0xC0, 0xE0};
  if ((byte(0) & ~lead_mask[length] & 0xFF) != lead_bits[length]) return false;
  c = byte(0) & lead_mask[length];
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return false;
    // For E3 80 80, c goes from 3 to 0xC0 to 0x3000.
    c = (c << 6) | (byte(i) & 0x3F);
  }
  return true;
}

// Byte length of the well-formed character of up to three bytes that starts `s`, or 0.
std::size_t leading_character_length(std::string_view s, char32_t& c) {
  for (std::size_t length = 1; length <= 3 && length <= s.size(); ++length) {
    if (decode_at(s, length, c)) return length;
  }
  return 0;
}

// Byte length of the white-space character that starts `s`, or 0.
std::size_t leading_space_length(std::string_view s) {
  char32_t c = 0;
  const std::size_t length = leading_character_length(s, c);
  return length != 0 && is_unicode_white_space(c) ? length : 0;
}

// Byte length of the white-space character that ends `s`, or 0.
std::size_t trailing_space_length(std::string_view s) {
  // At most one length can match, since a match needs a lead byte followed only by continuation
  // bytes. The first hit is therefore the whole last character.
  for (std::size_t length = 1; length <= 3 && length <= s.size(); ++length) {
    char32_t c = 0;
    if (decode_at(s.substr(s.size() - length), length, c)) {
      return is_unicode_white_space(c) ? length : 0;
    }
  }
  return 0;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string remove_code_points(std::string_view text, bool (*drop)(char32_t)) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t c = 0;
    const std::size_t length = leading_character_length(text, c);
    // Steps over a single byte. A four-byte character passes through here byte by byte, as none of
    // its bytes starts a shorter one.
    if (length == 0) {
      out += text.front();
      text.remove_prefix(1);
      continue;
    }
    if (!drop(c)) out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra increment skips the
      // low surrogate just used.
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

// Both helpers return 0 for empty text, so text of nothing but white space ends as an empty view.
std::string_view trim_unicode_space(std::string_view text) {
  while (std::size_t n = leading_space_length(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space_length(text)) text.remove_suffix(n);
  return text;
}

}  // namespace zn
