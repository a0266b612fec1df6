#include "minimap/minimap_matching.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/context_tiles.hpp"
#include "core/template_set.hpp"

namespace zn {
namespace {

constexpr std::size_t OVERVIEW = 0;
constexpr std::size_t ROUTE = 3;
constexpr std::uint32_t PIXELS_PER_CELL = 4;

// A grey minimap crop drawn from a raster: `cells` cells across centred on (x, y) in
// template units, each cell a block of pixels. Places past the raster's edge repeat the
// edge (as a terrain drawing would not).
struct Raster {
  const std::vector<float>* values;
  std::size_t width, height;
  std::size_t border;  // cells around the template's own area
  float to_grey;       // factor from the raster's values to grey levels
  std::size_t template_width, template_height;
};

Raster luminance_of(std::size_t index) {
  const TerrainTemplate& t = template_set().at(index);
  return {&t.luminance, t.width, t.height, 0, 255.0f, t.width, t.height};
}

Raster feature_of(std::size_t index) {
  const TerrainTemplate& t = template_set().at(index);
  return {&t.feature, t.width, t.height, 0, 255.0f, t.width, t.height};
}

Raster tile_of(std::size_t index) {
  const TerrainTemplate& t = template_set().at(index);
  const ContextTile& tile = *context_tile(index);
  return {&tile.values, tile.width, tile.height, CONTEXT_BORDER, 1.0f, t.width, t.height};
}

RgbaImage crop_of(const Raster& r, double x, double y, std::uint64_t cells) {
  const std::uint32_t side = static_cast<std::uint32_t>(cells) * PIXELS_PER_CELL;
  RgbaImage image{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 255)};
  const double left = x * static_cast<double>(r.template_width) - static_cast<double>(cells) / 2 +
                      static_cast<double>(r.border);
  const double top = y * static_cast<double>(r.template_height) - static_cast<double>(cells) / 2 +
                     static_cast<double>(r.border);
  for (std::uint32_t py = 0; py < side; ++py) {
    for (std::uint32_t px = 0; px < side; ++px) {
      const auto col = std::clamp<std::int64_t>(
          static_cast<std::int64_t>(std::floor(left + (px + 0.5) / PIXELS_PER_CELL)), 0,
          static_cast<std::int64_t>(r.width) - 1);
      const auto row = std::clamp<std::int64_t>(
          static_cast<std::int64_t>(std::floor(top + (py + 0.5) / PIXELS_PER_CELL)), 0,
          static_cast<std::int64_t>(r.height) - 1);
      const float v =
          (*r.values)[static_cast<std::size_t>(row) * r.width + static_cast<std::size_t>(col)];
      const auto grey = static_cast<std::uint8_t>(std::clamp(v * r.to_grey, 0.0f, 255.0f));
      std::uint8_t* p = &image.pixels[(std::size_t{py} * side + px) * 4];
      p[0] = p[1] = p[2] = grey;
    }
  }
  return image;
}

double cells_off(const MatchCandidate& c, std::size_t index, double x, double y) {
  const TerrainTemplate& t = template_set().at(index);
  return std::hypot((static_cast<double>(c.x) - x) * static_cast<double>(t.width),
                    (static_cast<double>(c.y) - y) * static_cast<double>(t.height));
}

float scale_of_cells(std::uint64_t cells, std::size_t index) {
  return static_cast<float>(cells) / static_cast<float>(template_set().at(index).width);
}

// Patches of 12 to H - 3 cells are searched (a route template is 141 cells high); others
// are skipped, as is a crop that is mostly masked.
TEST(SearchMinimapOverScales, TriesOnlyPatchesThatFit) {
  struct Case {
    std::uint64_t cells;
    bool masked_crop;
    bool tried;
  };
  const Case cases[] = {{11, false, false},
                        {12, false, true},
                        {138, false, true},
                        {139, false, false},
                        {40, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cells << " cells, masked " << c.masked_crop);
    RgbaImage crop = crop_of(feature_of(ROUTE), 0.5, 0.5, c.cells);
    if (c.masked_crop) {
      for (std::size_t i = 0; i < crop.pixels.size(); i += 4) {
        crop.pixels[i] = 255;
        crop.pixels[i + 1] = crop.pixels[i + 2] = 0;
      }
    }
    const float scales[] = {scale_of_cells(c.cells, ROUTE)};
    const MatchCandidate found = search_minimap_over_scales(crop, ROUTE, scales, POLARITY_EITHER,
                                                            PlaneKind::feature, std::nullopt);
    EXPECT_EQ(found.kind, c.tried ? PlaneKind::feature : PlaneKind::none);
    if (c.tried) {
      EXPECT_EQ(found.scale, scales[0]);
    }
  }
}

// Among the scales the first strictly best wins, and it is the crop's own. The crop's
// top-left lies on even cells, which the search at stride 2 visits.
TEST(SearchMinimapOverScales, PicksTheCropsScale) {
  const double x = 71.0 / 240;
  const double y = 85.0 / 141;
  const RgbaImage crop = crop_of(feature_of(ROUTE), x, y, 30);
  const float scales[] = {scale_of_cells(20, ROUTE), scale_of_cells(30, ROUTE),
                          scale_of_cells(45, ROUTE)};
  const MatchCandidate found = search_minimap_over_scales(crop, ROUTE, scales, POLARITY_EITHER,
                                                          PlaneKind::feature, std::nullopt);
  ASSERT_EQ(found.kind, PlaneKind::feature);
  EXPECT_EQ(found.scale, scales[1]);
  EXPECT_LE(cells_off(found, ROUTE, x, y), 0.01);
  EXPECT_GT(found.score, 0.95f);
}

// Luminance matches of a route use its context tile, so a minimap hanging over the
// template's edge is found where it is; the overview has no tile and is searched in its own
// luminance plane, in which the patch must lie wholly inside the raster.
TEST(SearchMinimapOverScales, LuminanceMatchesReachOverTheEdgeOnlyWithATile) {
  struct Case {
    std::size_t index;
    double x;
    bool overhanging_found;
  };
  const Case cases[] = {
      {ROUTE, 0.5, true}, {ROUTE, 0.02, true}, {OVERVIEW, 0.5, true}, {OVERVIEW, 0.02, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "template " << c.index << " at " << c.x);
    const std::uint64_t cells = 30;
    const Raster raster = c.index == OVERVIEW ? luminance_of(c.index) : tile_of(c.index);
    const RgbaImage crop = crop_of(raster, c.x, 0.5, cells);
    const float scales[] = {scale_of_cells(cells, c.index)};
    const MatchCandidate found = search_minimap_over_scales(crop, c.index, scales, POLARITY_EITHER,
                                                            PlaneKind::luminance, std::nullopt);
    ASSERT_EQ(found.kind, PlaneKind::luminance);
    const double left =
        static_cast<double>(found.x) * static_cast<double>(template_set()[c.index].width) - 15.0;
    if (c.overhanging_found) {
      EXPECT_LE(cells_off(found, c.index, c.x, 0.5), 1.0);
    } else {
      EXPECT_GE(left, -0.5);
    }
  }
}

TEST(SearchMinimapOverScales, AskedForNoPlaneFindsNothing) {
  const RgbaImage crop = crop_of(feature_of(ROUTE), 0.5, 0.5, 30);
  const float scales[] = {scale_of_cells(30, ROUTE)};
  EXPECT_EQ(search_minimap_over_scales(crop, ROUTE, scales, POLARITY_EITHER, PlaneKind::none,
                                       std::nullopt)
                .kind,
            PlaneKind::none);
}

TEST(SearchMinimapOverScales, TemplateOutsideTheSetStops) {
  const RgbaImage crop = crop_of(feature_of(ROUTE), 0.5, 0.5, 30);
  const float scales[] = {0.1f};
  EXPECT_DEATH(search_minimap_over_scales(crop, template_set().size(), scales, POLARITY_EITHER,
                                          PlaneKind::feature, std::nullopt),
               "template index within the template set");
}

MatchCandidate candidate(std::size_t index, double x, double y, std::uint64_t cells,
                         PlaneKind kind) {
  MatchCandidate c;
  c.template_index = index;
  c.x = static_cast<float>(x);
  c.y = static_cast<float>(y);
  c.scale = scale_of_cells(cells, index);
  c.kind = kind;
  return c;
}

// A candidate a few cells off is moved onto the crop's place, within the margin; a
// luminance candidate whose window leaves the raster is refined in the context tile and
// may come back centred outside the template.
TEST(RefineMinimapCandidate, MovesTheCandidateOntoTheCrop) {
  struct Case {
    PlaneKind kind;
    double cx, cy;  // the crop's centre, in cells
    double dx, dy;  // the candidate's offset from it, in cells
    bool outside;
  };
  const Case cases[] = {{PlaneKind::feature, 120, 70, 3, -2, false},
                        {PlaneKind::luminance, 120, 70, -3, 3, false},
                        {PlaneKind::luminance, -5, 85, 2, 1, true},
                        {PlaneKind::luminance, 144, 146, -1, -3, true}};
  const float multipliers[] = {0.97f, 1.0f, 1.03f};
  const TerrainTemplate& t = template_set()[ROUTE];
  const auto w = static_cast<double>(t.width);
  const auto h = static_cast<double>(t.height);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "kind " << static_cast<int>(c.kind) << " at " << c.cx << ", " << c.cy);
    const std::uint64_t cells = 30;
    const Raster raster = c.kind == PlaneKind::feature ? feature_of(ROUTE) : tile_of(ROUTE);
    const RgbaImage crop = crop_of(raster, c.cx / w, c.cy / h, cells);
    const MatchCandidate off =
        candidate(ROUTE, (c.cx + c.dx) / w, (c.cy + c.dy) / h, cells, c.kind);
    const MatchCandidate refined =
        refine_minimap_candidate(crop, off, 4, multipliers, POLARITY_EITHER);
    ASSERT_EQ(refined.kind, c.kind);
    EXPECT_LE(cells_off(refined, ROUTE, c.cx / w, c.cy / h), 0.01);
    EXPECT_EQ(refined.scale, off.scale);
    EXPECT_GT(refined.score, 0.9f);
    EXPECT_EQ(refined.x < 0 || refined.x > 1 || refined.y < 0 || refined.y > 1, c.outside);
  }
}

TEST(RefineMinimapCandidate, FindsNothingWhenNoMultiplierGivesAUsablePatch) {
  const RgbaImage crop = crop_of(feature_of(ROUTE), 0.5, 0.5, 30);
  const MatchCandidate small = candidate(ROUTE, 0.5, 0.5, 10, PlaneKind::feature);
  const float multipliers[] = {1.0f, 1.1f};  // 10 and 11 cells
  EXPECT_EQ(refine_minimap_candidate(crop, small, 4, multipliers, POLARITY_EITHER).kind,
            PlaneKind::none);
  const MatchCandidate nothing = candidate(ROUTE, 0.5, 0.5, 30, PlaneKind::none);
  const float one[] = {1.0f};
  EXPECT_EQ(refine_minimap_candidate(crop, nothing, 4, one, POLARITY_EITHER).kind, PlaneKind::none);
}

}  // namespace
}  // namespace zn
