// Candidate lists over the embedded template set.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/template_set.hpp"

namespace zn::test {

// Every template but one; pass the set's size for all of them.
inline std::vector<std::uint64_t> all_templates_but(std::uint64_t left_out) {
  std::vector<std::uint64_t> candidates;
  for (std::uint64_t t = 0; t < template_set().size(); ++t) {
    if (t != left_out) candidates.push_back(t);
  }
  return candidates;
}

inline std::vector<std::uint64_t> all_templates() {
  return all_templates_but(template_set().size());
}

inline std::uint64_t overview_index() {
  for (std::uint64_t t = 0; t < template_set().size(); ++t) {
    if (template_set()[t].name == SANCTUARY_OVERVIEW) return t;
  }
  ADD_FAILURE() << "no overview";
  return 0;
}

}  // namespace zn::test
