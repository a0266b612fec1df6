// Map drawing on this build's canvas (GDI+ under Wine, Cairo on Linux), checked on pixels
// well inside each shape: GDI+ under Wine fills without anti-aliasing, so edges differ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/atlas.hpp"
#include "platform/canvas.hpp"
#include "platform/desktop.hpp"
#include "shell/map_colours.hpp"
#include "shell/map_geometry.hpp"
#include "shell/map_renderer.hpp"
#include "support/graphics_session.hpp"

namespace zn {
namespace {

using platform::Canvas;
using platform::CanvasPoint;
using platform::CanvasRect;

constexpr std::uint32_t COLOUR = 0xFF3366CCu;

class MapCanvasTest : public GraphicsSessionTest {
 protected:
  static Canvas frame(std::int32_t width, std::int32_t height) {
    Canvas canvas = platform::create_canvas(width, height).value();
    EXPECT_TRUE(platform::begin_canvas_frame(canvas, 1, 1, 0, 0).has_value());
    return canvas;
  }
};

std::uint32_t pixel_at(std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t x,
                       std::int32_t y) {
  std::uint32_t word = 0;
  std::memcpy(&word, pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4, 4);
  return word;
}

std::uint32_t pixel_at(const Canvas& canvas, std::int32_t x, std::int32_t y) {
  return pixel_at(platform::canvas_pixels(canvas).value(), canvas.width(), x, y);
}

bool close_to(std::uint32_t actual, std::uint32_t expected, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xFFu);
    const int e = static_cast<int>((expected >> shift) & 0xFFu);
    if (std::abs(a - e) > tolerance) return false;
  }
  return true;
}

struct Probe {
  std::int32_t x, y;
  std::uint32_t expected;
};

void expect_probes(const Canvas& canvas, std::initializer_list<Probe> probes) {
  for (const Probe& p : probes) {
    EXPECT_PRED3(close_to, pixel_at(canvas, p.x, p.y), p.expected, 2)
        << "(" << p.x << ", " << p.y << ")";
  }
}

TEST_F(MapCanvasTest, LinesAndPolygons) {
  Canvas canvas = frame(40, 40);
  ASSERT_TRUE(platform::set_canvas_pen(canvas, COLOUR, 4).has_value());
  const CanvasPoint corner[] = {{4, 6}, {30, 6}, {30, 36}};
  ASSERT_TRUE(platform::draw_canvas_lines(canvas, corner).has_value());
  expect_probes(canvas, {{16, 6, COLOUR}, {30, 20, COLOUR}, {16, 12, 0}, {2, 6, 0}, {20, 20, 0}});

  // Twice round the same square: the alternate rule leaves it empty, a triangle is filled.
  canvas = frame(40, 40);
  ASSERT_TRUE(platform::set_canvas_brush(canvas, COLOUR).has_value());
  const CanvasPoint twice[] = {{2, 2}, {18, 2}, {18, 18}, {2, 18},
                               {2, 2}, {18, 2}, {18, 18}, {2, 18}};
  ASSERT_TRUE(platform::fill_canvas_polygon(canvas, twice).has_value());
  const CanvasPoint triangle[] = {{20, 20}, {40, 20}, {20, 40}};
  ASSERT_TRUE(platform::fill_canvas_polygon(canvas, triangle).has_value());
  expect_probes(canvas, {{10, 10, 0}, {24, 24, COLOUR}, {36, 36, 0}});
}

TEST_F(MapCanvasTest, EllipsesFilledAndOutlined) {
  Canvas canvas = frame(64, 32);
  ASSERT_TRUE(platform::set_canvas_brush(canvas, COLOUR).has_value());
  ASSERT_TRUE(platform::fill_canvas_ellipse(canvas, {4, 4, 24, 24}).has_value());
  ASSERT_TRUE(platform::set_canvas_pen(canvas, 0xFFFFFFFFu, 3).has_value());
  ASSERT_TRUE(platform::draw_canvas_ellipse(canvas, {36, 4, 24, 24}).has_value());
  expect_probes(canvas, {{16, 16, COLOUR},
                         {5, 5, 0},
                         {48, 4, 0xFFFFFFFFu},
                         {59, 16, 0xFFFFFFFFu},
                         {48, 16, 0},
                         {37, 5, 0}});
}

