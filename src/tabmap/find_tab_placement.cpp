#include "tabmap/find_tab_placement.hpp"

#include "tabmap/descriptor_stage.hpp"
#include "tabmap/placement_queries.hpp"
#include "tabmap/region_stage.hpp"

namespace zn {

RankedMatch find_tab_placement(const RgbaImage& picture, std::span<const std::uint64_t> allowed,
                               std::int8_t polarity, const CancelFlag& cancel,
                               std::vector<MatchCandidate>& exhaustive_candidates) {
  const std::optional<PlacementQueries> queries =
      build_placement_queries(picture, allowed, cancel);
  if (!queries) return {};
  const RankedMatch described = run_descriptor_stage(*queries, allowed, polarity, cancel);
  if (described.best.kind != PlaneKind::none) return described;
  const CorrelationQueries correlation{queries->coarse, queries->feature, queries->aspect,
                                       allowed,         polarity,          cancel};
  return run_region_stage(correlation, exhaustive_candidates);
}

}  // namespace zn
