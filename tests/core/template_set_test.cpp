/*
 * Builds small terrain assets in memory and checks the template set decoded from them. container()
 * writes the entry headers and feature bytes, luminance() writes the matching brightness bytes as
 * a second stream, and build() compresses both with the JSON atlas and passes them to
 * build_template_set. The expected floats follow from the byte formulas in those two helpers, so a
 * change there must be carried into the tests. Bad metadata or a bad container header still gives
 * a result, while streams that do not inflate or do not agree in length end the process, which the
 * death tests check.
 */
#include "core/template_set.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/zlib_fixture.hpp"

namespace zn {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One container record; container() writes the fields in this order and derives the feature bytes
// from the entry's index.
struct Entry {
  std::string name;  // raw bytes
  std::uint16_t width;
  std::uint16_t height;
  float aspect;
};

// Appends the low bytes of value, lowest first: 0x0102 with bytes = 2 becomes 02 01. Anything
// above the requested bytes is dropped.
void put_le(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A container whose entry i has feature bytes i*10 + cell and luminance bytes 200 - cell.
Bytes container(const std::vector<Entry>& entries) {
  // The header is 8 bytes, four of magic and a 32-bit entry count.
  Bytes out{'M', 'T', 'Z', 'N'};
  put_le(out, static_cast<std::uint32_t>(entries.size()), 4);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    // The name has a length prefix and no terminator, so it can hold bytes that are not valid
    // UTF-8.
    put_le(out, static_cast<std::uint32_t>(e.name.size()), 2);
    out.insert(out.end(), e.name.begin(), e.name.end());
    put_le(out, e.width, 2);
    put_le(out, e.height, 2);
    put_le(out, std::bit_cast<std::uint32_t>(e.aspect), 4);
    // Widening before the multiplication keeps the product in size_t. A 0 by 5 entry writes its
    // header and no cells.
    for (std::size_t cell = 0; cell < std::size_t{e.width} * e.height; ++cell) {
      out.push_back(static_cast<std::uint8_t>(i * 10 + cell));
    }
  }
  return out;
}

// This stream has no header or separators, so a reader can split it only by the sizes in the
// container. ENTRIES gives 6 + 4 + 1 + 0 + 2 + 1 = 14 bytes.
Bytes luminance(const std::vector<Entry>& entries) {
  Bytes out;
  for (const Entry& e : entries) {
    for (std::size_t cell = 0; cell < std::size_t{e.width} * e.height; ++cell) {
      out.push_back(static_cast<std::uint8_t>(200 - cell));
    }
  }
  return out;
}

// The coordinates are sums of powers of two, exact in float, so the tests can compare them with
// ==. route-b has an id and nothing else.
constexpr std::string_view ATLAS = R"({"routes":[
  {"id":"route-a","region":"케지스탄","waypointName":"게아 쿨 순간이동진",
   "boundsInSanctuary":{"x":0.25,"y":0.5,"width":0.125,"height":0.0625},
   "pathVertices":[{"x":0.5,"y":0.75}]},
  {"id":"route-b"}]})";

// The order matters, as the tests index this list: a name absent from the atlas, a route, the same
// name again, an entry without cells, a route without bounds, and a name with an invalid byte.
const std::vector<Entry> ENTRIES = {
    {"sanctuary-overview", 3, 2, 1.2234f},
    {"route-a", 2, 2, 1.70803f},
    {"route-a", 1, 1, 1.70803f},
    {"empty", 0, 5, 1.0f},
    {"route-b", 1, 2, 1.5f},
    {"bad\xFFname", 1, 1, 1.0f},
};

TemplateSet build(std::string_view atlas, const Bytes& container_bytes,
                  const Bytes& luminance_bytes) {
  return build_template_set(test::zlib_compress(atlas), test::zlib_compress(container_bytes),
                            test::zlib_compress(luminance_bytes));
}

