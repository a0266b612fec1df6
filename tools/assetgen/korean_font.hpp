// The Korean font that labels are drawn with (NanumGothic Bold from Debian's fonts-nanum),
// loaded from its file so no font configuration can swap it.
#pragma once

#include <cairo.h>

#include <expected>
#include <string>

namespace zn::assetgen {

inline constexpr const char* kKoreanFontPath =
    "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";

// A Cairo font face valid for the whole process; an error when the font is missing.
std::expected<cairo_font_face_t*, std::string> korean_font();

// Cairo settings that make text rendering the same on every run: grey anti-aliasing,
// no hinting.
void set_stable_font_options(cairo_t* cr);

}  // namespace zn::assetgen
