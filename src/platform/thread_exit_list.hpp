// The per-thread list of clean-ups both sides keep in a thread-exit slot of their own.
#pragma once

#include <utility>
#include <vector>

namespace zn::platform {

using ThreadExitList = std::vector<std::pair<void (*)(void*), void*>>;

inline void run_thread_exit_list(void* list) {
  auto* entries = static_cast<ThreadExitList*>(list);
  while (!entries->empty()) {
    const auto [cleanup, data] = entries->back();
    entries->pop_back();
    cleanup(data);
  }
  delete entries;
}

}  // namespace zn::platform
