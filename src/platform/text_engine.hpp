// A text recognition engine for one thread: Korean, else the user's languages.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace zn::platform {

class TextEngine {
 public:
  virtual ~TextEngine() = default;
  // Reads a picture of B, G, R, A bytes, rows back to back. Returns the whole text as
  // UTF-8 (an unpaired surrogate becomes U+FFFD), or none when recognition fails or has
  // not finished within timeout.
  virtual std::optional<std::string> recognize(std::span<const std::uint8_t> bgra,
                                               std::uint32_t width, std::uint32_t height,
                                               std::chrono::milliseconds timeout) = 0;
};

// Null when the system has no engine for Korean nor for the user's languages. The engine
// belongs to the calling thread.
std::unique_ptr<TextEngine> create_text_engine();

}  // namespace zn::platform
