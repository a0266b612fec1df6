// The script run in every document before its own: window.ipc.postMessage hands the page's
// text to the view's web-message channel, where the host reads it as a string.
#pragma once

namespace zn::platform {

inline constexpr const wchar_t* WEB_VIEW_BRIDGE_SCRIPT =
    LR"bridge((() => {
  const channel = window.chrome && window.chrome.webview;
  if (!channel) return;
  const ipc = Object.freeze({ postMessage: (text) => channel.postMessage(String(text)) });
  Object.defineProperty(window, "ipc", { value: ipc, writable: false, configurable: false });
})();)bridge";

}  // namespace zn::platform
