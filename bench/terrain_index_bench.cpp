// Building the terrain descriptor indexes, and one processor search of the large index over
// all its ranges, single thread, as descriptors per second; FAISS's flat binary index over
// the same 128-bit codes as the reference when libfaiss-dev is installed.
#include <benchmark/benchmark.h>

#include <random>

#include "core/terrain_index.hpp"
#include "kernels/masked_hamming.hpp"
#include "platform/cpu.hpp"

#ifdef ZN_BENCH_FAISS
#include <faiss/IndexBinaryFlat.h>
#include <omp.h>
#endif

namespace zn {
namespace {

void BM_BuildSmallIndex(benchmark::State& state) {
  template_set();
  for (auto _ : state) {
    TerrainIndex index = build_small_terrain_index();
    benchmark::DoNotOptimize(index.descriptors.data());
    state.counters["megabytes"] =
        static_cast<double>(index.descriptors.size() * sizeof(u128)) / 1e6;
  }
}
BENCHMARK(BM_BuildSmallIndex)->Unit(benchmark::kMillisecond);

void BM_BuildLargeIndex(benchmark::State& state) {
  template_set();
  for (auto _ : state) {
    TerrainIndex index = build_large_terrain_index();
    benchmark::DoNotOptimize(index.descriptors.data());
    state.counters["megabytes"] =
        static_cast<double>(index.descriptors.size() * sizeof(u128)) / 1e6;
  }
}
BENCHMARK(BM_BuildLargeIndex)->Unit(benchmark::kMillisecond);

u128 query_pattern() {
  const TerrainIndex& index = large_terrain_index();
  return index.descriptors[index.descriptors.size() / 3] ^ make_u128(0x0101, 0x1000);
}

void search_all_ranges(benchmark::State& state, const TerrainIndex& index = large_terrain_index()) {
  const u128 pattern = query_pattern();
  const u128 mask = make_u128(0xFFFFFFFFFFFF0FFFull, 0xFFFFFFF0FFFFFFFFull);
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (const IndexRange& r : index.ranges) {
      sum += min_masked_hamming(std::span(index.descriptors).subspan(r.start, r.end - r.start),
                                pattern, mask, 0)
                 .distance;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["descriptors_per_second"] = benchmark::Counter(
      static_cast<double>(index.descriptors.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LargeIndexQuery_avx2(benchmark::State& state) { search_all_ranges(state); }
BENCHMARK(BM_LargeIndexQuery_avx2)->Name("large_index_query/avx2")->Unit(benchmark::kMicrosecond);

void BM_LargeIndexQuery_popcnt(benchmark::State& state) {
  platform::SystemOverrides no_avx2;
  no_avx2.avx2 = false;
  platform::ScopedSystemOverrides scoped(no_avx2);
  search_all_ranges(state);
}
BENCHMARK(BM_LargeIndexQuery_popcnt)
    ->Name("large_index_query/popcnt")
    ->Unit(benchmark::kMicrosecond);

// The small index stays in the processor's caches: the search's own speed, without the
// memory traffic of the 26.5 MB large index.
void BM_SmallIndexQuery_avx2(benchmark::State& state) {
  search_all_ranges(state, small_terrain_index());
}
BENCHMARK(BM_SmallIndexQuery_avx2)->Name("small_index_query/avx2")->Unit(benchmark::kMicrosecond);

void BM_LargeIndexQuery_scalar(benchmark::State& state) {
  platform::SystemOverrides no_popcnt;
  no_popcnt.avx2 = false;
  no_popcnt.popcnt = false;
  platform::ScopedSystemOverrides scoped(no_popcnt);
  search_all_ranges(state);
}
BENCHMARK(BM_LargeIndexQuery_scalar)
    ->Name("large_index_query/scalar")
    ->Unit(benchmark::kMicrosecond);

#ifdef ZN_BENCH_FAISS
// The same search in FAISS: a flat binary index per range (it has no masks or polarity, so
// it computes plain Hamming distances, which is less work than ours).
void BM_LargeIndexQuery_faiss(benchmark::State& state) {
  // One thread, like ours: FAISS's OpenMP threads spin for each tiny search otherwise.
  omp_set_num_threads(1);
  const TerrainIndex& index = large_terrain_index();
  std::vector<faiss::IndexBinaryFlat> flats;
  flats.reserve(index.ranges.size());
  for (const IndexRange& r : index.ranges) {
    flats.emplace_back(128);
    if (r.end > r.start) {
      flats.back().add(static_cast<faiss::IndexBinary::idx_t>(r.end - r.start),
                       reinterpret_cast<const std::uint8_t*>(index.descriptors.data() + r.start));
    }
  }
  const u128 pattern = query_pattern();
  const auto* code = reinterpret_cast<const std::uint8_t*>(&pattern);
  for (auto _ : state) {
    std::int32_t sum = 0;
    for (auto& flat : flats) {
      if (flat.ntotal == 0) continue;
      std::int32_t distance = 0;
      faiss::IndexBinary::idx_t label = 0;
      flat.search(1, code, 1, &distance, &label);
      sum += distance;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["descriptors_per_second"] = benchmark::Counter(
      static_cast<double>(index.descriptors.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LargeIndexQuery_faiss)->Name("large_index_query/faiss")->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
}  // namespace zn

BENCHMARK_MAIN();
