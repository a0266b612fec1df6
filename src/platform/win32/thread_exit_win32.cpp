#include <windows.h>

#include "platform/thread_exit.hpp"
#include "platform/thread_exit_list.hpp"

namespace zn::platform {
namespace {

// Fiber-local storage callbacks run as each thread ends, whoever created it.
DWORD exit_slot() {
  static const DWORD slot = FlsAlloc([](void* list) {
    if (list != nullptr) run_thread_exit_list(list);
  });
  return slot;
}

}  // namespace

void run_at_thread_exit(void (*cleanup)(void*), void* data) {
  const DWORD slot = exit_slot();
  if (slot == FLS_OUT_OF_INDEXES) return;  // nothing to hang it on: the object outlives the thread
  auto* list = static_cast<ThreadExitList*>(FlsGetValue(slot));
  if (list == nullptr) {
    list = new ThreadExitList();
    FlsSetValue(slot, list);
  }
  list->emplace_back(cleanup, data);
}

}  // namespace zn::platform
