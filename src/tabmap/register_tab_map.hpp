// Registering one captured Tab map, its stages in order from the cheapest to the most
// costly: the centred crop of an ultra-wide capture, the placement search of the whole
// frame (descriptor, region and exhaustive stages), the margin pass with its refinement,
// the second pass and the last resort. Each stage but the last ends the request when it
// accepts its answer and otherwise hands its candidates on. An answer must also pass the
// checks of whole_map_check.hpp (a small one confirmed by the whole map, none on almost flat
// terrain): a refused one is handed on too, and refused by the last stage it is no result.
#pragma once

#include <cstdint>
#include <span>

#include "core/cancel_flag.hpp"
#include "core/rgba_image.hpp"
#include "tabmap/candidate_ranking.hpp"
#include "tabmap/placement_queries.hpp"
#include "tabmap/search_request.hpp"

namespace zn {

// The placement search of one picture: the descriptor stage, then the region and the
// exhaustive stage, stopping at the first that accepts. Kind none when the picture cannot
// be searched or nothing was accepted.
PlacementAnswer find_tab_placement(const PlacementQueries& queries,
                                   const TabSearchRequest& request);
PlacementAnswer find_tab_placement(const RgbaImage& picture, const TabSearchRequest& request);

enum class RegistrationStage : std::uint8_t {
  none,         // cancelled before any stage answered
  wide_crop,    // the centred crop of a capture wider than twice its height
  whole_frame,  // the placement search of the whole capture
  margin_pass,  // the inner crop's zoom steps, refined against the feature query
  second_pass,  // the finer sweep of a close race between strong candidates
  last_resort,  // the exhaustive stage's route candidates refined; no acceptance test
};

enum class MarginVerdict : std::uint8_t { accept, second_pass, last_resort };

// Where the ranking of the refined margin candidates leads: accepted; a close race between
// two strong candidates, swept again finely; or on to the last resort.
MarginVerdict judge_margin_ranking(const RankedMatch& ranked);

// The answer in the Tab-map convention relative to the whole frame; kind none when nothing
// matched or the cancel flag was seen set. An accepted answer is placed again at half cells.
// `answered_by`, when given, names the stage whose answer is returned; `rules` are the
// product's unless an evaluation switches one off.
RankedMatch register_tab_map(const RgbaImage& frame, std::span<const std::uint64_t> candidates,
                             std::int8_t polarity, const CancelFlag& cancel,
                             RegistrationStage* answered_by = nullptr,
                             const TabAcceptanceRules& rules = {});

}  // namespace zn
