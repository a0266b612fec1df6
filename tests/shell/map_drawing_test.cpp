// Map drawing as calls on a recording painter: views, shapes, colours and the edge cases of
// visibility, reach and pictures.
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <cmath>
#include <utility>

#include "core/atlas.hpp"
#include "shell/map_colours.hpp"
#include "shell/map_geometry.hpp"
#include "shell/map_renderer.hpp"
#include "shell/minimap_view.hpp"
#include "shell/route_view.hpp"
#include "support/graphics_session.hpp"
#include "support/recording_painter.hpp"

namespace zn {
namespace {

using platform::CanvasArc;
using platform::CanvasPoint;
using platform::CanvasRect;
using Kind = PaintCall::Kind;

Atlas small_atlas() {
  Atlas atlas;
  atlas.sanctuaryAspectRatio = 1150.0f / 940.0f;
  Route loop;
  loop.id = "kehjistan-north-desert";
  loop.aspectRatio = 1170.0f / 685.0f;
  loop.isLoop = true;
  loop.boundsInSanctuary = {0.1f, 0.2f, 0.25f, 0.5f};
  loop.waypointPos = Point{0.5f, 0.5f};
  loop.routePoints = {{0.25f, 0.25f}, {0.75f, 0.75f}};
  loop.pathVertices = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}};
  Route line;
  line.id = "nahantu-kurast";
  line.aspectRatio = 1170.0f / 685.0f;
  line.boundsInSanctuary = {0.5f, 0.5f, 0.2f, 0.2f};
  line.routePoints = {{0.5f, 0.5f}};
  line.pathVertices = {{0.2f, 0.2f}, {0.8f, 0.8f}};
  atlas.routes = {loop, line};
  atlas.vornakSites = {{{0.2f, 0.3f}, {"kehjistan-north-desert"}},
                       {{0.6f, 0.6f}, {"nahantu-kurast"}},
                       {{0.4f, 0.4f}, {}}};
  return atlas;
}

RenderRequest route_request(std::uint64_t route, bool overview) {
  RenderRequest request;
  request.width = 600;
  request.height = 400;
  request.route = route;
  request.overview = overview;
  request.view_x = 10;
  request.view_y = 20;
  request.view_w = 500;
  request.view_h = 300;
  return request;
}

// A minimap request with one route-area unit per design unit and the player at (0, 0): a
// route point r lands at r + (120, 120).
RenderRequest minimap_request() {
  RenderRequest request;
  request.width = 240;
  request.height = 240;
  request.minimap = true;
  request.view_w = 240;
  request.view_h = 240;
  return request;
}

Route minimap_route(std::vector<Point> path, bool loop = false) {
  Route route;
  route.id = "kehjistan-north-desert";
  route.isLoop = loop;
  route.pathVertices = std::move(path);
  return route;
}

void expect_points(const std::vector<CanvasPoint>& actual,
                   const std::vector<CanvasPoint>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3) << "point " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3) << "point " << i;
  }
}

