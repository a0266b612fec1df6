/*
 * Draws reduced development screens into the cells of one sheet. The kinds follow one another in
 * the order of the list, and a running cell number gives column and row, so each kind fills two
 * rows of six. Screens are made one at a time and dropped once copied.
 */
#include "assetgen/contact_sheet.hpp"

#include "assetgen/screen.hpp"

#include <algorithm>
#include <cmath>

namespace zn::assetgen {

namespace {

constexpr int kCellWidth = 192;
constexpr int kCellHeight = 108;
constexpr int kColumns = 6;
constexpr int kPerKind = 12;
constexpr int kGap = 2;

}  // namespace

Picture screen_contact_sheet() {
  constexpr ScreenKind kinds[] = {ScreenKind::tabmap, ScreenKind::play, ScreenKind::loading,
                                  ScreenKind::dungeon};
  // The 4 is the length of kinds: 4 * 12 / 6 = 8 rows. It must grow with the list, or the copy
  // would run past the end of the sheet.
  const int rows = 4 * kPerKind / kColumns;
  Picture sheet;
  sheet.width = kColumns * (kCellWidth + kGap) + kGap;
  sheet.height = rows * (kCellHeight + kGap) + kGap;
  sheet.pixels.assign(
      static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height) * 3, 60);
  int cell = 0;
  for (ScreenKind kind : kinds) {
    for (int seed = 0; seed < kPerKind; ++seed, ++cell) {
      const Screen screen = development_screen(kind, seed);
      const Picture& p = screen.picture;
      // Fitted into the cell with its aspect kept.
      const double fit = std::min(static_cast<double>(kCellWidth) / p.width,
                                  static_cast<double>(kCellHeight) / p.height);
      // A 1920 x 1200 screen gets fit = min(0.1, 0.09) and becomes 173 x 108. The minimum of 1
      // keeps a very long, thin picture from vanishing.
      const int w = std::max(1, static_cast<int>(std::lround(p.width * fit)));
      const int h = std::max(1, static_cast<int>(std::lround(p.height * fit)));
      const Picture small = resampled_rgb(
          p, MapFrame{0, 0, static_cast<double>(p.width), static_cast<double>(p.height)},
          WorldRect{0, 0, 1, 1}, w, h);
      // The spare space is halved to centre the picture: in column 1 the cell starts at 2 + 194 =
      // 196, and a width of 173 adds 19 / 2 = 9, giving 205.
      const int left = kGap + (cell % kColumns) * (kCellWidth + kGap) + (kCellWidth - w) / 2;
      const int top = kGap + (cell / kColumns) * (kCellHeight + kGap) + (kCellHeight - h) / 2;
      for (int y = 0; y < h; ++y) {
        std::copy_n(small.at(0, y), static_cast<std::size_t>(w) * 3,
                    &sheet.pixels[(static_cast<std::size_t>(top + y) *
                                       static_cast<std::size_t>(sheet.width) +
                                   static_cast<std::size_t>(left)) *
                                  3]);
      }
    }
  }
  return sheet;
}

}  // namespace zn::assetgen
