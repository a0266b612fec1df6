/*
 * Checks the search for the descriptor nearest to a pattern under a bit mask. Hand-made runs fix
 * the results for empty input, ties, polarity and masked bits; random runs then hold the scalar,
 * POPCNT and AVX2 variants and the dispatching entry point to a bit-by-bit reference. That
 * reference takes polarity_error from the header, so the meaning of polarity itself rests on the
 * fixed numbers in EdgeCases.
 */
#include "kernels/masked_hamming.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/cpu.hpp"

namespace zn {
namespace {

// The order in which the two arguments are drawn is up to the compiler, so one seed can give
// swapped halves elsewhere.
u128 random_u128(std::mt19937_64& rng) { return make_u128(rng(), rng()); }

// Plain reference: the definition, one bit at a time.
HammingMinimum reference(const std::vector<u128>& d, u128 pattern, u128 mask,
                         std::int8_t polarity) {
  HammingMinimum best;
  std::uint32_t total = 0;
  for (int b = 0; b < 128; ++b) total += static_cast<std::uint32_t>((mask >> b) & 1);
  for (std::size_t i = 0; i < d.size(); ++i) {
    std::uint32_t h = 0;
    for (int b = 0; b < 128; ++b)
      h += static_cast<std::uint32_t>((((d[i] ^ pattern) & mask) >> b) & 1);
    const std::uint32_t e = polarity_error(h, total, polarity);
    // Strictly less, so the earliest of equal distances keeps its position.
    if (e < best.distance) best = {e, i};
  }
  return best;
}

TEST(MinMaskedHamming, EdgeCases) {
  const u128 pattern = make_u128(0xFFFF0000FFFF0000ull, 0x123456789ABCDEFull);
  // Empty run.
  const HammingMinimum empty = min_masked_hamming({}, pattern, U128_ALL_ONES, 1);
  EXPECT_EQ(empty.distance, 0xFFFFFFFFu);
  EXPECT_EQ(empty.position, 0u);

  // Equal distances: the first occurrence stays.
  std::vector<u128> d(400, ~pattern);
  // Both changed entries are one bit away from the pattern; the others differ in all 128 bits.
  d[7] = pattern ^ 1;
  d[300] = pattern ^ 2;
  HammingMinimum m = min_masked_hamming(d, pattern, U128_ALL_ONES, 1);
  EXPECT_EQ(m.distance, 1u);
  EXPECT_EQ(m.position, 7u);

  // Polarity -1 prefers the inverted descriptor; polarity 0 takes either.
  m = min_masked_hamming(d, pattern, U128_ALL_ONES, -1);
  // Entry 0 is the full inverse: 128 of 128 bits differ, which polarity -1 counts as 128 - 128 =
  // 0.
  EXPECT_EQ(m.distance, 0u);
  EXPECT_EQ(m.position, 0u);
  m = min_masked_hamming(d, pattern, U128_ALL_ONES, 0);
  EXPECT_EQ(m.distance, 0u);
  EXPECT_EQ(m.position, 0u);

  // Polarity 0, total 100: a distance of 70 counts as 30.
  const u128 mask100 = (static_cast<u128>(1) << 100) - 1;
  // The 70 flipped bits are the lowest ones, so they all lie inside the 100-bit mask.
  const u128 seventy_off = pattern ^ ((static_cast<u128>(1) << 70) - 1);
  m = min_masked_hamming(std::vector<u128>{seventy_off}, pattern, mask100, 0);
  EXPECT_EQ(m.distance, 30u);
  m = min_masked_hamming(std::vector<u128>{seventy_off}, pattern, mask100, 1);
  EXPECT_EQ(m.distance, 70u);
  // Bits outside the mask never count.
  m = min_masked_hamming(std::vector<u128>{pattern ^ (static_cast<u128>(1) << 120)}, pattern,
                         mask100, 1);
  EXPECT_EQ(m.distance, 0u);
}

TEST(MinMaskedHamming, TwinsAgreeWithTheDefinition) {
  std::mt19937_64 rng(99);
  // The value 5 makes the variants agree on a polarity outside -1, 0 and 1 as well.
  const std::int8_t polarities[] = {1, -1, 0, 5};
  for (int round = 0; round < 200; ++round) {
    // Lengths around the eight-descriptor steps, and ties inside one step.
    std::vector<u128> d(round < 40 ? static_cast<std::size_t>(round) : rng() % 300);
    const u128 pattern = random_u128(rng);
    // The AND of three random words sets a bit one time in eight, so about 16 of 128 bits differ
    // from the pattern and ties are common.
    for (auto& v : d) v = pattern ^ (random_u128(rng) & random_u128(rng) & random_u128(rng));
    const u128 mask = round % 5 == 0 ? U128_ALL_ONES : random_u128(rng);
    // The polarity repeats every 4 rounds and the full mask every 5, so 20 rounds pair each
    // polarity with it.
    const std::int8_t polarity = polarities[round % 4];
    const HammingMinimum want = reference(d, pattern, mask, polarity);
    const platform::CpuFeatures cpu = platform::cpu_features();
    // A variant the CPU cannot run is replaced by the expected result, so its comparison passes
    // without a call.
    for (const HammingMinimum got :
         {min_masked_hamming_scalar(d.data(), d.size(), pattern, mask, polarity),
          cpu.popcnt ? min_masked_hamming_popcnt(d.data(), d.size(), pattern, mask, polarity)
                     : want,
          cpu.avx2 && cpu.popcnt
              ? min_masked_hamming_avx2(d.data(), d.size(), pattern, mask, polarity)
              : want}) {
      ASSERT_EQ(got.distance, want.distance) << round;
      ASSERT_EQ(got.position, want.position) << round;
    }
    platform::SystemOverrides no_popcnt;
    no_popcnt.popcnt = false;
    // The override ends with the round, so cpu_features() reports the real CPU in the next one.
    platform::ScopedSystemOverrides scoped(no_popcnt);
    const HammingMinimum dispatched = min_masked_hamming(d, pattern, mask, polarity);
    ASSERT_EQ(dispatched.distance, want.distance);
    ASSERT_EQ(dispatched.position, want.position);
  }
}

}  // namespace
}  // namespace zn
