/*
 * Checks that cancelling through one CancelFlag shows in a copy made earlier, while a separately
 * constructed flag stays unset.
 */
#include "core/cancel_flag.hpp"

#include <gtest/gtest.h>

namespace zn {
namespace {

TEST(CancelFlag, IsSharedByItsCopiesAndStaysSet) {
  const CancelFlag flag;
  const CancelFlag copy = flag;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_FALSE(copy.is_cancelled());
  flag.cancel();
  EXPECT_TRUE(copy.is_cancelled());
  EXPECT_FALSE(CancelFlag{}.is_cancelled());
}

}  // namespace
}  // namespace zn
