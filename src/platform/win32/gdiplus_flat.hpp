// The few functions of the GDI+ flat interface that the canvas calls, declared from their
// documented signatures; gdiplus.dll exports them with C linkage.
#pragma once

#include <windows.h>

#include <cstdint>

namespace zn::platform::gdiplus {

struct GpImage;
struct GpBitmap;  // a GpImage
struct GpGraphics;
struct GpPen;
struct GpBrush;
struct GpSolidFill;  // a GpBrush
struct GpPath;

struct PointF {
  float x;
  float y;
};

using GpStatus = int;
using ARGB = std::uint32_t;

inline constexpr int PIXEL_FORMAT_32BPP_PARGB = 0x000E200B;
inline constexpr int UNIT_PIXEL = 2;
inline constexpr int SMOOTHING_MODE_ANTI_ALIAS = 4;
inline constexpr int LINE_JOIN_ROUND = 2;
inline constexpr int MATRIX_ORDER_PREPEND = 0;
inline constexpr int FLUSH_INTENTION_SYNC = 1;
inline constexpr int FILL_MODE_ALTERNATE = 0;
inline constexpr int COMBINE_MODE_REPLACE = 0;

struct StartupInput {
  std::uint32_t version = 1;
  void* debug_event_callback = nullptr;
  BOOL suppress_background_thread = FALSE;
  BOOL suppress_external_codecs = FALSE;
};

extern "C" {
GpStatus WINAPI GdiplusStartup(ULONG_PTR* token, const StartupInput* input, void* output);
void WINAPI GdiplusShutdown(ULONG_PTR token);

GpStatus WINAPI GdipCreateBitmapFromScan0(INT width, INT height, INT stride, INT format,
                                          BYTE* scan0, GpBitmap** bitmap);
GpStatus WINAPI GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
GpStatus WINAPI GdipSetPageUnit(GpGraphics* graphics, INT unit);
GpStatus WINAPI GdipSetSmoothingMode(GpGraphics* graphics, INT mode);
GpStatus WINAPI GdipCreatePen1(ARGB color, float width, INT unit, GpPen** pen);
GpStatus WINAPI GdipSetPenLineJoin(GpPen* pen, INT join);
GpStatus WINAPI GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
GpStatus WINAPI GdipSetSolidFillColor(GpSolidFill* brush, ARGB color);
GpStatus WINAPI GdipSetPenColor(GpPen* pen, ARGB color);
GpStatus WINAPI GdipSetPenWidth(GpPen* pen, float width);

GpStatus WINAPI GdipResetClip(GpGraphics* graphics);
GpStatus WINAPI GdipResetWorldTransform(GpGraphics* graphics);
GpStatus WINAPI GdipGraphicsClear(GpGraphics* graphics, ARGB color);
GpStatus WINAPI GdipTranslateWorldTransform(GpGraphics* graphics, float dx, float dy, INT order);
GpStatus WINAPI GdipScaleWorldTransform(GpGraphics* graphics, float sx, float sy, INT order);
GpStatus WINAPI GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, float x, float y,
                                  float width, float height);
GpStatus WINAPI GdipFlush(GpGraphics* graphics, INT intention);
GpStatus WINAPI GdipDrawLines(GpGraphics* graphics, GpPen* pen, const PointF* points, INT count);
GpStatus WINAPI GdipFillPolygon(GpGraphics* graphics, GpBrush* brush, const PointF* points,
                                INT count, INT fill_mode);
GpStatus WINAPI GdipFillEllipse(GpGraphics* graphics, GpBrush* brush, float x, float y, float width,
                                float height);
GpStatus WINAPI GdipDrawEllipse(GpGraphics* graphics, GpPen* pen, float x, float y, float width,
                                float height);
GpStatus WINAPI GdipDrawImageRect(GpGraphics* graphics, GpImage* image, float x, float y,
                                  float width, float height);

GpStatus WINAPI GdipCreatePath(INT fill_mode, GpPath** path);
GpStatus WINAPI GdipAddPathArc(GpPath* path, float x, float y, float width, float height,
                               float start_angle, float sweep_angle);
GpStatus WINAPI GdipClosePathFigure(GpPath* path);
GpStatus WINAPI GdipSetClipPath(GpGraphics* graphics, GpPath* path, INT combine_mode);
GpStatus WINAPI GdipDeletePath(GpPath* path);

GpStatus WINAPI GdipDeleteBrush(GpBrush* brush);
GpStatus WINAPI GdipDeletePen(GpPen* pen);
GpStatus WINAPI GdipDeleteGraphics(GpGraphics* graphics);
GpStatus WINAPI GdipDisposeImage(GpImage* image);
}

}  // namespace zn::platform::gdiplus
