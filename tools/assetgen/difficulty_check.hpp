// Figures that tell whether the terrain data is hard enough for the matchers and still
// possible: how much of each template is valid, how well a wrong template can match, and
// how well a template matches its own area drawn at another scale.
#pragma once

#include "assetgen/asset_set.hpp"

#include <string>
#include <vector>

namespace zn::assetgen {

struct TemplateShare {
  std::string name;
  double valid_share = 0.0;  // cells with at least 60 % valid pixels
};

struct PairScore {
  std::string query;   // its centre window, rescaled, searched in...
  std::string target;  // ...this template
  double scale = 0.0;
  double score = -1.0;
};

struct SelfScore {
  std::string name;
  double scale = 0.0;  // the other rendering's cells per template cell
  double score = 2.0;
};

struct PlaneFigures {
  PairScore highest_wrong;  // over route pairs whose areas do not overlap
  double median_wrong = 0.0;
  // Per other scale, the lowest over the routes: against the map style and against the
  // minimap style of the same area.
  std::vector<SelfScore> lowest_self_map;
  std::vector<SelfScore> lowest_self_minimap;
};

struct DifficultyFigures {
  std::vector<TemplateShare> shares;
  PlaneFigures feature;
  PlaneFigures luminance;
};

DifficultyFigures check_difficulty(const MapPictures& pictures, const AssetSet& assets,
                                   const Json& atlas);
std::string describe(const DifficultyFigures& figures);

}  // namespace zn::assetgen
