#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/app_data_dir.hpp"
#include "platform/cpu.hpp"
#include "shell/display_options.hpp"
#include "support/counting_file_system.hpp"
#include "support/kill_loop.hpp"

namespace zn {
namespace {

// A writer killed at any moment leaves the previous or the new file, whole; the next save
// clears the temporary files of the killed ones.
TEST(DisplayOptionsKilled, LeavesAWholeFileAndNoTemporaryFileAfterTheNextSave) {
  const test::TemporaryFolder root("zn-display-options-kill");
  platform::SystemOverrides overrides;
  overrides.environment["LOCALAPPDATA"] = root.text();
  const platform::ScopedSystemOverrides local(overrides);
  const std::filesystem::path folder = root.path() / APP_DATA_FOLDER_NAME;
  ASSERT_TRUE(save_options(false, false));
  bool value = false;
  int torn = 0;
  int killed_with_temporary = 0;
  test::kill_writer_repeatedly(
      200, [&] { (void)save_options(value = !value, true); },
      [&](int) {
        const std::string text = test::read_text_file(folder / OPTIONS_FILE_NAME);
        if (text != R"({"sanctuary":true,"hide_extra":true})" &&
            text != R"({"sanctuary":false,"hide_extra":true})" &&
            text != R"({"sanctuary":false,"hide_extra":false})") {
          ++torn;
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder))
          if (entry.path().extension() == ".tmp") ++killed_with_temporary;
      });
  EXPECT_EQ(torn, 0);
  ASSERT_TRUE(save_options(true, false));
  int temporary = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename(), OPTIONS_FILE_NAME);
    ++temporary;
  }
  EXPECT_EQ(temporary, 1);
  EXPECT_EQ(load_options(), (Options{true, false}));
  RecordProperty("kills_that_left_a_temporary_file", killed_with_temporary);
}

}  // namespace
}  // namespace zn
