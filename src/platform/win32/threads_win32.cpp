#include <windows.h>

#include <memory>

#include "platform/threads.hpp"
#include "platform/win32/wide_text.hpp"

namespace zn::platform {
namespace {

struct StartArguments {
  std::string name;
  std::function<void()> body;
};

DWORD WINAPI run_thread(void* raw) {
  std::unique_ptr<StartArguments> arguments(static_cast<StartArguments*>(raw));
  if (!arguments->name.empty()) set_current_thread_name(arguments->name);
  arguments->body();
  return 0;
}

HANDLE to_handle(std::uintptr_t native) { return reinterpret_cast<HANDLE>(native); }

}  // namespace

std::optional<NamedThread> start_named_thread(const std::string& name,
                                              std::size_t stack_reservation,
                                              std::function<void()> body) {
  if (!thread_start_allowed()) return std::nullopt;
  auto arguments = std::make_unique<StartArguments>(StartArguments{name, std::move(body)});
  HANDLE thread =
      CreateThread(nullptr, stack_reservation, run_thread, arguments.get(),
                   stack_reservation != 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
  if (thread == nullptr) return std::nullopt;
  arguments.release();
  return NamedThread(reinterpret_cast<std::uintptr_t>(thread));
}

void NamedThread::join() {
  WaitForSingleObject(to_handle(native_), INFINITE);
  CloseHandle(to_handle(native_));
  native_ = 0;
}

void NamedThread::detach() {
  CloseHandle(to_handle(native_));
  native_ = 0;
}

void set_current_thread_name(const std::string& name) {
  // Windows 10 1607 and later; the import library of this toolchain does not declare it.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description != nullptr) set_description(GetCurrentThread(), to_wide(name).c_str());
}

}  // namespace zn::platform
