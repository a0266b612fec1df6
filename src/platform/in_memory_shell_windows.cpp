#include "platform/in_memory_shell_windows.hpp"

namespace zn::platform {

std::expected<WindowHandle, SystemErrorCode> InMemoryShellWindows::create_window(
    const WindowSpec& request) {
  if (fail_create) return std::unexpected(*fail_create);
  const WindowHandle handle = next_handle_++;
  InMemoryWindow& made = windows[handle];
  made.request = request;
  made.style = request.style;
  made.extended_style = request.extended_style;
  made.owner = request.owner;
  made.title = request.title;
  return handle;
}

void InMemoryShellWindows::destroy_window(WindowHandle window) {
  if (auto found = windows.find(window); found != windows.end()) {
    found->second.destroyed = true;
    found->second.visible = false;
  }
}

void InMemoryShellWindows::set_user_data(WindowHandle window, std::uintptr_t value) {
  windows[window].user_data = value;
}
std::uintptr_t InMemoryShellWindows::user_data(WindowHandle window) {
  auto found = windows.find(window);
  return found == windows.end() ? 0 : found->second.user_data;
}
std::uintptr_t InMemoryShellWindows::style(WindowHandle window) { return windows[window].style; }
void InMemoryShellWindows::set_style(WindowHandle window, std::uintptr_t value) {
  windows[window].style = value;
}
std::uintptr_t InMemoryShellWindows::extended_style(WindowHandle window) {
  return windows[window].extended_style;
}
void InMemoryShellWindows::set_extended_style(WindowHandle window, std::uintptr_t value) {
  windows[window].extended_style = value;
}
void InMemoryShellWindows::set_owner(WindowHandle window, WindowHandle owner) {
  windows[window].owner = owner;
}
void InMemoryShellWindows::set_parent(WindowHandle window, WindowHandle parent) {
  if (!refuse_parent) windows[window].parent = parent;
}
WindowHandle InMemoryShellWindows::parent(WindowHandle window) { return windows[window].parent; }
void InMemoryShellWindows::set_z_order(WindowHandle window, ZOrder order, bool) {
  windows[window].z_order = order;
}
void InMemoryShellWindows::show(WindowHandle window, ShowCommand command) {
  InMemoryWindow& w = windows[window];
  if (command == ShowCommand::restore) {
    w.minimized = false;
    w.maximized = false;
    w.visible = true;
  } else {
    w.visible = command == ShowCommand::show_no_activate;
  }
}
bool InMemoryShellWindows::is_visible(WindowHandle window) { return windows[window].visible; }
bool InMemoryShellWindows::is_minimized(WindowHandle window) { return windows[window].minimized; }
bool InMemoryShellWindows::is_maximized(WindowHandle window) { return windows[window].maximized; }
void InMemoryShellWindows::set_title(WindowHandle window, std::string_view utf8) {
  InMemoryWindow& w = windows[window];
  w.title = std::string(utf8);
  ++w.title_writes;
}
void InMemoryShellWindows::invalidate(WindowHandle window) { ++windows[window].invalidations; }

std::optional<ClientRect> InMemoryShellWindows::client_area_on_screen(WindowHandle window) {
  auto found = windows.find(window);
  if (found == windows.end()) return std::nullopt;
  const ClientRect& r = found->second.rect;
  // The frame is split evenly left and right, and all of its height above but the bottom
  // border of half the frame width.
  const std::int32_t side = frame.width / 2;
  const std::int32_t top = frame.height - side;
  return ClientRect{r.left + side, r.top + top, r.right - side, r.bottom - side};
}

std::optional<ClientRect> InMemoryShellWindows::window_rect(WindowHandle window) {
  auto found = windows.find(window);
  if (found == windows.end()) return std::nullopt;
  return found->second.rect;
}

std::expected<ClientRect, SystemErrorCode> InMemoryShellWindows::primary_work_area() {
  if (fail_work_area) return std::unexpected(*fail_work_area);
  return work_area;
}

void InMemoryShellWindows::set_position(WindowHandle window, std::int32_t x, std::int32_t y,
                                        std::int32_t width, std::int32_t height) {
  InMemoryWindow& w = windows[window];
  w.rect = {x, y, x + width, y + height};
  ++w.resizes;
}

void InMemoryShellWindows::paint_desktop(WindowHandle window, std::int32_t header, std::uint32_t,
                                         std::string_view failure_text, const MapPaint& map) {
  last_paint_header = header;
  const std::optional<ClientRect> client = client_area_on_screen(window);
  if (!client) return;
  const std::int32_t width = client->right - client->left;
  const std::int32_t height = client->bottom - client->top - header;
  if (!map) {
    painted.emplace_back("header");
  } else if (map(0, width, height)) {
    painted.emplace_back("map");
  } else {
    painted.emplace_back(failure_text);
  }
}

}  // namespace zn::platform
