/*
 * Measures how strongly wrong terrain templates match each other and how well a template still
 * matches its own area at other scales. check_difficulty first takes the share of valid cells per
 * template, then runs plane_figures on the feature plane and again on the luminance plane. There
 * the grids are rescaled, high-passed and slid over each other by best_correlation, the wrong
 * pairs in parallel and the own areas one after another. describe turns the figures into text; no
 * limit is applied to the scores here.
 */
#include "assetgen/difficulty_check.hpp"

#include "assetgen/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zn::assetgen {

namespace {

// Row-major, with width * height values in v; at() does not check its coordinates.
struct Grid {
  int width = 0;
  int height = 0;
  std::vector<double> v;
  double at(int x, int y) const { return v[static_cast<std::size_t>(y * width + x)]; }
};

constexpr int kHighPassRadius = 2;
constexpr double kWindowShare = 0.6;  // the query is the centre 60 % of a template
// Sizes tried for the query window in a wrong template. The best score is kept, so the wrong
// template gets its best chance.
constexpr double kScales[] = {0.8, 0.9, 0.95, 1.0, 1.06, 1.12, 1.25};
constexpr double kOtherScales[] = {0.4, 0.6, 0.8, 1.25, 1.6};

// The values are taken as they come, so b must hold exactly w * h of them, row by row.
Grid from_bytes(const Bytes& b, int w, int h) {
  Grid g{w, h, std::vector<double>(b.begin(), b.end())};
  return g;
}

// Bilinear, with cell centres aligned: going from 10 cells to 5, output cell 0 samples at 0.5 * 10
// / 5 - 0.5 = 0.5, midway between source cells 0 and 1. At most four source cells enter a result,
// however strong the reduction.
Grid resample(const Grid& g, int nw, int nh) {
  Grid out{nw, nh, std::vector<double>(static_cast<std::size_t>(nw * nh))};
  for (int y = 0; y < nh; ++y) {
    // When enlarging, the outer centres fall outside the source: at double size cell 0 lands on
    // -0.25 and is clamped to 0, which repeats the edge. r0 can be the last row, so r1 is limited
    // as well.
    const double sy = std::clamp((y + 0.5) * g.height / nh - 0.5, 0.0, g.height - 1.0);
    const int r0 = static_cast<int>(sy);
    const int r1 = std::min(r0 + 1, g.height - 1);
    const double fy = sy - r0;
    for (int x = 0; x < nw; ++x) {
      const double sx = std::clamp((x + 0.5) * g.width / nw - 0.5, 0.0, g.width - 1.0);
      const int c0 = static_cast<int>(sx);
      const int c1 = std::min(c0 + 1, g.width - 1);
      const double fx = sx - c0;
      const double top = g.at(c0, r0) * (1 - fx) + g.at(c1, r0) * fx;
      const double bottom = g.at(c0, r1) * (1 - fx) + g.at(c1, r1) * fx;
      out.v[static_cast<std::size_t>(y * nw + x)] = top * (1 - fy) + bottom * fy;
    }
  }
  return out;
}

// The rectangle must lie wholly inside g. The values are pushed row by row, which is the order
// at() expects.
Grid crop(const Grid& g, int x0, int y0, int w, int h) {
  Grid out{w, h, {}};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      out.v.push_back(g.at(x0 + x, y0 + y));
    }
  }
  return out;
}

// Local-mean removal over the valid cells (weight 1); masked cells become 0, as the
// matchers treat them.
Grid high_pass(const Grid& g, int r, const std::vector<double>* weights = nullptr) {
  // Results go to a copy while the means are read from g; working in place would mix filtered
  // cells into later means.
  Grid out = g;
  auto weight = [&](int x, int y) {
    return weights ? (*weights)[static_cast<std::size_t>(y * g.width + x)] : 1.0;
  };
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      double sum = 0.0;
      double n = 0.0;
      // The window is cut off at the borders and n follows it: a radius of 2 covers 25 cells
      // inside the grid but 9 in a corner.
      for (int yy = std::max(0, y - r); yy < std::min(g.height, y + r + 1); ++yy) {
        for (int xx = std::max(0, x - r); xx < std::min(g.width, x + r + 1); ++xx) {
          sum += weight(xx, yy) * g.at(xx, yy);
          n += weight(xx, yy);
        }
      }
      // Masked neighbours added nothing to sum or n, so a valid cell is compared with the mean of
      // valid cells only.
      const bool valid = weight(x, y) > 0.0 && n > 0.0;
      out.v[static_cast<std::size_t>(y * g.width + x)] = valid ? g.at(x, y) - sum / n : 0.0;
    }
  }
  return out;
}

