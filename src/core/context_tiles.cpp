#include "core/context_tiles.hpp"

#include "core/embedded_assets.hpp"
#include "core/internal_error.hpp"
#include "core/png_decode.hpp"

namespace zn {

std::vector<std::optional<ContextTile>> build_context_tiles(std::span<const std::uint8_t> png,
                                                            const TemplateSet& templates) {
  const auto picture = decode_png_grey(png);
  if (!picture) internal_error("embedded minimap context");
  std::vector<std::optional<ContextTile>> tiles;
  tiles.reserve(templates.size());
  std::size_t read_position = 0;
  for (const TerrainTemplate& terrain : templates) {
    if (terrain.name == SANCTUARY_OVERVIEW) {
      tiles.emplace_back();
      continue;
    }
    const std::size_t width = terrain.width + 2 * CONTEXT_BORDER;
    const std::size_t height = terrain.height + 2 * CONTEXT_BORDER;
    if (width != picture->width) {
      internal_error("minimap context picture as wide as every route tile");
    }
    if (height * width > picture->pixels.size() - read_position) {
      internal_error("minimap context picture tall enough for every route tile");
    }
    const auto first = picture->pixels.begin() + static_cast<std::ptrdiff_t>(read_position);
    ContextTile tile{std::vector<float>(first, first + static_cast<std::ptrdiff_t>(width * height)),
                     std::vector<float>(width * height, 1.0f), width, height};
    tiles.push_back(std::move(tile));
    read_position += width * height;
  }
  return tiles;
}

namespace {

const std::vector<std::optional<ContextTile>>& context_tiles() {
  static const auto& tiles = *new std::vector<std::optional<ContextTile>>(
      build_context_tiles(embedded_asset("minimap_context.png"), template_set()));
  return tiles;
}

}  // namespace

const ContextTile* context_tile(std::size_t template_index) {
  const auto& tiles = context_tiles();
  if (template_index >= tiles.size() || !tiles[template_index]) return nullptr;
  return &*tiles[template_index];
}

}  // namespace zn
