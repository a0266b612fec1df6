// Cairo drawing over an RGB picture: the picture is copied into an image surface, drawn
// on, and copied back.
#pragma once

#include "assetgen/picture.hpp"

#include <cairo.h>

#include <string>

namespace zn::assetgen {

class ScreenCanvas {
 public:
  explicit ScreenCanvas(Picture& picture);
  ~ScreenCanvas();
  ScreenCanvas(const ScreenCanvas&) = delete;
  ScreenCanvas& operator=(const ScreenCanvas&) = delete;

  cairo_t* cr() { return cr_; }
  // Korean text in NanumGothic Bold; (x, y) is the left end of the baseline.
  void text(const std::string& text, double x, double y, double size, double r, double g, double b);
  double text_width(const std::string& text, double size);
  // Writes the drawing back into the picture.
  void finish();

 private:
  Picture& picture_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

}  // namespace zn::assetgen