TEST(RenderRequestEquality, ComparesWhatChangesThePicture) {
  RenderRequest base = route_request(0, false);
  RenderRequest minimap = minimap_request();
  const auto changed = [](RenderRequest request, auto edit) {
    edit(request);
    return request;
  };
  const struct {
    const char* what;
    RenderRequest a, b;
    bool equal;
  } cases[] = {
      {"same", base, base, true},
      {"x", base, changed(base, [](auto& r) { r.x = 1; }), false},
      {"height", base, changed(base, [](auto& r) { r.height = 1; }), false},
      {"route", base, changed(base, [](auto& r) { r.route = 1; }), false},
      {"overview", base, changed(base, [](auto& r) { r.overview = true; }), false},
      {"show_image", base, changed(base, [](auto& r) { r.show_image = true; }), false},
      {"view_h", base, changed(base, [](auto& r) { r.view_h = 301; }), false},
      {"show_extra", base, changed(base, [](auto& r) { r.show_extra = true; }), false},
      {"minimap", base, changed(base, [](auto& r) { r.minimap = true; }), false},
      {"minimap overview", minimap, changed(minimap, [](auto& r) { r.overview = true; }), true},
      {"minimap image", minimap, changed(minimap, [](auto& r) { r.show_image = true; }), true},
      {"minimap player", minimap, changed(minimap, [](auto& r) { r.view_x = 0.5f; }), false},
      {"negative zero", changed(base, [](auto& r) { r.view_x = 0.0f; }),
       changed(base, [](auto& r) { r.view_x = -0.0f; }), true},
      {"NaN", changed(base, [](auto& r) { r.view_w = NAN; }),
       changed(base, [](auto& r) { r.view_w = NAN; }), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.what;
}

TEST(MapGeometry, PathPointsAndWholeMapRectangle) {
  const Atlas atlas = small_atlas();
  expect_points(route_path_points(atlas.routes[0], {10, 20}, {100, 200}),
                {{20, 40}, {100, 40}, {100, 200}, {20, 40}});
  expect_points(route_path_points(atlas.routes[1], {0, 0}, {10, 10}), {{2, 2}, {8, 8}});
  EXPECT_TRUE(route_path_points(minimap_route({}, true), {1, 1}, {1, 1}).empty());

  EXPECT_EQ(map_drawing_height(1170.0f / 685.0f), 703.0f);
  EXPECT_EQ(map_drawing_height(1150.0f / 940.0f), 981.0f);

  const CanvasRect view{10, 20, 500, 300};
  const auto whole = sanctuary_transform(atlas.routes, 0, false, view);
  ASSERT_TRUE(whole.has_value());
  EXPECT_FLOAT_EQ(whole->width, 2000);
  EXPECT_FLOAT_EQ(whole->height, 600);
  EXPECT_FLOAT_EQ(whole->x, 10 - 0.1f * 2000);
  EXPECT_FLOAT_EQ(whole->y, 20 - 0.2f * 600);
  EXPECT_EQ(sanctuary_transform(atlas.routes, 5, true, view), view);
  EXPECT_FALSE(sanctuary_transform(atlas.routes, 2, false, view).has_value());
}

TEST(MinimapVisibility, TheDiscDecidesWhetherASegmentShows) {
  // Square canvas: the disc of radius 116 about (120, 120). Wide canvas (4 : 3): the
  // minimap's rectangle is wider than its disc, which spans 87 design units either side
  // horizontally.
  const MinimapAspect square{};
  const MinimapAspect wide = minimap_aspect(480, 360);
  const struct {
    const char* what;
    MinimapAspect aspect;
    CanvasPoint a, b;
    bool visible;
  } cases[] = {
      {"through the centre", square, {0, 120}, {240, 120}, true},
      {"wholly outside", square, {240, 0}, {240, 240}, false},
      {"a point inside", square, {50, 50}, {50, 50}, true},
      {"a point outside", square, {2, 120}, {2, 120}, false},
      {"touching the rim", square, {236, 0}, {236, 240}, true},
      {"just beyond the rim", square, {237, 0}, {237, 240}, false},
      {"into the disc from outside", square, {-50, 120}, {10, 120}, true},
      // Inside the rounded square the game's disc leaves out.
      {"a corner of the square", square, {8, 8}, {12, 12}, false},
      {"a diagonal across a corner", square, {4, 40}, {40, 4}, false},
      {"the centre line of a wide minimap", wide, {120, -100}, {120, 340}, true},
      {"at the disc's side on a wide minimap", wide, {207, 0}, {207, 240}, true},
      {"beside the disc on a wide minimap", wide, {220, 0}, {220, 240}, false},
      {"near the top on a wide minimap", wide, {0, 5}, {240, 5}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(minimap_segment_visible(c.a, c.b, c.aspect), c.visible) << c.what;
    EXPECT_EQ(minimap_segment_visible(c.b, c.a, c.aspect), c.visible) << c.what << ", reversed";
  }
}

TEST(MinimapArrow, PointsFromInsideTheDiscTowardTheNearestPathPoint) {
  // Straight to the right: base 100 from the centre at (220, 120), tip 8 further out.
  auto arrow = minimap_arrow(std::vector<CanvasPoint>{{400, 60}, {400, 180}});
  ASSERT_TRUE(arrow.has_value());
  expect_points({arrow->begin(), arrow->end()},
                {{228, 120}, {214, 114}, {217, 120}, {214, 126}, {228, 120}});

  // Diagonal: the base on the circle of radius 100, not on a square.
  arrow = minimap_arrow(std::vector<CanvasPoint>{{-180, -30}, {-180, -30}});
  ASSERT_TRUE(arrow.has_value());
  const float length = std::hypot(300.0f, 150.0f);
  EXPECT_NEAR((*arrow)[0].x, 120 - 108 * 300 / length, 1e-3);
  EXPECT_NEAR((*arrow)[0].y, 120 - 108 * 150 / length, 1e-3);

  // The earlier of two equally near segments wins.
  arrow = minimap_arrow(std::vector<CanvasPoint>{{120, 300}, {300, 300}, {300, 120}});
  ASSERT_TRUE(arrow.has_value());
  expect_points({(*arrow)[2]}, {{120, 217}});

  EXPECT_FALSE(minimap_arrow(std::vector<CanvasPoint>{{0, 120}, {240, 120}}).has_value());
  EXPECT_FALSE(minimap_arrow(std::vector<CanvasPoint>{{400, 400}}).has_value());
}

TEST(MinimapArrow, StaysInsideTheDiscOfAWideMinimap) {
  // The route up and to the left, beyond the disc: the demo's case, where the arrow was drawn
  // in the rectangle's corner outside the game's disc. Every point of the arrow must lie
  // within the disc, measured in pixels of a 196 x 144 minimap.
  constexpr float width = 196;
  constexpr float height = 144;
  const MinimapAspect aspect = minimap_aspect(196, 144);
  for (const CanvasPoint far : {CanvasPoint{-400, -300}, CanvasPoint{600, -200},
                                CanvasPoint{-300, 500}, CanvasPoint{120, -400}}) {
    const auto arrow = minimap_arrow(std::vector<CanvasPoint>{far, far}, aspect);
    ASSERT_TRUE(arrow.has_value()) << far.x << ", " << far.y;
    for (const CanvasPoint& p : *arrow) {
      const float dx = (p.x - 120) * width / 240;
      const float dy = (p.y - 120) * height / 240;
      EXPECT_LE(std::hypot(dx, dy), 116 * height / 240) << far.x << ", " << far.y;
    }
  }
}

TEST(MinimapView, DrawsClipPathSitesArrowAndRingInOrder) {
  Route route = minimap_route({{280, -200}, {280, 200}});
  route.routePoints = {{132, -20}, {132.5f, -20}, {-132, 132}, {0, 0}};
  // A 4 : 3 minimap: round shapes are 3/4 as wide in design units as they are high.
  RecordingPainter painter(480, 360);
  ASSERT_TRUE(draw_minimap_view(painter, route, minimap_request()).has_value());

  ASSERT_GE(painter.calls.size(), 2u);
  EXPECT_EQ(painter.calls[0].frame, (std::vector<float>{2.0f, 1.5f, 0, 0}));
  EXPECT_EQ(painter.calls[1].kind, Kind::clip);
  ASSERT_EQ(painter.calls[1].arcs.size(), 4u);
  float swept = 0;
  for (const CanvasArc& arc : painter.calls[1].arcs) {
    EXPECT_EQ(arc.box, (CanvasRect{33, 4, 174, 232}));
    swept += arc.sweep_degrees;
  }
  EXPECT_EQ(swept, 360);
  const auto outline = painter.of(Kind::lines, map_colour::OUTLINE);
  const auto path = painter.of(Kind::lines, map_colour::PATH);
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0].pen_width, 2.8f);
  expect_points(path[0].points, {{400, -80}, {400, 320}});
  ASSERT_EQ(outline.size(), 2u);  // the path's, then the arrow's
  EXPECT_EQ(outline[0].pen_width, 5.5f);
  EXPECT_EQ(outline[1].pen_width, 1.8f);

  // Sites within -12..252 only: (252, 100), (-12, 252) and the centre.
  const auto sites = painter.of(Kind::fill_ellipse, map_colour::ROUTE_SITE);
  ASSERT_EQ(sites.size(), 3u);
  EXPECT_EQ(sites[0].box, (CanvasRect{248.625f, 95.5f, 6.75f, 9}));
  EXPECT_EQ(sites[1].box, (CanvasRect{-15.375f, 247.5f, 6.75f, 9}));
  const auto site_rings = painter.of(Kind::ellipse, map_colour::OUTLINE);
  ASSERT_EQ(site_rings.size(), 3u);
  EXPECT_EQ(site_rings[0].pen_width, 1.5f);

  // To the right, 100 units of the shorter side from the centre: 75 design units.
  const auto arrow = painter.of(Kind::polygon, map_colour::PATH);
  ASSERT_EQ(arrow.size(), 1u);
  EXPECT_NEAR(arrow[0].points[2].x, 120 + 97 * 0.75f, 1e-3);

  const PaintCall& ring = painter.calls.back();
  EXPECT_EQ(ring.kind, Kind::ellipse);
  EXPECT_EQ(ring.colour, map_colour::PLAYER);
  EXPECT_EQ(ring.pen_width, 1.5f);
  EXPECT_EQ(ring.box, (CanvasRect{115.5f, 114, 9, 12}));
}

TEST(MinimapView, ShortPathsAndLoopClosingSegment) {
  const struct {
    const char* what;
    Route route;
    std::size_t lines;  // path outline and fill, plus the arrow's outline
    bool arrow;
  } cases[] = {
      {"one vertex", minimap_route({{500, 500}}), 0, false},
      {"no vertices", minimap_route({}), 0, false},
      {"open path out of sight", minimap_route({{-200, 0}, {-200, -300}, {200, -300}, {200, 0}}), 3,
       true},
      // The closing segment runs through the centre.
      {"loop in sight", minimap_route({{-200, 0}, {-200, -300}, {200, -300}, {200, 0}}, true), 2,
       false},
  };
  for (const auto& c : cases) {
    Route route = c.route;
    route.routePoints = {{0, 0}};
    RecordingPainter painter(240, 240);
    ASSERT_TRUE(draw_minimap_view(painter, route, minimap_request()).has_value()) << c.what;
    std::size_t lines = 0;
    for (const PaintCall& call : painter.calls) lines += call.kind == Kind::lines;
    EXPECT_EQ(lines, c.lines) << c.what;
    EXPECT_EQ(painter.of(Kind::polygon, map_colour::PATH).size(), c.arrow ? 1u : 0u) << c.what;
    EXPECT_EQ(painter.of(Kind::fill_ellipse, map_colour::ROUTE_SITE).size(), 1u) << c.what;
    EXPECT_EQ(painter.calls.back().colour, map_colour::PLAYER) << c.what;
  }
}

TEST(MinimapView, ClipFailureEndsTheDrawing) {
  RecordingPainter painter(240, 240);
  painter.fail_clip = platform::CanvasError{0, "GDI+ (2)"};
  const Route route = minimap_route({{0, 0}, {1, 1}});
  auto drawn = draw_minimap_view(painter, route, minimap_request());
  ASSERT_FALSE(drawn.has_value());
  EXPECT_EQ(drawn.error().text, "GDI+ (2)");
  EXPECT_EQ(painter.calls.size(), 1u);
}

TEST(RouteView, PathPinAndSitesOverTheRouteArea) {
  const Atlas atlas = small_atlas();
  std::optional<RegionImage> picture;
  RecordingPainter painter(600, 400);
  ASSERT_TRUE(draw_route_view(painter, atlas, route_request(0, false), picture).has_value());

  EXPECT_EQ(painter.calls[0].frame, (std::vector<float>{500.0f / 1200, 300.0f / 703, 10, 20}));
  const auto outline = painter.of(Kind::lines, map_colour::OUTLINE);
  const auto path = painter.of(Kind::lines, map_colour::PATH);
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0].pen_width, 4.6f);
  expect_points(path[0].points, {{120, 70.3f}, {1080, 70.3f}, {1080, 632.7f}, {120, 70.3f}});
  ASSERT_EQ(outline.size(), 2u);
  EXPECT_EQ(outline[0].pen_width, 8.5f);
  EXPECT_EQ(outline[1].pen_width, 2.0f);  // the pin's
  // Pixels from the transform reset on: the pin at (10 + 250, 20 + 150).
  std::size_t reset = 0;
  while (painter.calls[reset].kind != Kind::reset_transform) ++reset;
  EXPECT_LT(reset, painter.calls.size());
  const auto pin = painter.of(Kind::polygon, map_colour::WAYPOINT);
  ASSERT_EQ(pin.size(), 1u);
  expect_points(pin[0].points, {{260, 162}, {268, 170}, {260, 178}, {252, 170}, {260, 162}});
  const auto pin_dot = painter.of(Kind::fill_ellipse, map_colour::OUTLINE);
  ASSERT_EQ(pin_dot.size(), 1u);
  EXPECT_EQ(pin_dot[0].box, (CanvasRect{258, 168, 4, 4}));
  const auto sites = painter.of(Kind::fill_ellipse, map_colour::ROUTE_SITE);
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_NEAR(sites[0].box.x, 10 + 125 - 5.2f, 1e-4);
  EXPECT_NEAR(sites[0].box.width, 10.4f, 1e-6);
  EXPECT_EQ(painter.of(Kind::ellipse, map_colour::OUTLINE)[0].pen_width, 2.2f);
  EXPECT_TRUE(painter.of(Kind::fill_ellipse, map_colour::EXTRA_SITE).empty());
}

