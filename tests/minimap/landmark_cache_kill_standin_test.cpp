#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "minimap/landmark_cache.hpp"
#include "support/counting_file_system.hpp"
#include "support/kill_loop.hpp"

namespace zn {
namespace {

// A landmark writer killed at any moment leaves whole files only; the next write clears the
// temporary files of the killed ones.
TEST(LandmarkCacheKilled, LeavesWholeFilesAndNoTemporaryFileAfterTheNextWrite) {
  const test::TemporaryFolder root("zn-landmark-kill");
  const std::string folder = platform::join_path(root.text(), "route");
  StoredLandmark landmark{{}, 0.3f, 0.7f, 0.1f};
  for (std::size_t k = 0; k < LANDMARK_CELLS; ++k)
    landmark.terrain[k] = static_cast<std::uint8_t>(k % 255 + 1);
  const std::string whole = *serialize_landmark(landmark);
  int torn = 0;
  test::kill_writer_repeatedly(
      200, [&] { (void)write_landmark(platform::system_file_system(), folder, landmark); },
      [&](int) {
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(folder, missing)) {
          if (entry.path().extension() != ".json") continue;
          if (test::read_text_file(entry.path()) != whole) ++torn;
          // Room for the next writer.
          std::filesystem::remove(entry.path());
        }
      });
  EXPECT_EQ(torn, 0);
  ASSERT_TRUE(write_landmark(platform::system_file_system(), folder, landmark));
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().extension(), ".json") << entry.path();
}

}  // namespace
}  // namespace zn
