// The asset generator's development screens as the captures the overlay works on, with
// their ground truth as Tab-map candidates (linux only: the generator is not part of the
// windows build).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "assetgen/screen.hpp"
#include "core/match_candidate.hpp"
#include "core/rgba_image.hpp"
#include "core/template_set.hpp"

namespace zn::test {

inline RgbaImage to_rgba(const assetgen::Picture& picture) {
  RgbaImage image{
      static_cast<std::uint32_t>(picture.width), static_cast<std::uint32_t>(picture.height), {}};
  image.pixels.reserve(std::size_t{image.width} * image.height * 4);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = picture.at(x, y);
      const bool grey = picture.channels == 1;
      image.pixels.insert(image.pixels.end(), {p[0], grey ? p[0] : p[1], grey ? p[0] : p[2], 255});
    }
  }
  return image;
}

// Every colour channel mirrored: the map's contrast inverted.
inline RgbaImage inverted(RgbaImage image) {
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) image.pixels[i + c] = 255 - image.pixels[i + c];
  }
  return image;
}

// The truth of one template as a luminance candidate in the Tab-map convention.
inline MatchCandidate as_candidate(const assetgen::TemplateTruth& t) {
  MatchCandidate c;
  c.template_index = static_cast<std::uint64_t>(t.index);
  c.scale = static_cast<float>(t.scale);
  c.x = static_cast<float>(t.x);
  c.y = static_cast<float>(t.y);
  c.kind = PlaneKind::luminance;
  return c;
}

// The share of the template's rectangle on the screen, relative to the most of it that
// could be (a template larger than the screen can at most fill it).
inline double visible_share(const assetgen::TemplateTruth& t, const assetgen::ScreenTruth& screen) {
  const double aspect = template_set().at(static_cast<std::size_t>(t.index)).aspect;
  const double h = t.scale * screen.width / screen.height / aspect;
  const double w = std::max(std::min(t.x + t.scale, 1.0) - std::max(t.x, 0.0), 0.0);
  const double v = std::max(std::min(t.y + h, 1.0) - std::max(t.y, 0.0), 0.0);
  return w * v / (std::min(h, 1.0) * std::min(t.scale, 1.0));
}

// The route area the screen shows between the given widths and at least mostly on screen;
// the truth also lists areas that only touch the screen's edge.
inline std::optional<assetgen::TemplateTruth> shown_route(const assetgen::ScreenTruth& screen,
                                                          double min_widths, double max_widths,
                                                          double min_visible_share) {
  for (const assetgen::TemplateTruth& t : screen.templates) {
    if (t.index == 0 || t.scale < min_widths || t.scale > max_widths) continue;
    if (visible_share(t, screen) >= min_visible_share) return t;
  }
  return std::nullopt;
}

// The map view a Tab-map screen was rendered with, from its truth.
inline assetgen::MapView view_of(const assetgen::ScreenTruth& screen) {
  const assetgen::WorldRect& shown = *screen.map_rect;
  assetgen::MapView view;
  view.pixels_per_unit = screen.width / shown.width;
  view.origin_x = -shown.x * view.pixels_per_unit;
  view.origin_y = -shown.y * view.pixels_per_unit / assetgen::kSanctuaryAspect;
  return view;
}

}  // namespace zn::test