TEST(RouteView, RouteWithoutWaypointHasNoPin) {
  const Atlas atlas = small_atlas();
  std::optional<RegionImage> picture;
  RecordingPainter painter(600, 400);
  ASSERT_TRUE(draw_route_view(painter, atlas, route_request(1, false), picture).has_value());
  EXPECT_TRUE(painter.of(Kind::polygon, map_colour::WAYPOINT).empty());
  EXPECT_TRUE(painter.of(Kind::fill_ellipse, map_colour::OUTLINE).empty());
  EXPECT_EQ(painter.of(Kind::fill_ellipse, map_colour::ROUTE_SITE).size(), 1u);
}

TEST(WholeMapView, ShownRouteHighlightedAndTwoPointPathsNotFilled) {
  const Atlas atlas = small_atlas();
  for (std::uint64_t shown : {0u, 1u}) {
    std::optional<RegionImage> picture;
    RecordingPainter painter(600, 400);
    ASSERT_TRUE(draw_route_view(painter, atlas, route_request(shown, true), picture).has_value());
    EXPECT_EQ(painter.calls[0].frame, (std::vector<float>{500.0f / 1200, 300.0f / 981, 10, 20}));
    // Only the loop has 3 or more points, so only it is filled.
    const auto selected_fill = painter.of(Kind::polygon, map_colour::SELECTED_AREA);
    const auto other_fill = painter.of(Kind::polygon, map_colour::OTHER_AREA);
    EXPECT_EQ(selected_fill.size(), shown == 0 ? 1u : 0u);
    EXPECT_EQ(other_fill.size(), shown == 0 ? 0u : 1u);
    const auto fill = shown == 0 ? selected_fill : other_fill;
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_NEAR(fill[0].points[0].x, 0.1f * 1200 + 0.1f * 0.25f * 1200, 1e-3);
    EXPECT_NEAR(fill[0].points[0].y, 0.2f * 981 + 0.1f * 0.5f * 981, 1e-3);

    const auto selected_path = painter.of(Kind::lines, map_colour::SELECTED_PATH);
    const auto other_path = painter.of(Kind::lines, map_colour::PATH);
    ASSERT_EQ(selected_path.size(), 1u);
    ASSERT_EQ(other_path.size(), 1u);
    EXPECT_EQ(selected_path[0].points.size(), shown == 0 ? 4u : 2u);
    EXPECT_EQ(selected_path[0].pen_width, 3.0f);
    EXPECT_EQ(painter.of(Kind::lines, map_colour::OUTLINE)[0].pen_width, 5.5f);

    const auto sites = painter.of(Kind::fill_ellipse, map_colour::WHOLE_MAP_SITE);
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_NEAR(sites[2].box.x, 10 + 500 * 0.5f + 500 * 0.2f * 0.5f - 3.2f, 1e-3);
    EXPECT_NEAR(sites[2].box.height, 6.4f, 1e-6);
    EXPECT_EQ(painter.of(Kind::ellipse, map_colour::OUTLINE)[0].pen_width, 1.3f);
    EXPECT_TRUE(painter.of(Kind::polygon, map_colour::WAYPOINT).empty());
  }
}

