// Seeded, non-periodic noise: every lattice value is a hash of its coordinates, so no
// pattern ever repeats across the map.
#pragma once

#include <cstdint>

namespace zn::assetgen {

std::uint64_t mix_bits(std::uint64_t x);
// A hash of a lattice point, uniform in [0, 1).
double hash_unit(std::int64_t ix, std::int64_t iy, std::uint64_t seed);

// A noise value with its gradient (d/dx, d/dy).
struct NoiseValue {
  double value = 0.0;
  double dx = 0.0;
  double dy = 0.0;
};

// Gradient noise, roughly in [-0.7, 0.7], one feature per unit.
double gradient_noise(double x, double y, std::uint64_t seed);
NoiseValue gradient_noise_with_gradient(double x, double y, std::uint64_t seed);

struct FractalNoise {
  std::uint64_t seed = 0;
  double frequency = 1.0;
  int octaves = 6;
  double gain = 0.5;
};

// Sum of octaves; each octave is rotated and its frequency is multiplied by a non-integer
// factor, so octaves never line up.
double fractal(const FractalNoise& noise, double x, double y);
// The same sums with their gradients.
NoiseValue fractal_with_gradient(const FractalNoise& noise, double x, double y);
NoiseValue ridged_with_gradient(const FractalNoise& noise, double x, double y);
// Ridged variant: 1 - |noise| per octave, giving sharp crests, in about [0, 1].
double ridged(const FractalNoise& noise, double x, double y);

// A small deterministic random source (splitmix64).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  double uniform();                      // [0, 1)
  double uniform(double lo, double hi);  // [lo, hi)
  int integer(int lo, int hi);           // [lo, hi]

 private:
  std::uint64_t state_;
};

}  // namespace zn::assetgen
