// The data files built into the program (see assets/embed.list).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zn {

// The bytes of the asset named like its path under assets/ (for example
// "atlas.json.zlib"); empty when no such asset is embedded.
std::span<const std::uint8_t> embedded_asset(std::string_view name);

}  // namespace zn
