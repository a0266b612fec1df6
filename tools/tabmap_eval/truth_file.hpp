// What a screen's ground-truth file says about a Tab map: the capture's size and the part of
// the whole map that it spans (none on a dungeon map).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zn::eval {

// Whole-map units: x in map widths, y in map heights.
struct MapRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// Where a template lies on the capture, in the Tab-map convention (fractions of the capture).
struct TemplatePlacement {
  std::uint64_t index = 0;
  double scale = 0;
  double x = 0;
  double y = 0;
};

struct TabMapTruth {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<MapRect> map_rect;
  // The template the view was chosen for, when the file names one that is on screen.
  std::optional<TemplatePlacement> subject;
};

// `width` and `height` positive integers; `map_rect` [x, y, width, height] with a positive
// size, or null or absent (a dungeon map); `kind`, when present, "world_map" (a truth of
// another kind of screen is an error); `subject` a template index, found among `templates` (objects
// with `index`, `scale`, `x`, `y`). Other keys are ignored.
std::expected<TabMapTruth, std::string> parse_tab_map_truth(std::string_view text);
// The error names the file.
std::expected<TabMapTruth, std::string> read_tab_map_truth(const std::filesystem::path& path);

}  // namespace zn::eval
