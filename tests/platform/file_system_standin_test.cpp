#include <gtest/gtest.h>

#include "platform/file_system.hpp"
#include "support/counting_file_system.hpp"
#include "support/planted_entries.hpp"

namespace zn::platform {
namespace {

TEST(FileSystemStandin, OnlyRegularFilesAreRead) {
  const test::TemporaryFolder root("zn-file-system-standin");
  EXPECT_EQ(system_file_system().read_file(root.text(), 100), std::nullopt);
  EXPECT_EQ(system_file_system().read_file("/dev/null", 100), std::nullopt);
}

TEST(FileSystemStandin, ANewFileIsNeverWrittenThroughWhatIsAtItsName) {
  const test::TemporaryFolder root("zn-file-system-planted");
  const std::filesystem::path at = root.path() / "new.tmp";
  const std::filesystem::path elsewhere = root.path() / "elsewhere";
  const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
  for (const test::Planted kind : {test::Planted::link, test::Planted::dangling_link,
                                   test::Planted::folder, test::Planted::pipe}) {
    SCOPED_TRACE(test::planted_name(kind));
    test::plant(kind, at, elsewhere);
    const auto written = test::without_waiting(
        at, [&] { return system_file_system().write_new_file(test::utf8_path(at), bytes); });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), static_cast<SystemErrorCode>(EEXIST));
    test::expect_not_written_through(kind, at, elsewhere);
    std::filesystem::remove_all(at);
  }
}

TEST(FileSystemStandin, ErrorsSpeakErrno) {
  EXPECT_EQ(file_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(file_error_text(36), "File name too long (os error 36)");
}

}  // namespace
}  // namespace zn::platform
