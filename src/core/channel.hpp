// Channels between threads: a bounded one (the job and request queues, capacity 1) and an
// unbounded one (the reply channels). Sending never blocks. The channel closes for the
// receiver when the last sender is gone, and for the senders when the receiver is gone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zn {

enum class SendError { full, disconnected };
enum class ReceiveError { empty, disconnected };

namespace channel_detail {

template <class T>
struct State {
  explicit State(std::size_t capacity_limit) : capacity(capacity_limit) {}
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<T> queue;
  std::size_t capacity;  // 0: unbounded
  std::size_t senders = 1;
  bool receiver_alive = true;
};

}  // namespace channel_detail

template <class T>
class Sender;
template <class T>
class Receiver;
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel_with_capacity(std::size_t capacity);

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) state_->changed.notify_all();
  }

  // Never waits: a full bounded queue or a vanished receiver refuses the value (and drops it).
  [[nodiscard]] std::expected<void, SendError> try_send(T value) {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return std::unexpected(SendError::disconnected);
    if (state_->capacity != 0 && state_->queue.size() >= state_->capacity) {
      return std::unexpected(SendError::full);
    }
    state_->queue.push_back(std::move(value));
    state_->changed.notify_one();
    return {};
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel_with_capacity(std::size_t);
  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    Receiver old(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  ~Receiver() {
    if (!state_) return;
    std::deque<T> dropped;  // destroyed outside the lock
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    dropped.swap(state_->queue);
  }

  [[nodiscard]] std::expected<T, ReceiveError> try_receive() {
    std::lock_guard lock(state_->mutex);
    return take_locked();
  }

  // Waits for a value; none once every sender is gone and the queue is drained.
  std::optional<T> receive() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    if (auto value = take_locked()) return std::move(*value);
    return std::nullopt;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel_with_capacity(std::size_t);
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  [[nodiscard]] std::expected<T, ReceiveError> take_locked() {
    if (state_->queue.empty()) {
      return std::unexpected(state_->senders == 0 ? ReceiveError::disconnected
                                                  : ReceiveError::empty);
    }
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

// capacity 0 means unbounded.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel_with_capacity(std::size_t capacity) {
  auto state = std::make_shared<channel_detail::State<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

template <class T>
std::pair<Sender<T>, Receiver<T>> make_bounded_channel(std::size_t capacity) {
  return make_channel_with_capacity<T>(capacity == 0 ? 1 : capacity);
}

template <class T>
std::pair<Sender<T>, Receiver<T>> make_unbounded_channel() {
  return make_channel_with_capacity<T>(0);
}

}  // namespace zn
