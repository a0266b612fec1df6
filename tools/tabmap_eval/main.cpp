// tabmap-eval: registers Tab-map screens and scores the answers against their ground truth.
#include <cstdio>
#include <string>
#include <vector>

#include "tabmap_eval/result_lines.hpp"
#include "tabmap_eval/screen_evaluation.hpp"

namespace {

constexpr const char* USAGE =
    "usage: tabmap-eval FILE.png...\n"
    "  registers each screen against every terrain template and compares the answer with\n"
    "  FILE.json (width, height, map_rect); prints one JSON line per screen, then a summary\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  std::vector<zn::eval::ScreenResult> results;
  bool all_read = true;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.starts_with("-")) {
      std::fprintf(stderr, "tabmap-eval: unknown option %s\n%s", argument.c_str(), USAGE);
      all_read = false;
      continue;
    }
    auto result = zn::eval::evaluate_screen(argument);
    if (!result) {
      std::fprintf(stderr, "tabmap-eval: %s\n", result.error().c_str());
      all_read = false;
      continue;
    }
    std::printf("%s\n", zn::eval::screen_line(*result).c_str());
    std::fflush(stdout);
    results.push_back(std::move(*result));
  }
  std::printf("%s\n", zn::eval::summary_line(results).c_str());
  return all_read ? 0 : 2;
}
