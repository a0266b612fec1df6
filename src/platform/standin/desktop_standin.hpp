// The in-memory desktop behind the desktop interface on Linux. Tests and tools arrange its
// windows and paint its screen, then run the real search and capture code against it.
// One thread arranges it before the code under test runs; it has no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.hpp"

namespace zn::platform {

struct StandinWindow {
  WindowHandle handle = 0;
  std::u16string class_name;
  std::optional<std::u16string> title;  // none: the title cannot be read
  bool visible = true;
  bool minimized = false;
  // The client area on the screen; none makes GetClientRect fail.
  std::optional<ClientRect> client_on_screen = ClientRect{0, 0, 1920, 1080};
  WindowHandle owner = 0;
  bool own_process = false;
};

struct StandinDesktop {
  std::vector<StandinWindow> windows;  // Z order, topmost first
  WindowHandle foreground = 0;
  ScreenSize screen{1920, 1080};
  std::vector<std::uint8_t> screen_bgrx;  // screen.width x screen.height x 4; empty: black
  // Runs on the copying thread before each screen copy (a screen that plays a recording).
  std::function<void(StandinDesktop&)> before_screen_copy;

  // Failures of the next calls, for the error paths.
  bool fail_get_dc = false;
  std::optional<SystemErrorCode> fail_create_dib_section;
  bool dib_section_without_bits = false;
  bool fail_create_compatible_dc = false;
  bool fail_select_object = false;  // selecting a section into a DC
  std::optional<SystemErrorCode> fail_bit_blt;
  bool fail_gdi_flush = false;

  // What the GDI side has done.
  int dib_sections_created = 0;
  struct Bitmap {
    std::size_t width = 0;
    std::vector<std::uint8_t> bits;
  };
  std::map<GdiHandle, Bitmap> bitmaps;        // live bitmaps
  std::map<GdiHandle, GdiHandle> memory_dcs;  // live DCs and the selected object
  int screen_dcs_held = 0;

  struct PostedMessage {
    WindowHandle window = 0;
    std::uint32_t message = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
  };
  std::vector<PostedMessage> posted;

  // Sets one pixel of the screen (B, G, R bytes as GDI keeps them).
  void paint(std::int32_t x, std::int32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b);
};

// The instance that the desktop interface uses, replaced while a ScopedStandinDesktop lives.
StandinDesktop& standin_desktop();

class ScopedStandinDesktop {
 public:
  ScopedStandinDesktop();
  ~ScopedStandinDesktop();
  ScopedStandinDesktop(const ScopedStandinDesktop&) = delete;
  ScopedStandinDesktop& operator=(const ScopedStandinDesktop&) = delete;
  StandinDesktop& desktop() { return desktop_; }

 private:
  StandinDesktop desktop_;
  StandinDesktop* previous_;
};

}  // namespace zn::platform
