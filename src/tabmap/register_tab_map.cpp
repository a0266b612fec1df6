#include "tabmap/register_tab_map.hpp"

namespace zn {

RankedMatch register_tab_map(const RgbaImage&, std::span<const std::uint64_t>, std::int8_t,
                             const CancelFlag&, RegistrationStage* answered_by) {
  if (answered_by != nullptr) *answered_by = RegistrationStage::none;
  return {};
}

}  // namespace zn
