/*
 * Reads text with an engine private to the calling thread: the picture is enlarged and reordered,
 * recognised under a timeout, and the result trimmed. The engine comes from the override factory
 * if one is installed, otherwise from the platform. A thread asks for its engine only once, so an
 * override has to be in place before that thread's first recognize_text call.
 */
#include "core/text_recognition.hpp"

#include <atomic>
#include <utility>

#include "core/unicode_text.hpp"
#include "platform/thread_exit.hpp"

namespace zn {
namespace {

std::atomic<const TextEngineFactory*> engine_factory_override{nullptr};

std::unique_ptr<platform::TextEngine> make_engine() {
  if (const TextEngineFactory* factory = engine_factory_override.load()) return (*factory)();
  return platform::create_text_engine();
}

// Tried once per thread; a thread without an engine stays without one.
platform::TextEngine* thread_engine() {
  thread_local bool tried = false;
  thread_local platform::TextEngine* engine = nullptr;
  if (!tried) {
    // Set before the attempt, so a factory that throws is not called again on this thread.
    tried = true;
    engine = platform::adopt_for_this_thread(make_engine().release());
  }
  return engine;
}

}  // namespace

RgbaImage prepare_for_recognition(const RgbaImage& image) {
  RgbaImage scaled = resize_triangle(image, image.width * 2, image.height * 2);
  for (std::size_t i = 0; i + 3 < scaled.pixels.size(); i += 4) {
    std::swap(scaled.pixels[i], scaled.pixels[i + 2]);
  }
  return scaled;
}

std::optional<std::string> recognize_text(const RgbaImage& image) {
  platform::TextEngine* engine = thread_engine();
  if (engine == nullptr || image.width == 0 || image.height == 0) return std::nullopt;
  const RgbaImage bgra = prepare_for_recognition(image);
  const std::optional<std::string> text =
      engine->recognize(bgra.pixels, bgra.width, bgra.height, RECOGNITION_TIMEOUT);
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim_unicode_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

ScopedTextEngineFactory::ScopedTextEngineFactory(TextEngineFactory factory)
    : factory_(std::move(factory)), previous_(engine_factory_override.load()) {
  engine_factory_override.store(&factory_);
}

// Scopes must end in reverse order of creation, because previous_ points into the enclosing
// scope's object.
ScopedTextEngineFactory::~ScopedTextEngineFactory() { engine_factory_override.store(previous_); }

}  // namespace zn
