// Clean-up that runs when the calling thread ends.
//
// Per-thread objects with destructors are kept behind plain thread_local pointers and
// handed to this instead of living in thread_local storage themselves: in the Windows build
// (static libstdc++ with winpthreads) the destructor of a thread_local object crashes the
// process when its thread exits.
#pragma once

namespace zn::platform {

// cleanup(data) runs on the calling thread as it ends, the last registered first.
void run_at_thread_exit(void (*cleanup)(void*), void* data);

// Owns object for the calling thread: deletes it when the thread ends. Answers object.
template <typename T>
T* adopt_for_this_thread(T* object) {
  if (object != nullptr) run_at_thread_exit([](void* p) { delete static_cast<T*>(p); }, object);
  return object;
}

}  // namespace zn::platform
