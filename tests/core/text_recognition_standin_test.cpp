// Tesseract with its Korean data behind recognize_text.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <thread>

#include "core/text_recognition.hpp"

namespace zn {
namespace {

// Dark text on a light panel, as the map header shows it, in NanumGothic.
RgbaImage render_line(const char* text) {
  constexpr int width = 160;
  constexpr int height = 40;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_select_font_face(cr, "NanumGothic", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 22);
  cairo_move_to(cr, 20, 28);
  cairo_show_text(cr, text);
  cairo_surface_flush(surface);
  RgbaImage image{width, height, {}};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = data + y * stride + x * 4;  // B, G, R, X in memory
      image.pixels.insert(image.pixels.end(), {p[2], p[1], p[0], 255});
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  // Cairo and fontconfig keep the font in caches that would otherwise show as leaks.
  cairo_debug_reset_static_data();
  FcFini();
  return image;
}

TEST(TesseractRecognition, ReadsAKoreanWaypointNamePerThread) {
  const RgbaImage line = render_line("세계지도");
  std::atomic<int> engines{0};
  ScopedTextEngineFactory counting([&] {
    ++engines;
    return platform::create_text_engine();
  });
  auto read_twice = [&] {
    // The engine's answer ends in a line break; the text comes back without it.
    EXPECT_EQ(recognize_text(line), "세계지도");
    EXPECT_EQ(recognize_text(line), "세계지도");
  };
  std::thread first(read_twice);
  std::thread second(read_twice);
  first.join();
  second.join();
  EXPECT_EQ(engines, 2);
}

int threads_of_this_process() {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.' ? 1 : 0;
  closedir(tasks);
  return count;
}

// Whatever the environment says: a caller of the engine need not know of its threads.
TEST(TesseractRecognition, ReadsOnTheCallingThreadAlone) {
  const RgbaImage line = render_line("세계지도");
  std::thread([&] {
    // Threads that earlier tests joined may still be leaving: the count can only fall.
    const int before = threads_of_this_process();
    EXPECT_EQ(recognize_text(line), "세계지도");
    EXPECT_LE(threads_of_this_process(), before);
  }).join();
}

TEST(TesseractRecognition, BlankPanelGivesNothing) {
  RgbaImage blank{120, 30, std::vector<std::uint8_t>(120 * 30 * 4, 255)};
  std::thread([&] { EXPECT_EQ(recognize_text(blank), std::nullopt); }).join();
}

}  // namespace
}  // namespace zn
