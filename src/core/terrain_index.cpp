/*
 * Builds one flat array of 128-bit sign descriptors over every combination of template, plane kind
 * and width, and records which slice of it each combination owns. The slices are kept twice at
 * matching positions, as IndexRange records and as packed pairs for the graphics search. The small
 * and large indexes are process-wide and built on first use; a background thread can build both
 * early. The graphics query searches the large one only.
 */
#include "core/terrain_index.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/gpu_search.hpp"
#include "core/internal_error.hpp"
#include "core/local_mean.hpp"
#include "core/low_power.hpp"
#include "core/numeric.hpp"
#include "core/plane_resample.hpp"
#include "platform/threads.hpp"

namespace zn {
namespace {

constexpr std::uint64_t WINDOW_COLUMNS = 16;
constexpr std::uint64_t WINDOW_ROWS = 8;
constexpr std::size_t INDEX_HIGH_PASS_RADIUS = 2;

// Rows that give the resampled raster the template's stored aspect: width 64 at aspect 1.6 gives
// 40.
std::uint64_t index_rows(std::uint64_t width, float aspect) {
  return saturating_cast<std::uint64_t>(std::round(static_cast<float>(width) / aspect));
}

// Clamps to 2 just as build_terrain_index does, so that the reserved total matches what is
// appended. Width 64 with 40 rows holds (64 - 15) x (40 - 7) = 1617 windows.
std::uint64_t window_count(std::uint64_t width, std::uint64_t rows) {
  const std::uint64_t w = std::max<std::uint64_t>(width, 2), h = std::max<std::uint64_t>(rows, 2);
  if (w < WINDOW_COLUMNS || h < WINDOW_ROWS) return 0;
  return (w - (WINDOW_COLUMNS - 1)) * (h - (WINDOW_ROWS - 1));
}

// Appends the descriptors of every 16 x 8 window of the high-passed plane, in one pass:
// a rolling 16-bit word per row and a 128-bit accumulator per window column, so the top
// row lands in bits 127..112 and the leftmost cell of a row is its most significant bit.
void append_window_descriptors(const Plane& high_passed, std::vector<u128>& out) {
  const std::size_t w = high_passed.width;
  if (w < WINDOW_COLUMNS || high_passed.height < WINDOW_ROWS) return;
  std::vector<u128> columns(w - (WINDOW_COLUMNS - 1), 0);
  for (std::size_t row = 0; row < high_passed.height; ++row) {
    const float* values = high_passed.values.data() + row * w;
    std::uint32_t word = 0;
    for (std::size_t p = 0; p < w; ++p) {
      // The mask keeps the latest 16 cells, so from p = 15 on the word covers cells p - 15 to p. A
      // value of 0 or NaN gives a 0 bit.
      word = ((word << 1) | (values[p] > 0.0f ? 1u : 0u)) & 0xFFFFu;
      if (p >= WINDOW_COLUMNS - 1) {
        u128& column = columns[p - (WINDOW_COLUMNS - 1)];
        // Eight shifts of 16 fill the 128 bits. The row from eight rows ago drops off the top, so
        // the accumulators need no reset between rows.
        column = (column << 16) | word;
      }
    }
    // The first complete windows end at row 7. Each further row appends one descriptor per window
    // column, so within a range, position / per_row is the window's top row and the remainder its
    // left column.
    if (row >= WINDOW_ROWS - 1) out.insert(out.end(), columns.begin(), columns.end());
  }
}

}  // namespace

TerrainIndex build_terrain_index(const TemplateSet& templates,
                                 std::span<const std::uint64_t> widths) {
  TerrainIndex index;
  std::uint64_t total = 0;
  for (const TerrainTemplate& t : templates) {
    // Counted twice, for the luminance and the feature plane.
    for (const std::uint64_t w : widths) total += 2 * window_count(w, index_rows(w, t.aspect));
  }
  index.descriptors.reserve(total);
  for (std::size_t t = 0; t < templates.size(); ++t) {
    const TerrainTemplate& tmpl = templates[t];
    // The nesting fixes the order of the ranges: by template, then luminance before feature, then
    // width. The packed pairs and the result words of a query use the same positions.
    for (const PlaneKind kind : {PlaneKind::luminance, PlaneKind::feature}) {
      const std::vector<float>& plane =
          kind == PlaneKind::luminance ? tmpl.luminance : tmpl.feature;
      for (const std::uint64_t w : widths) {
        const std::size_t new_width = std::max<std::uint64_t>(w, 2);
        const std::size_t new_height = std::max<std::uint64_t>(index_rows(w, tmpl.aspect), 2);
        const Plane resampled = resample_plane_window(plane, tmpl.width, tmpl.height, new_width,
                                                      new_height, 0, new_width, 0, new_height);
        const std::uint64_t start = index.descriptors.size();
        append_window_descriptors(remove_local_mean(resampled, INDEX_HIGH_PASS_RADIUS),
                                  index.descriptors);
        const std::uint64_t end = index.descriptors.size();
        // The graphics result word keeps a position in 24 bits.
        if (end - start >= (std::uint64_t{1} << RESULT_POSITION_BITS)) {
          internal_error("terrain index range too large");
        }
        // The test keeps w - 15 from wrapping around for narrower widths, which have no windows.
        index.ranges.push_back(
            {t, w, w >= WINDOW_COLUMNS - 1 ? w - (WINDOW_COLUMNS - 1) : 0, start, end, kind});
        // The count is below 2^24 after the check above, so it fits the high half: start 1000 with
        // 200 descriptors packs as 1000 | 200 << 32.
        index.gpu_ranges.push_back((start & 0xFFFFFFFFull) | ((end - start) << 32));
      }
    }
  }
  return index;
}

TerrainIndex build_terrain_index(std::span<const std::uint64_t> widths) {
  return build_terrain_index(template_set(), widths);
}

TerrainIndex build_small_terrain_index() { return build_terrain_index(SMALL_INDEX_WIDTHS); }
TerrainIndex build_large_terrain_index() { return build_terrain_index(LARGE_INDEX_WIDTHS); }

const TerrainIndex& small_terrain_index() {
  // Never deleted, since the detached warm-up thread may still be using it while the process
  // exits.
  static const TerrainIndex& index = *new TerrainIndex(build_small_terrain_index());
  return index;
}

const TerrainIndex& large_terrain_index() {
  static const TerrainIndex& index = *new TerrainIndex(build_large_terrain_index());
  return index;
}

std::optional<std::vector<std::uint32_t>> query_terrain_index_gpu(u128 pattern, u128 mask,
                                                                  std::int8_t polarity) {
  // Tested first, so that a query in reduced mode does not build the large index.
  if (reduced_mode()) return std::nullopt;
  const TerrainIndex& index = large_terrain_index();
  const Query query = make_query(pattern, mask, polarity);
  std::vector<std::uint32_t> words(index.ranges.size(), 0);
  if (!gpu_terrain_search(
          index.descriptors.data(), static_cast<std::uint32_t>(index.descriptors.size()),
          index.gpu_ranges.data(), static_cast<std::uint32_t>(index.gpu_ranges.size()), query,
          words.data())) {
    return std::nullopt;
  }
  return words;
}

void warm_up_terrain_index() {
  small_terrain_index();
  large_terrain_index();
  // The answer is dropped. In reduced mode the call returns before it reaches the device.
  query_terrain_index_gpu(0, U128_ALL_ONES, 0);
}

bool start_terrain_index_thread() {
  static std::once_flag once;
  bool started = false;
  // call_once runs the lambda before it returns, so the reference to the local stays valid. Later
  // calls skip it and report false.
  std::call_once(once, [&] {
    // A thread that cannot be created is not retried; the registration builds on demand.
    if (auto thread = platform::start_named_thread("zn-terrain-index", 0, warm_up_terrain_index)) {
      thread->detach();
      started = true;
    }
  });
  return started;
}

}  // namespace zn
