// The scale matcher on the development set's Tab maps: for every screen among the first 40
// that shows a route area 0.5 to 1.5 screen widths wide, the route's luminance plane at the
// true scale and 8% either side against the screen's feature query. Counters: screens
// tried and those placed within one coarse cell (2 query cells) at the true scale.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "assetgen/screen.hpp"
#include "tabmap/candidate_ranking.hpp"
#include "tabmap/template_matchers.hpp"

namespace zn::bench {
namespace {

constexpr int SEEDS = 40;

struct ShownRoute {
  Plane query;
  float valid_cells = 0;
  assetgen::TemplateTruth truth;
};

RgbaImage to_rgba(const assetgen::Picture& picture) {
  RgbaImage image{static_cast<std::uint32_t>(picture.width),
                  static_cast<std::uint32_t>(picture.height), {}};
  image.pixels.reserve(image.width * std::size_t{image.height} * 4);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = picture.at(x, y);
      const bool grey = picture.channels == 1;
      image.pixels.insert(image.pixels.end(), {p[0], grey ? p[0] : p[1], grey ? p[0] : p[2], 255});
    }
  }
  return image;
}

const std::vector<ShownRoute>& shown_routes() {
  static const std::vector<ShownRoute>& routes = *[] {
    auto* out = new std::vector<ShownRoute>;
    for (int seed = 0; seed < SEEDS; ++seed) {
      const assetgen::Screen screen =
          assetgen::development_screen(assetgen::ScreenKind::tabmap, seed);
      for (const assetgen::TemplateTruth& t : screen.truth.templates) {
        if (t.index == 0 || t.scale < 0.5 || t.scale > 1.5) continue;
        ShownRoute shown{build_feature_query(to_rgba(screen.picture)), 0, t};
        for (float w : shown.query.weights) shown.valid_cells += w > 0 ? 1.0f : 0.0f;
        out->push_back(std::move(shown));
        break;
      }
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
      const MatchCandidate found = match_template_scales(
          r.query, r.valid_cells, static_cast<std::size_t>(r.truth.index), scales,
          PlaneKind::luminance, POLARITY_EITHER, {});
      const bool near = found.kind != PlaneKind::none && found.scale == s &&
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
