#include "core/template_set.hpp"

#include <bit>
#include <cstring>
#include <expected>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "core/embedded_assets.hpp"
#include "core/inflate.hpp"
#include "core/internal_error.hpp"
#include "core/numeric.hpp"
#include "core/route_terrain_info.hpp"
#include "core/utf8_lossy.hpp"

namespace zn {
namespace {

constexpr std::string_view CONTAINER_MAGIC = "MTZN";

// Little-endian reads over a byte span; every read fails once the bytes run out.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::optional<std::span<const std::uint8_t>> take(std::size_t count) {
    if (count > bytes_.size() - offset_) return std::nullopt;
    const auto taken = bytes_.subspan(offset_, count);
    offset_ += count;
    return taken;
  }

  template <class T>
  std::optional<T> number() {
    const auto bytes = take(sizeof(T));
    if (!bytes) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= std::uint64_t{(*bytes)[i]} << (8 * i);
    if constexpr (std::is_same_v<T, float>) {
      return std::bit_cast<float>(static_cast<std::uint32_t>(value));
    } else {
      return static_cast<T>(value);
    }
  }

  bool exhausted() const { return offset_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

std::vector<float> unit_plane(std::span<const std::uint8_t> bytes) {
  std::vector<float> plane(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) plane[i] = static_cast<float>(bytes[i]) / 255.0f;
  return plane;
}

bool has_container_magic(std::span<const std::uint8_t> container) {
  return container.size() >= 8 &&
         std::memcmp(container.data(), CONTAINER_MAGIC.data(), CONTAINER_MAGIC.size()) == 0;
}

constexpr const char* TRUNCATED_ENTRY = "embedded terrain entry within its container";

[[nodiscard]] std::expected<TerrainTemplate, const char*> read_entry(ByteReader& container,
                                                                     ByteReader& luminance) {
  const auto name_length = container.number<std::uint16_t>();
  const auto name = name_length ? container.take(*name_length) : std::nullopt;
  const auto width = container.number<std::uint16_t>();
  const auto height = container.number<std::uint16_t>();
  const auto aspect = container.number<float>();
  if (!name || !width || !height || !aspect) return std::unexpected(TRUNCATED_ENTRY);
  const std::size_t cells = std::size_t{*width} * *height;
  const auto feature = container.take(cells);
  if (!feature) return std::unexpected(TRUNCATED_ENTRY);
  const auto luma = luminance.take(cells);
  if (!luma) return std::unexpected("embedded terrain luminance for every container entry");

  TerrainTemplate entry;
  entry.name = utf8_lossy(*name);
  entry.width = *width;
  entry.height = *height;
  entry.aspect = *aspect;
  entry.feature = unit_plane(*feature);
  entry.luminance = unit_plane(*luma);
  return entry;
}

void attach(TerrainTemplate& entry, std::unordered_map<std::string, RouteTerrainInfo>& routes) {
  // Taken out, so that a second entry of the same name keeps the defaults.
  auto node = routes.extract(entry.name);
  if (node.empty()) return;
  RouteTerrainInfo& info = node.mapped();
  entry.bounds = info.bounds;
  entry.region = std::move(info.region);
  entry.waypoint_name = std::move(info.waypoint_name);
  entry.path_vertices = std::move(info.path_vertices);
}

}  // namespace

std::vector<std::uint8_t> inflate_embedded_asset(std::span<const std::uint8_t> compressed) {
  auto bytes = inflate_all(compressed);
  if (!bytes) internal_error("valid embedded terrain asset");
  return std::move(*bytes);
}

std::expected<TemplateSet, const char*> decode_template_set(
    std::span<const std::uint8_t> atlas_json, std::span<const std::uint8_t> container_bytes,
    std::span<const std::uint8_t> luminance_bytes) {
  if (!has_container_magic(container_bytes)) return TemplateSet{};
  auto routes = route_terrain_info(atlas_json);
  ByteReader container(container_bytes);
  container.take(CONTAINER_MAGIC.size());
  const std::uint32_t count = *container.number<std::uint32_t>();
  ByteReader luminance(luminance_bytes);
  TemplateSet set;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto entry = read_entry(container, luminance);
    if (!entry) return std::unexpected(entry.error());
    attach(*entry, routes);
    entry->world_width = entry->bounds.width;
    set.push_back(std::move(*entry));
  }
  if (!luminance.exhausted()) {
    return std::unexpected("embedded terrain luminance of exactly the container entries");
  }
  return set;
}

TemplateSet build_template_set(std::span<const std::uint8_t> atlas_zlib,
                               std::span<const std::uint8_t> container_zlib,
                               std::span<const std::uint8_t> luminance_zlib) {
  auto set = decode_template_set(inflate_embedded_asset(atlas_zlib),
                                 inflate_embedded_asset(container_zlib),
                                 inflate_embedded_asset(luminance_zlib));
  if (!set) internal_error(set.error());
  return std::move(*set);
}

TemplateSet build_template_set() {
  return build_template_set(embedded_asset("atlas.json.zlib"),
                            embedded_asset("terrain_templates.bin"),
                            embedded_asset("terrain_luminance.bin"));
}

const TemplateSet& template_set() {
  static const TemplateSet& set = *new TemplateSet(build_template_set());
  return set;
}

std::optional<std::uint64_t> template_index_named(const TemplateSet& templates,
                                                  const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  for (std::uint64_t i = 0; i < templates.size(); ++i) {
    if (templates[i].name == *name) return i;
  }
  return std::nullopt;
}

const TerrainTemplate& template_at(const TemplateSet& templates, std::uint64_t index) {
  if (index >= templates.size()) internal_error("template index within the template set");
  return templates[index];
}

const TerrainTemplate& template_at(std::uint64_t index) {
  return template_at(template_set(), index);
}

float height_aspect(const TerrainTemplate& terrain) { return max_ignore_nan(terrain.aspect, 0.1f); }

float tab_template_height(float scale, float picture_aspect, const TerrainTemplate& terrain) {
  return scale * picture_aspect / height_aspect(terrain);
}

}  // namespace zn
