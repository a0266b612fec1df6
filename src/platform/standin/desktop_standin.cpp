/*
 * Answers window, screen and GDI calls from a StandinDesktop in memory. Calls that need desktop
 * state fetch it through standin_desktop(), which gives the innermost living ScopedStandinDesktop
 * or else one kept for the whole process. A screen copy follows handles: a memory DC names its
 * selected bitmap, and bit_blt writes screen pixels into that bitmap's bytes. The failure settings
 * work once, as the call that meets one clears it while reading it.
 */
#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/standin/desktop_standin.hpp"

namespace zn::platform {
namespace {

// Both fixed handles lie below the range of next_gdi_handle, so they cannot clash with created
// ones. STOCK_BITMAP is never entered in bitmaps, so nothing can be drawn into it.
constexpr GdiHandle SCREEN_DC = 1;
constexpr GdiHandle STOCK_BITMAP = 2;

// Null means that no scope is active and the process-wide desktop is used.
StandinDesktop*& current_desktop() {
  static StandinDesktop* current = nullptr;
  return current;
}

// Handle 0 finds nothing, even if a listed window still has its default handle of 0. The pointer
// leads into the windows vector and is stale once that vector changes.
const StandinWindow* find(WindowHandle handle) {
  for (const StandinWindow& window : standin_desktop().windows) {
    if (window.handle == handle && handle != 0) return &window;
  }
  return nullptr;
}

// The first handle is 0x1001. The counter is shared by all desktops, so a handle made under one
// scope does not match an object in another.
GdiHandle next_gdi_handle() {
  static GdiHandle next = 0x1000;
  return ++next;
}

}  // namespace

// The point must lie on the screen, because it is turned straight into an index. On a screen 1920
// wide, (3, 2) starts at byte (2 * 1920 + 3) * 4 = 15372.
void StandinDesktop::paint(std::int32_t x, std::int32_t y, std::uint8_t r, std::uint8_t g,
                           std::uint8_t b) {
  const std::size_t size =
      static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height) * 4;
  // Allocates a black screen on first use. If the screen size has changed to another byte count,
  // earlier painting is dropped.
  if (screen_bgrx.size() != size) screen_bgrx.assign(size, 0);
  std::uint8_t* pixel =
      &screen_bgrx[(static_cast<std::size_t>(y) * static_cast<std::size_t>(screen.width) +
                    static_cast<std::size_t>(x)) *
                   4];
  pixel[0] = b;
  pixel[1] = g;
  pixel[2] = r;
  pixel[3] = 0;
}

StandinDesktop& standin_desktop() {
  static StandinDesktop& process_desktop = *new StandinDesktop();
  return current_desktop() ? *current_desktop() : process_desktop;
}

// Saves the desktop in force so that scopes can nest; they must end in reverse order for the right
// one to come back.
ScopedStandinDesktop::ScopedStandinDesktop() : previous_(current_desktop()) {
  current_desktop() = &desktop_;
}

ScopedStandinDesktop::~ScopedStandinDesktop() { current_desktop() = previous_; }

// The list runs from the topmost window down, so the topmost match wins.
WindowHandle find_window_by_class(std::u16string_view class_name) {
  for (const StandinWindow& window : standin_desktop().windows) {
    if (window.class_name == class_name) return window.handle;
  }
  return 0;
}

bool is_window_visible(WindowHandle handle) {
  const StandinWindow* window = find(handle);
  return window != nullptr && window->visible;
}

bool is_window_minimized(WindowHandle handle) {
  const StandinWindow* window = find(handle);
  return window != nullptr && window->minimized;
}

// Returns false only when visit stopped the walk; with no windows the result is true.
bool enumerate_top_level_windows(const std::function<bool(WindowHandle)>& visit) {
  // A copy, like the system's snapshot of the window list.
  const std::vector<StandinWindow> windows = standin_desktop().windows;
  for (const StandinWindow& window : windows) {
    if (!visit(window.handle)) return false;
  }
  return true;
}

bool belongs_to_current_process(WindowHandle handle) {
  const StandinWindow* window = find(handle);
  return window != nullptr && window->own_process;
}

std::optional<std::u16string> window_title(WindowHandle handle) {
  const StandinWindow* window = find(handle);
  if (window == nullptr || !window->title) return std::nullopt;
  // Cuts the title to 255 UTF-16 units, what a 256-unit buffer holds beside its terminator. An
  // empty title comes back as an empty string, unlike an unreadable one.
  return window->title->substr(0, 255);
}

// Gives the size with its origin at 0, 0, as client coordinates have it. A client area at 100, 50,
// 900, 650 becomes 0, 0, 800, 600, and client_to_screen adds the 100 and 50 back.
std::optional<ClientRect> client_rect(WindowHandle handle) {
  const StandinWindow* window = find(handle);
  if (window == nullptr || !window->client_on_screen) return std::nullopt;
  const ClientRect& r = *window->client_on_screen;
  return ClientRect{0, 0, r.right - r.left, r.bottom - r.top};
}

std::optional<ScreenPoint> client_to_screen(WindowHandle handle, ScreenPoint point) {
  const StandinWindow* window = find(handle);
  if (window == nullptr || !window->client_on_screen) return std::nullopt;
  return ScreenPoint{point.x + window->client_on_screen->left,
                     point.y + window->client_on_screen->top};
}

WindowHandle foreground_window() { return standin_desktop().foreground; }

bool post_window_message(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                         std::intptr_t lparam) {
  standin_desktop().posted.push_back({window, message, wparam, lparam});
  return true;
}

