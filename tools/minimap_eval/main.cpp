// minimap-eval: the minimap session and registration thread over walks of the asset
// generator, scored against their ground truth.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "minimap_eval/result_lines.hpp"
#include "minimap_eval/walk_evaluation.hpp"

namespace {

constexpr const char* USAGE =
    "usage: minimap-eval [--context] [--landmarks DIR] [--frames N] [--lockstep] [--trace]\n"
    "                    SEQUENCE_DIR...\n";
constexpr const char* DESCRIPTION =
    "  plays each walk (assetgen screen --sequence walk) through the minimap session at\n"
    "  60 Hz and compares every play frame's position with its truth.json; --context turns\n"
    "  the walk's Tab-map looks into the Tab-map context, --landmarks makes DIR the\n"
    "  application data folder of the landmark cache, --frames plays only the first N\n"
    "  frames, --lockstep lets the frames wait for the registration thread, whose jobs take\n"
    "  their CPU time in game time, instead of pacing them to the wall clock, --trace\n"
    "  writes one line per play frame to standard error; prints one JSON line per walk,\n"
    "  then a summary. Exit status 0, or 2 when an argument or a walk was wrong.\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "minimap-eval: %s\n%s(minimap-eval --help says more)\n", message.c_str(),
               USAGE);
  return 2;
}

std::optional<std::size_t> whole_number(const std::string& text) {
  std::size_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  zn::eval::WalkOptions options;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::printf("%s%s", USAGE, DESCRIPTION);
      return 0;
    }
    if ((argument == "--landmarks" || argument == "--frames") && i + 1 == argc) {
      return usage_error(argument + " needs a value");
    }
    if (argument == "--context") {
      options.context = true;
    } else if (argument == "--lockstep") {
      options.lockstep = true;
    } else if (argument == "--trace") {
      options.trace = true;
    } else if (argument == "--landmarks") {
      options.app_data = argv[++i];
    } else if (argument == "--frames") {
      const std::string value = argv[++i];
      const auto frames = whole_number(value);
      if (!frames) return usage_error("--frames takes a whole number of frames, not " + value);
      options.max_frames = *frames;
    } else if (argument.starts_with("-")) {
      return usage_error("unknown option " + argument);
    } else {
      folders.push_back(argument);
    }
  }
  if (folders.empty()) return usage_error("no walk folder given");
  std::vector<zn::eval::WalkResult> results;
  bool all_read = true;
  for (const std::string& folder : folders) {
    auto result = zn::eval::evaluate_walk(folder, options);
    if (!result) {
      std::fprintf(stderr, "minimap-eval: %s\n", result.error().c_str());
      all_read = false;
      continue;
    }
    std::printf("%s\n", zn::eval::walk_line(*result).c_str());
    std::fflush(stdout);
    results.push_back(std::move(*result));
  }
  // A summary of nothing would read as walks where nothing was found.
  if (!results.empty()) std::printf("%s\n", zn::eval::walks_summary_line(results).c_str());
  return all_read ? 0 : 2;
}
