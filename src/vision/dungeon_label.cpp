/*
 * Decides whether a captured map carries the dungeon label by cutting out the left panel, scaling
 * it to a reference height and searching it for the embedded picture. A cheap brightness test at
 * two points screens each position before the costlier correlation, and text recognition is tried
 * only when no position matches. dungeon_label_answer wraps this in a cache per thread. The
 * scaling is essential because the template is compared at one size only.
 */
#include "vision/dungeon_label.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "core/embedded_assets.hpp"
#include "core/internal_error.hpp"
#include "core/numeric.hpp"
#include "core/screen_rect.hpp"
#include "core/text_recognition.hpp"
#include "platform/thread_exit.hpp"
#include "vision/label_text.hpp"

namespace zn {
namespace {

// The label panel is looked at as it appears on a 993-pixel-high screen.
constexpr float SCALED_HEIGHT_REFERENCE = 993.0f;
// The panel's 0.48 share of the reference height: 0.48 * 993 = 476.64, rounded to 477.
constexpr std::uint32_t SCALED_PANEL_HEIGHT = 477;
constexpr int PREFILTER_RISE = 23;
constexpr float MIN_CORRELATION = 0.78f;
constexpr auto CACHE_LIFETIME = std::chrono::seconds(5);

// The other fields mean nothing until crop is set.
struct LabelCheckCache {
  std::optional<RgbaImage> crop;
  std::uint32_t frame_height = 0;
  LabelAnswer answer = LabelAnswer::not_tested;
  std::chrono::steady_clock::time_point computed_at;
};

// The panel's width follows the frame height, not its width: at 1920 x 1080 it is 0.34 * 1080,
// about 367 pixels. The cap of 0.35 takes over on frames narrower than they are high.
RgbaImage label_panel(const CapturedFrame& frame) {
  const float aspect =
      static_cast<float>(frame.width) / static_cast<float>(std::max(frame.height, 1u));
  const NormRect panel{0.012f, 0.24f, min_ignore_nan(0.34f / aspect, 0.35f), 0.48f};
  const PixelRect r = norm_rect_to_pixels(frame.width, frame.height, panel);
  return crop(frame, r.x, r.y, r.width, r.height);
}

// How much brighter the pixel dy rows below is; a darker one counts as 0. The caller keeps y + dy
// inside the picture.
int rise(const GreyImage& g, std::uint32_t x, std::uint32_t y, std::uint32_t dy) {
  const int top = g.pixels[std::size_t{y} * g.width + x];
  const int below = g.pixels[std::size_t{y + dy} * g.width + x];
  return std::max(below - top, 0);
}

// Correlation coefficient of the template and the area at (x, y), taken from every second pixel
// both ways. A uniform change of brightness or contrast in the capture leaves it unchanged. The
// caller guarantees that the template fits at that position.
bool label_at(const GreyImage& t, const GreyImage& g, std::uint32_t x, std::uint32_t y) {
  float st = 0, ss = 0, stt = 0, sss = 0, sts = 0;
  for (std::uint32_t j = 0; j < t.height; j += 2) {
    for (std::uint32_t i = 0; i < t.width; i += 2) {
      const auto tv = static_cast<float>(t.pixels[std::size_t{j} * t.width + i]);
      const auto sv = static_cast<float>(g.pixels[std::size_t{y + j} * g.width + x + i]);
      st += tv;
      ss += sv;
      stt += tv * tv;
      sss += sv * sv;
      sts += tv * sv;
    }
  }
  // Odd sizes round up, as the loops do: a width of 49 visits columns 0 to 48, which is 25
  // samples.
  const auto n = static_cast<float>(((t.width + 1) / 2) * ((t.height + 1) / 2));
  const float cov = n * sts - st * ss;
  const float vt = n * stt - st * st;
  const float vs = n * sss - ss * ss;
  // The threshold is multiplied out instead of dividing, so a flat area with zero variance causes
  // no division by zero.
  return cov > MIN_CORRELATION * std::sqrt(vt * vs);
}

LabelAnswer compute_answer(const RgbaImage& panel, std::uint32_t frame_height) {
  if (frame_height == 0 || panel.width == 0) return LabelAnswer::not_tested;
  const GreyImage& t = dungeon_label_template();
  // Brings the panel to the template's scale: 367 pixels from a 1080-high frame become 367 * 993 /
  // 1080, rounded to 337.
  const auto width = saturating_cast<std::uint32_t>(
      std::round(static_cast<float>(panel.width) * SCALED_HEIGHT_REFERENCE /
                 static_cast<float>(frame_height)));
  // The label cannot fit, so nothing was learned; absent would wrongly count as evidence against a
  // dungeon.
  if (width < t.width) return LabelAnswer::not_tested;
  const RgbaImage scaled = resize_triangle(panel, width, SCALED_PANEL_HEIGHT);
  if (contains_dungeon_label(to_luma(scaled))) return LabelAnswer::present;
  // Failed recognition yields no text and ends as absent.
  const std::optional<std::string> text = recognize_text(scaled);
  const bool named =
      text && normalize_label_text(*text).find(DUNGEON_LABEL_TEXT) != std::string::npos;
  return named ? LabelAnswer::present : LabelAnswer::absent;
}

bool same_pixels(const RgbaImage& a, const RgbaImage& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

}  // namespace

const GreyImage& dungeon_label_template() {
  // Allocated once and never destroyed, so the reference stays valid even for threads still
  // running at process exit.
  static const GreyImage& label = *new GreyImage([] {
    const std::optional<RgbaImage> picture = decode_png_rgba(embedded_asset("dungeon_label.png"));
    // The pre-filter's probes must fall inside the label.
    if (!picture || picture->width < 48 || picture->height < 9) {
      internal_error("embedded dungeon label");
    }
    return to_luma(*picture);
  }());
  return label;
}

GreyImage to_luma(const RgbaImage& image) {
  GreyImage grey{image.width, image.height, {}};
  grey.pixels.reserve(std::size_t{image.width} * image.height);
  // The weights add up to 10000, so white stays 255. Alpha is ignored, and an incomplete last
  // pixel is dropped.
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    const std::uint32_t r = image.pixels[i], g = image.pixels[i + 1], b = image.pixels[i + 2];
    grey.pixels.push_back(static_cast<std::uint8_t>((2126 * r + 7152 * g + 722 * b) / 10000));
  }
  return grey;
}

bool contains_dungeon_label(const GreyImage& picture) {
  const GreyImage& t = dungeon_label_template();
  if (picture.width < t.width || picture.height < t.height) return false;
  // The two probes sit on bright strokes below the label's dark top row.
  constexpr std::uint32_t probe_a_x = 14, probe_a_dy = 6, probe_b_x = 47, probe_b_dy = 8;
  // The bounds keep the whole template inside the picture, and with it the probes, which reach
  // column 47 and row 8; hence the 48 x 9 minimum checked on loading.
  for (std::uint32_t y = 0; y + t.height <= picture.height; ++y) {
    for (std::uint32_t x = 0; x + t.width <= picture.width; ++x) {
      if (rise(picture, x + probe_a_x, y, probe_a_dy) < PREFILTER_RISE ||
          rise(picture, x + probe_b_x, y, probe_b_dy) < PREFILTER_RISE) {
        continue;
      }
      if (label_at(t, picture, x, y)) return true;
    }
  }
  return false;
}

LabelAnswer dungeon_label_answer(const CapturedFrame& frame,
                                 std::chrono::steady_clock::time_point now) {
  thread_local LabelCheckCache* cache_of_thread = nullptr;
  if (cache_of_thread == nullptr) {
    cache_of_thread = platform::adopt_for_this_thread(new LabelCheckCache);
  }
  LabelCheckCache& cache = *cache_of_thread;
  RgbaImage panel = label_panel(frame);
  // A time before computed_at counts as fresh. A hit does not renew the age, so even an unchanged
  // panel is recomputed after the lifetime.
  const bool fresh = now < cache.computed_at || now - cache.computed_at < CACHE_LIFETIME;
  // The frame height is part of the key because it sets the scaling: equal panel pixels could
  // answer differently under another height.
  if (cache.crop && cache.frame_height == frame.height && fresh &&
      same_pixels(*cache.crop, panel)) {
    return cache.answer;
  }
  const LabelAnswer answer = compute_answer(panel, frame.height);
  cache = {std::move(panel), frame.height, answer, now};
  return answer;
}

}  // namespace zn