TEST_F(MapCanvasTest, RoundedSquareClipUntilTheNextFrame) {
  Canvas canvas = platform::create_canvas(240, 240).value();
  ASSERT_TRUE(platform::begin_canvas_frame(canvas, 1, 1, 0, 0).has_value());
  const platform::CanvasArc arcs[] = {{{4, 4, 28, 28}, 180, 90},
                                      {{208, 4, 28, 28}, 270, 90},
                                      {{208, 208, 28, 28}, 0, 90},
                                      {{4, 208, 28, 28}, 90, 90}};
  ASSERT_TRUE(platform::clip_canvas_to_arcs(canvas, arcs).has_value());
  ASSERT_TRUE(platform::fill_canvas_rectangle(canvas, COLOUR, 0, 0, 240, 240).has_value());
  expect_probes(canvas, {{120, 120, COLOUR},
                         {2, 120, 0},
                         {120, 238, 0},
                         {5, 5, 0},
                         {234, 234, 0},
                         {10, 10, COLOUR},
                         {6, 120, COLOUR},
                         {230, 10, COLOUR}});

  ASSERT_TRUE(platform::begin_canvas_frame(canvas, 1, 1, 0, 0).has_value());
  ASSERT_TRUE(platform::fill_canvas_rectangle(canvas, COLOUR, 0, 0, 240, 240).has_value());
  expect_probes(canvas, {{1, 1, COLOUR}, {238, 238, COLOUR}});
}

TEST_F(MapCanvasTest, TransformResetGoesBackToPixels) {
  Canvas canvas = platform::create_canvas(16, 16).value();
  ASSERT_TRUE(platform::begin_canvas_frame(canvas, 4, 4, 6, 6).has_value());
  ASSERT_TRUE(platform::reset_canvas_transform(canvas).has_value());
  ASSERT_TRUE(platform::fill_canvas_rectangle(canvas, COLOUR, 0, 0, 2, 2).has_value());
  expect_probes(canvas, {{0, 0, COLOUR}, {1, 1, COLOUR}, {7, 7, 0}});
}

TEST_F(MapCanvasTest, PictureStretchedOntoItsRectangle) {
  // 4 x 4, one premultiplied colour per 2 x 2 quarter.
  const std::uint32_t quarters[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80404040u};
  std::vector<std::uint8_t> pixels(4 * 4 * 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const std::uint32_t word = quarters[(y / 2) * 2 + x / 2];
      std::memcpy(&pixels[static_cast<std::size_t>(y * 4 + x) * 4], &word, 4);
    }
  }
  auto image = platform::create_canvas_image(pixels, 4, 4);
  ASSERT_TRUE(image.has_value());
  Canvas canvas = platform::create_canvas(48, 48).value();
  ASSERT_TRUE(platform::begin_canvas_frame(canvas, 2, 2, 4, 4).has_value());
  ASSERT_TRUE(platform::draw_canvas_image(canvas, *image, {0, 0, 20, 20}).has_value());
  expect_probes(canvas, {{9, 9, quarters[0]},
                         {33, 9, quarters[1]},
                         {9, 33, quarters[2]},
                         {33, 33, quarters[3]},
                         {2, 2, 0},
                         {46, 46, 0}});

  EXPECT_FALSE(platform::create_canvas_image(pixels, 4, 5).has_value());
  EXPECT_FALSE(platform::create_canvas_image(pixels, 0, 4).has_value());
}

TEST_F(MapCanvasTest, RendererKeepsItsCanvasWhileTheSizeStays) {
  const auto atlas = load_atlas();
  ASSERT_TRUE(atlas.has_value()) << atlas.error();
  MapRenderer renderer;
  RenderRequest request;
  request.width = 240;
  request.height = 240;
  request.minimap = true;
  request.view_x = atlas->routes[0].pathVertices.at(0).x;
  request.view_y = atlas->routes[0].pathVertices.at(0).y;
  request.view_w = 0.1f;
  request.view_h = 0.1f;
  ASSERT_TRUE(render_map(renderer, *atlas, request).has_value());
  const platform::CanvasHandles* first = &renderer.canvas->handles();
  EXPECT_EQ(renderer.last_request, std::nullopt);

  request.view_x += 0.01f;
  ASSERT_TRUE(render_map(renderer, *atlas, request).has_value());
  EXPECT_EQ(&renderer.canvas->handles(), first);

  request.width = 120;
  request.height = 120;
  ASSERT_TRUE(render_map(renderer, *atlas, request).has_value());
  EXPECT_EQ(renderer.canvas->width(), 120);

  request.height = 0;
  auto refused = render_map(renderer, *atlas, request);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text, "empty canvas");
  EXPECT_FALSE(renderer.canvas.has_value());
}

