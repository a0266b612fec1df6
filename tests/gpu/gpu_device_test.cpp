// The system's own graphics device (Direct3D on Windows, the emulation elsewhere) against the
// processor search. Without a working device or shader compiler the search must answer
// false at initialisation and keep answering false, and the test is skipped.
#include <gtest/gtest.h>

#include <string>

#include "core/gpu_search.hpp"
#include "support/random_index.hpp"

namespace zn {
namespace {

TEST(GpuDevice, AnswersEqualTheProcessorSearchOrFailAtInitialisation) {
  std::mt19937_64 rng(5);
  const testing::RandomIndex index = testing::make_random_index(rng);
  platform::GpuBackend* backend = nullptr;
  GpuSearch search(
      [&] {
        auto made = platform::create_gpu_backend(terrain_search_shader_source());
        backend = made.get();
        return made;
      },
      [] { return std::chrono::steady_clock::now(); });
  const auto range_count = static_cast<std::uint32_t>(index.gpu_ranges.size());
  std::vector<std::uint32_t> words(range_count);
  const Query first = make_query(0, U128_ALL_ONES, 0);
  const bool ok =
      search.search(index.descriptors.data(), static_cast<std::uint32_t>(index.descriptors.size()),
                    index.gpu_ranges.data(), range_count, first, words.data());
  ASSERT_NE(backend, nullptr);
  if (!ok) {
    const std::string step(backend->failed_step());
    EXPECT_TRUE(step == "device" || step == "compile") << step;
    EXPECT_FALSE(search.search(index.descriptors.data(),
                               static_cast<std::uint32_t>(index.descriptors.size()),
                               index.gpu_ranges.data(), range_count, first, words.data()));
    // Nothing ran on a device: the shader itself was not tested.
    GTEST_SKIP() << "graphics search unavailable, failed at: " << step;
  }
  EXPECT_EQ(words, testing::cpu_range_words(index, first));
  for (int i = 0; i < 20; ++i) {
    const Query q = make_query(make_u128(rng(), rng()), make_u128(rng(), rng()),
                               static_cast<std::int8_t>(static_cast<int>(rng() % 3) - 1));
    ASSERT_TRUE(search.search(index.descriptors.data(),
                              static_cast<std::uint32_t>(index.descriptors.size()),
                              index.gpu_ranges.data(), range_count, q, words.data()));
    ASSERT_EQ(words, testing::cpu_range_words(index, q)) << i;
  }
}

}  // namespace
}  // namespace zn
