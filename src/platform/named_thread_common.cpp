// Handle moves and the destruction rule, shared by both sides.
#include <atomic>
#include <cstdlib>
#include <utility>

#include "platform/threads.hpp"

namespace zn::platform {
namespace {

std::atomic<const std::function<bool()>*> start_gate{nullptr};

}  // namespace

ScopedThreadStartGate::ScopedThreadStartGate(std::function<bool()> allow)
    : allow_(std::move(allow)), previous_(start_gate.exchange(&allow_)) {}

ScopedThreadStartGate::~ScopedThreadStartGate() { start_gate.store(previous_); }

bool thread_start_allowed() {
  const std::function<bool()>* gate = start_gate.load();
  return gate == nullptr || (*gate)();
}

NamedThread::NamedThread(NamedThread&& other) noexcept : native_(std::exchange(other.native_, 0)) {}

NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
  // Like std::thread: dropping a running thread is a programming error.
  if (joinable()) std::abort();
  native_ = std::exchange(other.native_, 0);
  return *this;
}

NamedThread::~NamedThread() {
  if (joinable()) std::abort();
}

}  // namespace zn::platform
