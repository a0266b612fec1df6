// Synthetic game screens rendered from the synthetic world, with what each one shows as
// ground truth: Tab maps (open world and dungeon), the play view with its minimap, and
// loading and menu screens. A seed fixes every choice.
#pragma once

#include "assetgen/picture.hpp"
#include "assetgen/route_table.hpp"
#include "assetgen/world.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zn::assetgen {

enum class ScreenKind : std::uint8_t { tabmap, play, loading, dungeon };

enum class ResampleFilter : std::uint8_t { nearest, bilinear, lanczos };

// The ways a capture differs from a clean render, each with its strength.
struct Distortion {
  double blur = 0.7;        // Gaussian sigma of the map, in pixels
  double noise = 2.0;       // sigma of the pixel noise, in levels
  double gamma = 1.0;       // tone curve exponent of the map
  double brightness = 1.0;  // factor on the map
  double tint = 0.3;        // saturation of the map's parchment tint, 0 to 1
  double vignette = 0.25;   // darkening towards the corners, 0 to 1
  double fog = 0.2;         // share of the map under the fog of war, 0 to 1
  double icons = 0.5;       // density of HUD icons, 0 to 3 (20 to 200 on a Tab map; 80 at 1)
  ResampleFilter filter = ResampleFilter::bilinear;
  double resample = 0.25;  // how much the map picture is magnified to the screen, 0 to 1
  double panels = 0.97;    // opacity of the map screen's black interface panels, 0 to 1
};

// The game picture inside the capture: `bar` black columns on each side (pillar boxes).
struct ScreenFrame {
  int width = 1920;
  int height = 1080;
  int bar = 0;
  int content_left() const { return bar; }
  int content_width() const { return width - 2 * bar; }
};

// A Tab map of the open world: pixels per whole-map x unit and where whole-map (0, 0) lies
// on the capture.
struct MapView {
  double pixels_per_unit = 1000.0;
  double origin_x = 0.0;
  double origin_y = 0.0;
  double to_x(double x) const { return origin_x + x * pixels_per_unit; }
  double to_y(double y) const { return origin_y + y * pixels_per_unit / kSanctuaryAspect; }
};

struct TabMapScene {
  MapView view;
  std::optional<WorldPoint> player;  // whole-map position of the player's marker
  double marker_angle = 0.0;         // radians
  int subject = 0;                   // the template the view was chosen for
};

// What a minimap shows fixed to the world, so that it moves with the map from one frame to
// the next: objective icons and enemies, and the seed of the fog.
struct MinimapMark {
  WorldPoint position;
  double size = 0.06;  // across, in minimap sides
  bool gold = false;   // a gold star, else a white diamond
};
struct MinimapContents {
  std::uint64_t map_seed = 0;
  std::vector<MinimapMark> icons;
  std::vector<WorldPoint> enemies;
};

struct PlayScene {
  int route = 0;            // index into the world's routes
  WorldPoint player;        // whole-map position at the minimap's centre
  double view_scale = 0.2;  // minimap width as a share of the route template's width
  double hud_scale = 1.0;   // size of the HUD against the default
  double heading = 0.0;     // the player arrow's direction, radians
  // Long sequences: the scene around the minimap coarser and without pixel noise; the
  // minimap itself is drawn as always.
  bool cheap_surroundings = false;
  // Walks: the marks and fog of the world around the player. Without it (one screenshot)
  // they are placed at random from the frame's seed.
  std::optional<MinimapContents> contents;
};

struct TemplateTruth {
  int index = 0;  // terrain template: 0 the overview, then the routes
  double scale = 0.0;
  double x = 0.0;
  double y = 0.0;
};

struct ScreenTruth {
  ScreenKind kind = ScreenKind::tabmap;
  int width = 0;
  int height = 0;
  bool dungeon = false;
  // Tab map
  std::optional<WorldRect> map_rect;
  std::vector<TemplateTruth> templates;
  std::optional<WorldPoint> marker;  // fractions of the capture
  int subject = -1;                  // the template the view was chosen for
  // Play view
  std::optional<WorldPoint> player;
  std::optional<WorldRect> minimap_rect;  // fractions of the capture
  double view_scale = 0.0;
  int route = -1;
};

struct Screen {
  Picture picture;  // RGB
  ScreenTruth truth;
};

// The world every screen is rendered from (the default world seed), built once.
const World& screen_world();

// Every choice the seed makes; width and height override the resolution when set.
struct ScreenRequest {
  ScreenKind kind = ScreenKind::tabmap;
  std::uint64_t seed = 0;
  std::optional<int> width;
  std::optional<int> height;
  Distortion distortion;
};
Screen render_screen(const World& world, const ScreenRequest& request);

// The fixed development set: seed 0 to 99 of each kind, default distortions.
inline constexpr int kDevelopmentSeeds = 100;
Screen development_screen(ScreenKind kind, int seed);

// Explicit scenes, for sequences and tests. `seed` fixes the details (fog, icons, noise).
// The dungeon's marker is given in fractions of the capture.
Screen render_tabmap(const World& world, const ScreenFrame& frame, const TabMapScene& scene,
                     const Distortion& distortion, std::uint64_t seed);
Screen render_dungeon(const ScreenFrame& frame, std::optional<WorldPoint> marker,
                      double marker_angle, const Distortion& distortion, std::uint64_t seed);
Screen render_play(const World& world, const ScreenFrame& frame, const PlayScene& scene,
                   const Distortion& distortion, std::uint64_t seed);
Screen render_loading(const ScreenFrame& frame, bool menu, std::uint64_t seed);

// Label of the screen kind in the ground truth: "world_map", "in_game" or "other".
std::string kind_label(ScreenKind kind);
std::optional<ScreenKind> parse_screen_kind(const std::string& name);

}  // namespace zn::assetgen
