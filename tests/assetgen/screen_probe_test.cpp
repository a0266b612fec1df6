// Each kind of synthetic screen passes or fails the screen classification's pixel probes
// as its kind requires, on every resolution, and the minimap lies where the play view's
// rectangle rule puts it; the player marker sits where the ground truth says.
#include "assetgen/screen.hpp"
#include "assetgen/screen_truth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zn::assetgen {
namespace {

struct Rgb8 {
  int r, g, b;
};

Rgb8 pixel(const Picture& p, int x, int y) {
  const std::uint8_t* q = p.at(x, y);
  return {q[0], q[1], q[2]};
}

int maximum(Rgb8 c) { return std::max({c.r, c.g, c.b}); }
int minimum(Rgb8 c) { return std::min({c.r, c.g, c.b}); }

struct Box {
  std::uint32_t x, y, w, h;
};

// Negative values and NaN become 0, since converting them to an unsigned type directly is
// undefined.
std::uint32_t to_u32(float v) { return v > 0.0f ? static_cast<std::uint32_t>(v) : 0u; }

// Fractions of the picture to a pixel box kept inside it, never empty.
Box to_pixels(int width, int height, float x, float y, float w, float h) {
  const float wf = static_cast<float>(width);
  const float hf = static_cast<float>(height);
  Box b;
  // The corner is held to the last pixel at most, so the subtraction in the size limits below
  // cannot wrap around.
  b.x = to_u32(std::min(std::max(x * wf, 0.0f), wf - 1.0f));
  b.y = to_u32(std::min(std::max(y * hf, 0.0f), hf - 1.0f));
  const std::uint32_t pw = to_u32(w * wf);
  const std::uint32_t ph = to_u32(h * hf);
  // A size that truncates to 0 becomes 1, and a larger one is cut at the picture's edge.
  b.w = pw == 0 ? 1 : std::min(pw, static_cast<std::uint32_t>(width) - b.x);
  b.h = ph == 0 ? 1 : std::min(ph, static_cast<std::uint32_t>(height) - b.y);
  return b;
}

// True when more than a third of the box is red. Halving is integer division: a red of 57 gives
// 28, so green and blue may be 27 at most.
bool red_region(const Picture& p, Box b) {
  std::uint64_t red = 0;
  for (std::uint32_t y = b.y; y < b.y + b.h; ++y) {
    for (std::uint32_t x = b.x; x < b.x + b.w; ++x) {
      const Rgb8 c = pixel(p, static_cast<int>(x), static_cast<int>(y));
      red += c.r >= 56 && c.r / 2 > c.g && c.r / 2 > c.b;
    }
  }
  return 3 * red > static_cast<std::uint64_t>(b.w) * b.h;
}

// Horizontal measures are multiplied by height / width, so the box keeps its shape and its
// distance from the centre in units of height. At 1280 x 720 it starts at (517, 16) and is 43 x 21
// pixels, so red_region needs 302 red ones of 903.
Box red_probe(const Picture& p) {
  const float q = static_cast<float>(p.height) / static_cast<float>(p.width);
  return to_pixels(p.width, p.height, 0.5f - 0.17f * q, 0.023f, 0.06f * q, 0.03f);
}

// Counts which of seven places along the top strip look like light text on a dark ground. The
// places are offsets from the centre in units of height, so they follow a centred header at any
// aspect. At 1280 x 720 the first spans columns 364 to 403 and rows 12 to 33, giving 220 samples:
// it needs at least 6 light and more than 110 dark.
int header_hits(const Picture& p) {
  const float W = static_cast<float>(p.width);
  const float H = static_cast<float>(p.height);
  int hits = 0;
  for (float k : {-0.355f, -0.25f, -0.04f, 0.068f, 0.163f, 0.26f, 0.35f}) {
    const float cx = 0.5f * W + k * H;
    const int x0 = static_cast<int>(std::max(cx - 0.028f * H, 0.0f));
    const int x1 = static_cast<int>(std::min(cx + 0.028f * H, W));
    const int y0 = static_cast<int>(0.018f * H);
    const int y1 = static_cast<int>(0.048f * H);
    int light = 0, dark = 0, n = 0;
    for (int y = y0; y < y1; y += 2) {
      for (int x = x0; x < x1; x += 2) {
        const Rgb8 c = pixel(p, x, y);
        // Light means bright and nearly grey; a strongly coloured pixel has a wide spread between
        // channels and does not count.
        light += minimum(c) >= 66 && maximum(c) - minimum(c) < 65;
        dark += maximum(c) < 65;
        ++n;
      }
    }
    hits += light >= 3 && 2 * dark > n && 40 * light >= n;
  }
  return hits;
}

// Counts dark samples on a grid of 8 x 8 points: columns 8/32 to 22/32 of the width and rows 7/32
// to 21/32 of the height.
int dark_grid(const Picture& p) {
  int dark = 0;
  for (int k = 8; k <= 22; k += 2) {
    for (int i = 0; i < 8; ++i) {
      dark += maximum(pixel(p, k * p.width / 32, (7 + 2 * i) * p.height / 32)) < 12;
    }
  }
  return dark;
}

// Map screens are tested first, by the red box together with at least 4 of 7 header places, so a
// dark map is not taken for a loading screen. What remains is "other" when more than 52 of the 64
// grid samples are dark. The strings must match kind_label, which the seeded test compares them
// with.
std::string classify(const Picture& p) {
  if (p.width < 400 || p.height < 300) {
    return "other";
  }
  if (red_region(p, red_probe(p)) && header_hits(p) >= 4) {
    return "world_map";
  }
  return dark_grid(p) > 52 ? "other" : "in_game";
}

// The vision loop's quick look between full captures: lit samples on two rows.
int lit_probe_samples(const Picture& p) {
  int lit = 0;
  for (int k = 8; k <= 22; k += 2) {
    // These are the first two rows of dark_grid, and 12 is its dark limit turned round. Of 16
    // samples the tests want at least 12 lit in play and fewer on loading and menu screens.
    for (int row : {7 * p.height / 32, 9 * p.height / 32}) {
      lit += maximum(pixel(p, k * p.width / 32, row)) >= 12;
    }
  }
  return lit;
}

struct Frame {
  int width, height, bar;
};
// Every resolution, and pillar boxes the minimap's black-bar scan measures.
const Frame kFrames[] = {{1280, 720, 0},    {1600, 900, 0},   {1920, 1080, 0}, {2560, 1440, 0},
                         {3840, 2160, 0},   {1280, 1024, 0},  {2560, 1080, 0}, {3440, 1440, 0},
                         {2560, 1080, 180}, {3440, 1440, 240}};

ScreenFrame screen_frame(const Frame& f) { return {f.width, f.height, f.bar}; }

// A close zoom on a route with the player on its loop (cheap: the map picture is magnified).
TabMapScene route_scene(const ScreenFrame& frame, int route, double widths) {
  const RouteLayout& r = screen_world().layout().routes[static_cast<std::size_t>(route)];
  TabMapScene scene;
  // The route's bounds span the given number of content widths, bars left out.
  scene.view.pixels_per_unit = widths * frame.content_width() / r.bounds.width;
  const WorldPoint c = r.path[r.path.size() / 3];
  // The origin is solved so that the chosen path point lands at 0.55 of the width and half the
  // height, away from the screen's edges. The route's path must not be empty.
  scene.view.origin_x = 0.55 * frame.width - c.x * scene.view.pixels_per_unit;
  scene.view.origin_y = 0.5 * frame.height - c.y * scene.view.pixels_per_unit / kSanctuaryAspect;
  scene.player = c;
  // Whole steps of 1/32 turn match the rotations that find_marker tries.
  scene.marker_angle = 2.0 * M_PI * route / 32.0;
  return scene;
}

PlayScene play_scene(int route) {
  const RouteLayout& r = screen_world().layout().routes[static_cast<std::size_t>(route)];
  return {route, r.path[r.path.size() / 2], 0.2, 1.0, 1.0, false, std::nullopt};
}

// The minimap rectangle of a play view, from the picture: the default rule with the
// black-bar scan on screens wider than twice their height.
std::vector<float> default_minimap_rect(const Picture& p) {
  const float Wf = static_cast<float>(std::max(p.width, 1));
  const float Hf = static_cast<float>(std::max(p.height, 1));
  // The right margin of 0.018 H and the width of 0.273 H are taken off the right edge, but x never
  // starts below 0.6. At 1920 x 1080 this gives x = 0.836 and w = 0.154.
  float x = std::max(0.6f, 1.0f - (0.018f * Hf + 0.273f * Hf) / Wf);
  const float y = std::min(0.047f * Hf / Hf, 0.15f);
  const float w = std::min(std::max(0.273f * Hf / Wf, 0.05f), 0.35f);
  const float h = std::min(std::max(0.2f * Hf / Hf, 0.08f), 0.35f);
  x = std::min(x, 0.95f);
  if (Wf / Hf > 2.0f) {
    const int e = std::max(0, p.width - 2 * p.height);
    // The scan steps two columns at a time and covers at most half of the excess width on each
    // side. At 3440 x 1440 the excess is 560, so n is 140 and the last column tried is 278.
    const int n = e / 2 - e / 4;
    // A column counts as bar only when all 15 samples, at sixteenths of the height, are nearly
    // black.
    auto dark_column = [&](int col) {
      for (int k = 1; k <= 15; ++k) {
        if (maximum(pixel(p, col, k * p.height / 16)) > 9) {
          return false;
        }
      }
      return true;
    };
    int c = 0;
    // Both sides must be dark at the same distance from the edge, so darkness on one side alone
    // does not count as a pillar box.
    while (c < n && dark_column(2 * c) && dark_column(p.width - 1 - 2 * c)) {
      ++c;
    }
    // Each step stands for two pixels: bars of 240 at width 3440 end the scan at c = 120 and move
    // x left by 240 / 3440 = 0.07.
    x -= 2.0f * static_cast<float>(c) / Wf;
  }
  return {x, y, w, h};
}

TEST(ScreenProbes, EveryKindClassifiesAsItsKindOnEveryResolution) {
  const World& world = screen_world();
  const Distortion d;
  for (std::size_t i = 0; i < std::size(kFrames); ++i) {
    const ScreenFrame frame = screen_frame(kFrames[i]);
    SCOPED_TRACE(std::to_string(frame.width) + " x " + std::to_string(frame.height) + " bars " +
                 std::to_string(frame.bar));
    const int route = static_cast<int>(i % 17);
    const Screen tab = render_tabmap(world, frame, route_scene(frame, route, 3.0), d, i);
    EXPECT_EQ(classify(tab.picture), "world_map");
    const Screen dungeon = render_dungeon(frame, WorldPoint{0.6, 0.5}, 0.3, d, i);
    EXPECT_EQ(classify(dungeon.picture), "world_map");
    const Screen play = render_play(world, frame, play_scene(route), d, i);
    EXPECT_EQ(classify(play.picture), "in_game");
    // Checked apart from classify, which would still say "in_game" for a red box with fewer than 4
    // header hits.
    EXPECT_FALSE(red_region(play.picture, red_probe(play.picture)));
    EXPECT_GE(lit_probe_samples(play.picture), 12);
    // The minimap lies at the default rectangle, pillar boxes measured from the picture.
    ASSERT_TRUE(play.truth.minimap_rect);
    const std::vector<float> expected = default_minimap_rect(play.picture);
    const WorldRect& got = *play.truth.minimap_rect;
    EXPECT_NEAR(got.x, expected[0], 1e-5);
    EXPECT_NEAR(got.y, expected[1], 1e-5);
    EXPECT_NEAR(got.width, expected[2], 1e-5);
    EXPECT_NEAR(got.height, expected[3], 1e-5);
    for (bool menu : {false, true}) {
      // Both variants have to fail the map probes and be dark enough for the grid.
      const Screen other = render_loading(frame, menu, i);
      EXPECT_EQ(classify(other.picture), "other") << (menu ? "menu" : "loading");
      EXPECT_LT(lit_probe_samples(other.picture), 12);
    }
    for (const Screen* s : {&tab, &dungeon, &play}) {
      EXPECT_EQ(s->truth.width, frame.width);
      EXPECT_EQ(s->truth.height, frame.height);
    }
  }
}

TEST(ScreenProbes, SeededScreensClassifyAsTheirKindAndRenderTheSameTwice) {
  for (ScreenKind kind :
       {ScreenKind::tabmap, ScreenKind::play, ScreenKind::loading, ScreenKind::dungeon}) {
    // The same request must give the same pixels and truth, while changing only the seed from 1 to
    // 2 must change the pixels.
    const ScreenRequest request{kind, 1, 1280, 720, {}};
    const Screen s = render_screen(screen_world(), request);
    EXPECT_EQ(classify(s.picture), kind_label(kind));
    const Screen again = render_screen(screen_world(), request);
    EXPECT_EQ(s.picture.pixels, again.picture.pixels) << kind_label(kind);
    EXPECT_EQ(truth_json(s.truth), truth_json(again.truth)) << kind_label(kind);
    const Screen other = render_screen(screen_world(), {kind, 2, 1280, 720, {}});
    EXPECT_NE(s.picture.pixels, other.picture.pixels) << kind_label(kind);
  }
}

// The marker search: 12 pairs of a light point A and a dark point B, 32 rotations.
std::optional<WorldPoint> find_marker(const Picture& p) {
  struct Pair {
    double ax, ay, bx, by;
  };
  // Offsets from the marker's centre, in pixels of a screen 936 high. The first two pairs act as
  // the gate in the search, so their place in the list matters.
  const Pair pairs[12] = {{-4, -2, -8, -2}, {4, 3, 4, 6},   {-4, -2, -1, -2}, {2, 0, 0, 0},
                          {-5, -3, -4, -5}, {5, 2, 8, 1},   {-5, 0, -7, 2},   {1, 3, -1, 0},
                          {6, 4, 6, 6},     {-2, 4, -3, 2}, {2, -1, 5, -2},   {-5, -1, -2, 1}};
  const int W = p.width;
  const int H = p.height;
  // Scales the pattern to the picture. At height 1080 k is 1.154, so r is 17 and the margin m is
  // 18. No pattern point lies more than 8.5 units from the centre, so with this margin every
  // rotated read stays inside the picture.
  const double k = static_cast<double>(static_cast<float>(H) / 936.0f);
  const int r = static_cast<int>(std::ceil(14.0 * k));
  const int m = r + 1;
  // Too small a picture for the pattern, or one whose margins leave no column to search.
  if (H < 160 || 2 * r + 2 >= W) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> cls(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const Rgb8 c = pixel(p, x, y);
      const int mn = minimum(c), mx = maximum(c);
      // Each pixel is sorted once into 1 for light and nearly grey, 2 for dark, or 0 for neither,
      // because the 32 rotations read the same pixels many times.
      cls[static_cast<std::size_t>(y) * static_cast<std::size_t>(W) + static_cast<std::size_t>(x)] =
          mn >= 113 && mx - mn < 64 ? 1 : (mx < 82 ? 2 : 0);
    }
  }
  auto at = [&](int x, int y) {
    return cls[static_cast<std::size_t>(y) * static_cast<std::size_t>(W) +
               static_cast<std::size_t>(x)];
  };
  struct Hit {
    int x, y, score;
  };
  std::vector<Hit> hits;
  for (int i = 0; i < 32; ++i) {
    const double t = 2.0 * M_PI * i / 32.0;
    int off[12][4];
    for (int j = 0; j < 12; ++j) {
      const Pair& q = pairs[j];
      // Points are rotated and scaled before rounding, once per rotation, so the inner loops only
      // add whole numbers.
      off[j][0] = static_cast<int>(std::lround((std::cos(t) * q.ax - std::sin(t) * q.ay) * k));
      off[j][1] = static_cast<int>(std::lround((std::sin(t) * q.ax + std::cos(t) * q.ay) * k));
      off[j][2] = static_cast<int>(std::lround((std::cos(t) * q.bx - std::sin(t) * q.by) * k));
      off[j][3] = static_cast<int>(std::lround((std::sin(t) * q.bx + std::cos(t) * q.by) * k));
    }
    // The top tenth and bottom twelfth of the screen are left out of the search.
    for (int y = std::max(m, H / 10); y < std::min(H - m, H - H / 12); ++y) {
      for (int x = m; x < W - m; ++x) {
        auto holds = [&](int j) {
          return at(x + off[j][0], y + off[j][1]) == 1 && at(x + off[j][2], y + off[j][3]) == 2;
        };
        // Both gate pairs must hold, which drops most positions after a few reads.
        if (!holds(0) || !holds(1)) {
          continue;
        }
        int more = 0;
        for (int j = 2; j < 12; ++j) {
          more += holds(j);
        }
        // At least 9 of the other 10 pairs must hold, so a hit scores 11 or 12 and one pair may
        // fail.
        if (more >= 9) {
          hits.push_back({x, y, 2 + more});
        }
      }
    }
  }
  if (hits.empty()) {
    return std::nullopt;
  }
  Hit best = hits[0];
  for (const Hit& h : hits) {
    // Among equal scores the last hit wins, in order of rotation, then row, then column.
    if (h.score >= best.score) {
      best = h;
    }
  }
  for (const Hit& h : hits) {
    // An equally good hit farther away than the margin on either axis makes the result ambiguous,
    // so no marker is reported. Closer ties are taken as the same marker.
    if (h.score == best.score && (std::abs(h.x - best.x) > m || std::abs(h.y - best.y) > m)) {
      return std::nullopt;
    }
  }
  // The half pixel moves the result to the pixel's centre before it becomes a fraction of the
  // picture.
  return WorldPoint{(best.x + 0.5) / W, (best.y + 0.5) / H};
}

