#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <vector>

#include "platform/text_engine.hpp"

// The OpenMP runtime that Tesseract's recognition runs its parallel loops on.
extern "C" void omp_set_max_active_levels(int levels);

namespace zn::platform {
namespace {

class TesseractEngine final : public TextEngine {
 public:
  bool start(const char* language) { return api_.Init(nullptr, language) == 0; }

  std::optional<std::string> recognize(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                       std::uint32_t height,
                                       std::chrono::milliseconds timeout) override {
    if (width == 0 || height == 0 || bgra.size() < std::size_t{width} * height * 4) {
      return std::nullopt;
    }
    // Grey levels read best; the weights are the usual luma ones.
    std::vector<std::uint8_t> grey(std::size_t{width} * height);
    for (std::size_t i = 0; i < grey.size(); ++i) {
      const std::uint8_t* p = &bgra[i * 4];
      grey[i] = static_cast<std::uint8_t>((p[0] * 29 + p[1] * 150 + p[2] * 77 + 128) >> 8);
    }
    api_.SetImage(grey.data(), static_cast<int>(width), static_cast<int>(height), 1,
                  static_cast<int>(width));
    // Tesseract asks for teams of several threads whatever the thread count is set to, and
    // their spinning starves the vision loop on a loaded machine. No active level runs every
    // parallel loop on this thread alone; the setting belongs to the calling thread.
    omp_set_max_active_levels(0);
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(static_cast<int>(timeout.count()));
    if (api_.Recognize(&monitor) != 0 || monitor.deadline_exceeded()) {
      api_.Clear();
      return std::nullopt;
    }
    char* text = api_.GetUTF8Text();
    api_.Clear();
    if (text == nullptr) return std::nullopt;
    std::string out(text);
    delete[] text;
    return out;
  }

  ~TesseractEngine() override { api_.End(); }

 private:
  tesseract::TessBaseAPI api_;
};

}  // namespace

std::unique_ptr<TextEngine> create_text_engine() {
  for (const char* language : {"kor", "eng"}) {
    auto engine = std::make_unique<TesseractEngine>();
    if (engine->start(language)) return engine;
  }
  return nullptr;
}

}  // namespace zn::platform
