// Assets made from the map's pictures given as files equal those made from the same
// pictures in memory; bad inputs are refused with a message.
#include "assetgen/asset_set.hpp"
#include "assetgen/master_picture.hpp"
#include "assetgen/picture_files.hpp"
#include "assetgen/world.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace zn::assetgen {
namespace {

// Each test works in a temp folder named after the process id, so test processes running at once
// do not share files. SetUp only clears leftovers and leaves the folder absent, so the writers the
// tests call have to create it.
class BuildFromFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("zn-assetgen-files-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(BuildFromFiles, SmallWorldRoundTripsThroughFilesUnchanged) {
  const World world(kDefaultSeed);
  const auto pictures = render_master(world, 1024, 48);
  ASSERT_TRUE(pictures) << pictures.error();
  const Json atlas = atlas_document(world.layout(), kDefaultSeed);
  ASSERT_TRUE(save_map_pictures(*pictures, atlas, folder_));

  // The 48 must match the value given to render_master, or the frame would not come back 1024
  // wide.
  const auto loaded = load_map_pictures(folder_ / "map.png", folder_ / "minimap.png", 48);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->frame.width, 1024.0);
  EXPECT_EQ(loaded->frame.height, pictures->frame.height);
  const auto routes = load_route_data(folder_ / "routes.json");
  ASSERT_TRUE(routes) << routes.error();

  const auto from_memory = build_assets(*pictures, atlas);
  const auto from_files = build_assets(*loaded, *routes);
  ASSERT_TRUE(from_memory && from_files);
  ASSERT_EQ(from_memory->files.size(), from_files->files.size());
  // With equal counts checked first, finding every in-memory name among the file-built assets
  // proves both name sets equal. A missing name makes at() throw, which also fails the test.
  for (const auto& [name, bytes] : from_memory->files) {
    EXPECT_TRUE(from_files->files.at(name) == bytes) << name;
  }
}

TEST_F(BuildFromFiles, RefusesMismatchedPicturesMissingFilesAndRoutesWithoutBounds) {
  Picture small{8, 8, 3, Bytes(8 * 8 * 3, 100)};
  Picture other{9, 8, 3, Bytes(9 * 8 * 3, 100)};
  ASSERT_TRUE(write_file(folder_ / "a.png", *encode_png(small)));
  ASSERT_TRUE(write_file(folder_ / "b.png", *encode_png(other)));
  EXPECT_FALSE(load_map_pictures(folder_ / "a.png", folder_ / "b.png", 0));
  EXPECT_FALSE(load_map_pictures(folder_ / "a.png", folder_ / "missing.png", 0));
  // An apron of 4 on both sides uses up all 8 pixels; 3 still leaves a map of 2 x 2, which is
  // accepted below.
  EXPECT_FALSE(load_map_pictures(folder_ / "a.png", folder_ / "a.png", 4))
      << "an apron that leaves no map";
  EXPECT_TRUE(load_map_pictures(folder_ / "a.png", folder_ / "a.png", 3));

  const MapPictures pictures{small, small, {0, 0, 8, 8}};
  // All four texts are valid JSON, so parsing succeeds and the refusal has to come from
  // build_assets: no bounds, a width given as text, routes that are no list, and a top level that
  // is no object.
  for (const char* text :
       {R"({"routes": [{"id": "a"}]})", R"({"routes": [{"id": "a", "boundsInSanctuary":
       {"x": 0, "y": 0, "width": "w", "height": 1}}]})",
        R"({"routes": 3})", "[]"}) {
    EXPECT_FALSE(build_assets(pictures, Json::parse(text))) << text;
  }
}

}  // namespace
}  // namespace zn::assetgen