TEST(ScreenMarker, MarkerSearchFindsThePlayerWhereTheTruthSays) {
  const World& world = screen_world();
  const Distortion d;
  const Frame frames[] = {{1280, 720, 0}, {1920, 1080, 0}, {3840, 2160, 0}};
  for (std::size_t i = 0; i < std::size(frames); ++i) {
    const ScreenFrame frame = screen_frame(frames[i]);
    SCOPED_TRACE(std::to_string(frame.width) + " x " + std::to_string(frame.height));
    const Screen tab = render_tabmap(
        world, frame, route_scene(frame, static_cast<int>(3 * i + 1), 2.0), d, 40 + i);
    // The extra 0.01 radians puts the angle slightly off the 32 search steps, so the search must
    // also accept an angle it does not try exactly.
    const Screen dungeon =
        render_dungeon(frame, WorldPoint{0.62, 0.55}, 2.0 * M_PI * (5 * i) / 32.0 + 0.01, d, i);
    for (const Screen* s : {&tab, &dungeon}) {
      ASSERT_TRUE(s->truth.marker);
      const auto found = find_marker(s->picture);
      ASSERT_TRUE(found);
      // Within one pattern unit: neighbouring pixels can match the pattern as well.
      const double unit = std::max(1.0, frame.height / 936.0);
      EXPECT_NEAR(found->x * frame.width, s->truth.marker->x * frame.width, unit);
      EXPECT_NEAR(found->y * frame.height, s->truth.marker->y * frame.height, unit);
    }
  }
  // No player on the map: no marker in the picture or in the truth.
  TabMapScene scene = route_scene({1280, 720, 0}, 4, 2.0);
  scene.player.reset();
  const Screen empty = render_tabmap(world, {1280, 720, 0}, scene, d, 7);
  EXPECT_FALSE(empty.truth.marker);
  EXPECT_FALSE(find_marker(empty.picture));
}

}  // namespace
}  // namespace zn::assetgen
