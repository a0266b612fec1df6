// Copying a screen rectangle into a CapturedFrame through a GDI surface that each capturing
// thread keeps and reuses while it is large enough.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "core/rgba_image.hpp"

namespace zn {

inline constexpr char CAPTURE_OUT_OF_MEMORY[] = "화면 캡처 메모리 부족";

// Sizes below 1 count as 1. The error is a short text for the status line.
[[nodiscard]] std::expected<CapturedFrame, std::string> capture_screen_rect(std::int32_t x,
                                                                            std::int32_t y,
                                                                            std::int32_t width,
                                                                            std::int32_t height);

// Gives up the calling thread's surface (the vision loop does so while the game is inactive).
void release_capture_surface();

// While one lives, allocating a frame's pixels fails as if memory were exhausted (tests).
class ScopedFrameAllocationFailure {
 public:
  ScopedFrameAllocationFailure();
  ~ScopedFrameAllocationFailure();
  ScopedFrameAllocationFailure(const ScopedFrameAllocationFailure&) = delete;
  ScopedFrameAllocationFailure& operator=(const ScopedFrameAllocationFailure&) = delete;
};

}  // namespace zn
