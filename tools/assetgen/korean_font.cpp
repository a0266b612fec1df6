/*
 * Loads a single Cairo face through FreeType on first use and hands the same pointer to later
 * callers, who share it and must not destroy it.
 */
#include "assetgen/korean_font.hpp"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

namespace zn::assetgen {

std::expected<cairo_font_face_t*, std::string> korean_font() {
  static std::once_flag once;
  static cairo_font_face_t* face = nullptr;
  // Runs once even with several threads calling. A failed load is not tried again: face stays null
  // and later calls return the same error.
  std::call_once(once, [] {
    FT_Library library = nullptr;
    FT_Face ft_face = nullptr;
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, kKoreanFontPath, 0, &ft_face) != 0) {
      return;
    }
    // Both stay for the life of the process, like the face that uses them.
    face = cairo_ft_font_face_create_for_ft_face(ft_face, 0);
  });
  if (face == nullptr) {
    return std::unexpected(std::string("cannot load the Korean font ") + kKoreanFontPath +
                           " (Debian package fonts-nanum)");
  }
  return face;
}

void set_stable_font_options(cairo_t* cr) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  // With metrics hinting off, glyph advances are not rounded to whole pixels.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

}  // namespace zn::assetgen
