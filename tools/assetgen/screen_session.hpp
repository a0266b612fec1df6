// A play session of 30 s at 60 frames a second: walking in the play view, the Tab map opened
// (still, a drag, a zoom step) and closed, walking on, a loading screen, a dungeon's Tab map
// and walking in the dungeon. Every frame's ground truth is kept; the play view's scene is
// written in full twice a second and its minimap corner on every frame.
#pragma once

#include "assetgen/screen.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace zn::assetgen {

inline constexpr int kSessionFramesPerSecond = 60;

// DIR/truth.json lists every frame: "file" (a full picture), and in the play view
// "minimap_file" with "minimap_box" [x, y, width, height], the corner to paste over it.
std::expected<int, std::string> write_session(const World& world, std::uint64_t seed,
                                              const std::filesystem::path& folder);

}  // namespace zn::assetgen
