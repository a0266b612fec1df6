// The one test that picks the AVX2/FMA kernels. Asked at every decision (it is cheap), so
// that ScopedSystemOverrides can force the scalar paths.
#pragma once

#include "platform/cpu.hpp"

namespace zn {

inline bool fast_kernels_available() {
  const platform::CpuFeatures features = platform::cpu_features();
  return features.avx2 && features.fma;
}

}  // namespace zn
