// The committed terrain streams, context picture, label and region pictures agree in
// format, size and content with each other and with the atlas.
#include "assetgen/encoding.hpp"
#include "assetgen/route_table.hpp"
#include "core/embedded_assets.hpp"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cstring>
#include <string>
#include <vector>

namespace zn::assetgen {
namespace {

// One record of the container; its width x height feature bytes start at feature_offset and are
// not copied.
struct Entry {
  std::string name;
  int width;
  int height;
  float aspect;
  std::size_t feature_offset;
};

// Reads two bytes, low byte first; both must lie inside the buffer.
std::uint32_t u16_at(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

// Walks the records after the 8 header bytes, with the count in bytes 4 to 7. A record is a 2-byte
// name length n, the name, 2-byte width and height, a 4-byte aspect, then the features. With n = 9
// at offset 8, width is at 19, height at 21, aspect at 23 and features at 27. Records have to be
// whole.
std::vector<Entry> read_entries(const Bytes& container) {
  std::vector<Entry> entries;
  std::size_t at = 8;
  const std::uint32_t count = u16_at(container, 4) | (u16_at(container, 6) << 16);
  for (std::uint32_t i = 0; i < count && at + 2 <= container.size(); ++i) {
    Entry e;
    const std::uint32_t n = u16_at(container, at);
    e.name.assign(container.begin() + static_cast<std::ptrdiff_t>(at + 2),
                  container.begin() + static_cast<std::ptrdiff_t>(at + 2 + n));
    e.width = static_cast<int>(u16_at(container, at + 2 + n));
    e.height = static_cast<int>(u16_at(container, at + 4 + n));
    // Copied bytewise because a float at this offset may not be aligned.
    std::memcpy(&e.aspect, &container[at + 6 + n], 4);
    e.feature_offset = at + 10 + n;
    at = e.feature_offset + static_cast<std::size_t>(e.width * e.height);
    entries.push_back(e);
  }
  return entries;
}

// A stream that does not inflate gives an empty result, which the callers' size checks then
// report.
Bytes inflated(const char* name) {
  const auto bytes = embedded_asset(name);
  auto out = zlib_inflate(bytes);
  return out ? *out : Bytes{};
}

TEST(TerrainAssets, ContainerAndLuminanceStreamHoldTheEighteenTemplatesInOrder) {
  const Bytes container = inflated("terrain_templates.bin");
  const Bytes luminance = inflated("terrain_luminance.bin");
  // The planes take 320 * 262 + 17 * 240 * 141 = 659120 bytes, exactly the luminance stream. The
  // container's other 495 bytes are the 8-byte header, 18 * 10 fixed record bytes and the names.
  ASSERT_EQ(container.size(), 659615u);
  ASSERT_EQ(luminance.size(), 659120u);
  EXPECT_EQ(std::string(container.begin(), container.begin() + 4), "MTZN");
  const auto entries = read_entries(container);
  ASSERT_EQ(entries.size(), 18u);
  EXPECT_EQ(entries[0].name, kOverviewName);
  EXPECT_EQ(entries[0].width, 320);
  EXPECT_EQ(entries[0].height, 262);
  EXPECT_EQ(entries[0].aspect, 1.2234f);
  for (std::size_t i = 1; i < entries.size(); ++i) {
    // Entry 0 is the overview, so entry i belongs to route i - 1.
    EXPECT_EQ(entries[i].name, route_table()[i - 1].id);
    EXPECT_EQ(entries[i].width, 240);
    EXPECT_EQ(entries[i].height, 141);
    EXPECT_EQ(entries[i].aspect, 1.70803f);
  }
  // The last record must end exactly at the end of the container, with no bytes left over.
  EXPECT_EQ(entries.back().feature_offset + 240 * 141, container.size());
}

TEST(TerrainAssets, ContextTilesFrameTheirTemplatesLuminanceExactly) {
  const auto png = decode_png(embedded_asset("minimap_context.png"));
  ASSERT_TRUE(png) << png.error();
  ASSERT_EQ(png->channels, 1);
  ASSERT_EQ(png->width, 320);
  // A tile is its template with 40 pixels around it, 320 x 221, and 17 tiles are stacked: 17 * 221
  // = 3757.
  ASSERT_EQ(png->height, 3757);
  const Bytes luminance = inflated("terrain_luminance.bin");
  ASSERT_EQ(luminance.size(), 659120u);
  for (int t = 0; t < 17; ++t) {
    // Skips the overview plane and the planes of earlier routes; for t = 1 the start is 83840 +
    // 33840 = 117680.
    const std::size_t plane = 320 * 262 + static_cast<std::size_t>(t) * 240 * 141;
    int mismatches = 0;
    for (int y = 0; y < 141; ++y) {
      for (int x = 0; x < 240; ++x) {
        const std::uint8_t tile = *png->at(x + 40, t * 221 + y + 40);
        // Mismatches are counted so that a wrong tile gives one message rather than thousands.
        mismatches += tile != luminance[plane + static_cast<std::size_t>(y * 240 + x)] ? 1 : 0;
      }
    }
    EXPECT_EQ(mismatches, 0) << route_table()[static_cast<std::size_t>(t)].id;
  }
}

TEST(TerrainAssets, DungeonLabelIsAnOpaqueSixtyEightByTwentyPictureWithText) {
  const auto png = decode_png(embedded_asset("dungeon_label.png"));
  ASSERT_TRUE(png) << png.error();
  ASSERT_EQ(png->width, 68);
  ASSERT_EQ(png->height, 20);
  ASSERT_EQ(png->channels, 4);
  int bright = 0;
  for (std::size_t i = 0; i < png->pixels.size(); i += 4) {
    EXPECT_EQ(png->pixels[i + 3], 255);
    // Only the red channel is read. The bounds below allow 81 to 679 bright pixels of 1360, which
    // rules out an empty picture and an inverted one.
    bright += png->pixels[i] > 128 ? 1 : 0;
  }
  // Four syllables of light text on the dark panel.
  EXPECT_GT(bright, 80);
  EXPECT_LT(bright, 68 * 20 / 2);
}

TEST(TerrainAssets, RegionPicturesAreLossyWebpOfTheirSizes) {
  std::vector<std::pair<std::string, std::pair<int, int>>> expected{{"sanctuary", {1150, 940}}};
  for (const RouteInfo& r : route_table()) {
    expected.push_back({std::string(r.id), {1170, 685}});
  }
  for (const auto& [key, size] : expected) {
    const auto bytes = embedded_asset("regions/" + key + ".webp");
    int w = 0;
    int h = 0;
    ASSERT_TRUE(WebPGetInfo(bytes.data(), bytes.size(), &w, &h)) << key;
    EXPECT_EQ(w, size.first) << key;
    EXPECT_EQ(h, size.second) << key;
    WebPBitstreamFeatures features;
    ASSERT_EQ(WebPGetFeatures(bytes.data(), bytes.size(), &features), VP8_STATUS_OK);
    // In libwebp's feature record 1 means lossy and 2 lossless.
    EXPECT_EQ(features.format, 1) << key << " is lossy";
  }
}

}  // namespace
}  // namespace zn::assetgen
