// The running sums of a Pearson correlation over (a, b) pairs, kept in double whatever the
// samples are, so that two places correlating the same pairs get the same r.
#pragma once

#include <cmath>
#include <optional>

namespace zn {

struct PearsonSums {
  double n = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;

  void add(double a, double b) {
    n += 1;
    sa += a;
    sb += b;
    saa += a * a;
    sbb += b * b;
    sab += a * b;
  }

  // r, or none unless the variance of each side per sample reaches min_sample_variance
  // (n Σx² − (Σx)² ≥ min_sample_variance n²) and is above 0.
  std::optional<double> correlation(double min_sample_variance) const {
    const double floor = min_sample_variance * n * n;
    const double var_a = n * saa - sa * sa;
    const double var_b = n * sbb - sb * sb;
    const double product = var_a * var_b;
    if (!(var_a >= floor && var_b >= floor && product > 0)) return std::nullopt;
    return (n * sab - sa * sb) / std::sqrt(product);
  }
};

}  // namespace zn
