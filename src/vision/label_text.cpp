#include "vision/label_text.hpp"

#include "core/unicode_text.hpp"

namespace zn {
namespace {

bool is_label_filler(char32_t c) {
  return is_unicode_white_space(c) || c == U',' || c == U'-' || c == U'.' || c == U':' ||
         c == U'_' || c == U'\u00B7';
}

}  // namespace

std::string normalize_label_text(std::string_view text) {
  return remove_code_points(text, is_label_filler);
}

}  // namespace zn
