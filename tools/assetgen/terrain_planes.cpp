/*
 * Averages the map's pictures into grids of cells, fills the cells spoilt by marks from clean
 * terrain nearby, and derives a contrast-equalised plane from the result. Both template functions
 * follow that path; a route does it on a grid with a border and then cuts out the middle. The last
 * three functions flatten a finished template list into byte streams or one picture. Those outputs
 * carry few sizes of their own, so the same list in the same order should go to all three.
 */
#include "assetgen/terrain_planes.hpp"

#include "assetgen/route_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zn::assetgen {

namespace {

// In cells: a full window is 15 by 15, or 225 cells, and it shrinks at the grid's edges.
constexpr int kEqualiseRadius = 7;

// Luma times validity, and validity.
std::array<double, 2> pixel_valid_luma(const std::uint8_t* p) {
  // An invalid pixel adds zero to both values, so dividing the first average by the second gives
  // the mean of the valid pixels alone. With half a cell valid at luma 100, the averages are 50
  // and 0.5, which gives 100 again.
  const bool valid = valid_pixel(p);
  return {valid ? pixel_luma(p)[0] : 0.0, valid ? 1.0 : 0.0};
}

std::uint8_t to_byte(double v) {
  // The clamp comes before the cast, because narrowing 256 to a byte would wrap to 0.
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

Bytes to_bytes(const std::vector<double>& v) {
  Bytes out(v.size());
  std::transform(v.begin(), v.end(), out.begin(), to_byte);
  return out;
}

// Box sums over a grid with windows clamped at the edges.
class BoxSums {
 public:
  // Entry (x, y) of sums_ holds the total of the cells left of x and above y. The extra first row
  // and column stay zero, so windows touching the edge need no special case.
  BoxSums(const std::vector<double>& v, int width, int height)
      : w_(width), h_(height), sums_((width + 1) * (height + 1), 0.0) {
    for (int y = 0; y < height; ++y) {
      double row = 0.0;
      for (int x = 0; x < width; ++x) {
        row += v[static_cast<std::size_t>(y * width + x)];
        sums_[idx(x + 1, y + 1)] = sums_[idx(x + 1, y)] + row;
      }
    }
  }
  // Sum and cell count of the window of radius r around (x, y).
  std::pair<double, int> around(int x, int y, int r) const {
    // x1 and y1 are exclusive. At x = 0 with r = 2 the window runs from 0 to 3, so it counts 3
    // columns instead of 5.
    const int x0 = std::max(0, x - r), x1 = std::min(w_, x + r + 1);
    const int y0 = std::max(0, y - r), y1 = std::min(h_, y + r + 1);
    const double s =
        sums_[idx(x1, y1)] - sums_[idx(x0, y1)] - sums_[idx(x1, y0)] + sums_[idx(x0, y0)];
    return {s, (x1 - x0) * (y1 - y0)};
  }

 private:
  std::size_t idx(int x, int y) const { return static_cast<std::size_t>(y * (w_ + 1) + x); }
  int w_, h_;
  std::vector<double> sums_;
};

// Luma of the terrain per cell with icons and text left out: a cell that holds any masked
// pixel, and its neighbours (the dark outlines and halos around marks pass the validity
// test), takes the mean of the clean terrain around it.
std::vector<double> terrain_only_luma(const std::vector<double>& sums, int width, int height) {
  const std::size_t n = static_cast<std::size_t>(width * height);
  std::vector<double> weighted(n), valid(n, 1.0), out(n);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * width + x);
      // Each cell has two values: luma times validity at 2 * i and the valid share at 2 * i + 1. A
      // share of 0.98 or more passes as clean; a lower one clears the cell and its neighbours
      // inside the grid.
      if (sums[2 * i + 1] >= 0.98) {
        continue;
      }
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx;
          const int ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < width && ny < height) {
            valid[static_cast<std::size_t>(ny * width + nx)] = 0.0;
          }
        }
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    // Cleared cells hold zero here and in valid, so a window's weighted sum divided by its valid
    // sum is the mean of its clean cells.
    weighted[i] = valid[i] > 0.0 ? sums[2 * i] / std::max(sums[2 * i + 1], 1e-9) : 0.0;
  }
  const BoxSums weighted_sums(weighted, width, height);
  const BoxSums valid_sums(valid, width, height);
  double total_weighted = 0.0, total_valid = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    total_weighted += weighted[i];
    total_valid += valid[i];
  }
  // Used where even the widest window finds no clean cell: the mean of all clean cells, or
  // mid-grey if the grid has none.
  const double fallback = total_valid > 0.0 ? total_weighted / total_valid : 128.0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * width + x);
      if (valid[i] > 0.0) {
        out[i] = weighted[i];
        continue;
      }
      out[i] = fallback;
      // The smallest window with at least one clean cell wins, which keeps the fill local. It
      // reads weighted and not out, so filled cells don't feed each other and the scan order
      // doesn't matter.
      for (int r : {2, 5, 12}) {
        const double v = valid_sums.around(x, y, r).first;
        if (v >= 1.0) {
          out[i] = weighted_sums.around(x, y, r).first / v;
          break;
        }
      }
    }
  }
  return out;
}

}  // namespace

