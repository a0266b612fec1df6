#include "tabmap/header_text_cache.hpp"

#include "core/text_recognition.hpp"

namespace zn {
namespace {

// RgbaImage has a single layout, so size and bytes say everything.
bool same_picture(const RgbaImage& a, const RgbaImage& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

}  // namespace

std::optional<std::string> HeaderTextCache::text_of(const RgbaImage& crop) {
  if (!last_ || !same_picture(last_->crop, crop)) last_ = Entry{crop, recognize_text(crop)};
  return last_->text;
}

}  // namespace zn
