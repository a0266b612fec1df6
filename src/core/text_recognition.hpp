// Reading the Korean text of a small crop of a captured screen. Each thread makes its own
// engine once, on its first call, and keeps it (or its absence) for its whole life.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/rgba_image.hpp"
#include "platform/text_engine.hpp"

namespace zn {

// A recognition that never completes must not hold the calling thread for good.
inline constexpr std::chrono::milliseconds RECOGNITION_TIMEOUT{5000};

// The text without surrounding Unicode white space; none when this thread has no engine,
// recognition failed or timed out, or nothing but white space was read.
std::optional<std::string> recognize_text(const RgbaImage& image);

// The picture the engine reads: scaled to twice the size with the triangle filter, bytes
// in B, G, R, A order.
RgbaImage prepare_for_recognition(const RgbaImage& image);

using TextEngineFactory = std::function<std::unique_ptr<platform::TextEngine>()>;

// Threads that make their engine while one lives use this factory (tests).
class ScopedTextEngineFactory {
 public:
  explicit ScopedTextEngineFactory(TextEngineFactory factory);
  ~ScopedTextEngineFactory();
  ScopedTextEngineFactory(const ScopedTextEngineFactory&) = delete;
  ScopedTextEngineFactory& operator=(const ScopedTextEngineFactory&) = delete;

 private:
  TextEngineFactory factory_;
  const TextEngineFactory* previous_;
};

}  // namespace zn
