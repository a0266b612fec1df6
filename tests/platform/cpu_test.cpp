/*
 * Asks the running machine for its processor count, memory, processor features and environment
 * variables, then asks again while scoped overrides are active. Fields set in the override object
 * replace the system's answers from the guard's construction until its destruction.
 */
#include "platform/cpu.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zn::platform {
namespace {

TEST(Cpu, SystemAnswersAreSane) {
  EXPECT_GE(logical_processor_count(), 1u);
  const auto memory = memory_status();
  ASSERT_TRUE(memory.has_value());
  EXPECT_GT(memory->total_phys, 0u);
  EXPECT_LE(memory->avail_phys, memory->total_phys);
}

TEST(Cpu, OverridesReplaceAnswersAndRestoreOnExit) {
  const CpuFeatures before = cpu_features();
  const std::uint32_t processors = logical_processor_count();
  {
    SystemOverrides o;
    o.avx2 = false;
    o.fma = false;
    o.popcnt = false;
    o.logical_processors = 2;
    // The outer optional is set and the inner one empty, which means "report no memory status".
    // Leaving the field untouched would let the real answer through.
    o.memory = std::optional<MemoryStatus>();
    o.environment["ZN_TEST_VARIABLE"] = "value";
    // A nullopt entry hides a variable that does exist.
    o.environment["PATH"] = std::nullopt;
    ScopedSystemOverrides scoped(o);
    EXPECT_FALSE(cpu_features().avx2);
    EXPECT_FALSE(cpu_features().fma);
    EXPECT_FALSE(cpu_features().popcnt);
    EXPECT_EQ(logical_processor_count(), 2u);
    EXPECT_FALSE(memory_status().has_value());
    EXPECT_EQ(environment_variable("ZN_TEST_VARIABLE"), "value");
    EXPECT_FALSE(environment_variable("PATH").has_value());
    {
      SystemOverrides inner;
      inner.logical_processors = 6;
      // The inner guard replaces the outer overrides as a whole: memory falls through to the
      // system, not to the outer "no status".
      ScopedSystemOverrides nested(inner);
      EXPECT_EQ(logical_processor_count(), 6u);
      EXPECT_TRUE(memory_status().has_value()) << "unset fields fall through to the system";
    }
    EXPECT_EQ(logical_processor_count(), 2u);
  }
  EXPECT_EQ(cpu_features().avx2, before.avx2);
  EXPECT_EQ(logical_processor_count(), processors);
  EXPECT_TRUE(environment_variable("PATH").has_value());
}

TEST(Cpu, EnvironmentVariablesOfTheSystem) {
  EXPECT_FALSE(environment_variable("ZN_SURELY_NOT_SET_4711").has_value());
#ifdef _WIN32
  ASSERT_EQ(_putenv("ZN_TEST_EMPTY="), 0);  // removes it on Windows
  EXPECT_FALSE(environment_variable("ZN_TEST_EMPTY").has_value());
  ASSERT_EQ(_wputenv(L"ZN_TEST_KOREAN=\uC138\uACC4"), 0);
#else
  // Here a variable can be set yet empty, and must be told apart from a missing one.
  ASSERT_EQ(setenv("ZN_TEST_EMPTY", "", 1), 0);
  EXPECT_EQ(environment_variable("ZN_TEST_EMPTY"), "");
  ASSERT_EQ(setenv("ZN_TEST_KOREAN", "\xEC\x84\xB8\xEA\xB3\x84", 1), 0);
#endif
  // These bytes are the UTF-8 form of U+C138 U+ACC4, so the Windows branch also proves the
  // conversion from UTF-16.
  EXPECT_EQ(environment_variable("ZN_TEST_KOREAN"), "\xEC\x84\xB8\xEA\xB3\x84");
}

}  // namespace
}  // namespace zn::platform
