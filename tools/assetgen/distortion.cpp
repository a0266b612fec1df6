/*
 * Applies tone, vignette, blur and noise to a box of an RGB picture in place, and stretches a
 * whole picture into a box of another. The work is shared out by rows through parallel_for, and
 * each row's task writes only to that row of the picture. Boxes are not clipped, so they must lie
 * inside the picture. Each call rounds its result to bytes, so the order of several calls affects
 * the outcome.
 */
#include "assetgen/distortion.hpp"

#include "assetgen/noise.hpp"
#include "assetgen/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zn::assetgen {

namespace {

// Adding 0.5 before the cut rounds to the nearest value, 10.6 to 11, and the clamp keeps the cast
// within a byte: -3 gives 0.
std::uint8_t to_byte(double v) {
  return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

// Three bytes per pixel, row by row. The casts come before the multiplication, so the index is not
// computed in int.
std::uint8_t* pixel(Picture& p, int x, int y) {
  return &p.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                    static_cast<std::size_t>(x)) *
                   3];
}

// per_pixel runs for several rows at the same time, so it may write only to the pixel it is given
// and must merely read what it captures.
template <class PerPixel>
void for_box(Picture& picture, const PixelBox& box, PerPixel per_pixel) {
  parallel_for(static_cast<std::size_t>(box.height), [&](std::size_t row) {
    const int y = box.y + static_cast<int>(row);
    for (int x = box.x; x < box.x + box.width; ++x) {
      per_pixel(pixel(picture, x, y), x, y);
    }
  });
}

// Lanczos kernel of radius 2. At 0 the formula would divide zero by zero, hence the early 1. At
// 0.5 it gives about 0.57; between 1 and 2 it is negative, which sharpens edges.
double lanczos(double t) {
  constexpr double a = 2.0;
  if (t == 0.0) {
    return 1.0;
  }
  if (std::fabs(t) >= a) {
    return 0.0;
  }
  const double pt = M_PI * t;
  return a * std::sin(pt) * std::sin(pt / a) / (pt * pt);
}

}  // namespace

void apply_tone(Picture& picture, const PixelBox& box, double tint, double gamma,
                double brightness) {
  // A warm cast that grows with the saturation; bright pixels leave the grey range first.
  const double warm[3] = {1.0 + 0.22 * tint, 1.0 + 0.03 * tint, 1.0 - 0.28 * tint};
  // A channel's result depends only on its own byte, so 3 x 256 entries replace a pow call for
  // each channel of each pixel.
  std::uint8_t table[3][256];
  for (int k = 0; k < 3; ++k) {
    for (int v = 0; v < 256; ++v) {
      // The cap comes before the gamma: with a tint of 1, red 200 becomes 244, but 220 would be
      // 268.4 and stops at 255.
      const double c = std::min(255.0, v * warm[k]);
      table[k][v] = to_byte(255.0 * std::pow(c / 255.0, gamma) * brightness);
    }
  }
  for_box(picture, box, [&](std::uint8_t* p, int, int) {
    for (int k = 0; k < 3; ++k) {
      p[k] = table[k][p[k]];
    }
  });
}

void apply_vignette(Picture& picture, const PixelBox& box, double strength) {
  const double cx = box.x + 0.5 * box.width;
  const double cy = box.y + 0.5 * box.height;
  // Half the width, and below it half the height, so dx and dy run from about -1 to 1 across the
  // box. The factor is then 1 in the centre, 1 - strength / 2 in the middle of an edge and 1 -
  // strength in a corner.
  const double corner = cx - box.x;
  const double corner_y = cy - box.y;
  for_box(picture, box, [&](std::uint8_t* p, int x, int y) {
    const double dx = (x + 0.5 - cx) / corner;
    const double dy = (y + 0.5 - cy) / corner_y;
    const double f = 1.0 - strength * 0.5 * (dx * dx + dy * dy);
    for (int k = 0; k < 3; ++k) {
      p[k] = to_byte(p[k] * f);
    }
  });
}

