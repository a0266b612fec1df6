// The terrain templates made from the map's pictures. Each has two planes of 8-bit cells:
//  - luminance: the map style's luma averaged over each cell with icons and labels left out
//    (only pixels that pass the luminance grid's validity test count, gaps filled from their
//    neighbours): a capture draws marks at a capped size wherever the zoom, so no size baked
//    in would agree with it, and the grid masks the marks it shows;
//  - feature: the same terrain locally contrast-equalised, so that every area carries
//    structure of the same strength; after local-mean removal it correlates positively with
//    a capture's luma.
// Route templates also get their context tile: the luminance of the area enlarged by 40
// cells on every side, whose inner cells are the luminance plane byte for byte.
#pragma once

#include "assetgen/encoding.hpp"
#include "assetgen/picture.hpp"
#include "assetgen/world_layout.hpp"

#include <string>
#include <vector>

namespace zn::assetgen {

inline constexpr int kRouteTemplateWidth = 240;
inline constexpr int kRouteTemplateHeight = 141;
inline constexpr int kOverviewTemplateWidth = 320;
inline constexpr int kOverviewTemplateHeight = 262;
inline constexpr int kContextBorder = 40;

struct TerrainTemplateData {
  std::string name;
  int width = 0;
  int height = 0;
  float aspect = 0.0f;
  Bytes feature;
  Bytes luminance;
  Bytes context;  // (width + 80) x (height + 80); empty for the overview
};

TerrainTemplateData overview_template(const MapPictures& pictures);
TerrainTemplateData route_template(const MapPictures& pictures, const std::string& name,
                                   const WorldRect& bounds);

// The three embedded forms of the template list (before compression for the first two).
Bytes terrain_container(const std::vector<TerrainTemplateData>& templates);
Bytes luminance_stream(const std::vector<TerrainTemplateData>& templates);
Picture context_picture(const std::vector<TerrainTemplateData>& templates);

// Local contrast equalisation of a grid of luma values, radius in cells.
Bytes equalise_contrast(const std::vector<double>& luma, int width, int height, int radius);

}  // namespace zn::assetgen
