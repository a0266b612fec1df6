#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>

#include "core/parker.hpp"
#include "platform/threads.hpp"

namespace zn::platform {
namespace {

std::string current_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(NamedThread, RunsNamedAndJoins) {
  std::string seen;
  // Longer than the 15 bytes Linux keeps.
  auto thread = start_named_thread("zn-tab-registration", WORKER_STACK_RESERVATION,
                                   [&] { seen = current_name(); });
  ASSERT_TRUE(thread.has_value());
  thread->join();
  EXPECT_FALSE(thread->joinable());
  EXPECT_EQ(seen, "zn-tab-registra");
}

TEST(NamedThread, DetachedThreadRunsToTheEnd) {
  std::atomic<bool> ran{false};
  auto main_parker = zn::current_thread_parker();
  auto thread = start_named_thread("zn-auto-vision", 0, [&, main_parker] {
    ran = true;
    main_parker->unpark();
  });
  ASSERT_TRUE(thread.has_value());
  thread->detach();
  while (!ran) main_parker->park_for(std::chrono::seconds(10));
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace zn::platform
