// Threads with a name the debugger and the system tools show, and a chosen stack reservation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zn::platform {

inline constexpr std::size_t WORKER_STACK_RESERVATION = 2 * 1024 * 1024;

// A started thread; it must be joined or detached before it is destroyed.
class NamedThread {
 public:
  NamedThread() = default;
  NamedThread(NamedThread&& other) noexcept;
  NamedThread& operator=(NamedThread&& other) noexcept;
  ~NamedThread();

  bool joinable() const { return native_ != 0; }
  void join();
  void detach();

 private:
  friend std::optional<NamedThread> start_named_thread(const std::string&, std::size_t,
                                                       std::function<void()>);
  explicit NamedThread(std::uintptr_t native) : native_(native) {}
  std::uintptr_t native_ = 0;
};

// None when the system cannot create the thread. stack_reservation 0 keeps the default; an
// empty name leaves the thread as the system names it.
std::optional<NamedThread> start_named_thread(const std::string& name,
                                              std::size_t stack_reservation,
                                              std::function<void()> body);

// While one lives, every thread start first asks `allow` (on the starting thread) and fails
// as the system's would when it answers false. For tests of what a refused start does; they
// set one at a time, while no other thread starts threads.
class ScopedThreadStartGate {
 public:
  explicit ScopedThreadStartGate(std::function<bool()> allow);
  ~ScopedThreadStartGate();
  ScopedThreadStartGate(const ScopedThreadStartGate&) = delete;
  ScopedThreadStartGate& operator=(const ScopedThreadStartGate&) = delete;

 private:
  std::function<bool()> allow_;
  const std::function<bool()>* previous_;
};

// What the gate, if any, answers; asked by start_named_thread on both sides.
bool thread_start_allowed();

// Names the calling thread (Linux keeps the first 15 bytes).
void set_current_thread_name(const std::string& name);

}  // namespace zn::platform