TEST(ExtraSites, ReachAndWhichSitesCount) {
  Atlas atlas = small_atlas();
  // A 64 x 64 whole map on a 64 x 64 canvas: fractions of 64 land on exact pixels.
  atlas.vornakSites = {{{-5 / 64.0f, 0.5f}, {}},            // c.x = -5: drawn
                       {{69 / 64.0f, 0.5f}, {}},            // c.x = width + 5: not
                       {{0.5f, 68.5f / 64}, {}},            // just inside the bottom
                       {{0.5f, 0.5f}, {"nahantu-kurast"}},  // on a route
                       {{0.55f, 0.55f}, {"kehjistan-north-desert", "x"}}};
  RecordingPainter whole(64, 64);
  draw_extra_sites(whole, atlas, 0, true, {0, 0, 64, 64});
  auto dots = whole.of(Kind::fill_ellipse, map_colour::EXTRA_SITE);
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[0].box, (CanvasRect{-5 - 2.4f, 32 - 2.4f, 4.8f, 4.8f}));
  EXPECT_EQ(dots[1].box.y, 68.5f - 2.4f);
  EXPECT_EQ(whole.of(Kind::ellipse, map_colour::OUTLINE)[0].pen_width, 1.4f);

  // Route 1's area (0.5, 0.5, 0.2, 0.2) fills the canvas: sites off route 1 only.
  RecordingPainter route(64, 64);
  draw_extra_sites(route, atlas, 1, false, {0, 0, 64, 64});
  dots = route.of(Kind::fill_ellipse, map_colour::EXTRA_SITE);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_NEAR(dots[0].box.x, 16 - 3.3f, 1e-3);
  EXPECT_NEAR(dots[0].box.width, 6.6f, 1e-6);

  RecordingPainter none(64, 64);
  draw_extra_sites(none, atlas, 7, false, {0, 0, 64, 64});
  EXPECT_TRUE(none.calls.empty());
}

