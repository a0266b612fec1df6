// The dungeon map's panel carries the "세계지도" label where the label check looks for it,
// at the size it expects; the open world's panel does not.
#include "assetgen/encoding.hpp"
#include "assetgen/screen.hpp"
#include "core/embedded_assets.hpp"
#include "core/rgba_image.hpp"
#include "core/screen_rect.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zn::assetgen {
namespace {

// The weights add up to 10000, so white stays 255; the division rounds down.
int luma(const std::uint8_t* p) { return (2126 * p[0] + 7152 * p[1] + 722 * p[2]) / 10000; }

RgbaImage to_rgba(const Picture& p) {
  RgbaImage out{static_cast<std::uint32_t>(p.width), static_cast<std::uint32_t>(p.height), {}};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* q = p.at(x, y);
      out.pixels.insert(out.pixels.end(), {q[0], q[1], q[2], 255});
    }
  }
  return out;
}

// The label check: the panel crop scaled to 477 rows, the two-point pre-filter, then the
// correlation of the label picture; true at the first position above 0.78.
bool label_found(const Picture& screen) {
  const auto label = decode_png(embedded_asset("dungeon_label.png"));
  if (!label) {
    // The failure is recorded here because a plain false would satisfy the open world check, which
    // expects no label.
    ADD_FAILURE() << label.error();
    return false;
  }
  const float W = static_cast<float>(screen.width);
  const float H = static_cast<float>(screen.height);
  // The width 0.34 H / W is a fraction of the screen width, so the panel is 0.34 of the height in
  // pixels: about 367 at 1920 x 1080. The 0.35 cap acts only on screens taller than wide.
  const PixelRect r = norm_rect_to_pixels(
      static_cast<std::uint32_t>(screen.width), static_cast<std::uint32_t>(screen.height),
      NormRect{0.012f, 0.24f, std::min(0.34f * H / W, 0.35f), 0.48f});
  const RgbaImage crop_image = crop(to_rgba(screen), r.x, r.y, r.width, r.height);
  // 477 rows are 0.48 of 993, so the width is scaled by 993 / H to keep the proportions: 367
  // columns at height 1080 become about 337.
  const int tw = static_cast<int>(std::round(static_cast<float>(crop_image.width) * 993.0f / H));
  // A crop narrower than the 68 columns of the label has no position to test.
  if (tw < 68) {
    return false;
  }
  const RgbaImage scaled = resize_triangle(crop_image, static_cast<std::uint32_t>(tw), 477);
  auto g = [&](int x, int y) {
    return luma(
        &scaled.pixels[(static_cast<std::size_t>(y) * scaled.width + static_cast<std::size_t>(x)) *
                       4]);
  };
  auto t = [&](int x, int y) { return luma(label->at(x, y)); };
  for (int y = 0; y <= 477 - 20; ++y) {
    for (int x = 0; x <= tw - 68; ++x) {
      // Two cheap brightness steps, each at least 23 from the upper to the lower point, rule out
      // most positions before the costly sums. A step the other way counts as 0 and fails.
      if (std::max(g(x + 14, y + 6) - g(x + 14, y), 0) < 23 ||
          std::max(g(x + 47, y + 8) - g(x + 47, y), 0) < 23) {
        continue;
      }
      float st = 0, ss = 0, stt = 0, sss = 0, sts = 0;
      // Every second row and column is read, 10 x 34 = 340 samples, which is the n below; change
      // the steps and n together.
      for (int j = 0; j < 20; j += 2) {
        for (int i = 0; i < 68; i += 2) {
          const auto a = static_cast<float>(t(i, j));
          const auto b = static_cast<float>(g(x + i, y + j));
          st += a;
          ss += b;
          stt += a * a;
          sss += b * b;
          sts += a * b;
        }
      }
      const float n = 340.0f;
      const float cov = n * sts - st * ss;
      const float vt = n * stt - st * st;
      const float vs = n * sss - ss * ss;
      // This is the correlation test cov / sqrt(vt * vs) > 0.78 multiplied out, so a flat area
      // does not lead to a division by zero.
      if (cov > 0.78f * std::sqrt(vt * vs)) {
        return true;
      }
    }
  }
  return false;
}

TEST(ScreenLabel, DungeonPanelsShowTheLabelAndWorldPanelsDoNot) {
  const World& world = screen_world();
  const ScreenFrame frames[] = {
      {1280, 720, 0}, {1920, 1080, 60}, {3440, 1440, 240}, {3840, 2160, 0}};
  for (const ScreenFrame& frame : frames) {
    SCOPED_TRACE(std::to_string(frame.width) + " x " + std::to_string(frame.height));
    EXPECT_TRUE(label_found(render_dungeon(frame, std::nullopt, 0.0, Distortion{}, 3).picture));
  }
  const RouteLayout& route = world.layout().routes[2];
  TabMapScene scene;
  // The route is drawn twice as wide as the screen. The origins are solved so that its left edge
  // falls on column 960 and its top edge on row 200; y is also divided by the aspect because units
  // differ between the axes.
  scene.view.pixels_per_unit = 2.0 * 1920 / route.bounds.width;
  scene.view.origin_x = 960 - route.bounds.x * scene.view.pixels_per_unit;
  scene.view.origin_y = 200 - route.bounds.y * scene.view.pixels_per_unit / kSanctuaryAspect;
  EXPECT_FALSE(label_found(render_tabmap(world, {1920, 1080, 0}, scene, Distortion{}, 3).picture));
}

}  // namespace
}  // namespace zn::assetgen
