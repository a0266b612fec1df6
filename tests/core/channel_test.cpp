/*
 * Exercises bounded and unbounded channels and the thread parker, checking the errors as well as
 * the values. The channel tests turn on ownership: the receiver learns of closure once the last
 * sender is gone, and senders learn it once the receiver is gone. The parker tests check that a
 * wake is remembered, and use channels to pass a parker and a result between threads.
 */
#include "core/channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/parker.hpp"

namespace zn {
namespace {

using namespace std::chrono_literals;

TEST(Channel, BoundedQueueRefusesWhenFullWithoutWaiting) {
  auto [sender, receiver] = make_bounded_channel<int>(1);
  EXPECT_TRUE(sender.try_send(1).has_value());
  EXPECT_EQ(sender.try_send(2).error(), SendError::full);
  EXPECT_EQ(receiver.try_receive().value(), 1);
  EXPECT_EQ(receiver.try_receive().error(), ReceiveError::empty);
  EXPECT_TRUE(sender.try_send(3).has_value());
  EXPECT_EQ(receiver.receive(), 3);
}

TEST(Channel, UnboundedQueueKeepsOrder) {
  auto [sender, receiver] = make_unbounded_channel<std::string>();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(sender.try_send(std::to_string(i)).has_value());
  for (int i = 0; i < 100; ++i) ASSERT_EQ(receiver.try_receive().value(), std::to_string(i));
}

TEST(Channel, ClosesWhenTheLastSenderGoesAfterDraining) {
  auto [sender, receiver] = make_unbounded_channel<int>();
  {
    Sender<int> copy = sender;
    // Moving has to leave `sender` empty: it outlives this block, so if it still counted as a
    // sender, the closure expected below would not come.
    Sender<int> moved = std::move(sender);
    ASSERT_TRUE(copy.try_send(7).has_value());
    ASSERT_TRUE(moved.try_send(8).has_value());
    // One copy still lives: no closure yet.
    { Sender<int> dropped = copy; }
    ASSERT_EQ(receiver.try_receive().value(), 7);
  }
  EXPECT_EQ(receiver.try_receive().value(), 8);
  EXPECT_EQ(receiver.try_receive().error(), ReceiveError::disconnected);
  EXPECT_EQ(receiver.receive(), std::nullopt);
}

TEST(Channel, SendersSeeTheReceiverGoAndQueuedValuesAreDropped) {
  auto value = std::make_shared<int>(5);
  auto [sender, receiver] = make_bounded_channel<std::shared_ptr<int>>(1);
  ASSERT_TRUE(sender.try_send(value).has_value());
  { auto gone = std::move(receiver); }
  // The queue held a second reference until the receiver went, so a count of 1 shows the queued
  // copy was destroyed.
  EXPECT_EQ(value.use_count(), 1);
  EXPECT_EQ(sender.try_send(value).error(), SendError::disconnected);
}

TEST(Channel, BlockingReceiveWakesForAValueAndForClosure) {
  auto [sender, receiver] = make_unbounded_channel<int>();
  std::thread producer([s = std::move(sender)]() mutable {
    std::this_thread::sleep_for(10ms);
    (void)s.try_send(42);
    // Keeps the sender alive a little longer, so the second receive most likely blocks before the
    // closure instead of finding it.
    std::this_thread::sleep_for(10ms);
  });
  EXPECT_EQ(receiver.receive(), 42);
  EXPECT_EQ(receiver.receive(), std::nullopt);  // returns once the producer's sender is gone
  producer.join();
}

TEST(Parker, AWakeBeforeTheParkIsKeptOnce) {
  Parker parker;
  parker.unpark();
  parker.unpark();
  EXPECT_TRUE(parker.park_for(1h));  // returns at once, or the test would hang
  // The first park used up the single stored wake, so this one runs into its timeout.
  EXPECT_FALSE(parker.park_for(5ms));
}

TEST(Parker, WakesAThreadParkedOnAnotherThread) {
  std::shared_ptr<Parker> sleeper;
  auto [ready_sender, ready] = make_bounded_channel<std::shared_ptr<Parker>>(1);
  auto [done_sender, done] = make_bounded_channel<bool>(1);
  std::thread thread([s = std::move(ready_sender), d = std::move(done_sender)]() mutable {
    (void)s.try_send(current_thread_parker());
    (void)d.try_send(current_thread_parker()->park_for(1h));
  });
  sleeper = ready.receive().value();
  // May run before or after the thread parks; the stored wake makes both orders end in true.
  sleeper->unpark();
  EXPECT_EQ(done.receive(), true);
  thread.join();
  EXPECT_NE(current_thread_parker(), sleeper);
}

}  // namespace
}  // namespace zn
