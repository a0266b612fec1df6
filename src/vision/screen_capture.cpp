#include "vision/screen_capture.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "core/low_power.hpp"
#include "core/system_error_text.hpp"
#include "platform/desktop.hpp"
#include "platform/thread_exit.hpp"

namespace zn {
namespace {

std::atomic<bool> fail_frame_allocation{false};

struct CaptureDib {
  platform::GdiHandle memory_dc = 0;
  platform::GdiHandle bitmap = 0;
  platform::GdiHandle previous_object = 0;
  std::uint8_t* pixels = nullptr;  // null: no surface
  std::size_t width = 0;
  std::size_t height = 0;

  CaptureDib() = default;
  CaptureDib(const CaptureDib&) = delete;
  CaptureDib& operator=(const CaptureDib&) = delete;
  ~CaptureDib() { release_capture_dib(); }

  void release_capture_dib() {
    if (pixels == nullptr) return;
    platform::select_object(memory_dc, previous_object);
    platform::delete_dc(memory_dc);
    platform::delete_object(bitmap);
    pixels = nullptr;
  }
};

CaptureDib& thread_capture_dib() {
  thread_local CaptureDib* dib = nullptr;
  if (dib == nullptr) dib = platform::adopt_for_this_thread(new CaptureDib());
  return *dib;
}

class ScreenDc {
 public:
  explicit ScreenDc(platform::GdiHandle dc) : dc_(dc) {}
  ~ScreenDc() {
    if (dc_ != 0) platform::release_screen_dc(dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  platform::GdiHandle get() const { return dc_; }

 private:
  platform::GdiHandle dc_;
};

// Empty on success, else the error text; the surface stays empty on failure.
std::optional<std::string> create_surface(CaptureDib& dib, platform::GdiHandle screen_dc,
                                          std::int32_t w, std::int32_t h, std::size_t bytes) {
  const auto section = platform::create_dib_section(screen_dc, w, h);
  if (!section) return "CreateDIBSection: " + system_error_text(section.error());
  if (section->bits == nullptr) {
    platform::delete_object(section->bitmap);
    return "CreateDIBSection returned no pixels";
  }
  std::memset(section->bits, 0, bytes);
  const platform::GdiHandle memory_dc = platform::create_compatible_dc(screen_dc);
  if (memory_dc == 0) {
    platform::delete_object(section->bitmap);
    return "CreateCompatibleDC failed";
  }
  const platform::GdiHandle previous = platform::select_object(memory_dc, section->bitmap);
  if (previous == 0) {
    platform::delete_dc(memory_dc);
    platform::delete_object(section->bitmap);
    return "SelectObject failed";
  }
  dib.memory_dc = memory_dc;
  dib.bitmap = section->bitmap;
  dib.previous_object = previous;
  dib.pixels = section->bits;
  dib.width = static_cast<std::size_t>(w);
  dib.height = static_cast<std::size_t>(h);
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> allocate_frame_pixels(std::size_t bytes) {
  if (fail_frame_allocation.load(std::memory_order_relaxed)) return std::nullopt;
  try {
    return std::vector<std::uint8_t>(bytes);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace

std::expected<CapturedFrame, std::string> capture_screen_rect(std::int32_t x, std::int32_t y,
                                                              std::int32_t width,
                                                              std::int32_t height) {
  const std::int32_t w = std::max(width, 1);
  const std::int32_t h = std::max(height, 1);
  const ScreenDc screen(platform::get_screen_dc());
  if (screen.get() == 0) return std::unexpected("GetDC failed");

  CaptureDib& dib = thread_capture_dib();
  const auto uw = static_cast<std::size_t>(w);
  const auto uh = static_cast<std::size_t>(h);
  if (dib.pixels == nullptr || dib.width < uw || dib.height < uh) {
    dib.release_capture_dib();
    constexpr auto word_max = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    if (uw > word_max / 4 / uh) return std::unexpected("Invalid screen capture size");
    if (auto error = create_surface(dib, screen.get(), w, h, uw * uh * 4)) {
      return std::unexpected(std::move(*error));
    }
  }

  if (auto copied = platform::bit_blt(dib.memory_dc, w, h, screen.get(), x, y); !copied) {
    dib.release_capture_dib();
    return std::unexpected("BitBlt: " + system_error_text(copied.error()));
  }
  if (!platform::gdi_flush()) {
    dib.release_capture_dib();
    return std::unexpected("GdiFlush failed");
  }
  auto pixels = allocate_frame_pixels(uw * uh * 4);
  if (!pixels) {
    set_memory_pressure();
    dib.release_capture_dib();
    return std::unexpected(CAPTURE_OUT_OF_MEMORY);
  }

  const std::size_t stride = dib.width * 4;
  for (std::size_t r = 0; r < uh; ++r) {
    const std::uint8_t* source = dib.pixels + r * stride;
    std::uint8_t* target = pixels->data() + r * uw * 4;
    for (std::size_t c = 0; c < uw; ++c) {
      target[c * 4 + 0] = source[c * 4 + 2];
      target[c * 4 + 1] = source[c * 4 + 1];
      target[c * 4 + 2] = source[c * 4 + 0];
      target[c * 4 + 3] = 255;
    }
  }
  return CapturedFrame{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                       std::move(*pixels)};
}

void release_capture_surface() { thread_capture_dib().release_capture_dib(); }

ScopedFrameAllocationFailure::ScopedFrameAllocationFailure() { fail_frame_allocation.store(true); }
ScopedFrameAllocationFailure::~ScopedFrameAllocationFailure() {
  fail_frame_allocation.store(false);
}

}  // namespace zn