TEST_F(MapCanvasTest, TheMinimapViewPaintsOnlyInsideTheGamesDisc) {
  // A wide minimap rectangle, as the game's: 196 x 144 pixels round a disc of about 70 pixels'
  // radius. A route zig-zags over the whole rectangle, corners and sides included.
  Atlas atlas;
  Route route;
  route.id = "zig-zag";
  for (int i = 0; i <= 24; ++i) {
    route.pathVertices.push_back({i % 2 == 0 ? -1.0f : 1.0f, -1.0f + 2.0f * i / 24.0f});
  }
  atlas.routes.push_back(route);
  MapRenderer renderer;
  RenderRequest request;
  request.width = 196;
  request.height = 144;
  request.minimap = true;
  request.view_w = 1.6f;
  request.view_h = 1.6f;
  ASSERT_TRUE(render_map(renderer, atlas, request).has_value());
  const auto pixels = platform::canvas_pixels(*renderer.canvas).value();
  int inside = 0;
  int outside = 0;
  for (std::int32_t y = 0; y < 144; ++y) {
    for (std::int32_t x = 0; x < 196; ++x) {
      const double distance = std::hypot(x + 0.5 - 98, y + 0.5 - 72);
      const bool painted = (pixel_at(pixels, 196, x, y) >> 24) != 0;
      // A pixel's width of leeway at the rim for anti-aliasing.
      if (distance > 116.0 * 144 / 240 + 1.5) outside += painted;
      if (distance < 60) inside += painted;
    }
  }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 1000);
}

struct PathSamples {
  int on_path = 0;
  int path_coloured = 0;
  int beside_path = 0;
  int outline_coloured = 0;
};

// Samples the middle of every segment long enough to have one, away from the dots drawn
// over the path: on the path itself and 3.3 pixels to either side, inside the outline's band.
PathSamples sample_path(const Canvas& canvas, const Route& route,
                        const std::vector<CanvasPoint>& path, CanvasRect view) {
  const auto pixels = platform::canvas_pixels(canvas).value();
  std::vector<CanvasPoint> dots;
  for (const Point& r : route.routePoints)
    dots.push_back({view.x + view.width * r.x, view.y + view.height * r.y});
  if (route.waypointPos) {
    dots.push_back(
        {view.x + view.width * route.waypointPos->x, view.y + view.height * route.waypointPos->y});
  }
  const auto near_dot = [&dots](float x, float y) {
    for (CanvasPoint d : dots) {
      if (std::hypot(d.x - x, d.y - y) < 12) return true;
    }
    return false;
  };
  const auto inside = [&canvas](float x, float y) {
    return x >= 0 && y >= 0 && x < canvas.width() && y < canvas.height();
  };
  PathSamples samples;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const float dx = path[i + 1].x - path[i].x;
    const float dy = path[i + 1].y - path[i].y;
    const float length = std::hypot(dx, dy);
    if (length < 12) continue;
    const float mx = path[i].x + dx / 2;
    const float my = path[i].y + dy / 2;
    if (near_dot(mx, my) || !inside(mx, my)) continue;
    ++samples.on_path;
    const auto at = [&](float x, float y) {
      return pixel_at(pixels, canvas.width(), static_cast<std::int32_t>(x),
                      static_cast<std::int32_t>(y));
    };
    samples.path_coloured += close_to(at(mx, my), map_colour::PATH, 8);
    for (float side : {-3.3f, 3.3f}) {
      const float sx = mx - dy / length * side;
      const float sy = my + dx / length * side;
      if (!inside(sx, sy)) continue;
      ++samples.beside_path;
      samples.outline_coloured += close_to(at(sx, sy), map_colour::OUTLINE, 0x30);
    }
  }
  return samples;
}

