#include "tabmap/placement_queries.hpp"

#include <algorithm>
#include <cmath>

#include "core/local_mean.hpp"
#include "core/luma_grid.hpp"
#include "core/numeric.hpp"
#include "platform/cpu.hpp"
#include "tabmap/candidate_ranking.hpp"

namespace zn {
namespace {

constexpr std::size_t QUERY_HIGH_PASS_RADIUS = 2;
constexpr std::size_t MIN_COARSE_COLUMNS = 48;
constexpr float COARSE_COLUMNS_PER_ASPECT = 30.0f;

float picture_aspect(std::uint32_t width, std::uint32_t height) {
  return static_cast<float>(width) / static_cast<float>(height);
}

bool has_enough_valid_cells(const Plane& plane, float valid) {
  return !(0.25f * static_cast<float>(plane.width) * static_cast<float>(plane.height) > valid);
}

}  // namespace

std::size_t coarse_query_columns(std::uint32_t width, std::uint32_t height) {
  const float columns = std::round(picture_aspect(width, height) * COARSE_COLUMNS_PER_ASPECT);
  return std::max(MIN_COARSE_COLUMNS, saturating_cast<std::size_t>(columns));
}

std::size_t descriptor_grid_rows(std::uint32_t width, std::uint32_t height) {
  const float rows = std::round(static_cast<float>(DESCRIPTOR_GRID_COLUMNS) *
                                static_cast<float>(height) / static_cast<float>(width));
  return std::max<std::size_t>(saturating_cast<std::size_t>(rows), 4);
}

std::optional<QueryDescriptor> build_query_descriptor(const Plane& grid) {
  if (grid.width < DESCRIPTOR_GRID_COLUMNS || grid.height < DESCRIPTOR_WINDOW_ROWS) {
    return std::nullopt;
  }
  QueryDescriptor d;
  d.grid_rows = grid.height;
  d.top_row = (grid.height - DESCRIPTOR_WINDOW_ROWS) / 2;
  for (std::size_t j = 0; j < DESCRIPTOR_WINDOW_ROWS; ++j) {
    for (std::size_t k = 0; k < DESCRIPTOR_WINDOW_COLUMNS; ++k) {
      const std::size_t cell = (d.top_row + j) * grid.width + DESCRIPTOR_FIRST_COLUMN + k;
      const u128 bit = static_cast<u128>(1) << (127 - 16 * j - k);
      if (grid.values[cell] > 0.0f) d.pattern |= bit;
      if (grid.weights[cell] > 0.0f) d.mask |= bit;
    }
  }
  d.bits = static_cast<std::uint32_t>(popcount(d.mask));
  return d;
}

std::optional<PlacementQueries> build_placement_queries(const RgbaImage& picture,
                                                        const TabSearchRequest& request) {
  if (picture.width == 0 || picture.height == 0) return std::nullopt;
  PlacementQueries q;
  // Three grids of the picture at three scales (coarse, feature, descriptor): none can stand
  // in for another.
  q.coarse = remove_local_mean(
      frame_to_luma_grid(picture, coarse_query_columns(picture.width, picture.height)),
      QUERY_HIGH_PASS_RADIUS);
  q.coarse_valid_cells = static_cast<float>(valid_cell_count(q.coarse));
  if (!has_enough_valid_cells(q.coarse, q.coarse_valid_cells) || request.allowed.empty() ||
      request.cancel.is_cancelled()) {
    return std::nullopt;
  }
  q.feature = build_feature_query(picture);
  q.aspect = picture_aspect(picture.width, picture.height);
  if (!platform::cpu_features().popcnt) {
    q.descriptor = std::unexpected(DescriptorSkip::no_popcnt);
    return q;
  }
  q.descriptor_grid =
      remove_local_mean(frame_to_luma_grid(picture, DESCRIPTOR_GRID_COLUMNS,
                                           descriptor_grid_rows(picture.width, picture.height)),
                        QUERY_HIGH_PASS_RADIUS);
  const std::optional<QueryDescriptor> d = build_query_descriptor(q.descriptor_grid);
  if (!d) {
    q.descriptor = std::unexpected(DescriptorSkip::too_few_rows);
  } else if (d->bits < MIN_DESCRIPTOR_BITS) {
    q.descriptor = std::unexpected(DescriptorSkip::too_few_bits);
  } else {
    q.descriptor = *d;
  }
  return q;
}

}  // namespace zn
