/*
 * Describes a screen's known contents as JSON and stores that next to its picture. truth_json
 * builds the object, and save_screen sends the picture and then the JSON through the two save
 * functions, which end in write_file. Errors come back as strings in std::expected, and the first
 * one ends the save.
 */
#include "assetgen/screen_truth.hpp"

#include "assetgen/encoding.hpp"

namespace zn::assetgen {

namespace {

// A missing point becomes null, so its key is still present in the object.
Json point(const std::optional<WorldPoint>& p) {
  return p ? Json::array({p->x, p->y}) : Json(nullptr);
}

Json rect(const std::optional<WorldRect>& r) {
  return r ? Json::array({r->x, r->y, r->width, r->height}) : Json(nullptr);
}

}  // namespace

Json truth_json(const ScreenTruth& truth) {
  Json j;
  j["kind"] = kind_label(truth.kind);
  j["width"] = truth.width;
  j["height"] = truth.height;
  j["dungeon"] = truth.dungeon;
  // Kinds other than the world map and play get just the four common fields above.
  if (kind_label(truth.kind) == "world_map") {
    j["map_rect"] = rect(truth.map_rect);
    j["templates"] = Json::array();
    for (const TemplateTruth& t : truth.templates) {
      j["templates"].push_back({{"index", t.index}, {"scale", t.scale}, {"x", t.x}, {"y", t.y}});
    }
    j["marker"] = point(truth.marker);
    // The key is left out for dungeons, so readers must treat it as optional.
    if (!truth.dungeon) {
      j["subject"] = truth.subject;
    }
  } else if (truth.kind == ScreenKind::play) {
    j["player"] = point(truth.player);
    j["minimap_rect"] = rect(truth.minimap_rect);
    j["view_scale"] = truth.view_scale;
    // Written one above the route index: route 0 becomes 1.
    j["template"] = truth.route + 1;
  }
  return j;
}

std::expected<void, std::string> save_png_file(const Picture& picture,
                                               const std::filesystem::path& path,
                                               int compression_level) {
  const auto png = encode_png(picture, compression_level);
  if (!png) {
    return std::unexpected(png.error());
  }
  return write_file(path, *png);
}

std::expected<void, std::string> save_json_file(const Json& json,
                                                const std::filesystem::path& path) {
  const std::string text = json.dump(1) + "\n";
  // The span only views text, which therefore has to stay alive until write_file returns.
  return write_file(path,
                    std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::expected<void, std::string> save_screen(const Screen& screen,
                                             const std::filesystem::path& png_path) {
  // The picture goes first: if it fails no JSON is written, but a failing JSON write leaves the
  // new PNG in place.
  if (auto saved = save_png_file(screen.picture, png_path); !saved) {
    return saved;
  }
  std::filesystem::path json_path = png_path;
  json_path.replace_extension(".json");
  return save_json_file(truth_json(screen.truth), json_path);
}

}  // namespace zn::assetgen