TEST(TemplateSet, DecodesEntriesInOrderAndJoinsEachRouteOnce) {
  const TemplateSet set = build(ATLAS, container(ENTRIES), luminance(ENTRIES));
  ASSERT_EQ(set.size(), ENTRIES.size());

  const TerrainTemplate& overview = set[0];
  EXPECT_EQ(overview.name, "sanctuary-overview");
  EXPECT_EQ(overview.width, 3u);
  EXPECT_EQ(overview.height, 2u);
  EXPECT_EQ(overview.aspect, 1.2234f);
  EXPECT_EQ(overview.feature, (std::vector<float>{0 / 255.0f, 1 / 255.0f, 2 / 255.0f, 3 / 255.0f,
                                                  4 / 255.0f, 5 / 255.0f}));
  EXPECT_EQ(overview.luminance.front(), 200 / 255.0f);
  EXPECT_EQ(overview.luminance.back(), 195 / 255.0f);
  // A template without a matching route covers the whole unit square and has world width 1.
  EXPECT_EQ(overview.bounds, (NormRect{0, 0, 1, 1}));
  EXPECT_EQ(overview.world_width, 1.0f);
  EXPECT_TRUE(overview.region.empty());
  EXPECT_TRUE(overview.waypoint_name.empty());
  EXPECT_TRUE(overview.path_vertices.empty());

  const TerrainTemplate& route = set[1];
  EXPECT_EQ(route.bounds, (NormRect{0.25f, 0.5f, 0.125f, 0.0625f}));
  EXPECT_EQ(route.world_width, 0.125f);
  EXPECT_EQ(route.region, "케지스탄");
  EXPECT_EQ(route.waypoint_name, "게아 쿨 순간이동진");
  EXPECT_EQ(route.path_vertices, (std::vector<Point>{{0.5f, 0.75f}}));
  EXPECT_EQ(route.feature,
            (std::vector<float>{10 / 255.0f, 11 / 255.0f, 12 / 255.0f, 13 / 255.0f}));
  EXPECT_EQ(route.luminance,
            (std::vector<float>{200 / 255.0f, 199 / 255.0f, 198 / 255.0f, 197 / 255.0f}));

  // The first entry named route-a took the route, so this one gets the same defaults as an
  // unlisted name.
  const TerrainTemplate& second_of_name = set[2];
  EXPECT_EQ(second_of_name.bounds, (NormRect{0, 0, 1, 1}));
  EXPECT_TRUE(second_of_name.region.empty());
  EXPECT_EQ(second_of_name.luminance, (std::vector<float>{200 / 255.0f}));

  EXPECT_TRUE(set[3].feature.empty());
  EXPECT_TRUE(set[3].luminance.empty());
  EXPECT_EQ(set[3].height, 5u);

  // A matched route that lacks bounds gets an empty rectangle, unlike the unit square of an
  // unmatched name.
  const TerrainTemplate& no_bounds = set[4];
  EXPECT_EQ(no_bounds.bounds, (NormRect{0, 0, 0, 0}));
  EXPECT_EQ(no_bounds.world_width, 0.0f);
  EXPECT_EQ(no_bounds.aspect, 1.5f);
  // Takes the luminance right after entry 2's, as entry 3 has none.
  EXPECT_EQ(no_bounds.luminance, (std::vector<float>{200 / 255.0f, 199 / 255.0f}));

  // The single byte 0xFF becomes U+FFFD, three bytes in UTF-8.
  EXPECT_EQ(set[5].name, "bad\xEF\xBF\xBDname");
  EXPECT_EQ(set[5].feature, (std::vector<float>{50 / 255.0f}));
}

TEST(TemplateSet, FlawedAtlasOnlyLosesTheMetadata) {
  // The trailing comma makes the whole text invalid JSON, so even route-a, which stands before it,
  // is not joined.
  const TemplateSet set = build(std::string(ATLAS) + " ,", container(ENTRIES), luminance(ENTRIES));
  ASSERT_EQ(set.size(), ENTRIES.size());
  EXPECT_EQ(set[1].bounds, (NormRect{0, 0, 1, 1}));
  EXPECT_TRUE(set[1].region.empty());
}

