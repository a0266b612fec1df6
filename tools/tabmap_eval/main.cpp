// tabmap-eval: registers Tab-map screens and scores the answers against their ground truth.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "assetgen/screen.hpp"
#include "assetgen/screen_stress.hpp"
#include "assetgen/screen_truth.hpp"
#include "support/development_screens.hpp"
#include "tabmap_eval/result_lines.hpp"
#include "tabmap_eval/screen_evaluation.hpp"

namespace {

constexpr const char* USAGE =
    "usage: tabmap-eval FILE.png...\n"
    "       tabmap-eval --seeds FIRST-LAST [--clean | --stress]\n"
    "       either with [--experiment "
    "whole-cell|no-whole-map|no-near-flat|small=S,SCORE,LEAD[+...]]\n"
    "  registers each screen against every terrain template and compares the answer with its\n"
    "  ground truth (FILE.json beside a picture; with --seeds the development Tab-map screens of\n"
    "  those seeds, rendered here, --clean without distortions, --stress under the stress set's\n"
    "  distortions); prints one JSON line per screen, then a summary. An experiment judges\n"
    "  the answers under a changed rule: not placed again at half query cells, small answers\n"
    "  not confirmed by the whole map, answers on flat terrain not refused, or accepted only\n"
    "  with SCORE and a lead of LEAD when narrower than S capture widths; several joined with +\n";

struct SeedRange {
  int first = 0;
  int last = -1;
};

std::optional<SeedRange> parse_seeds(const std::string& text) {
  SeedRange range;
  const char* end = text.data() + text.size();
  auto [dash, error] = std::from_chars(text.data(), end, range.first);
  if (error != std::errc() || dash == end || *dash != '-') return std::nullopt;
  auto [rest, error2] = std::from_chars(dash + 1, end, range.last);
  if (error2 != std::errc() || rest != end || range.first < 0 || range.last < range.first)
    return std::nullopt;
  return range;
}

// Every distortion off: what the game shows on a clean capture.
zn::assetgen::Distortion clean_distortion() {
  zn::assetgen::Distortion d;
  d.blur = d.noise = d.tint = d.vignette = d.fog = d.icons = d.resample = 0.0;
  return d;
}

enum class SeedSet { development, clean, stress };

std::optional<zn::eval::ScreenResult> evaluate_seed(int seed, SeedSet set,
                                                    const zn::eval::RuleExperiment& experiment) {
  using namespace zn;
  assetgen::Distortion distortion;
  std::string group;
  if (set == SeedSet::clean) distortion = clean_distortion();
  if (set == SeedSet::stress) {
    const assetgen::StressDistortion stress = assetgen::stress_distortion(seed);
    distortion = stress.distortion;
    group = stress.kind;
  }
  const assetgen::Screen screen = assetgen::render_screen(
      assetgen::screen_world(),
      assetgen::ScreenRequest{
          assetgen::ScreenKind::tabmap, static_cast<std::uint64_t>(seed), {}, {}, distortion});
  const auto truth = eval::parse_tab_map_truth(assetgen::truth_json(screen.truth).dump());
  if (!truth) return std::nullopt;
  eval::ScreenResult result = eval::evaluate_frame(test::to_rgba(screen.picture), *truth,
                                                   "seed-" + std::to_string(seed), experiment);
  result.group = group;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  std::optional<SeedRange> seeds;
  SeedSet set = SeedSet::development;
  zn::eval::RuleExperiment experiment;
  bool all_read = true;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--seeds" && i + 1 < argc) {
      seeds = parse_seeds(argv[++i]);
      if (!seeds) {
        std::fprintf(stderr, "tabmap-eval: --seeds takes FIRST-LAST\n%s", USAGE);
        return 2;
      }
    } else if (argument == "--experiment" && i + 1 < argc) {
      const auto parsed = zn::eval::parse_rule_experiment(argv[++i]);
      if (!parsed) {
        std::fprintf(stderr, "tabmap-eval: unknown experiment %s\n%s", argv[i], USAGE);
        return 2;
      }
      experiment = *parsed;
    } else if (argument == "--clean") {
      set = SeedSet::clean;
    } else if (argument == "--stress") {
      set = SeedSet::stress;
    } else if (argument.starts_with("-")) {
      std::fprintf(stderr, "tabmap-eval: unknown option %s\n%s", argument.c_str(), USAGE);
      return 2;
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty() == !seeds) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  std::vector<zn::eval::ScreenResult> results;
  auto report = [&](zn::eval::ScreenResult result) {
    std::printf("%s\n", zn::eval::screen_line(result).c_str());
    std::fflush(stdout);
    results.push_back(std::move(result));
  };
  for (const std::string& file : files) {
    auto result = zn::eval::evaluate_screen(file, experiment);
    if (!result) {
      std::fprintf(stderr, "tabmap-eval: %s\n", result.error().c_str());
      all_read = false;
      continue;
    }
    report(std::move(*result));
  }
  if (seeds) {
    for (int seed = seeds->first; seed <= seeds->last; ++seed) {
      auto result = evaluate_seed(seed, set, experiment);
      if (!result) {
        std::fprintf(stderr, "tabmap-eval: seed %d has no readable truth\n", seed);
        all_read = false;
        continue;
      }
      report(std::move(*result));
    }
  }
  std::printf("%s\n", zn::eval::summary_line(results).c_str());
  return all_read ? 0 : 2;
}
