#include "platform/win32/gdi_panel_painter.hpp"

#include "platform/win32/wide_text.hpp"

namespace zn::platform {

HFONT create_panel_font(int height) {
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                     reinterpret_cast<const wchar_t*>(PANEL_FONT_FACE));
}

COLORREF to_colorref(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

GdiPanelPainter::GdiPanelPainter(HDC dc, std::uint32_t dpi)
    : dc_(dc), saved_(SaveDC(dc)), font_(create_panel_font(-PANEL_FONT_UNITS)) {
  SetMapMode(dc_, MM_ANISOTROPIC);
  SetWindowExtEx(dc_, 96, 96, nullptr);
  SetViewportExtEx(dc_, static_cast<int>(dpi), static_cast<int>(dpi), nullptr);
  if (font_ != nullptr) SelectObject(dc_, font_);
  SetBkMode(dc_, TRANSPARENT);
}

GdiPanelPainter::~GdiPanelPainter() {
  // Restoring deselects the font before it is deleted.
  if (saved_ != 0) RestoreDC(dc_, saved_);
  if (font_ != nullptr) DeleteObject(font_);
}

void GdiPanelPainter::fill(UnitRect rect, std::uint32_t rgb) {
  HBRUSH brush = CreateSolidBrush(to_colorref(rgb));
  if (brush == nullptr) return;
  const RECT r{rect.left, rect.top, rect.right, rect.bottom};
  FillRect(dc_, &r, brush);
  DeleteObject(brush);
}

void GdiPanelPainter::text(std::string_view utf8, UnitRect rect, std::uint32_t rgb,
                           TextAlign align) {
  std::wstring wide = to_wide(utf8);
  RECT r{rect.left, rect.top, rect.right, rect.bottom};
  UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_END_ELLIPSIS;
  if (align == TextAlign::centre) format |= DT_CENTER;
  if (align == TextAlign::right) format |= DT_RIGHT;
  SetTextColor(dc_, to_colorref(rgb));
  DrawTextW(dc_, wide.c_str(), -1, &r, format);
}

}  // namespace zn::platform
