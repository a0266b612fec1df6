// The embedded browser view that shows the settings page inside the panel window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/desktop.hpp"

namespace zn::platform {

struct WebViewSetup {
  WindowHandle parent = 0;
  std::string user_data_folder;
  std::string html;  // the whole document, given to the view as its content
  std::uint32_t background_rgb = 0;
  // Each navigation's URL; false cancels it.
  std::function<bool(std::string_view url)> allow_navigation;
  // Each request to open a new window; false refuses it.
  std::function<bool(std::string_view url)> allow_new_window;
  // Each text the page posts through window.ipc.postMessage.
  std::function<void(std::string_view text)> on_message;
};

// A created view; it starts hidden. Failures of these calls are not reported: the panel
// carries on without them.
class WebView {
 public:
  virtual ~WebView() = default;
  // Shows or hides the view's window and tells the browser whether it is visible.
  virtual void set_visible(bool visible) = 0;
  virtual void set_bounds(std::int32_t width, std::int32_t height) = 0;
  // The script's result is not waited for.
  virtual void execute_script(std::string_view script) = 0;
  virtual void move_focus() = 0;
};

}  // namespace zn::platform