TEST(TemplateSet, ContainerWithoutMagicOrTooShortGivesAnEmptySet) {
  Bytes wrong_magic = container(ENTRIES);
  wrong_magic[3] = 'X';
  EXPECT_TRUE(build(ATLAS, wrong_magic, luminance(ENTRIES)).empty());
  // Seven bytes, one short of the header.
  EXPECT_TRUE(build(ATLAS, Bytes{'M', 'T', 'Z', 'N', 0, 0, 0}, {}).empty());
  EXPECT_TRUE(build(ATLAS, Bytes{}, {}).empty());
  // A valid header with a count of 0 gives an empty set too, with an empty luminance stream to
  // match.
  EXPECT_TRUE(build(ATLAS, container({}), {}).empty());
}

// The height of a Tab-map match divides by the template's aspect, never by less than 0.1, and
// a NaN aspect (which plain max would pass on) counts as 0.1 too.
TEST(TemplateSet, TabMapTemplateHeight) {
  TerrainTemplate terrain;
  const struct {
    float aspect, height;
  } cases[] = {
      {2.0f, 0.5f * 1.5f / 2.0f}, {0.05f, 0.5f * 1.5f / 0.1f}, {std::nanf(""), 0.5f * 1.5f / 0.1f}};
  for (const auto& c : cases) {
    terrain.aspect = c.aspect;
    EXPECT_FLOAT_EQ(tab_template_height(0.5f, 1.5f, terrain), c.height) << c.aspect;
  }
}

TEST(TemplateSetDeathTest, IndexOutsideTheSet) {
  const TemplateSet two(2);
  // Comparing addresses shows that the element itself is returned, not a copy.
  EXPECT_EQ(&template_at(two, 1), &two[1]);
  EXPECT_DEATH(template_at(two, 2), "template index within the template set");
}

TEST(TemplateSetDeathTest, StreamsThatDoNotInflateOrDoNotFitTogetherAreInternalErrors) {
  const Bytes good_container = container(ENTRIES);
  const Bytes good_luminance = luminance(ENTRIES);
  const Bytes atlas = test::zlib_compress(ATLAS);
  // Drops the only feature byte of the last entry; its header stays whole.
  const Bytes truncated(good_container.begin(), good_container.end() - 1);
  Bytes cut_in_header = container({{"abc", 1, 1, 1.0f}});
  // Magic, count, name length, name and width make 15 bytes, so the data ends just before the
  // height.
  cut_in_header.resize(4 + 4 + 2 + 3 + 2);
  const Bytes short_luminance(good_luminance.begin(), good_luminance.end() - 1);
  Bytes long_luminance = good_luminance;
  long_luminance.push_back(7);
  Bytes not_zlib = test::zlib_compress(good_luminance);
  // The low four bits of the first zlib byte name the method, and 0 is not deflate, so inflating
  // fails at the header.
  not_zlib[0] = 0x00;

  EXPECT_DEATH(build(ATLAS, truncated, good_luminance),
               "embedded terrain entry within its container");
  EXPECT_DEATH(build(ATLAS, cut_in_header, {0}), "embedded terrain entry within its container");
  EXPECT_DEATH(build(ATLAS, good_container, short_luminance),
               "embedded terrain luminance for every container entry");
  EXPECT_DEATH(build(ATLAS, good_container, long_luminance),
               "embedded terrain luminance of exactly the container entries");
  EXPECT_DEATH(build_template_set(atlas, test::zlib_compress(good_container), not_zlib),
               "valid embedded terrain asset");
  // The atlas must inflate as well: broken JSON inside a good stream only loses metadata, but a
  // broken stream is fatal.
  EXPECT_DEATH(build_template_set(Bytes{0x78}, test::zlib_compress(good_container),
                                  test::zlib_compress(good_luminance)),
               "valid embedded terrain asset");
}

}  // namespace
}  // namespace zn
