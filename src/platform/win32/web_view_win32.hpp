// The settings page's view through the WebView2 runtime, whose loader the user places beside
// the program.
#pragma once

#include <memory>

#include "platform/web_view.hpp"

namespace zn::platform {

inline constexpr const wchar_t* WEB_VIEW_LOADER = L"WebView2Loader.dll";

// A hidden child of setup.parent showing setup.html; none when the loader is missing or
// any step fails. Runs a nested message loop on the calling (UI) thread until the runtime
// has answered.
std::unique_ptr<WebView> create_web_view2(const WebViewSetup& setup);

}  // namespace zn::platform