// Pictures are made over decoded pixels, which needs the graphics library started.
using RegionPictures = GraphicsSessionTest;

TEST_F(RegionPictures, EveryKeyDecodesOpaqueAtItsSize) {
  const auto atlas = load_atlas();
  ASSERT_TRUE(atlas) << atlas.error();
  std::vector<std::pair<std::string, std::pair<int, int>>> pictures = {{"sanctuary", {1150, 940}}};
  for (const Route& route : atlas->routes) pictures.push_back({route.id, {1170, 685}});
  for (const auto& [key, size] : pictures) {
    auto picture = decode_region_image(key, region_picture_data(key));
    ASSERT_TRUE(picture.has_value()) << key << ": " << picture.error().text;
    EXPECT_EQ(picture->key, key);
    EXPECT_EQ(picture->image.width, size.first) << key;
    EXPECT_EQ(picture->image.height, size.second) << key;
    ASSERT_EQ(picture->pixels.size(), static_cast<std::size_t>(size.first) * size.second * 4);
    std::size_t translucent = 0;
    for (std::size_t i = 3; i < picture->pixels.size(); i += 4)
      translucent += picture->pixels[i] != 0xFF;
    EXPECT_EQ(translucent, 0u) << key;
  }
  for (const char* unknown : {"", "Sanctuary", "sanctuary ", "atlas.json.zlib",
                              "regions/sanctuary.webp", "../sanctuary"}) {
    EXPECT_TRUE(region_picture_data(unknown).empty()) << unknown;
  }
}

