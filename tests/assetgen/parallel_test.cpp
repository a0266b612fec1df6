#include "assetgen/parallel.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zn::assetgen {
namespace {

// As under a process limit: no further thread of this process may start. The limit does
// not bind root, so root gives up its rights first (in the death test's child alone).
void refuse_new_threads() {
  constexpr uid_t NOBODY = 65534;
  if (geteuid() == 0 && setuid(NOBODY) != 0) std::_Exit(4);
  const rlimit one{1, 1};
  if (setrlimit(RLIMIT_NPROC, &one) != 0) std::_Exit(5);
}

TEST(ParallelFor, RunsEveryJobOnceAndSaysSoWhenNoThreadMayStart) {
  EXPECT_EXIT(
      {
        refuse_new_threads();
        std::vector<int> runs(64, 0);
        parallel_for(runs.size(), [&runs](std::size_t i) { ++runs[i]; });
        std::_Exit(std::ranges::all_of(runs, [](int n) { return n == 1; }) ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "assetgen: the system refused worker threads");
}

}  // namespace
}  // namespace zn::assetgen
