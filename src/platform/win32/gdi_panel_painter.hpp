// The panel painter over a GDI device context: units mapped to the DPI, the panel font
// selected, texts drawn with a transparent background. Everything is put back on destruction.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/panel_painter.hpp"

namespace zn::platform {

class GdiPanelPainter final : public PanelPainter {
 public:
  GdiPanelPainter(HDC dc, std::uint32_t dpi);
  ~GdiPanelPainter() override;
  GdiPanelPainter(const GdiPanelPainter&) = delete;
  GdiPanelPainter& operator=(const GdiPanelPainter&) = delete;

  void fill(UnitRect rect, std::uint32_t rgb) override;
  void text(std::string_view utf8, UnitRect rect, std::uint32_t rgb, TextAlign align) override;

 private:
  HDC dc_;
  int saved_;
  HFONT font_;
};

// The panel font at a height in logical units (negative: the character height).
HFONT create_panel_font(int height);
COLORREF to_colorref(std::uint32_t rgb);

}  // namespace zn::platform
