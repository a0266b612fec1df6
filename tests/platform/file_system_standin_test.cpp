#include <gtest/gtest.h>

#include "platform/file_system.hpp"
#include "support/counting_file_system.hpp"

namespace zn::platform {
namespace {

TEST(FileSystemStandin, OnlyRegularFilesAreRead) {
  const test::TemporaryFolder root("zn-file-system-standin");
  EXPECT_EQ(system_file_system().read_file(root.text(), 100), std::nullopt);
  EXPECT_EQ(system_file_system().read_file("/dev/null", 100), std::nullopt);
}

TEST(FileSystemStandin, ErrorsSpeakErrno) {
  EXPECT_EQ(file_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(file_error_text(36), "File name too long (os error 36)");
}

}  // namespace
}  // namespace zn::platform
