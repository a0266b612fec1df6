#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <utility>

#include "core/template_set.hpp"
#include "minimap/landmark_cache.hpp"
#include "support/counting_file_system.hpp"
#include "support/planted_entries.hpp"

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

// Planted before the write, where the clean-up meets it, and between the clean-up and the
// write, where only the exclusive creation stands in its way.
TEST(LandmarkCacheLinks, AnEntryPlantedAtTheTemporaryNameIsNeverWrittenThrough) {
  const test::TemporaryFolder root("zn-landmark-planted");
  const std::filesystem::path folder = root.path() / "route";
  const std::filesystem::path at =
      folder / ("0-" + std::to_string(platform::current_process_id()) + ".tmp");
  const std::filesystem::path elsewhere = root.path() / "elsewhere.json";
  StoredLandmark landmark{{}, 0.5f, 0.5f, 0.1f};
  landmark.terrain.fill(9);
  for (const bool before_the_save : {true, false}) {
    for (const test::Planted kind : {test::Planted::link, test::Planted::dangling_link,
                                     test::Planted::folder, test::Planted::pipe}) {
      SCOPED_TRACE(std::string(test::planted_name(kind)) +
                   (before_the_save ? " before the save" : " before the write"));
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      test::CountingFileSystem files;
      if (before_the_save) {
        test::plant(kind, at, elsewhere);
      } else {
        files.before_write = [&, planted = false](const std::string& path) mutable {
          if (!std::exchange(planted, true)) test::plant(kind, path, elsewhere);
        };
      }
      auto writing = std::async(std::launch::async, [&] {
        return write_landmark(files, test::utf8_path(folder), landmark);
      });
      if (writing.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        test::release_pipe(at);
        ADD_FAILURE() << "the write waits on the pipe";
      }
      ASSERT_TRUE(writing.get());
      EXPECT_TRUE(
          std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / "0.json")));
      EXPECT_EQ(test::read_text_file(folder / "0.json"), *serialize_landmark(landmark));
      test::expect_not_written_through(kind, at, elsewhere);
    }
  }
}

}  // namespace
}  // namespace zn
