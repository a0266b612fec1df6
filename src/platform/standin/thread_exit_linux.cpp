#include <pthread.h>

#include "platform/thread_exit.hpp"
#include "platform/thread_exit_list.hpp"

namespace zn::platform {
namespace {

pthread_key_t exit_key() {
  static const pthread_key_t key = [] {
    pthread_key_t k{};
    pthread_key_create(&k, run_thread_exit_list);
    return k;
  }();
  return key;
}

}  // namespace

void run_at_thread_exit(void (*cleanup)(void*), void* data) {
  auto* list = static_cast<ThreadExitList*>(pthread_getspecific(exit_key()));
  if (list == nullptr) {
    list = new ThreadExitList();
    pthread_setspecific(exit_key(), list);
  }
  list->emplace_back(cleanup, data);
}

}  // namespace zn::platform
