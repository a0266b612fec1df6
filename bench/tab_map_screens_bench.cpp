// The scale matcher on the development set's Tab maps: for every screen that shows a route
// area 0.5 to 1.5 screen widths wide with at least three quarters of it on screen, the
// route's luminance plane at the true scale and 8% either side against the screen's feature
// query. Counters: screens tried and those placed within one coarse cell (2 query cells) at
// the true scale.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <vector>

#include "support/development_screens.hpp"
#include "tabmap/candidate_ranking.hpp"
#include "tabmap/template_matchers.hpp"

namespace zn::bench {
namespace {

// The truth also lists route areas that only touch the screen's edge; those cannot be placed.
constexpr double MIN_VISIBLE_SHARE = 0.75;

struct ShownRoute {
  Plane query;
  float valid_cells = 0;
  assetgen::TemplateTruth truth;
};

const std::vector<ShownRoute>& shown_routes() {
  static const std::vector<ShownRoute>& routes = *[] {
    auto* out = new std::vector<ShownRoute>;
    for (int seed = 0; seed < assetgen::kDevelopmentSeeds; ++seed) {
      const assetgen::Screen screen =
          assetgen::development_screen(assetgen::ScreenKind::tabmap, seed);
      const std::optional<assetgen::TemplateTruth> t =
          test::shown_route(screen.truth, 0.5, 1.5, MIN_VISIBLE_SHARE);
      if (!t) continue;
      ShownRoute shown{build_feature_query(test::to_rgba(screen.picture)), 0, *t};
      for (float w : shown.query.weights) shown.valid_cells += w > 0 ? 1.0f : 0.0f;
      out->push_back(std::move(shown));
    }
    return out;
  }();
  return routes;
}

void BM_ScaleMatcherOnDevelopmentScreens(benchmark::State& state) {
  const std::vector<ShownRoute>& routes = shown_routes();
  std::size_t placed = 0;
  for (auto _ : state) {
    placed = 0;
    for (const ShownRoute& r : routes) {
      const auto s = static_cast<float>(r.truth.scale);
      const std::vector<float> scales = {s / 1.08f, s, s * 1.08f};
      const MatchCandidate found =
          match_template_scales(r.query, r.valid_cells, static_cast<std::size_t>(r.truth.index),
                                scales, PlaneKind::luminance, POLARITY_EITHER, {});
      const bool near =
          found.kind != PlaneKind::none && found.scale == s &&
          std::fabs(found.x - static_cast<float>(r.truth.x)) * r.query.width <= 2.0f &&
          std::fabs(found.y - static_cast<float>(r.truth.y)) * r.query.height <= 2.0f;
      placed += near ? 1 : 0;
    }
  }
  state.counters["screens"] = static_cast<double>(routes.size());
  state.counters["placed"] = static_cast<double>(placed);
}
BENCHMARK(BM_ScaleMatcherOnDevelopmentScreens)
    ->Name("tab_map_screens/scale_matcher")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zn::bench

BENCHMARK_MAIN();
