// The text engine of the Windows Runtime over a given runtime (tests pass fakes).
#pragma once

#include <memory>

#include "platform/text_engine.hpp"
#include "platform/win32/winrt_runtime.hpp"

namespace zn::platform {

// Initialises the calling thread's apartment and makes an engine for Korean, else for the
// user's profile languages; null when neither exists. runtime must outlive the engine.
std::unique_ptr<TextEngine> create_text_engine(winrt::Runtime& runtime);

}  // namespace zn::platform
