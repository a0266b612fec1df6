#include "tabmap_eval/screen_evaluation.hpp"

#include <chrono>
#include <numeric>
#include <vector>

#include "assetgen/encoding.hpp"
#include "core/cancel_flag.hpp"
#include "core/png_decode.hpp"
#include "core/template_set.hpp"

namespace zn::eval {

namespace {

std::expected<RgbaImage, std::string> read_screen(const std::filesystem::path& path) {
  const auto bytes = assetgen::read_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto image = decode_png_rgba(*bytes);
  if (!image) return std::unexpected(path.string() + ": not a PNG picture");
  return std::move(*image);
}

}  // namespace

std::string scale_bucket(const TemplateSet& templates, const TabMapTruth& truth) {
  if (!truth.map_rect) return "dungeon";
  if (!truth.subject || truth.subject->index >= templates.size()) return "unknown";
  if (templates[truth.subject->index].name == "sanctuary-overview") return "overview";
  const double s = truth.subject->scale;
  if (s < 0.38) return "below 0.38";
  if (s < 1.0) return "0.38-1.0";
  if (s < 1.8) return "1.0-1.8";
  if (s < 4.0) return "1.8-4";
  return "above 4";
}

ScreenResult evaluate_frame(const RgbaImage& frame, const TabMapTruth& truth, std::string name,
                            const RuleExperiment& experiment) {
  const TemplateSet& templates = template_set();
  std::vector<std::uint64_t> candidates(templates.size());
  std::iota(candidates.begin(), candidates.end(), std::uint64_t{0});
  ScreenResult result;
  result.file = std::move(name);
  result.width = frame.width;
  result.height = frame.height;
  const auto start = std::chrono::steady_clock::now();
  const RankedMatch registered =
      register_tab_map(frame, candidates, POLARITY_EITHER, CancelFlag{}, &result.stage);
  result.ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  const RankedMatch ranked = place_by_experiment(experiment, frame, registered);
  result.verdict =
      judge_registration(ranked, accepted_by_experiment(experiment, ranked), templates, truth);
  const bool answered =
      ranked.best.kind != PlaneKind::none && ranked.best.template_index < templates.size();
  if (answered) {
    result.template_name = templates[ranked.best.template_index].name;
    result.scale = ranked.best.scale;
    result.score = ranked.best.score;
    result.runner_up = ranked.runner_up;
  }
  result.bucket = scale_bucket(templates, truth);
  bool in_range = true;
  if (truth.subject && truth.subject->index < templates.size()) {
    result.true_score = true_placement_score(build_feature_query(frame), *truth.subject);
    in_range = in_search_range(templates, *truth.subject, frame.width, frame.height);
  }
  result.miss = classify_miss({result.verdict.outcome, in_range, result.true_score,
                               answered ? std::optional(result.score) : std::nullopt});
  return result;
}

std::expected<ScreenResult, std::string> evaluate_screen(const std::filesystem::path& png_path,
                                                         const RuleExperiment& experiment) {
  const auto frame = read_screen(png_path);
  if (!frame) return std::unexpected(frame.error());
  std::filesystem::path truth_path = png_path;
  truth_path.replace_extension(".json");
  const auto truth = read_tab_map_truth(truth_path);
  if (!truth) return std::unexpected(truth.error());
  if (truth->width != frame->width || truth->height != frame->height) {
    return std::unexpected(truth_path.string() + ": the truth is for " +
                           std::to_string(truth->width) + " x " + std::to_string(truth->height) +
                           ", the picture is " + std::to_string(frame->width) + " x " +
                           std::to_string(frame->height));
  }
  return evaluate_frame(*frame, *truth, png_path.string(), experiment);
}

}  // namespace zn::eval
