#include <gtest/gtest.h>

#include <filesystem>

#include "core/template_set.hpp"
#include "minimap/landmark_cache.hpp"
#include "support/counting_file_system.hpp"

namespace zn {
namespace {

TEST(LandmarkCacheLinks, ALinkToALandmarkIsNotFollowed) {
  const test::TemporaryFolder root("zn-landmark-links");
  const std::filesystem::path folder = root.path() / template_set()[3].name;
  StoredLandmark landmark{{}, 0.5f, 0.5f, 0.1f};
  landmark.terrain.fill(9);
  test::write_text_file(root.path() / "elsewhere.json", *serialize_landmark(landmark));
  test::write_text_file(folder / "1.json", *serialize_landmark(landmark));
  std::filesystem::create_symlink(root.path() / "elsewhere.json", folder / "0.json");
  test::CountingFileSystem files;
  EXPECT_EQ(load_template_landmarks(files, root.text(), 3).landmarks.size(), 1u);
}

}  // namespace
}  // namespace zn