// Expresses each cell as its distance from the local mean in units of local spread, then maps that
// to a byte centred on 128. Two box tables, of values and of squares, make the cost per cell
// independent of the radius.
Bytes equalise_contrast(const std::vector<double>& luma, int width, int height, int radius) {
  std::vector<double> squares(luma.size());
  std::transform(luma.begin(), luma.end(), squares.begin(), [](double v) { return v * v; });
  const BoxSums sums(luma, width, height);
  const BoxSums square_sums(squares, width, height);
  Bytes out(luma.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto [s, count] = sums.around(x, y, radius);
      const double mean = s / count;
      const double variance =
          std::max(0.0, square_sums.around(x, y, radius).first / count - mean * mean);
      // The floor keeps flat sea and sand quiet instead of amplifying their faint grain.
      const double z =
          (luma[static_cast<std::size_t>(y * width + x)] - mean) / std::sqrt(variance + 49.0);
      // A cell 20 above its mean with variance 351 has z = 20 / sqrt(400) = 1 and becomes 168.
      // Beyond about 3.2 either way the byte saturates.
      out[static_cast<std::size_t>(y * width + x)] = to_byte(128.0 + 40.0 * z);
    }
  }
  return out;
}

// Covers the whole world rectangle and leaves context empty, which makes context_picture skip it.
TerrainTemplateData overview_template(const MapPictures& pictures) {
  TerrainTemplateData t;
  t.name = std::string(kOverviewName);
  t.width = kOverviewTemplateWidth;
  t.height = kOverviewTemplateHeight;
  t.aspect = static_cast<float>(kSanctuaryAspect);
  const WorldRect whole{0.0, 0.0, 1.0, 1.0};
  const auto masked =
      area_average<2>(pictures.map, pictures.frame, whole, t.width, t.height, pixel_valid_luma);
  const auto terrain = terrain_only_luma(masked, t.width, t.height);
  t.luminance = to_bytes(terrain);
  t.feature = equalise_contrast(terrain, t.width, t.height, kEqualiseRadius);
  return t;
}

TerrainTemplateData route_template(const MapPictures& pictures, const std::string& name,
                                   const WorldRect& bounds) {
  TerrainTemplateData t;
  t.name = name;
  t.width = kRouteTemplateWidth;
  t.height = kRouteTemplateHeight;
  t.aspect = static_cast<float>(kRouteAspect);
  // With the border the grid is 320 by 221 cells.
  const int tw = t.width + 2 * kContextBorder;
  const int th = t.height + 2 * kContextBorder;
  const WorldRect area = context_rect(bounds);
  const auto masked = area_average<2>(pictures.map, pictures.frame, area, tw, th, pixel_valid_luma);
  const auto terrain = terrain_only_luma(masked, tw, th);
  t.context = to_bytes(terrain);
  // Equalising the bordered grid gives the inner edge cells full windows of real terrain, since
  // the border of 40 exceeds the radius of 7. Equalising after the cut would clip them.
  const Bytes feature = equalise_contrast(terrain, tw, th, kEqualiseRadius);
  for (int y = 0; y < t.height; ++y) {
    // The first inner cell is row 40, column 40, at index 40 * 320 + 40 = 12840.
    const std::size_t from = static_cast<std::size_t>((y + kContextBorder) * tw + kContextBorder);
    t.luminance.insert(t.luminance.end(), t.context.begin() + static_cast<std::ptrdiff_t>(from),
                       t.context.begin() + static_cast<std::ptrdiff_t>(from) + t.width);
    t.feature.insert(t.feature.end(), feature.begin() + static_cast<std::ptrdiff_t>(from),
                     feature.begin() + static_cast<std::ptrdiff_t>(from) + t.width);
  }
  return t;
}

namespace {

// Low byte first, whatever the host's byte order: 320 gives 0x40, 0x01. Higher bits are dropped,
// so values must stay below 65536.
void put_u16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put_u32(Bytes& out, std::uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

}  // namespace

// After the four-letter tag and the count, each record holds name length, name, width, height,
// aspect and the feature plane. The plane has no length field, so it must be exactly width *
// height bytes for a reader to find the next record.
Bytes terrain_container(const std::vector<TerrainTemplateData>& templates) {
  Bytes out{'M', 'T', 'Z', 'N'};
  put_u32(out, static_cast<std::uint32_t>(templates.size()));
  for (const TerrainTemplateData& t : templates) {
    put_u16(out, static_cast<std::uint32_t>(t.name.size()));
    out.insert(out.end(), t.name.begin(), t.name.end());
    put_u16(out, static_cast<std::uint32_t>(t.width));
    put_u16(out, static_cast<std::uint32_t>(t.height));
    std::uint32_t aspect_bits = 0;
    // Copies the float's bit pattern; a cast would convert the value to an integer.
    std::memcpy(&aspect_bits, &t.aspect, 4);
    put_u32(out, aspect_bits);
    out.insert(out.end(), t.feature.begin(), t.feature.end());
  }
  return out;
}

// The planes follow each other with no header, so splitting them needs the sizes and order from
// elsewhere, such as terrain_container's records.
Bytes luminance_stream(const std::vector<TerrainTemplateData>& templates) {
  Bytes out;
  for (const TerrainTemplateData& t : templates) {
    out.insert(out.end(), t.luminance.begin(), t.luminance.end());
  }
  return out;
}

Picture context_picture(const std::vector<TerrainTemplateData>& templates) {
  Picture picture;
  picture.channels = 1;
  for (const TerrainTemplateData& t : templates) {
    if (t.context.empty()) {
      continue;
    }
    // Tiles are stacked downwards, so all of them must share one width; two route tiles make 320
    // by 442.
    picture.width = t.width + 2 * kContextBorder;
    picture.height += t.height + 2 * kContextBorder;
    picture.pixels.insert(picture.pixels.end(), t.context.begin(), t.context.end());
  }
  return picture;
}

}  // namespace zn::assetgen