// Follows owners upwards: if C is owned by B and B by A, C gives A. An unknown or unowned handle
// gives itself, and an owner missing from the list still counts as the root. The owners must not
// form a loop, or the walk would not end.
WindowHandle root_owner(WindowHandle handle) {
  WindowHandle root = handle;
  for (const StandinWindow* window = find(handle); window != nullptr && window->owner != 0;
       window = find(window->owner)) {
    root = window->owner;
  }
  return root;
}

ScreenSize primary_screen_size() { return standin_desktop().screen; }

// Each success must be matched by release_screen_dc, which screen_dcs_held lets a test check. A
// failed call returns 0 and counts nothing.
GdiHandle get_screen_dc() {
  StandinDesktop& desktop = standin_desktop();
  if (std::exchange(desktop.fail_get_dc, false)) return 0;
  ++desktop.screen_dcs_held;
  return SCREEN_DC;
}

void release_screen_dc(GdiHandle screen_dc) {
  if (screen_dc == SCREEN_DC) --standin_desktop().screen_dcs_held;
}

// The returned bits point into the map entry's vector. They stay valid while other bitmaps come
// and go, until delete_object removes this one or its vector is resized.
std::expected<DibSection, SystemErrorCode> create_dib_section(GdiHandle, std::int32_t width,
                                                              std::int32_t height) {
  StandinDesktop& desktop = standin_desktop();
  if (auto code = std::exchange(desktop.fail_create_dib_section, std::nullopt)) {
    return std::unexpected(*code);
  }
  const GdiHandle bitmap = next_gdi_handle();
  // Not zeroed, so that a caller who forgets to clear it shows.
  StandinDesktop::Bitmap& surface = desktop.bitmaps[bitmap];
  surface.width = static_cast<std::size_t>(width);
  std::vector<std::uint8_t>& bits = surface.bits;
  bits.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0xCD);
  ++desktop.dib_sections_created;
  // Here the bitmap exists and is counted although its bits are null, so the caller still has to
  // delete it.
  if (std::exchange(desktop.dib_section_without_bits, false)) return DibSection{bitmap, nullptr};
  return DibSection{bitmap, bits.data()};
}

GdiHandle create_compatible_dc(GdiHandle) {
  StandinDesktop& desktop = standin_desktop();
  if (std::exchange(desktop.fail_create_compatible_dc, false)) return 0;
  const GdiHandle dc = next_gdi_handle();
  // A new DC starts with the stock bitmap selected, so the first select_object returns a handle
  // the caller can later put back.
  desktop.memory_dcs[dc] = STOCK_BITMAP;
  return dc;
}

GdiHandle select_object(GdiHandle dc, GdiHandle object) {
  StandinDesktop& desktop = standin_desktop();
  // Putting the stock bitmap back never fails, so a failure lands on the new section.
  if (object != STOCK_BITMAP && std::exchange(desktop.fail_select_object, false)) return 0;
  auto it = desktop.memory_dcs.find(dc);
  if (it == desktop.memory_dcs.end()) return 0;
  return std::exchange(it->second, object);
}

void delete_dc(GdiHandle dc) { standin_desktop().memory_dcs.erase(dc); }

// DCs that still have the object selected keep its handle; a later bit_blt into one fails with an
// invalid handle.
void delete_object(GdiHandle object) { standin_desktop().bitmaps.erase(object); }

// Copies a width by height block of the screen, starting at x, y, to the top left of the target's
// bitmap, which must be large enough. The source DC is ignored.
std::expected<void, SystemErrorCode> bit_blt(GdiHandle target, std::int32_t width,
                                             std::int32_t height, GdiHandle, std::int32_t x,
                                             std::int32_t y) {
  StandinDesktop& desktop = standin_desktop();
  if (auto code = std::exchange(desktop.fail_bit_blt, std::nullopt)) return std::unexpected(*code);
  auto dc = desktop.memory_dcs.find(target);
  constexpr SystemErrorCode invalid_handle = 6;
  if (dc == desktop.memory_dcs.end()) return std::unexpected(invalid_handle);
  auto bitmap = desktop.bitmaps.find(dc->second);
  if (bitmap == desktop.bitmaps.end()) return std::unexpected(invalid_handle);
  // Runs once the target is known to be good and before the screen is read, so what it paints or
  // resizes appears in this copy. It must not remove the target bitmap, which is still referred to
  // below.
  if (desktop.before_screen_copy) desktop.before_screen_copy(desktop);
  const std::size_t surface_width = bitmap->second.width;
  const ScreenSize screen = desktop.screen;
  const bool painted = !desktop.screen_bgrx.empty();
  for (std::int32_t r = 0; r < height; ++r) {
    for (std::int32_t c = 0; c < width; ++c) {
      std::uint8_t* out =
          &bitmap->second
               .bits[(static_cast<std::size_t>(r) * surface_width + static_cast<std::size_t>(c)) *
                     4];
      const std::int32_t sx = x + c;
      const std::int32_t sy = y + r;
      // Pixels beyond the screen become zero bytes: with x = -10 the first ten columns are black.
      // The same goes for the whole block if the screen was never painted.
      const bool inside = painted && sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height;
      for (int k = 0; k < 4; ++k) {
        out[k] = inside ? desktop.screen_bgrx[(static_cast<std::size_t>(sy) *
                                                   static_cast<std::size_t>(screen.width) +
                                               static_cast<std::size_t>(sx)) *
                                                  4 +
                                              static_cast<std::size_t>(k)]
                        : 0;
      }
    }
  }
  return {};
}

bool gdi_flush() { return !std::exchange(standin_desktop().fail_gdi_flush, false); }

}  // namespace zn::platform
