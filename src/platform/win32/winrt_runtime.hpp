// Every call into the Windows Runtime that text recognition makes goes through this, so that
// tests can stand fakes of the interfaces behind it.
#pragma once

#include "platform/win32/winrt_ocr_abi.hpp"

namespace zn::platform::winrt {

class Runtime {
 public:
  virtual ~Runtime() = default;
  // RoInitialize for the multithreaded apartment.
  virtual HRESULT initialize() = 0;
  // Keeps the multithreaded apartment alive for the rest of the process.
  virtual HRESULT increment_mta_usage() = 0;
  virtual HRESULT get_activation_factory(HString class_name, const GUID& iid, void** factory) = 0;
  virtual HRESULT activate_instance(HString class_name, Inspectable** instance) = 0;
  virtual HRESULT create_string(const wchar_t* text, std::uint32_t length, HString* string) = 0;
  virtual HRESULT delete_string(HString string) = 0;
  // The string's UTF-16 units and their number; a null string is empty.
  virtual const wchar_t* string_buffer(HString string, std::uint32_t* length) = 0;
};

// The system's runtime; its functions are looked up when first needed, and a system without
// them answers every call with a failure.
Runtime& system_runtime();

}  // namespace zn::platform::winrt