TEST_F(RegionPictures, TranslucentPixelsArePremultipliedAndBadDataFails) {
  const std::uint8_t rgba[] = {200, 100, 50, 128, 10, 20, 30, 255, 255, 255, 255, 0, 0, 0, 0, 255};
  std::uint8_t* encoded = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba, 2, 2, 8, &encoded);
  ASSERT_GT(size, 0u);
  const std::vector<std::uint8_t> webp(encoded, encoded + size);
  WebPFree(encoded);
  auto picture = decode_region_image("test", webp);
  ASSERT_TRUE(picture.has_value()) << picture.error().text;
  const std::uint8_t expected[] = {25, 50, 100, 128, 30, 20, 10, 255, 0, 0, 0, 0, 0, 0, 0, 255};
  ASSERT_EQ(picture->pixels.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_NEAR(picture->pixels[i], expected[i], 1) << "byte " << i;
  }

  for (std::size_t keep : {std::size_t{0}, std::size_t{12}, webp.size() - 3}) {
    auto broken = decode_region_image("test", std::span(webp).first(keep));
    ASSERT_FALSE(broken.has_value()) << keep;
    EXPECT_EQ(broken.error().text.rfind("WebP", 0), 0u) << broken.error().text;
  }
}

TEST_F(RegionPictures, MissingKeyFailsAndKeepsThePictureHeld) {
  Atlas atlas = small_atlas();
  atlas.routes[1].id = "no-such-route";
  std::optional<RegionImage> picture;
  RenderRequest whole = route_request(0, true);
  whole.show_image = true;
  RecordingPainter first(600, 400);
  const auto first_drawn = draw_route_view(first, atlas, whole, picture);
  ASSERT_TRUE(first_drawn.has_value()) << first_drawn.error().text;
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->key, "sanctuary");
  const auto images = [](const RecordingPainter& p) {
    std::vector<PaintCall> found;
    for (const PaintCall& call : p.calls) {
      if (call.kind == Kind::image) found.push_back(call);
    }
    return found;
  };
  ASSERT_EQ(images(first).size(), 1u);
  EXPECT_EQ(images(first)[0].box, (CanvasRect{0, 0, 1200, 981}));
  const std::uint8_t* held = picture->pixels.data();

  RenderRequest missing = route_request(1, false);
  missing.show_image = true;
  RecordingPainter second(600, 400);
  auto drawn = draw_route_view(second, atlas, missing, picture);
  ASSERT_FALSE(drawn.has_value());
  EXPECT_EQ(drawn.error().text, MISSING_PICTURE_TEXT);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->key, "sanctuary");

  // The same key again is drawn from the picture held, not decoded anew.
  RecordingPainter third(600, 400);
  ASSERT_TRUE(draw_route_view(third, atlas, whole, picture).has_value());
  EXPECT_EQ(picture->pixels.data(), held);

  RenderRequest route = route_request(0, false);
  route.show_image = true;
  RecordingPainter fourth(600, 400);
  ASSERT_TRUE(draw_route_view(fourth, atlas, route, picture).has_value());
  EXPECT_EQ(picture->key, "kehjistan-north-desert");
  EXPECT_EQ(images(fourth)[0].box, (CanvasRect{0, 0, 1200, 703}));
}

TEST(MapDrawing, RouteIndexOutsideTheAtlasIsRefused) {
  const Atlas atlas = small_atlas();
  std::optional<RegionImage> picture;
  for (bool minimap : {false, true}) {
    RenderRequest request = minimap ? minimap_request() : route_request(0, false);
    request.route = 2;
    RecordingPainter painter(240, 240);
    EXPECT_FALSE(draw_map(painter, atlas, request, picture).has_value());
    EXPECT_TRUE(painter.calls.empty());
  }
}

}  // namespace
}  // namespace zn
