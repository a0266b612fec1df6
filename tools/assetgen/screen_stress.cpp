/*
 * Picks the stress kind by seed modulo 4, so seeds 4 to 7 give panels, fog, icons and blur in
 * turn.
 */
#include "assetgen/screen_stress.hpp"

#include "assetgen/noise.hpp"

namespace zn::assetgen {

StressDistortion stress_distortion(int seed) {
  Random random(mix_bits(static_cast<std::uint64_t>(seed) + 0x57e55ULL));
  StressDistortion out;
  switch (seed % 4) {
    case 0:
      out.kind = "panels";
      out.distortion.panels = random.uniform(0.6, 0.9);
      break;
    case 1:
      out.kind = "fog";
      out.distortion.fog = random.uniform(0.5, 0.8);
      break;
    case 2:
      out.kind = "icons";
      out.distortion.icons = random.uniform(2.0, 3.0);
      break;
    // Takes remainder 3, and also any negative remainder.
    default:
      out.kind = "blur";
      out.distortion.blur = 2.0;
      break;
  }
  return out;
}

}  // namespace zn::assetgen