void gaussian_blur(Picture& picture, const PixelBox& box, double sigma) {
  // Below this sigma a neighbour's weight is under exp(-200), so nothing would change, and a sigma
  // of 0 would divide by zero. An empty box would give the clamps below an upper limit of -1.
  if (sigma < 0.05 || box.width <= 0 || box.height <= 0) {
    return;
  }
  // Three sigmas to each side: a sigma of 1.2 gives a radius of 4 and 9 weights.
  const int radius = static_cast<int>(std::ceil(3.0 * sigma));
  std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
  double sum = 0.0;
  for (int i = -radius; i <= radius; ++i) {
    sum += std::exp(-0.5 * i * i / (sigma * sigma));
  }
  for (int i = -radius; i <= radius; ++i) {
    // Dividing by the sum makes the weights add up to 1 although the tails are cut off, so a flat
    // area keeps its brightness.
    kernel[static_cast<std::size_t>(i + radius)] =
        static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)) / sum);
  }
  // Rows, then columns, in floats; the box edge repeats.
  const auto line = static_cast<std::size_t>(box.width) * 3;
  std::vector<float> rows(line * static_cast<std::size_t>(box.height));
  parallel_for(static_cast<std::size_t>(box.height), [&](std::size_t r) {
    // The row with its edge pixels repeated radius times on both sides, so that the filter loop
    // needs no clamping.
    std::vector<float> padded(
        (static_cast<std::size_t>(box.width) + 2 * static_cast<std::size_t>(radius)) * 3);
    const std::uint8_t* src = pixel(picture, box.x, box.y + static_cast<int>(r));
    for (int i = -radius; i < box.width + radius; ++i) {
      const std::uint8_t* p = src + static_cast<std::size_t>(std::clamp(i, 0, box.width - 1)) * 3;
      for (int k = 0; k < 3; ++k) {
        padded[static_cast<std::size_t>(i + radius) * 3 + static_cast<std::size_t>(k)] = p[k];
      }
    }
    float* out = &rows[r * line];
    for (std::size_t j = 0; j < line; ++j) {
      float acc = 0.0f;
      for (std::size_t t = 0; t < kernel.size(); ++t) {
        // Steps of 3 stay within one colour channel. padded[j] lies radius pixels to the left of
        // output byte j, so the middle weight falls on the pixel itself.
        acc += kernel[t] * padded[j + t * 3];
      }
      out[j] = acc;
    }
  });
  // Needs the first pass finished for the whole box, since a row here reads up to radius rows
  // above and below. It reads only from rows, so the picture can be overwritten.
  parallel_for(static_cast<std::size_t>(box.height), [&](std::size_t r) {
    std::vector<float> acc(line, 0.0f);
    for (int t = -radius; t <= radius; ++t) {
      const auto j =
          static_cast<std::size_t>(std::clamp(static_cast<int>(r) + t, 0, box.height - 1));
      const float w = kernel[static_cast<std::size_t>(t + radius)];
      const float* in = &rows[j * line];
      for (std::size_t i = 0; i < line; ++i) {
        acc[i] += w * in[i];
      }
    }
    std::uint8_t* out = pixel(picture, box.x, box.y + static_cast<int>(r));
    for (std::size_t i = 0; i < line; ++i) {
      out[i] = static_cast<std::uint8_t>(std::clamp(acc[i] + 0.5f, 0.0f, 255.0f));
    }
  });
}

void add_noise(Picture& picture, double sigma, std::uint64_t seed) {
  add_noise(picture, {0, 0, picture.width, picture.height}, sigma, seed);
}

