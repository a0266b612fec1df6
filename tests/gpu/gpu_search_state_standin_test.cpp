// The failure-latching state of the graphics search, on the emulated device with injected
// faults (only the linux build has the emulation).
#include <gtest/gtest.h>

#include "core/gpu_search.hpp"
#include "platform/standin/gpu_standin.hpp"
#include "support/random_index.hpp"

namespace zn {
namespace {

using platform::StandinGpuCounters;
using platform::StandinGpuFaults;

// Drives the graphics search on an emulated device, with a random index, a hand-driven clock and
// counters that show what reached the device. Tests choose the faults at construction, may then
// set the clock step, and call run, which leaves the result words in the rig. They check the words
// against the processor search, and check that a failure during setup or a query switches the
// search off without further device work. The callbacks hold the rig's address, so a rig must stay
// where it was built.
struct Rig {
  testing::RandomIndex index;
  // Declared before the search, so it is destroyed after it; the matcher holds a pointer to it.
  StandinGpuCounters counters;
  std::chrono::steady_clock::time_point clock{};
  // Read afresh at each clock call, so a test can still set it after construction; at zero, time
  // stands still and no deadline can pass.
  std::chrono::microseconds tick{0};  // added to the clock at every reading
  std::unique_ptr<GpuSearch> search;
  std::vector<std::uint32_t> words;

