// The terrain descriptor index: every template plane resampled to a list of widths,
// high-passed and cut into all 16 x 8 windows, each window a 128-bit sign descriptor.
// A Tab-map registration looks a capture's descriptor up in it before any correlation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/match_candidate.hpp"
#include "core/template_set.hpp"
#include "kernels/u128.hpp"

namespace zn {

struct IndexRange {
  std::uint64_t template_index = 0;
  std::uint64_t width = 0;              // cells the template plane was resampled to
  std::uint64_t per_row = 0;            // window positions per row, width - 15
  std::uint64_t start = 0;              // first descriptor
  std::uint64_t end = 0;                // one past the last
  PlaneKind kind = PlaneKind::feature;  // of the plane the range was cut from
};

struct TerrainIndex {
  std::vector<u128> descriptors;
  std::vector<IndexRange> ranges;
  // Per range: start in the low 32 bits, descriptor count in the high 32 (the shader's pair).
  std::vector<std::uint64_t> gpu_ranges;
};

inline constexpr std::array<std::uint64_t, 11> SMALL_INDEX_WIDTHS = {16, 18, 20, 22, 24, 26,
                                                                     28, 31, 34, 37, 40};
inline constexpr std::array<std::uint64_t, 13> LARGE_INDEX_WIDTHS = {44, 48, 53,  58,  64,  71, 78,
                                                                     86, 96, 106, 117, 129, 142};

// Over the given templates (tests) or the process's template set.
TerrainIndex build_terrain_index(const TemplateSet& templates,
                                 std::span<const std::uint64_t> widths);
TerrainIndex build_terrain_index(std::span<const std::uint64_t> widths);
TerrainIndex build_small_terrain_index();
TerrainIndex build_large_terrain_index();

// SMALL_TERRAIN_INDEX and LARGE_TERRAIN_INDEX: built once by the first thread that asks,
// others wait; read-only afterwards.
const TerrainIndex& small_terrain_index();
const TerrainIndex& large_terrain_index();

// One result word per range of the large index from the graphics processor, or none (reduced
// mode, or no working device). Callers build the large index first.
std::optional<std::vector<std::uint32_t>> query_terrain_index_gpu(u128 pattern, u128 mask,
                                                                  std::int8_t polarity);

// The body of the "zn-terrain-index" thread: both indexes, then one query to wake the device.
void warm_up_terrain_index();
// Starts that thread, detached, at most once per process; true for the call that started it.
bool start_terrain_index_thread();

}  // namespace zn
