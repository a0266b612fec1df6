/*
 * Registers cleanups and hands over objects inside short-lived threads, then checks after the join
 * what ran and in which order. The last test keeps the threads' parkers beyond their exits and
 * wakes them.
 */
#include "platform/thread_exit.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/parker.hpp"

namespace zn::platform {
namespace {

struct Counted {
  explicit Counted(std::atomic<int>& deaths) : deaths_(deaths) {}
  ~Counted() { ++deaths_; }
  std::atomic<int>& deaths_;
};

TEST(ThreadExit, CleanupsRunAsTheirThreadEndsLastFirst) {
  // Shared without a lock: one thread runs at a time, and join orders its writes before the next
  // access.
  std::vector<int> order;
  std::atomic<int> deaths{0};
  for (int round = 0; round < 3; ++round) {
    std::thread([&] {
      run_at_thread_exit([](void* p) { static_cast<std::vector<int>*>(p)->push_back(1); }, &order);
      run_at_thread_exit([](void* p) { static_cast<std::vector<int>*>(p)->push_back(2); }, &order);
      // Ownership passes to the thread, whose end deletes the object and raises the count by one.
      adopt_for_this_thread(new Counted(deaths));
      EXPECT_EQ(deaths.load(), round) << "nothing runs before the thread ends";
    }).join();
  }
  EXPECT_EQ(deaths.load(), 3);
  EXPECT_EQ(order, (std::vector<int>{2, 1, 2, 1, 2, 1}));
}

TEST(ThreadExit, PerThreadParkersSurviveManyThreadExits) {
  // Each thread's parker is released at its exit; a wake through a kept handle stays safe.
  std::vector<std::shared_ptr<Parker>> kept;
  for (int round = 0; round < 4; ++round) {
    std::thread([&] { kept.push_back(current_thread_parker()); }).join();
  }
  for (const auto& parker : kept) parker->unpark();
  EXPECT_EQ(kept.size(), 4u);
  // The kept handles hold both parkers alive, so equal pointers could not come from a reused
  // address.
  EXPECT_NE(kept[0], kept[1]);
}

}  // namespace
}  // namespace zn::platform
