// The query planes of one Tab-map placement search, built once per capture and shared by
// its stages, and the capture's descriptor for the terrain index lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "core/plane.hpp"
#include "core/rgba_image.hpp"
#include "kernels/u128.hpp"
#include "tabmap/search_request.hpp"

namespace zn {

inline constexpr std::size_t DESCRIPTOR_GRID_COLUMNS = 24;
inline constexpr std::size_t DESCRIPTOR_WINDOW_COLUMNS = 16;
inline constexpr std::size_t DESCRIPTOR_WINDOW_ROWS = 8;
// The window's first column: the centred 16 of the 24.
inline constexpr std::size_t DESCRIPTOR_FIRST_COLUMN = 4;
// Fewer counted bits make the lookup too unreliable to be worth its refinements.
inline constexpr std::uint32_t MIN_DESCRIPTOR_BITS = 96;

// The centred 16 x 8 window of the descriptor grid, in the terrain index's bit layout.
struct QueryDescriptor {
  u128 pattern = 0;
  u128 mask = 0;
  std::uint32_t bits = 0;     // popcount(mask)
  std::size_t top_row = 0;    // the window's first grid row
  std::size_t grid_rows = 0;  // rows of the descriptor grid
};

enum class DescriptorSkip : std::uint8_t {
  no_popcnt,     // the index search would be too slow
  too_few_rows,  // the capture is too wide for an 8-row window
  too_few_bits,  // too much of the window is masked
};

struct PlacementQueries {
  Plane coarse;  // the region and exhaustive stages match against it
  float coarse_valid_cells = 0;
  Plane feature;          // every refinement runs against it
  Plane descriptor_grid;  // empty when the descriptor stage is skipped before it is built
  float aspect = 0;       // the capture's width / height
  std::expected<QueryDescriptor, DescriptorSkip> descriptor;
};

std::size_t coarse_query_columns(std::uint32_t width, std::uint32_t height);
std::size_t descriptor_grid_rows(std::uint32_t width, std::uint32_t height);

// The window of a high-passed descriptor grid; nullopt when the grid is narrower than 24
// columns or has fewer than 8 rows.
std::optional<QueryDescriptor> build_query_descriptor(const Plane& grid);

// Nullopt when the search must answer "no result" at once: too few valid cells in the
// coarse plane, no allowed template, or the request already cancelled.
std::optional<PlacementQueries> build_placement_queries(const RgbaImage& picture,
                                                        const TabSearchRequest& request);

}  // namespace zn
