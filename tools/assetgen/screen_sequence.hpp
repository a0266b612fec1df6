// Sequences of screens: a walk in the play view (Tab-map visits, steps, a stop, a teleport
// through a loading screen) and Tab-map pans and zoom steps.
#pragma once

#include "assetgen/screen.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

namespace zn::assetgen {

enum class SequenceKind : std::uint8_t { walk, pan };

// Calls `frame` with each screen in order; the screens are rendered one at a time. A walk
// stops after `limit` screens.
void render_sequence(const World& world, SequenceKind kind, std::uint64_t seed,
                     const std::function<void(const Screen&)>& frame,
                     std::size_t limit = std::numeric_limits<std::size_t>::max());

// DIR/frame-0000.png, ... and DIR/truth.json with every frame's ground truth in order.
std::expected<int, std::string> write_sequence(
    const World& world, SequenceKind kind, std::uint64_t seed, const std::filesystem::path& folder,
    std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace zn::assetgen
