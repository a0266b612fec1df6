/*
 * Starts named threads and reads the name back from inside them through pthreads.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "platform/threads.hpp"

namespace zn::platform {
namespace {

std::string current_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(NamedThreadOnLinux, KeepsTheFirstFifteenBytesOfALongName) {
  // Linux keeps 16 bytes for a thread name, the closing null included: the 19-byte name is cut to
  // 15, the 14-byte one stays whole.
  for (auto [name, shown] : {std::pair{"zn-tab-registration", "zn-tab-registra"},
                             {"zn-auto-vision", "zn-auto-vision"}}) {
    std::string seen;
    auto thread =
        start_named_thread(name, WORKER_STACK_RESERVATION, [&] { seen = current_name(); });
    ASSERT_TRUE(thread.has_value());
    thread->join();
    EXPECT_EQ(seen, shown);
  }
}

}  // namespace
}  // namespace zn::platform
