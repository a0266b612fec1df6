/*
 * Provides repeatable noise and random numbers, all derived from mix_bits. Lattice points are
 * hashed with a seed to pick gradients, gradient noise blends the four around a point, and the
 * fractal and ridged forms sum octaves of it. The variants with gradients also return exact
 * derivatives by carrying the chain rule through each step. The noise functions depend only on
 * their arguments and a fixed table, so they can run in parallel and in any order, whereas Random
 * advances its own state with each draw.
 */
#include "assetgen/noise.hpp"

#include <cmath>

namespace zn::assetgen {

// Each step can be undone, the multipliers being odd, so different inputs give different outputs.
// Zero maps to zero.
std::uint64_t mix_bits(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

namespace {

std::uint64_t lattice_hash(std::int64_t ix, std::int64_t iy, std::uint64_t seed) {
  // Negative coordinates wrap to large unsigned values, which is well defined and keeps them
  // distinct.
  return mix_bits(static_cast<std::uint64_t>(ix) * 0x9E3779B97F4A7C15ULL ^
                  static_cast<std::uint64_t>(iy) * 0xC2B2AE3D27D4EB4FULL ^
                  seed * 0xD1B54A32D192ED03ULL);
}

// Sixteen unit gradients, evenly spread over the circle.
struct Gradients {
  double x[16];
  double y[16];
  Gradients() {
    for (int i = 0; i < 16; ++i) {
      // The step is 2 pi / 16, and the offset of 0.1 keeps the gradients off the axes.
      x[i] = std::cos(i * 0.39269908169872414 + 0.1);
      y[i] = std::sin(i * 0.39269908169872414 + 0.1);
    }
  }
};

const Gradients& gradients() {
  // Initialised once even when threads race to the first call, and never destroyed, so it stays
  // valid until the program ends.
  static const Gradients& g = *new Gradients();
  return g;
}

// Runs from 0 to 1 with zero first and second derivatives at both ends, so neighbouring cells join
// without a visible crease.
double fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

}  // namespace

double hash_unit(std::int64_t ix, std::int64_t iy, std::uint64_t seed) {
  // Keeps the top 53 bits, which a double holds exactly, so the result lies in [0, 1) and never
  // reaches 1.
  return static_cast<double>(lattice_hash(ix, iy, seed) >> 11) * 0x1.0p-53;
}

NoiseValue gradient_noise_with_gradient(double x, double y, std::uint64_t seed) {
  const Gradients& g = gradients();
  // floor rather than a plain cast, which would round negatives towards zero: -0.25 belongs to
  // cell -1 with offset 0.75. The coordinates must be finite and fit a 64-bit integer.
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const auto ix = static_cast<std::int64_t>(fx);
  const auto iy = static_cast<std::int64_t>(fy);
  const double dx = x - fx;
  const double dy = y - fy;
  unsigned k[4];
  // The top four bits of each corner's hash choose one of the 16 gradients.
  k[0] = static_cast<unsigned>(lattice_hash(ix, iy, seed) >> 60);
  k[1] = static_cast<unsigned>(lattice_hash(ix + 1, iy, seed) >> 60);
  k[2] = static_cast<unsigned>(lattice_hash(ix, iy + 1, seed) >> 60);
  k[3] = static_cast<unsigned>(lattice_hash(ix + 1, iy + 1, seed) >> 60);
  const double n00 = g.x[k[0]] * dx + g.y[k[0]] * dy;
  const double n10 = g.x[k[1]] * (dx - 1.0) + g.y[k[1]] * dy;
  const double n01 = g.x[k[2]] * dx + g.y[k[2]] * (dy - 1.0);
  const double n11 = g.x[k[3]] * (dx - 1.0) + g.y[k[3]] * (dy - 1.0);
  const double u = fade(dx);
  const double v = fade(dy);
  // The derivative of fade(), 30 t^2 (t - 1)^2, which is 1.875 at t = 0.5.
  const double du = 30.0 * dx * dx * (dx * (dx - 2.0) + 1.0);
  const double dv = 30.0 * dy * dy * (dy * (dy - 2.0) + 1.0);
  const double a = n00 + u * (n10 - n00);
  const double b = n01 + u * (n11 - n01);
  // The product rule along x: the corner gradients are blended by u, and du accounts for the
  // change of the weight itself. In ay and by that term is missing because u does not depend on y;
  // dv enters at the return.
  const double ax = g.x[k[0]] + du * (n10 - n00) + u * (g.x[k[1]] - g.x[k[0]]);
  const double ay = g.y[k[0]] + u * (g.y[k[1]] - g.y[k[0]]);
  const double bx = g.x[k[2]] + du * (n11 - n01) + u * (g.x[k[3]] - g.x[k[2]]);
  const double by = g.y[k[2]] + u * (g.y[k[3]] - g.y[k[2]]);
  return {a + v * (b - a), ax + v * (bx - ax), ay + dv * (b - a) + v * (by - ay)};
}

double gradient_noise(double x, double y, std::uint64_t seed) {
  return gradient_noise_with_gradient(x, y, seed).value;
}

namespace {

// Per-octave rotation (about 37 degrees) and frequency step.
constexpr double kRotCos = 0.7986355100472928;
constexpr double kRotSin = 0.6018150231520483;
// Not a whole number, so the lattices of successive octaves do not line up.
constexpr double kLacunarity = 2.0371;

// The next octave's coordinates: rotated, scaled and shifted.
void next_octave(double& px, double& py) {
  const double rx = kRotCos * px - kRotSin * py;
  const double ry = kRotSin * px + kRotCos * py;
  // Gradient noise is zero at lattice points, and without the shift (0, 0) would map to itself and
  // be zero in each octave.
  px = rx * kLacunarity + 17.31;
  py = ry * kLacunarity - 5.77;
}

template <class Shape>
double octaves_sum(const FractalNoise& noise, double x, double y, Shape shape) {
  // Dividing by the summed amplitudes keeps the range of a single octave: gain 0.5 and 4 octaves
  // give a norm of 1.875. At least one octave is needed, or this divides zero by zero. Seeds and
  // coordinates must advance as in octaves_sum_with_gradient, or the two disagree on the value.
  double sum = 0.0;
  double amplitude = 1.0, norm = 0.0;
  double px = x * noise.frequency;
  double py = y * noise.frequency;
  for (int o = 0; o < noise.octaves; ++o) {
    sum += amplitude *
           shape(gradient_noise(px, py, noise.seed + static_cast<std::uint64_t>(o) * 7919));
    norm += amplitude;
    amplitude *= noise.gain;
    next_octave(px, py);
  }
  return sum / norm;
}

// Octave sums with gradients: the chain of rotations and scalings is tracked as a 2 x 2
// Jacobian so each octave's gradient maps back to the input coordinates.
template <class Shape>
NoiseValue octaves_sum_with_gradient(const FractalNoise& noise, double x, double y, Shape shape) {
  NoiseValue sum;
  double amplitude = 1.0;
  double norm = 0.0;
  double px = x * noise.frequency;
  double py = y * noise.frequency;
  // j00 and j01 are the derivatives of px by x and y, j10 and j11 those of py. The first octave is
  // only scaled.
  double j00 = noise.frequency, j01 = 0.0, j10 = 0.0, j11 = noise.frequency;
  for (int o = 0; o < noise.octaves; ++o) {
    const NoiseValue n = shape(
        gradient_noise_with_gradient(px, py, noise.seed + static_cast<std::uint64_t>(o) * 7919));
    sum.value += amplitude * n.value;
    sum.dx += amplitude * (j00 * n.dx + j10 * n.dy);
    sum.dy += amplitude * (j01 * n.dx + j11 * n.dy);
    norm += amplitude;
    amplitude *= noise.gain;
    next_octave(px, py);
    // Applies the rotation and scaling of next_octave to the Jacobian; its shift has no
    // derivative. New values go to temporaries because both rows need the old ones.
    const double n00 = kLacunarity * (kRotCos * j00 - kRotSin * j10);
    const double n01 = kLacunarity * (kRotCos * j01 - kRotSin * j11);
    const double n10 = kLacunarity * (kRotSin * j00 + kRotCos * j10);
    const double n11 = kLacunarity * (kRotSin * j01 + kRotCos * j11);
    j00 = n00;
    j01 = n01;
    j10 = n10;
    j11 = n11;
  }
  return {sum.value / norm, sum.dx / norm, sum.dy / norm};
}

}  // namespace

NoiseValue fractal_with_gradient(const FractalNoise& noise, double x, double y) {
  return octaves_sum_with_gradient(noise, x, y, [](NoiseValue n) { return n; });
}

NoiseValue ridged_with_gradient(const FractalNoise& noise, double x, double y) {
  return octaves_sum_with_gradient(noise, x, y, [](NoiseValue n) {
    const double sign = n.value < 0.0 ? -1.0 : 1.0;
    // Peaks at 1 where the noise crosses zero: 0.25 gives r = 0.6, a value of 0.36 and a factor d
    // of -1.92. Must match the shape in ridged().
    const double r = 1.0 - std::fabs(n.value) * 1.6;
    const double d = 2.0 * r * -1.6 * sign;
    return NoiseValue{r * r, d * n.dx, d * n.dy};
  });
}

double fractal(const FractalNoise& noise, double x, double y) {
  return octaves_sum(noise, x, y, [](double n) { return n; });
}

double ridged(const FractalNoise& noise, double x, double y) {
  return octaves_sum(noise, x, y, [](double n) {
    const double r = 1.0 - std::fabs(n) * 1.6;
    return r * r;
  });
}

std::uint64_t Random::next() {
  // The increment is odd, so the state passes through all 2^64 values before it repeats.
  state_ += 0x9E3779B97F4A7C15ULL;
  return mix_bits(state_);
}

double Random::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

double Random::uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

int Random::integer(int lo, int hi) {
  // Both ends are included: integer(3, 5) takes a remainder of 0 to 2 and returns 3 to 5. hi must
  // not be below lo, and hi - lo + 1 must fit an int.
  return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
}

}  // namespace zn::assetgen
