// minimap-eval: the minimap session and registration thread over walks of the asset
// generator, scored against their ground truth.
#include <cstdio>
#include <string>
#include <vector>

#include "minimap_eval/result_lines.hpp"
#include "minimap_eval/walk_evaluation.hpp"

namespace {

constexpr const char* USAGE =
    "usage: minimap-eval [--context] [--landmarks DIR] [--frames N] [--lockstep] [--trace]\n"
    "                    SEQUENCE_DIR...\n"
    "  plays each walk (assetgen screen --sequence walk) through the minimap session at\n"
    "  60 Hz and compares every play frame's position with its truth.json; --context turns\n"
    "  the walk's Tab-map looks into the Tab-map context, --landmarks makes DIR the\n"
    "  application data folder of the landmark cache, --frames plays only the first N\n"
    "  frames, --lockstep lets the frames wait for the registration thread, whose jobs take\n"
    "  their CPU time in game time, instead of pacing them to the wall clock, --trace\n"
    "  writes one line per play frame to standard error; prints one JSON line per walk,\n"
    "  then a summary\n";

}  // namespace

int main(int argc, char** argv) {
  zn::eval::WalkOptions options;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--context") {
      options.context = true;
    } else if (argument == "--lockstep") {
      options.lockstep = true;
    } else if (argument == "--trace") {
      options.trace = true;
    } else if ((argument == "--landmarks" || argument == "--frames") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (argument == "--landmarks") {
        options.app_data = value;
      } else {
        try {
          options.max_frames = std::stoul(value);
        } catch (...) {
          std::fprintf(stderr, "minimap-eval: --frames needs a number\n%s", USAGE);
          return 2;
        }
      }
    } else if (argument.starts_with("-")) {
      std::fprintf(stderr, "minimap-eval: unknown option %s\n%s", argument.c_str(), USAGE);
      return 2;
    } else {
      folders.push_back(argument);
    }
  }
  if (folders.empty()) {
    std::fputs(USAGE, stderr);
    return 2;
  }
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
  std::printf("%s\n", zn::eval::walks_summary_line(results).c_str());
  return all_read ? 0 : 2;
}
