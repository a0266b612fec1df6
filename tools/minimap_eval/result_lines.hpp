// The JSON lines minimap-eval prints: one per walk and a summary over all of them.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "minimap_eval/walk_evaluation.hpp"

namespace zn::eval {

// The q-quantile (0 to 1) by linear interpolation between order statistics; 0 when empty.
double quantile(std::vector<double> values, double q);

std::string walk_line(const WalkResult& walk);
// The walks pooled: frames and errors together, first fixes by their median and worst.
std::string walks_summary_line(std::span<const WalkResult> walks);

}  // namespace zn::eval
