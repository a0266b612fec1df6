// The generated data files are built into the program, whole, in every build.
#include "core/embedded_assets.hpp"

#include <gtest/gtest.h>

#include "core/atlas.hpp"

#include <string>
#include <vector>

namespace zn {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, const std::vector<std::uint8_t>& prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

TEST(EmbeddedData, EveryGeneratedFileIsEmbeddedWithItsFormatSignature) {
  const std::vector<std::uint8_t> zlib{0x78, 0xDA};
  const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files{
      {"atlas.json.zlib", zlib},       {"terrain_templates.bin", zlib},
      {"terrain_luminance.bin", zlib}, {"minimap_context.png", png},
      {"dungeon_label.png", png},
  };
  for (const auto& [name, prefix] : files) {
    EXPECT_TRUE(starts_with(embedded_asset(name), prefix)) << name;
  }
  const auto atlas = load_atlas();
  ASSERT_TRUE(atlas) << atlas.error();
  std::vector<std::string> regions{"sanctuary"};
  for (const Route& route : atlas->routes) regions.push_back(route.id);
  for (const std::string& key : regions) {
    const auto bytes = embedded_asset("regions/" + key + ".webp");
    ASSERT_GE(bytes.size(), 12u) << key;
    // RIFF, the size of the rest, WEBP.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF") << key;
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "WEBP") << key;
    const std::uint32_t riff_size = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) |
                                    (static_cast<std::uint32_t>(bytes[7]) << 24);
    EXPECT_EQ(riff_size + 8, bytes.size()) << key;
  }
}

}  // namespace
}  // namespace zn