TEST_F(MapCanvasTest, RouteViewFromTheCarriedAtlasShowsThePathInItsColours) {
  const auto atlas = load_atlas();
  ASSERT_TRUE(atlas.has_value()) << atlas.error();
  MapRenderer renderer;
  for (std::uint64_t index : {0u, 7u}) {
    const Route& route = atlas->routes.at(index);
    const float height = map_drawing_height(route.aspectRatio);
    RenderRequest request;
    request.width = 1300;
    request.height = static_cast<std::int32_t>(height) + 60;
    request.route = index;
    request.view_x = 50;
    request.view_y = 30;
    request.view_w = 1200;
    request.view_h = height;
    ASSERT_TRUE(render_map(renderer, *atlas, request).has_value()) << route.id;
    const auto path = route_path_points(route, {50, 30}, {1200, height});
    const PathSamples samples = sample_path(*renderer.canvas, route, path, {50, 30, 1200, height});
    ASSERT_GE(samples.on_path, 10) << route.id;
    EXPECT_GE(samples.path_coloured * 100, samples.on_path * 95)
        << route.id << ": " << samples.path_coloured << " of " << samples.on_path;
    EXPECT_GE(samples.outline_coloured * 100, samples.beside_path * 80)
        << route.id << ": " << samples.outline_coloured << " of " << samples.beside_path;
    // The overlay draws lines only: the corner of the area stays clear.
    EXPECT_EQ(pixel_at(*renderer.canvas, 51, 31), 0u) << route.id;
  }
}

TEST_F(MapCanvasTest, DesktopPaintCopiesAndRedrawsOnlyWhenAsked) {
  const auto atlas = load_atlas();
  ASSERT_TRUE(atlas.has_value()) << atlas.error();
  constexpr std::int32_t WIDTH = 320;
  constexpr std::int32_t HEIGHT = 190;
  const platform::GdiHandle dc = platform::create_compatible_dc(0);
  ASSERT_NE(dc, 0u);
  auto section = platform::create_dib_section(dc, WIDTH, HEIGHT);
  ASSERT_TRUE(section.has_value() && section->bits != nullptr);
  const platform::GdiHandle previous = platform::select_object(dc, section->bitmap);
  ASSERT_NE(previous, 0u);
  const auto shown = [&](std::int32_t x, std::int32_t y) {
    platform::gdi_flush();
    return pixel_at({section->bits, static_cast<std::size_t>(WIDTH) * HEIGHT * 4}, WIDTH, x, y);
  };

  MapRenderer renderer;
  EXPECT_TRUE(paint_map_into_dc(renderer, dc, *atlas, 0, false, true, WIDTH, 0).has_value());
  EXPECT_FALSE(renderer.canvas.has_value());
  ASSERT_TRUE(paint_map_into_dc(renderer, dc, *atlas, 0, false, true, WIDTH, HEIGHT).has_value());
  ASSERT_TRUE(renderer.region_image.has_value());
  EXPECT_EQ(renderer.region_image->key, atlas->routes[0].id);
  // The picture fills the window, opaque.
  EXPECT_EQ(shown(1, 1) >> 24, 0xFFu);
  EXPECT_EQ(shown(1, 1), pixel_at(*renderer.canvas, 1, 1));

  // An unchanged paint copies the canvas as it is.
  ASSERT_TRUE(platform::fill_canvas_rectangle(*renderer.canvas, COLOUR, 0, 0, 4, 4).has_value());
  ASSERT_TRUE(paint_map_into_dc(renderer, dc, *atlas, 0, false, true, WIDTH, HEIGHT).has_value());
  EXPECT_EQ(shown(1, 1), COLOUR);

  // A failed paint leaves no request recorded, so the earlier one is drawn anew.
  Atlas without_picture = *atlas;
  without_picture.routes[1].id = "no-such-route";
  auto failed = paint_map_into_dc(renderer, dc, without_picture, 1, false, true, WIDTH, HEIGHT);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text, MISSING_PICTURE_TEXT);
  EXPECT_FALSE(renderer.last_request.has_value());
  ASSERT_TRUE(paint_map_into_dc(renderer, dc, *atlas, 0, false, true, WIDTH, HEIGHT).has_value());
  EXPECT_NE(shown(1, 1), COLOUR);
  EXPECT_EQ(shown(1, 1) >> 24, 0xFFu);

  platform::select_object(dc, previous);
  platform::delete_object(section->bitmap);
  platform::delete_dc(dc);
}

}  // namespace
}  // namespace zn
