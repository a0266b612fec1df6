// What separates a capture from a clean render: tone, tint, vignette, blur and noise.
// Each works on a box of an RGB picture and is a pure function of its inputs.
#pragma once

#include "assetgen/picture.hpp"
#include "assetgen/screen.hpp"

#include <cstdint>

namespace zn::assetgen {

struct PixelBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Parchment tint of the given saturation, then gamma and brightness.
void apply_tone(Picture& picture, const PixelBox& box, double tint, double gamma,
                double brightness);
// Darkens towards the corners of the box: by `strength` at a corner.
void apply_vignette(Picture& picture, const PixelBox& box, double strength);
void gaussian_blur(Picture& picture, const PixelBox& box, double sigma);
// Gaussian noise of the given sigma, hashed from the pixel position and the seed; pure
// black stays black (pillar boxes, loading screens).
void add_noise(Picture& picture, double sigma, std::uint64_t seed);
// The same noise inside the box only.
void add_noise(Picture& picture, const PixelBox& box, double sigma, std::uint64_t seed);

// Resamples `source` (a picture of the area that the box shows, magnified or not) into
// the box: pixel (i, j) of the box shows source position ((i + 0.5) * sx, (j + 0.5) * sy)
// with sx = source width / box width and the same for y.
void resample_into(const Picture& source, Picture& target, const PixelBox& box,
                   ResampleFilter filter);

}  // namespace zn::assetgen