  explicit Rig(StandinGpuFaults faults) {
    std::mt19937_64 rng(17);
    index = testing::make_random_index(rng);
    words.assign(index.gpu_ranges.size(), 0);
    search = std::make_unique<GpuSearch>(
        [this, faults] {
          return std::make_unique<platform::GpuMatcher>(std::string(terrain_search_shader_source()),
                                                        faults, &counters);
        },
        [this] { return clock += tick; });
  }
  // Passing other descriptors swaps the pointer only; the count and the ranges stay those of the
  // index.
  bool run(const Query& q, const u128* descriptors = nullptr) {
    return search->search(descriptors ? descriptors : index.descriptors.data(),
                          static_cast<std::uint32_t>(index.descriptors.size()),
                          index.gpu_ranges.data(),
                          static_cast<std::uint32_t>(index.gpu_ranges.size()), q, words.data());
  }
};

TEST(GpuSearchState, EmulatedShaderEqualsProcessorSearchOnEveryRange) {
  Rig rig({});
  std::mt19937_64 rng(3);
  for (int i = 0; i < 200; ++i) {
    // Every seventh query counts all 128 bits, the others a random subset, while the third
    // argument cycles through -1, 0 and 1.
    const u128 mask = i % 7 == 0 ? U128_ALL_ONES : make_u128(rng(), rng());
    const Query q = make_query(make_u128(rng(), rng()), mask, static_cast<std::int8_t>(i % 3 - 1));
    ASSERT_TRUE(rig.run(q));
    ASSERT_EQ(rig.words, testing::cpu_range_words(rig.index, q)) << i;
  }
  // All 200 queries share one initialisation.
  EXPECT_EQ(rig.counters.inits, 1);
}

TEST(GpuSearchState, PackedWords) {
  const u128 pattern = make_u128(0x0123456789ABCDEFull, 0xFEDCBA9876543210ull);
  auto words_of = [](const std::vector<u128>& d, const std::vector<std::uint64_t>& ranges,
                     const Query& q) {
    // A new rig for each call, because a search stays bound to the first arrays it is given.
    Rig rig({});
    std::vector<std::uint32_t> words(ranges.size());
    EXPECT_TRUE(rig.search->search(d.data(), static_cast<std::uint32_t>(d.size()), ranges.data(),
                                   static_cast<std::uint32_t>(ranges.size()), q, words.data()));
    return words;
  };
  // Packs the start into the low 32 bits and the count into the high 32 bits.
  auto range = [](std::uint64_t start, std::uint64_t count) { return start | (count << 32); };

  // An empty range, an exact hit at 5, and equal errors at 7 and 300 (the first wins).
  std::vector<u128> d(460, ~pattern);
  d[5] = pattern;
  // Flipping by 3 or by 5 changes two bits each, so both entries have error 2. The result holds
  // the error above bit 24 and the offset within the range below it: entry 157 in the range
  // starting at 150 gives (2 << 24) | 7. The empty range gives all ones.
  d[150 + 7] = pattern ^ 3;
  d[150 + 300] = pattern ^ 5;
  EXPECT_EQ(words_of(d, {range(0, 0), range(0, 150), range(150, 310)},
                     make_query(pattern, U128_ALL_ONES, 1)),
            (std::vector<std::uint32_t>{0xFFFFFFFFu, 5u, (2u << 24) | 7u}));

  // 70 of 100 counted bits differ: 70 as is, 30 inverted or either way.
  const u128 mask100 = (static_cast<u128>(1) << 100) - 1;
  // Flips the lowest 70 bits, all inside the 100-bit mask. Inverted, the other 100 - 70 = 30 bits
  // differ instead, and a last argument of 0 takes the smaller of the two.
  const std::vector<u128> seventy = {pattern ^ ((static_cast<u128>(1) << 70) - 1)};
  EXPECT_EQ(words_of(seventy, {range(0, 1)}, make_query(pattern, mask100, 1))[0], 70u << 24);
  EXPECT_EQ(words_of(seventy, {range(0, 1)}, make_query(pattern, mask100, -1))[0], 30u << 24);
  EXPECT_EQ(words_of(seventy, {range(0, 1)}, make_query(pattern, mask100, 0))[0], 30u << 24);

  // Error 128 packs into the top bit and still orders against smaller errors.
  const std::vector<u128> far = {~pattern, pattern ^ 1};
  EXPECT_EQ(words_of(far, {range(0, 1), range(0, 2)}, make_query(pattern, U128_ALL_ONES, 1)),
            (std::vector<std::uint32_t>{0x80000000u, (1u << 24) | 1u}));
}

TEST(GpuSearchState, InitialisationFailureTurnsThePathOffForGood) {
  struct Case {
    const char* step;
    StandinGpuFaults faults;
  };
  // Starts from default faults and switches on a single one, so each case fails at exactly the
  // step it names.
  auto with = [](auto set) {
    StandinGpuFaults f;
    set(f);
    return f;
  };
  const Case cases[] = {
      {"device", with([](auto& f) { f.device = true; })},
      {"compile", with([](auto& f) { f.compile = true; })},
      {"shader", with([](auto& f) { f.shader = true; })},
      {"descriptor buffer", with([](auto& f) { f.descriptor_buffer = true; })},
      {"range buffer", with([](auto& f) { f.range_buffer = true; })},
      {"query buffer", with([](auto& f) { f.query_buffer = true; })},
      {"result buffer", with([](auto& f) { f.result_buffer = true; })},
      {"result view", with([](auto& f) { f.result_view = true; })},
      {"staging buffer", with([](auto& f) { f.staging_buffer = true; })},
  };
  for (const Case& c : cases) {
    Rig rig(c.faults);
    EXPECT_FALSE(rig.run(make_query(0, U128_ALL_ONES, 0))) << c.step;
    // The second run shows the failure is remembered: the counters below must still read one
    // initialisation and no submitted query.
    EXPECT_FALSE(rig.run(make_query(0, U128_ALL_ONES, 0))) << c.step;
    EXPECT_EQ(rig.counters.inits, 1) << c.step << ": initialisation is never retried";
    EXPECT_EQ(rig.counters.submits, 0) << c.step;
  }
}

TEST(GpuSearchState, QueryFailuresTurnThePathOffForGood) {
  // Never ready: the 4 ms deadline passes (each clock reading advances 1 ms).
  Rig late([] {
    StandinGpuFaults f;
    // A count of -1 keeps the emulated device busy for good, so only the deadline can end the
    // wait.
    f.still_drawing_reads = -1;
    return f;
  }());
  late.tick = std::chrono::milliseconds(1);
  EXPECT_FALSE(late.run(make_query(0, U128_ALL_ONES, 0)));
  EXPECT_GE(late.counters.yields, 3);
  EXPECT_FALSE(late.run(make_query(0, U128_ALL_ONES, 0)));
  EXPECT_EQ(late.counters.submits, 1) << "no query reaches the device after a late one";

  // A map error.
  Rig broken([] {
    StandinGpuFaults f;
    f.map_error = true;
    return f;
  }());
  EXPECT_FALSE(broken.run(make_query(0, U128_ALL_ONES, 0)));
  EXPECT_FALSE(broken.run(make_query(0, U128_ALL_ONES, 0)));
  // The first query was submitted before its map failed; the second is refused without reaching
  // the device.
  EXPECT_EQ(broken.counters.submits, 1);

  // Still drawing a few times, then ready within the deadline.
  Rig slow([] {
    StandinGpuFaults f;
    f.still_drawing_reads = 3;
    return f;
  }());
  // At half a millisecond per reading, three retries fit within the 4 ms deadline.
  slow.tick = std::chrono::microseconds(500);
  const Query q = make_query(0, U128_ALL_ONES, 0);
  EXPECT_TRUE(slow.run(q));
  EXPECT_EQ(slow.counters.yields, 3);
  EXPECT_EQ(slow.words, testing::cpu_range_words(slow.index, q));
  // A slow answer that still arrives in time does not switch the search off.
  EXPECT_TRUE(slow.run(q));
}

TEST(GpuSearchState, BoundToTheFirstArrays) {
  Rig rig({});
  const Query q = make_query(0, U128_ALL_ONES, 0);
  ASSERT_TRUE(rig.run(q));
  const std::vector<u128> copy = rig.index.descriptors;
  // The copy has equal contents at another address, so this shows the binding goes by pointer, not
  // by value.
  EXPECT_FALSE(rig.run(q, copy.data()));
  EXPECT_FALSE(rig.search->search(rig.index.descriptors.data(), 1, rig.index.gpu_ranges.data(), 2,
                                  q, rig.words.data()))
      << "another range count";
  EXPECT_TRUE(rig.run(q)) << "the first arrays keep working";
  // Only the two accepted runs were submitted; the two mismatched calls were turned away
  // beforehand.
  EXPECT_EQ(rig.counters.submits, 2);

  rig.search->destroy_gpu_matcher();
  // Once the matcher is destroyed, a search with the right arrays answers false too, rather than
  // building a new one.
  EXPECT_FALSE(rig.run(q));
}

}  // namespace
}  // namespace zn