// Highest normalised correlation of `query` at any position inside `target`.
double best_correlation(const Grid& query, const Grid& target) {
  const double n = static_cast<double>(query.v.size());
  double mean = 0.0;
  for (double q : query.v) {
    mean += q;
  }
  mean /= n;
  std::vector<double> centred(query.v.size());
  double norm = 0.0;
  for (std::size_t i = 0; i < centred.size(); ++i) {
    // The centred query sums to zero, so the mean of the target window drops out of cross by
    // itself and has to be removed only from the variance.
    centred[i] = query.v[i] - mean;
    norm += centred[i] * centred[i];
  }
  // Stays -1 when the query is larger than the target, or when the query or every window is flat.
  double best = -1.0;
  for (int oy = 0; oy + query.height <= target.height; ++oy) {
    for (int ox = 0; ox + query.width <= target.width; ++ox) {
      double cross = 0.0, sum = 0.0, sq = 0.0;
      for (int y = 0; y < query.height; ++y) {
        const double* t = &target.v[static_cast<std::size_t>((oy + y) * target.width + ox)];
        const double* q = &centred[static_cast<std::size_t>(y * query.width)];
        for (int x = 0; x < query.width; ++x) {
          cross += q[x] * t[x];
          sum += t[x];
          sq += t[x] * t[x];
        }
      }
      // Sum of squared deviations from the window's mean, without a second pass: for the values 1,
      // 2, 3 it is 14 - 36 / 3 = 2. It is 0 for a flat window, which is skipped because the
      // division would fail.
      const double var = sq - sum * sum / n;
      if (var > 0.0 && norm > 0.0) {
        best = std::max(best, cross / std::sqrt(var * norm));
      }
    }
  }
  return best;
}

// Rectangles that merely share an edge do not overlap, as the comparisons are strict.
bool overlaps(const WorldRect& a, const WorldRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// bounds[i] must belong to routes[i]. The first half scores each route's centre window inside
// other routes, the second each route against pictures of its own area; feature picks the plane
// taken from the templates in both.
PlaneFigures plane_figures(const MapPictures& pictures,
                           const std::vector<TerrainTemplateData>& routes,
                           const std::vector<WorldRect>& bounds, bool feature) {
  PlaneFigures out;
  // Wrong templates, at half resolution.
  const int hw = kRouteTemplateWidth / 2;
  const int hh = kRouteTemplateHeight / 2;
  std::vector<Grid> half;
  for (const TerrainTemplateData& t : routes) {
    half.push_back(
        resample(from_bytes(feature ? t.feature : t.luminance, t.width, t.height), hw, hh));
  }
  // Filtered once here, since each target serves several jobs.
  std::vector<Grid> targets;
  for (const Grid& g : half) {
    targets.push_back(high_pass(g, kHighPassRadius));
  }
  struct Job {
    std::size_t query, target;
  };
  std::vector<Job> jobs;
  for (std::size_t a = 0; a < routes.size(); ++a) {
    for (std::size_t b = 0; b < routes.size(); ++b) {
      // Both orders of a pair are tried, because only the query is cropped and rescaled.
      // Overlapping areas share ground, so a good match between them would not be a wrong one.
      if (a != b && !overlaps(bounds[a], bounds[b])) {
        jobs.push_back({a, b});
      }
    }
  }
  std::vector<PairScore> scores(jobs.size());
  // Each job writes only its own slot in scores, so the workers need no lock and the outcome does
  // not depend on their order.
  parallel_for(jobs.size(), [&](std::size_t j) {
    const Grid& a = half[jobs[j].query];
    const int ww = static_cast<int>(hw * kWindowShare);
    const int wh = static_cast<int>(hh * kWindowShare);
    // At the largest scale, 1.25, the 60 % window spans about 75 % of the target and so still has
    // room to slide.
    const Grid window = crop(a, (hw - ww) / 2, (hh - wh) / 2, ww, wh);
    PairScore s{routes[jobs[j].query].name, routes[jobs[j].target].name, 0.0, -1.0};
    for (double scale : kScales) {
      // Filtering follows the rescaling, so that the radius covers the same number of cells in the
      // query as in the target.
      const Grid q = high_pass(resample(window, static_cast<int>(std::lround(ww * scale)),
                                        static_cast<int>(std::lround(wh * scale))),
                               kHighPassRadius);
      const double c = best_correlation(q, targets[jobs[j].target]);
      if (c > s.score) {
        s.score = c;
        s.scale = scale;
      }
    }
    scores[j] = s;
  });
  std::vector<double> values;
  for (const PairScore& s : scores) {
    values.push_back(s.score);
    if (s.score > out.highest_wrong.score) {
      out.highest_wrong = s;
    }
  }
  std::sort(values.begin(), values.end());
  // With an even count this is the upper of the two middle values: of four, the third.
  out.median_wrong = values.empty() ? 0.0 : values[values.size() / 2];

  // The template against its own area drawn at another scale, allowing one cell of shift.
  for (double scale : kOtherScales) {
    // 2.0 lies above any correlation, so the first route replaces it. Without routes it stays,
    // with an empty name.
    out.lowest_self_map.push_back({"", scale, 2.0});
    out.lowest_self_minimap.push_back({"", scale, 2.0});
  }
  for (std::size_t r = 0; r < routes.size(); ++r) {
    const Grid plane = from_bytes(feature ? routes[r].feature : routes[r].luminance,
                                  routes[r].width, routes[r].height);
    for (const Picture* style : {&pictures.map, &pictures.minimap}) {
      for (std::size_t k = 0; k < std::size(kOtherScales); ++k) {
        const double scale = kOtherScales[k];
        const int w = static_cast<int>(std::lround(routes[r].width * scale));
        const int h = static_cast<int>(std::lround(routes[r].height * scale));
        Grid other{w + 2, h + 2, {}};
        const WorldRect& b = bounds[r];
        // Adds one cell on each side: a cell is b.width / w wide, so the area starts one cell
        // early and is w + 2 cells long. The w x h query then fits at 3 x 3 offsets.
        const WorldRect padded{b.x - b.width / w, b.y - b.height / h, b.width * (w + 2) / w,
                               b.height * (h + 2) / h};
        other.v = area_average<1>(*style, pictures.frame, padded, w + 2, h + 2, pixel_luma);
        std::vector<double> weights =
            area_average<1>(*style, pictures.frame, padded, w + 2, h + 2, pixel_valid);
        // Turns the averages into a mask: from 0.6 a cell counts fully, below that not at all. The
        // shares in check_difficulty use the same limit.
        for (double& v : weights) {
          v = v >= 0.6 ? 1.0 : 0.0;
        }
        const Grid q = high_pass(resample(plane, w, h), kHighPassRadius);
        const double c = best_correlation(q, high_pass(other, kHighPassRadius, &weights));
        // k indexes kOtherScales and both lists alike, as they were filled in that order.
        SelfScore& lowest =
            (style == &pictures.map ? out.lowest_self_map : out.lowest_self_minimap)[k];
        if (c < lowest.score) {
          lowest = {routes[r].name, scale, c};
        }
      }
    }
  }
  return out;
}

}  // namespace

