/*
 * Starts named threads and follows them to a join, to a detached end, or to a refused start while
 * a gate is closed.
 */
#include "platform/threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/parker.hpp"

namespace zn::platform {
namespace {

TEST(NamedThread, RunsTheBodyElsewhereAndJoins) {
  std::thread::id body_thread;
  auto thread = start_named_thread("zn-auto-vision", WORKER_STACK_RESERVATION,
                                   [&] { body_thread = std::this_thread::get_id(); });
  ASSERT_TRUE(thread.has_value());
  thread->join();
  EXPECT_FALSE(thread->joinable());
  // A default id stands for no thread, so this shows that the body ran at all.
  EXPECT_NE(body_thread, std::thread::id());
  EXPECT_NE(body_thread, std::this_thread::get_id());
}

TEST(NamedThread, DetachedThreadRunsToTheEnd) {
  std::atomic<bool> ran{false};
  auto waiting = zn::current_thread_parker();
  // The parker is captured by value because the test may see ran and return while the thread is
  // still inside unpark. The flag can be captured by reference: it is last touched before the loop
  // below can end.
  auto thread = start_named_thread("zn-minimap-registration", 0, [&ran, waiting] {
    ran = true;
    waiting->unpark();
  });
  ASSERT_TRUE(thread.has_value());
  thread->detach();
  EXPECT_FALSE(thread->joinable());
  while (!ran) waiting->park_for(std::chrono::seconds(10));
}

TEST(NamedThread, AClosedGateRefusesTheStartAndLeavesTheBodyUnrun) {
  bool ran = false;
  {
    // The gate holds only for this block; the same start succeeds after it.
    const ScopedThreadStartGate gate([] { return false; });
    EXPECT_FALSE(start_named_thread("zn-terrain-index", 0, [&ran] { ran = true; }));
  }
  auto thread = start_named_thread("zn-terrain-index", 0, [&ran] { ran = true; });
  ASSERT_TRUE(thread.has_value());
  thread->join();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace zn::platform
