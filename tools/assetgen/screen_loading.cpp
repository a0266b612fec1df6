// Loading and menu screens: dark in the middle, with artwork and text at the edges.
#include "assetgen/noise.hpp"
#include "assetgen/screen.hpp"
#include "assetgen/screen_canvas.hpp"

#include <cmath>

namespace zn::assetgen {

// Starts from an all-black RGB picture and paints one of two layouts over it. Heights and text
// sizes follow H, while horizontal placement follows the content area, so side bars stay black.
Screen render_loading(const ScreenFrame& frame, bool menu, std::uint64_t seed) {
  Screen out;
  out.picture = {
      frame.width, frame.height, 3,
      std::vector<std::uint8_t>(
          static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3, 0)};
  // Used by the loading layout alone: first for the tip, then for the bar's fill. Swapping those
  // draws would change the screen a given seed gives.
  Random random(mix_bits(seed ^ 0x10adULL));
  const double H = frame.height;
  const double W = frame.content_width();
  const double left = frame.content_left();
  const double mid = 0.5 * frame.width;
  {
    ScreenCanvas canvas(out.picture);
    cairo_t* cr = canvas.cr();
    // A faint red glow in the lower corners, away from the middle.
    for (double corner : {left, left + W}) {
      cairo_pattern_t* glow = cairo_pattern_create_radial(corner, H, 0, corner, H, 0.35 * H);
      cairo_pattern_add_color_stop_rgba(glow, 0, 0.35, 0.04, 0.03, 0.8);
      // Fades to full transparency at 0.35 H, so filling the whole content area leaves the rest
      // untouched.
      cairo_pattern_add_color_stop_rgba(glow, 1, 0, 0, 0, 0);
      cairo_set_source(cr, glow);
      cairo_rectangle(cr, left, 0, W, H);
      cairo_fill(cr);
      // The context holds its own reference to the pattern, so this releases just ours.
      cairo_pattern_destroy(glow);
    }
    if (menu) {
      const char* items[] = {"게임 재개", "옵션", "고객 지원", "캐릭터 선택", "게임 종료"};
      double y = 0.3 * H;
      for (const char* item : items) {
        canvas.text(item, left + 0.05 * W, y, 0.028 * H, 0.82, 0.78, 0.7);
        y += 0.07 * H;
      }
      canvas.text("메뉴", left + 0.05 * W, 0.18 * H, 0.045 * H, 0.9, 0.85, 0.75);
    } else {
      const char* tips[] = {"팁: 순간이동진을 활성화하면 빠르게 이동할 수 있습니다.",
                            "팁: 지도를 열면 주변 지역을 확인할 수 있습니다.",
                            "팁: 보르낙 순환로는 같은 길을 다시 돕니다."};
      const std::string tip = tips[random.integer(0, 2)];
      const double size = 0.022 * H;
      // The text is placed by its left edge, so centring takes off half its measured width.
      canvas.text(tip, mid - 0.5 * canvas.text_width(tip, size), 0.86 * H, size, 0.7, 0.66, 0.6);
      const double bar_w = 0.5 * W;
      cairo_set_source_rgb(cr, 0.12, 0.11, 0.1);
      cairo_rectangle(cr, mid - 0.5 * bar_w, 0.92 * H, bar_w, 0.008 * H);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0.7, 0.16, 0.1);
      // Covers 5 to 95 percent of the track from the same left edge; a 960-pixel track gets 48 to
      // 912 pixels.
      cairo_rectangle(cr, mid - 0.5 * bar_w, 0.92 * H, bar_w * random.uniform(0.05, 0.95),
                      0.008 * H);
      cairo_fill(cr);
      const std::string title = "불러오는 중";
      canvas.text(title, mid - 0.5 * canvas.text_width(title, 0.035 * H), 0.12 * H, 0.035 * H, 0.75,
                  0.7, 0.62);
    }
    canvas.finish();
  }
  // Both layouts are labelled as loading, the menu included.
  out.truth.kind = ScreenKind::loading;
  out.truth.width = frame.width;
  out.truth.height = frame.height;
  return out;
}

}  // namespace zn::assetgen
