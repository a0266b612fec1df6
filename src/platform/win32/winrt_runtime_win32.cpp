#include <windows.h>

#include "platform/win32/winrt_runtime.hpp"

namespace zn::platform::winrt {
namespace {

constexpr int RO_INIT_MULTITHREADED = 1;

template <typename Function>
Function lookup(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Looked up at run time: a system without the runtime still starts the program, and then
// simply has no text engine.
class SystemRuntime final : public Runtime {
 public:
  SystemRuntime() {
    HMODULE combase = LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ro_initialize_ = lookup<decltype(ro_initialize_)>(combase, "RoInitialize");
    increment_mta_usage_ = lookup<decltype(increment_mta_usage_)>(combase, "CoIncrementMTAUsage");
    get_activation_factory_ =
        lookup<decltype(get_activation_factory_)>(combase, "RoGetActivationFactory");
    activate_instance_ = lookup<decltype(activate_instance_)>(combase, "RoActivateInstance");
    create_string_ = lookup<decltype(create_string_)>(combase, "WindowsCreateString");
    delete_string_ = lookup<decltype(delete_string_)>(combase, "WindowsDeleteString");
    string_buffer_ = lookup<decltype(string_buffer_)>(combase, "WindowsGetStringRawBuffer");
  }

  HRESULT initialize() override {
    return ro_initialize_ ? ro_initialize_(RO_INIT_MULTITHREADED) : E_NOTIMPL;
  }
  HRESULT increment_mta_usage() override {
    // The cookie is never given back: the apartment lives as long as the process.
    void* cookie = nullptr;
    return increment_mta_usage_ ? increment_mta_usage_(&cookie) : E_NOTIMPL;
  }
  HRESULT get_activation_factory(HString class_name, const GUID& iid, void** factory) override {
    *factory = nullptr;
    return get_activation_factory_ ? get_activation_factory_(class_name, iid, factory) : E_NOTIMPL;
  }
  HRESULT activate_instance(HString class_name, Inspectable** instance) override {
    *instance = nullptr;
    return activate_instance_ ? activate_instance_(class_name, instance) : E_NOTIMPL;
  }
  HRESULT create_string(const wchar_t* text, std::uint32_t length, HString* string) override {
    *string = nullptr;
    return create_string_ ? create_string_(text, length, string) : E_NOTIMPL;
  }
  HRESULT delete_string(HString string) override {
    return delete_string_ ? delete_string_(string) : E_NOTIMPL;
  }
  const wchar_t* string_buffer(HString string, std::uint32_t* length) override {
    if (string_buffer_ == nullptr) {
      *length = 0;
      return L"";
    }
    return string_buffer_(string, length);
  }

 private:
  HRESULT(WINAPI* ro_initialize_)(int) = nullptr;
  HRESULT(WINAPI* increment_mta_usage_)(void**) = nullptr;
  HRESULT(WINAPI* get_activation_factory_)(HString, const GUID&, void**) = nullptr;
  HRESULT(WINAPI* activate_instance_)(HString, Inspectable**) = nullptr;
  HRESULT(WINAPI* create_string_)(const wchar_t*, std::uint32_t, HString*) = nullptr;
  HRESULT(WINAPI* delete_string_)(HString) = nullptr;
  const wchar_t*(WINAPI* string_buffer_)(HString, std::uint32_t*) = nullptr;
};

}  // namespace

Runtime& system_runtime() {
  static Runtime& runtime = *new SystemRuntime();
  return runtime;
}

}  // namespace zn::platform::winrt