void add_noise(Picture& picture, const PixelBox& box, double sigma, std::uint64_t seed) {
  if (sigma <= 0.0) {
    return;
  }
  // Gaussian values at evenly spaced quantiles (Box-Muller pairs), drawn by a hash of the
  // pixel position.
  constexpr int kTable = 4096;
  std::vector<double> gauss(kTable);
  for (int i = 0; i < kTable / 2; ++i) {
    // Taken at the middle of each step, so u1 is never 0 and the logarithm stays finite. The
    // smallest, 0.5 / 2048, limits the noise to about 4.08 sigma.
    const double u1 = (i + 0.5) / (kTable / 2);
    const double rho = std::sqrt(-2.0 * std::log(u1));
    const double angle = 2.0 * M_PI * hash_unit(i, 0, 99);
    gauss[static_cast<std::size_t>(2 * i)] = sigma * rho * std::cos(angle);
    gauss[static_cast<std::size_t>(2 * i + 1)] = sigma * rho * std::sin(angle);
  }
  for_box(picture, box, [&](std::uint8_t* p, int x, int y) {
    // Pure black pixels stay black.
    if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
      return;
    }
    // y and x fill separate halves of the 64 bits, so the noise at a position depends only on it
    // and the seed, not on which thread draws it or in what order.
    std::uint64_t bits =
        mix_bits(seed ^ (static_cast<std::uint64_t>(y) << 32 | static_cast<std::uint32_t>(x)));
    for (int k = 0; k < 3; ++k) {
      // An index into 4096 entries uses the lowest 12 bits; shifting by 16 gives the next channel
      // bits of its own, so the three channels vary separately.
      p[k] = to_byte(p[k] + gauss[bits % kTable]);
      bits >>= 16;
    }
  });
}

// Stretches the whole source over the box, without keeping its aspect. source must not be the
// picture written to, as its rows are read while others are being filled.
void resample_into(const Picture& source, Picture& target, const PixelBox& box,
                   ResampleFilter filter) {
  struct Tap {
    int index;
    double weight;
  };
  // The filter is separable: taps along each axis, weights summing to 1.
  auto taps = [&](int cells, int limit, double step) {
    std::vector<std::vector<Tap>> out(static_cast<std::size_t>(cells));
    for (int c = 0; c < cells; ++c) {
      // Centre of the output cell in source cells: with a step of 2, cell 0 lies at 0.5, so
      // bilinear weighs source cells 0 and 1 equally. The reach does not grow with the step, so a
      // strong reduction passes over some source pixels.
      const double u = (c + 0.5) * step - 0.5;
      auto& list = out[static_cast<std::size_t>(c)];
      if (filter == ResampleFilter::nearest) {
        list.push_back({std::clamp(static_cast<int>(std::lround(u)), 0, limit - 1), 1.0});
        continue;
      }
      const int reach = filter == ResampleFilter::bilinear ? 1 : 2;
      const int u0 = static_cast<int>(std::floor(u));
      double total = 0.0;
      for (int i = u0 - reach + 1; i <= u0 + reach; ++i) {
        const double w = filter == ResampleFilter::bilinear ? std::max(0.0, 1.0 - std::fabs(u - i))
                                                            : lanczos(u - i);
        // The weight belongs to the distance before clamping, so beyond the border the edge pixel
        // stands in, possibly in several taps.
        list.push_back({std::clamp(i, 0, limit - 1), w});
        total += w;
      }
      for (Tap& t : list) {
        // Lanczos weights add up only roughly to 1; without the division a flat area would show a
        // pattern.
        t.weight /= total;
      }
    }
    return out;
  };
  const auto columns = taps(box.width, source.width, static_cast<double>(source.width) / box.width);
  const auto rows =
      taps(box.height, source.height, static_cast<double>(source.height) / box.height);
  parallel_for(static_cast<std::size_t>(box.height), [&](std::size_t r) {
    std::uint8_t* out = pixel(target, box.x, box.y + static_cast<int>(r));
    for (std::size_t c = 0; c < columns.size(); ++c, out += 3) {
      double acc[3] = {0, 0, 0};
      for (const Tap& ty : rows[r]) {
        for (const Tap& tx : columns[c]) {
          const std::uint8_t* s = source.at(tx.index, ty.index);
          const double w = ty.weight * tx.weight;
          acc[0] += w * s[0];
          acc[1] += w * s[1];
          acc[2] += w * s[2];
        }
      }
      for (int k = 0; k < 3; ++k) {
        // Negative Lanczos weights can take the sum below 0 or above 255, which to_byte clamps.
        out[k] = to_byte(acc[k]);
      }
    }
  });
}

}  // namespace zn::assetgen
