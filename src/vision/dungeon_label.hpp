// Whether a Tab map shows a dungeon: the "세계지도" label in the panel at the map's left
// edge, found by correlation with the embedded picture of it, else by text recognition.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/png_decode.hpp"
#include "core/rgba_image.hpp"

namespace zn {

inline constexpr char DUNGEON_LABEL_TEXT[] = "세계지도";

enum class LabelAnswer : std::uint8_t { absent = 0, present = 1, not_tested = 2 };

// The embedded label picture as luma, decoded on first use.
const GreyImage& dungeon_label_template();

// floor((2126 R + 7152 G + 722 B) / 10000) of every pixel.
GreyImage to_luma(const RgbaImage& image);

// Whether the label lies anywhere in a luma picture at the template's scale.
bool contains_dungeon_label(const GreyImage& picture);

// The answer for the frame's label panel. The calling thread remembers its last panel and
// answer, so an unchanged panel within 5 s is answered without recomputing.
LabelAnswer dungeon_label_answer(const CapturedFrame& frame,
                                 std::chrono::steady_clock::time_point now);

}  // namespace zn
