// Drawing of the settings panel: filled rectangles and single-line texts, in 96-dpi units
// that the painter scales to the window's DPI. Colours are 0xRRGGBB.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace zn::platform {

// Right and bottom exclusive.
struct UnitRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  friend bool operator==(const UnitRect&, const UnitRect&) = default;
};

enum class TextAlign : std::uint8_t { left, centre, right };

class PanelPainter {
 public:
  virtual ~PanelPainter() = default;
  virtual void fill(UnitRect rect, std::uint32_t rgb) = 0;
  // One line, vertically centred in rect, cut with an ellipsis when it does not fit.
  virtual void text(std::string_view utf8, UnitRect rect, std::uint32_t rgb, TextAlign align) = 0;
};

using PanelDrawing = std::function<void(PanelPainter&)>;

// The face and size of every panel text: 14 units high.
inline constexpr const char16_t* PANEL_FONT_FACE = u"Malgun Gothic";
inline constexpr std::int32_t PANEL_FONT_UNITS = 14;

}  // namespace zn::platform
