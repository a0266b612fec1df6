// What the vision checks find on every development screen of one kind. Each kind is
// rendered once per test program and only these small results are kept, so that the
// checks of several topics share one rendering.
#pragma once

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assetgen/parallel.hpp"
#include "assetgen/screen_hud.hpp"
#include "core/text_recognition.hpp"
#include "support/development_screens.hpp"
#include "vision/dungeon_label.hpp"
#include "vision/player_marker.hpp"
#include "vision/screen_classification.hpp"

namespace zn::test {

// Recognition reads nothing, so only the label correlation can find a dungeon.
class SilentEngine final : public platform::TextEngine {
 public:
  std::optional<std::string> recognize(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t,
                                       std::chrono::milliseconds) override {
    return std::nullopt;
  }
};

struct ScreenResult {
  zn::ScreenKind kind = zn::ScreenKind::other;
  std::optional<LabelAnswer> label;  // Tab maps only
  // Open-world Tab maps only: the marker's truth and what the search found.
  std::optional<Point> marker_shown;
  std::optional<Point> marker_found;
  double marker_tolerance_px = 0;  // the drawn marker's radius
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

inline ScreenResult check_screen(assetgen::ScreenKind kind, int seed) {
  const assetgen::Screen screen = assetgen::development_screen(kind, seed);
  const RgbaImage frame = to_rgba(screen.picture);
  ScreenResult result;
  result.width = frame.width;
  result.height = frame.height;
  result.kind = classify_screen(frame);
  if (kind == assetgen::ScreenKind::tabmap || kind == assetgen::ScreenKind::dungeon) {
    result.label = dungeon_label_answer(frame, std::chrono::steady_clock::now());
  }
  if (kind == assetgen::ScreenKind::tabmap) {
    result.marker_found = find_player_marker(frame);
    if (screen.truth.marker) {
      result.marker_shown = Point{static_cast<float>(screen.truth.marker->x),
                                  static_cast<float>(screen.truth.marker->y)};
    }
    result.marker_tolerance_px = assetgen::player_marker_radius(screen.truth.height / 936.0);
  }
  return result;
}

// Every development screen of one kind, checked in parallel on first use.
inline const std::vector<ScreenResult>& development_results(assetgen::ScreenKind kind) {
  static std::array<std::unique_ptr<std::vector<ScreenResult>>, 4> cache;
  auto& results = cache.at(static_cast<std::size_t>(kind));
  if (!results) {
    ScopedTextEngineFactory silent([] { return std::make_unique<SilentEngine>(); });
    results = std::make_unique<std::vector<ScreenResult>>(assetgen::kDevelopmentSeeds);
    assetgen::parallel_for(results->size(), [&](std::size_t seed) {
      (*results)[seed] = check_screen(kind, static_cast<int>(seed));
    });
  }
  return *results;
}

}  // namespace zn::test
