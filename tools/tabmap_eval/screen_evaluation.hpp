// One screen evaluated: its PNG registered against every template, the answer judged against
// the ground truth beside it (FILE.json).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "tabmap/register_tab_map.hpp"
#include "tabmap_eval/placement_check.hpp"

namespace zn::eval {

struct ScreenResult {
  std::string file;
  Verdict verdict;
  std::optional<std::string> template_name;  // none when nothing matched
  float score = 0;
  float runner_up = 0;
  RegistrationStage stage = RegistrationStage::none;
  double ms = 0;  // wall time of the registration
};

// The error says which file could not be read and why.
std::expected<ScreenResult, std::string> evaluate_screen(const std::filesystem::path& png_path);

}  // namespace zn::eval
