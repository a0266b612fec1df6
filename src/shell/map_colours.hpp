// The map's colours (ARGB) by the role they play.
#pragma once

#include <cstdint>

namespace zn::map_colour {

inline constexpr std::uint32_t OUTLINE = 0xFF0B1319;  // under every line, around every dot
inline constexpr std::uint32_t PATH = 0xFFFFD032;     // also the minimap arrow
inline constexpr std::uint32_t SELECTED_PATH = 0xFFFDE047;
inline constexpr std::uint32_t SELECTED_AREA = 0x20FACC15;
inline constexpr std::uint32_t OTHER_AREA = 0x09FACC15;
inline constexpr std::uint32_t ROUTE_SITE = 0xFFFFFFFF;
inline constexpr std::uint32_t WHOLE_MAP_SITE = 0xFFFFDE63;
inline constexpr std::uint32_t EXTRA_SITE = 0xFF5EEAD4;
inline constexpr std::uint32_t WAYPOINT = 0xFF60A5FA;
inline constexpr std::uint32_t PLAYER = 0xFF4ADE80;

}  // namespace zn::map_colour
