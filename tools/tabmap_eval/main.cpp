// tabmap-eval: registers Tab-map screens and scores the answers against their ground truth.
#include <charconv>
#include <cstdio>
#include <expected>
#include <filesystem>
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
    "whole-cell|no-whole-map|no-near-flat|small=S,SCORE,LEAD[+...]]\n";
constexpr const char* DESCRIPTION =
    "  registers each screen against every terrain template and compares the answer with its\n"
    "  ground truth (FILE.json beside a picture; with --seeds the development Tab-map screens of\n"
    "  those seeds, rendered here, --clean without distortions, --stress under the stress set's\n"
    "  distortions); prints one JSON line per screen, then a summary. An experiment judges\n"
    "  the answers under a changed rule: not placed again at half query cells, small answers\n"
    "  not confirmed by the whole map, answers on flat terrain not refused, or accepted only\n"
    "  with SCORE and a lead of LEAD when narrower than S capture widths; several joined with +.\n"
    "  A picture with no FILE.json beside it is registered and what was found is printed,\n"
    "  unjudged and not counted in the summary. Exit status 0, or 2 when an argument or an\n"
    "  input was wrong.\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "tabmap-eval: %s\n%s(tabmap-eval --help says more)\n", message.c_str(),
               USAGE);
  return 2;
}

struct SeedRange {
  int first = 0;
  int last = -1;
};

// The error says what is wrong with the range.
std::expected<SeedRange, std::string> parse_seeds(const std::string& text) {
  SeedRange range;
  const char* end = text.data() + text.size();
  auto [dash, error] = std::from_chars(text.data(), end, range.first);
  auto [rest, error2] = error == std::errc() && dash != end && *dash == '-'
                            ? std::from_chars(dash + 1, end, range.last)
                            : std::from_chars_result{dash, std::errc::invalid_argument};
  if (error2 != std::errc() || rest != end || range.first < 0) {
    return std::unexpected(
        "--seeds takes FIRST-LAST, two whole numbers from 0 (such as 0-5), not " + text);
  }
  if (range.last < range.first) {
    return std::unexpected("--seeds " + text + " runs backwards: the first seed comes first (" +
                           std::to_string(range.last) + "-" + std::to_string(range.first) + ")");
  }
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
    if (argument == "--help" || argument == "-h") {
      std::printf("%s%s", USAGE, DESCRIPTION);
      return 0;
    }
    if ((argument == "--seeds" || argument == "--experiment") && i + 1 == argc) {
      return usage_error(argument + " needs a value");
    }
    if (argument == "--seeds") {
      const auto parsed = parse_seeds(argv[++i]);
      if (!parsed) return usage_error(parsed.error());
      seeds = *parsed;
    } else if (argument == "--experiment") {
      const auto parsed = zn::eval::parse_rule_experiment(argv[++i]);
      if (!parsed) return usage_error(std::string("unknown experiment ") + argv[i]);
      experiment = *parsed;
    } else if (argument == "--clean") {
      set = SeedSet::clean;
    } else if (argument == "--stress") {
      set = SeedSet::stress;
    } else if (argument.starts_with("-")) {
      return usage_error("unknown option " + argument);
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty() && !seeds) return usage_error("nothing to register: give pictures or --seeds");
  if (!files.empty() && seeds) return usage_error("give either pictures or --seeds, not both");
  std::vector<zn::eval::ScreenResult> results;
  auto report = [&](zn::eval::ScreenResult result) {
    std::printf("%s\n", zn::eval::screen_line(result).c_str());
    std::fflush(stdout);
    results.push_back(std::move(result));
  };
  for (const std::string& file : files) {
    if (!std::filesystem::exists(std::filesystem::path(file).replace_extension(".json")) &&
        std::filesystem::exists(file)) {
      const auto registration = zn::eval::register_screen(file);
      if (!registration) {
        std::fprintf(stderr, "tabmap-eval: %s\n", registration.error().c_str());
        all_read = false;
        continue;
      }
      std::printf("%s\n", zn::eval::registration_line(*registration).c_str());
      std::fflush(stdout);
      continue;
    }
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
  // A summary of nothing would read as a run that found nothing right.
  if (!results.empty()) std::printf("%s\n", zn::eval::summary_line(results).c_str());
  return all_read ? 0 : 2;
}
