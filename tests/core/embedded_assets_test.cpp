/*
 * Looks up one embedded file by its bare name and checks its first line and last character; an
 * unlisted name, or one with a directory in front, gives an empty result.
 */
#include "core/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zn {
namespace {

TEST(EmbeddedAssets, ListedFilesAreEmbeddedWholeAndUnknownNamesAreEmpty) {
  const auto readme = embedded_asset("README.md");
  ASSERT_FALSE(readme.empty());
  const std::string text(readme.begin(), readme.end());
  EXPECT_EQ(text.rfind("# Embedded data\n", 0), 0u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_TRUE(embedded_asset("no-such-asset").empty());
  EXPECT_TRUE(embedded_asset("assets/README.md").empty());
}

}  // namespace
}  // namespace zn
