/*
 * Checks which screen rectangle the overlay asks for, when it asks for none, and which status line
 * goes with it. The tests fill a WorkerSnapshot by hand, pair it with the fixture's two-route
 * atlas and compare the result with literal numbers. Those numbers rest on the fixture's game
 * window, whose client area starts at (100, 50) and measures 1024 by 512. Index 0 is alpha and
 * index 1 is beta: the minimap follows the selected route, the Tab map the shown one.
 */
#include "shell/overlay_request.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "shell_fixture.hpp"

namespace zn {
namespace {

// Rows fill this struct by position, and four bools stand side by side, so swapping two of them
// still compiles and silently tests something else.
struct RequestCase {
  const char* what;
  std::string screen_kind;
  std::optional<TabMapPlacement> tab_map;
  std::optional<MinimapPlacement> minimap;
  // A literal 0 in a row selects route 0, while {} selects nothing.
  std::optional<std::uint64_t> selected;
  std::uint64_t shown = 1;
  bool overview = false;
  bool hide_extra = true;
  bool focused = true;
  bool settings_open = false;
  // x, y, width, height, minimap; none for no request.
  std::optional<std::array<std::int32_t, 5>> expected;
};

// The rectangle is in fractions of the client area: 0.75 * 1024 = 768 and 0.125 * 512 = 64 give
// the corner, 0.125 * 1024 and 0.25 * 512 the 128 by 128 size. The player stands at (x, 4), and an
// extent of 0 makes the view empty.
MinimapPlacement minimap_of(std::string name, float x = 3, float extent = 2) {
  return {std::move(name), {0.75f, 0.125f, 0.125f, 0.25f}, x, 4, extent, extent};
}
// The rectangle tells where the named template lies in the client area, again in fractions, so
// {0.5, 0.5, 0.125, 0.25} is 128 by 128 pixels at (512, 256).
TabMapPlacement tab_of(std::string name, NormRect r) {
  return {std::move(name), r.x, r.y, r.width, r.height, std::nullopt, 0.5f};
}

TEST(OverlayRequest, CoversTheShownAreaOrNothing) {
  const float nan = std::nanf("");
  // In the first Tab map row alpha lies at (128, 64), 256 by 64 pixels. Beta starts 1.5 widths
  // right and 2 heights down from there, at (512, 192), and is 128 by 128. Ten pixels on each side
  // make (502, 182) and 148 by 148. In the clipped row beta starts at (1024, 384), so the margin
  // begins at (1014, 374) and the client edge leaves 10 by 138.
  const std::vector<RequestCase> cases = {
      {"minimap of the selected route: the minimap itself, no margin",
       "in_game",
       {},
       minimap_of("alpha"),
       0,
       1,
       false,
       true,
       true,
       false,
       std::array{100 + 768, 50 + 64, 128, 128, 1}},
      {"minimap of another route",
       "in_game",
       {},
       minimap_of("beta"),
       0,
       1,
       false,
       true,
       true,
       false,
       {}},
      {"minimap without a selected route",
       "in_game",
       {},
       minimap_of("alpha"),
       {},
       1,
       false,
       true,
       true,
       false,
       {}},
      {"minimap with a NaN player position",
       "in_game",
       {},
       minimap_of("alpha", nan),
       0,
       1,
       false,
       true,
       true,
       false,
       {}},
      {"minimap with an empty view",
       "in_game",
       {},
       minimap_of("alpha", 3, 0),
       0,
       1,
       false,
       true,
       true,
       false,
       {}},
      {"Tab map of route A showing route B: B's area through A's bounds, 10 px around",
       "world_map",
       tab_of("alpha", {0.125f, 0.125f, 0.25f, 0.125f}),
       {},
       {},
       1,
       false,
       true,
       true,
       false,
       std::array{100 + 502, 50 + 182, 148, 148, 0}},
      {"the same clipped to the client area",
       "world_map",
       tab_of("alpha", {0.25f, 0.25f, 0.5f, 0.25f}),
       {},
       {},
       1,
       false,
       true,
       true,
       false,
       std::array{100 + 1014, 50 + 374, 10, 138, 0}},
      {"whole-map template, overview off: B's bounds from the unit square",
       "world_map",
       tab_of("sanctuary-overview", {0, 0, 1, 1}),
       {},
       {},
       1,
       false,
       true,
       true,
       false,
       std::array{100 + 502, 50 + 246, 148, 148, 0}},
      {"Tab map of the shown route itself",
       "world_map",
       tab_of("beta", {0.5f, 0.5f, 0.125f, 0.25f}),
       {},
       {},
       1,
       false,
       true,
       true,
       false,
       std::array{100 + 502, 50 + 246, 148, 148, 0}},
      {"unknown template",
       "world_map",
       tab_of("gamma", {0, 0, 1, 1}),
       {},
       {},
       1,
       false,
       true,
       true,
       false,
       {}},
      {"off-route sites shown: the whole map's rectangle",
       "world_map",
       tab_of("alpha", {0.125f, 0.125f, 0.25f, 0.125f}),
       {},
       {},
       1,
       false,
       false,
       true,
       false,
       std::array{100, 50, 1024, 458, 0}},
      {"game not focused, settings closed",
       "world_map",
       tab_of("beta", {0.5f, 0.5f, 0.125f, 0.25f}),
       {},
       {},
       1,
       false,
       true,
       false,
       false,
       {}},
      {"game not focused, settings open",
       "world_map",
       tab_of("beta", {0.5f, 0.5f, 0.125f, 0.25f}),
       {},
       {},
       1,
       false,
       true,
       false,
       true,
       std::array{100 + 502, 50 + 246, 148, 148, 0}},
      {"other screens draw nothing",
       "other",
       tab_of("beta", {0.5f, 0.5f, 0.125f, 0.25f}),
       minimap_of("alpha"),
       0,
       1,
       false,
       true,
       true,
       false,
       {}},
  };
  const Atlas atlas = test::two_route_atlas();
  for (const RequestCase& c : cases) {
    WorkerSnapshot snapshot;
    snapshot.window = test::game_window();
    snapshot.window.focused = c.focused;
    snapshot.screen_kind = c.screen_kind;
    snapshot.tab_map = c.tab_map;
    snapshot.minimap = c.minimap;
    // The final true is the overlay's visibility; the table keeps it on, and the hidden case is
    // tested separately below.
    const auto request = build_overlay_request(
        {snapshot, atlas, c.selected, c.shown, c.overview, c.hide_extra, c.settings_open, true});
    // A mismatch ends the whole test here, which also makes the dereference of c.expected below
    // valid.
    ASSERT_EQ(request.has_value(), c.expected.has_value()) << c.what;
    if (!request) continue;
    // The minimap flag is cast to the element type of the others so that one array comparison
    // covers all five values.
    const std::array got{request->x, request->y, request->width, request->height,
                         static_cast<std::int32_t>(request->minimap)};
    // The height of 458 in the whole-map row comes from the same placement: alpha sits 64 pixels
    // higher than in the full-screen map, so the map spans -64 to 448, and the margin adds 10
    // below while the top is cut at 0.
    EXPECT_EQ(got, *c.expected) << c.what;
    EXPECT_FALSE(request->show_image) << c.what;
    EXPECT_EQ(request->show_extra, !c.hide_extra) << c.what;
  }
}

TEST(OverlayRequest, ViewIsThePlayerOrTheKeyAreaInWindowPixels) {
  const Atlas atlas = test::two_route_atlas();
  WorkerSnapshot snapshot;
  snapshot.window = test::game_window();
  snapshot.screen_kind = "in_game";
  snapshot.minimap = minimap_of("alpha");
  auto minimap = build_overlay_request({snapshot, atlas, 0, 1, false, true, false, true});
  ASSERT_TRUE(minimap);
  // For the minimap the view is the player position followed by the extent, both unchanged from
  // the snapshot.
  EXPECT_EQ((std::array{minimap->view_x, minimap->view_y, minimap->view_w, minimap->view_h}),
            (std::array{3.0f, 4.0f, 2.0f, 2.0f}));
  EXPECT_EQ(minimap->route, 0u);

  // The minimap placement stays in the snapshot on purpose: the screen kind decides which of the
  // two is used.
  snapshot.screen_kind = "world_map";
  snapshot.tab_map = tab_of("alpha", {0.125f, 0.125f, 0.25f, 0.125f});
  auto route = build_overlay_request({snapshot, atlas, 0, 1, false, true, false, true});
  ASSERT_TRUE(route);
  // The view is relative to the request's own corner, so beta's area starts after the 10 pixel
  // margin and keeps its 128 by 128 size.
  EXPECT_EQ((std::array{route->view_x, route->view_y, route->view_w, route->view_h}),
            (std::array{10.0f, 10.0f, 128.0f, 128.0f}));
  EXPECT_EQ(route->route, 1u);  // the shown route, not the selected one
  // The same input with visibility off yields no request.
  EXPECT_FALSE(build_overlay_request({snapshot, atlas, 0, 1, false, true, false, false}))
      << "hidden overlay";
}

TEST(StatusLine, FirstReasonWinsAndTheRoutePrefixOnlyOverTheGame) {
  const Atlas atlas = test::two_route_atlas();
  WorkerSnapshot snapshot;
  snapshot.status = "미니맵 추적 중";
  WorkerSnapshot with_tab = snapshot;
  with_tab.tab_map = tab_of("alpha", {0, 0, 1, 1});
  // Rows point at one of two shared snapshots, which differ in whether a Tab map is present.
  struct Case {
    const WorkerSnapshot* snapshot;
    std::optional<std::uint64_t> selected;
    bool attached, save_failed, open, exclusion_failed;
    std::string expected;
  };
  // The rows run from the strongest reason to the weakest: failed save, preview while detached,
  // failed capture exclusion while the settings are open, Tab map without a selected route, then
  // the worker's own status. The second row is detached and so loses the route prefix although
  // route 0 is selected.
  const std::vector<Case> cases = {
      {&snapshot, 0, true, true, true, true, "알파  ·  설정을 이 세션에만 적용했습니다"},
      {&snapshot, 0, false, true, false, false, "설정을 이 세션에만 적용했습니다"},
      {&snapshot, 0, false, false, true, true, "지도 미리보기"},
      {&snapshot, 1, true, false, true, true,
       "베타  ·  캡처 제외 미지원 · 화면 녹화에 표시될 수 있음"},
      {&snapshot, 1, true, false, false, true, "베타  ·  미니맵 추적 중"},
      {&with_tab, {}, true, false, false, false, "현재 위치의 순환로 확인 중"},
      {&with_tab, 0, true, false, false, false, "알파  ·  미니맵 추적 중"},
      {&snapshot, {}, true, false, false, false, "미니맵 추적 중"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compose_status({*c.snapshot, atlas, c.selected, c.attached, c.save_failed, c.open,
                              c.exclusion_failed}),
              c.expected);
  }
}

}  // namespace
}  // namespace zn
