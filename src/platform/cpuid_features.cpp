// Processor feature detection through CPUID and XGETBV, the same on both sides.
#include <cpuid.h>

#include "platform/cpu_system.hpp"

namespace zn::platform {

CpuFeatures system_cpu_features() {
  CpuFeatures features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return features;
  features.popcnt = (ecx & bit_POPCNT) != 0;
  const bool osxsave = (ecx & bit_OSXSAVE) != 0;
  const bool avx = (ecx & bit_AVX) != 0;
  const bool fma = (ecx & bit_FMA) != 0;
  bool ymm_saved = false;
  if (osxsave && avx) {
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    ymm_saved = (lo & 0x6) == 0x6;  // XMM and YMM state enabled by the OS
  }
  unsigned eax7 = 0, ebx7 = 0, ecx7 = 0, edx7 = 0;
  const bool avx2_bit = __get_cpuid_count(7, 0, &eax7, &ebx7, &ecx7, &edx7) && (ebx7 & bit_AVX2);
  features.avx2 = ymm_saved && avx2_bit;
  features.fma = ymm_saved && fma;
  return features;
}

}  // namespace zn::platform
