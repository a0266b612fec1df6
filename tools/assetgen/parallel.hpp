// Runs independent jobs on a few threads. Each job writes only its own output, so results
// never depend on the number of threads.
#pragma once

#include <cstddef>
#include <functional>

namespace zn::assetgen {

void parallel_for(std::size_t count, const std::function<void(std::size_t)>& job);

}  // namespace zn::assetgen
