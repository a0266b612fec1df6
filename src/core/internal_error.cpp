/*
 * Reports a fatal inconsistency, flushing standard error because abort need not flush streams.
 */
#include "core/internal_error.hpp"

#include <cstdio>
#include <cstdlib>

namespace zn {

void internal_error(const char* message) {
  std::fprintf(stderr, "internal error: %s\n", message);
  std::fflush(stderr);
  std::abort();
}

}  // namespace zn
