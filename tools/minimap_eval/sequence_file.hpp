// The ground truth of a screen sequence as the asset generator writes it (truth.json).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/norm_geometry.hpp"

namespace zn::eval {

struct SequenceFrame {
  std::string file;                  // beside truth.json
  std::string kind;                  // "in_game", "world_map" or "other"
  std::optional<Point> player;       // play view: the minimap's centre, whole-map units
  std::uint64_t template_index = 0;  // play view: the route template of the view scale
  double view_scale = 0;             // minimap width over the template's width
  std::optional<Point> marker;       // Tab map: the player's marker, fractions of the capture
};

struct SequenceTruth {
  double frames_per_second = 60;
  std::vector<SequenceFrame> frames;
};

std::expected<SequenceTruth, std::string> parse_sequence_truth(std::string_view text);
std::expected<SequenceTruth, std::string> read_sequence_truth(const std::filesystem::path& folder);

}  // namespace zn::eval