DifficultyFigures check_difficulty(const MapPictures& pictures, const AssetSet& assets,
                                   const Json& atlas) {
  DifficultyFigures figures;
  const auto routes = atlas_routes(atlas);
  std::vector<TerrainTemplateData> route_templates;
  std::vector<WorldRect> bounds;
  // A template belongs to the route whose id equals its name. One without such a route is measured
  // over the whole map and takes no part in the plane figures; this holds for all templates if the
  // atlas cannot be read.
  for (const TerrainTemplateData& t : assets.templates) {
    WorldRect area{0.0, 0.0, 1.0, 1.0};
    if (routes) {
      for (const AtlasRoute& r : *routes) {
        if (r.id == t.name) {
          area = r.bounds;
          // Pushed together with its bounds, so that equal indices match as plane_figures
          // requires.
          route_templates.push_back(t);
          bounds.push_back(r.bounds);
        }
      }
    }
    const auto valid =
        area_average<1>(pictures.map, pictures.frame, area, t.width, t.height, pixel_valid);
    const auto count = std::count_if(valid.begin(), valid.end(), [](double v) { return v >= 0.6; });
    figures.shares.push_back(
        {t.name, static_cast<double>(count) / static_cast<double>(valid.size())});
  }
  figures.feature = plane_figures(pictures, route_templates, bounds, true);
  figures.luminance = plane_figures(pictures, route_templates, bounds, false);
  return figures;
}

std::string describe(const DifficultyFigures& f) {
  std::string out;
  // Reused for each row; snprintf cuts a longer text at 1023 characters instead of writing past
  // the end.
  char line[1024];
  out += "share of valid cells per template:\n";
  for (const TemplateShare& s : f.shares) {
    std::snprintf(line, sizeof line, "  %-30s %.3f\n", s.name.c_str(), s.valid_share);
    out += line;
  }
  for (const auto& [label, p] :
       {std::pair{"feature", &f.feature}, std::pair{"luminance", &f.luminance}}) {
    std::snprintf(
        line, sizeof line,
        "%s plane, high-passed (r = %d):\n"
        "  highest wrong-template correlation: %.3f (%s in %s, scale %.2f); median %.3f\n",
        label, kHighPassRadius, p->highest_wrong.score, p->highest_wrong.query.c_str(),
        p->highest_wrong.target.c_str(), p->highest_wrong.scale, p->median_wrong);
    out += line;
    for (const auto& [style, list] :
         {std::pair{"map", &p->lowest_self_map}, std::pair{"minimap", &p->lowest_self_minimap}}) {
      for (const SelfScore& s : *list) {
        std::snprintf(line, sizeof line,
                      "  lowest own-area correlation, %s style at %.2f x: %.3f (%s)\n", style,
                      s.scale, s.score, s.name.c_str());
        out += line;
      }
    }
  }
  return out;
}

}  // namespace zn::assetgen
