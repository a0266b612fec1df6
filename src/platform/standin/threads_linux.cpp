#include <pthread.h>

#include <memory>

#include "platform/threads.hpp"

namespace zn::platform {
namespace {

struct StartArguments {
  std::string name;
  std::function<void()> body;
};

void* run_thread(void* raw) {
  std::unique_ptr<StartArguments> arguments(static_cast<StartArguments*>(raw));
  if (!arguments->name.empty()) set_current_thread_name(arguments->name);
  arguments->body();
  return nullptr;
}

}  // namespace

std::optional<NamedThread> start_named_thread(const std::string& name,
                                              std::size_t stack_reservation,
                                              std::function<void()> body) {
  if (!thread_start_allowed()) return std::nullopt;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return std::nullopt;
  if (stack_reservation != 0) pthread_attr_setstacksize(&attributes, stack_reservation);
  auto arguments = std::make_unique<StartArguments>(StartArguments{name, std::move(body)});
  pthread_t thread{};
  const int status = pthread_create(&thread, &attributes, run_thread, arguments.get());
  pthread_attr_destroy(&attributes);
  if (status != 0) return std::nullopt;
  arguments.release();
  return NamedThread(static_cast<std::uintptr_t>(thread));
}

void NamedThread::join() {
  pthread_join(static_cast<pthread_t>(native_), nullptr);
  native_ = 0;
}

void NamedThread::detach() {
  pthread_detach(static_cast<pthread_t>(native_));
  native_ = 0;
}

void set_current_thread_name(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace zn::platform
