// What the Linux canvas last showed, since there are no layered windows to show it on.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/desktop.hpp"

namespace zn::platform {

struct StandinPresentation {
  WindowHandle window = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;  // a copy, as the window would keep it
};

std::optional<StandinPresentation>& standin_last_presentation();

}  // namespace zn::platform
