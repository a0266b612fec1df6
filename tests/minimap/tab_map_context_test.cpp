#include "minimap/tab_map_context.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace zn {
namespace {

constexpr std::uint8_t kGround = 120;
constexpr std::uint8_t kMark = 20;

// Two route areas: the second lies inside the first's, as overlapping routes do.
TemplateSet two_routes() {
  TemplateSet templates(2);
  templates[0].name = "outer";
  templates[0].aspect = 1.7f;
  templates[0].bounds = {0.2f, 0.3f, 0.2f, 0.1f};
  templates[1].name = "inner";
  templates[1].aspect = 1.7f;
  templates[1].bounds = {0.25f, 0.32f, 0.1f, 0.05f};
  return templates;
}

MatchCandidate registration(std::uint64_t index, float scale, float x, float y) {
  MatchCandidate c;
  c.template_index = index;
  c.scale = scale;
  c.x = x;
  c.y = y;
  c.score = 0.6f;
  c.kind = PlaneKind::luminance;
  return c;
}

struct Mark {
  float x, y;  // capture pixels
};

// Flat ground with small dark squares centred on the marks.
CapturedFrame frame_with_marks(std::uint32_t width, std::uint32_t height,
                               const std::vector<Mark>& marks) {
  CapturedFrame frame{width, height,
                      std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t grey = kGround;
      for (const Mark& m : marks) {
        if (std::fabs(static_cast<float>(x) + 0.5f - m.x) <= 5 &&
            std::fabs(static_cast<float>(y) + 0.5f - m.y) <= 5) {
          grey = kMark;
        }
      }
      std::uint8_t* p = &frame.pixels[(std::size_t{y} * width + x) * 4];
      p[0] = p[1] = p[2] = grey;
    }
  }
  return frame;
}

float level0_at(const TabMapContext& context, float u, float v) {
  const Plane& plane = context.planes[0];
  const auto x = static_cast<std::size_t>(context.origin_x + u * context.cells_per_unit_x);
  const auto y = static_cast<std::size_t>(context.origin_y + v * context.cells_per_unit_y);
  return plane.values.at(y * plane.width + x);
}

// The registered template as the target: the crop takes 10% of the area on each side, the
// grid puts 0.6 cells on a pixel (300 across the area) and level 1 and 2 halve and quarter it.
TEST(TabMapContext, TargetIsTheRegisteredTemplate) {
  const TemplateSet templates = two_routes();
  const MatchCandidate reg = registration(0, 0.5f, 0.2f, 0.3f);
  const CapturedFrame frame = frame_with_marks(1000, 500, {});
  const TabMapContextHandle context = update_tab_map_context(frame, reg, 0, nullptr, templates);
  ASSERT_TRUE(context);
  // Crop (150, 120) to (750, 470): 600 x 350 pixels, 360 x 210 cells.
  EXPECT_EQ(context->planes[0].width, 360u);
  EXPECT_EQ(context->planes[0].height, 210u);
  EXPECT_EQ(context->planes[1].width, 180u);
  EXPECT_EQ(context->planes[1].height, 105u);
  EXPECT_EQ(context->planes[2].width, 90u);
  EXPECT_EQ(context->planes[2].height, 52u);
  EXPECT_FLOAT_EQ(context->origin_x, (0.2f * 1000 - 150) * 360 / 600);
  EXPECT_FLOAT_EQ(context->cells_per_unit_x, 0.5f * 1000 * 360 / 600);
  EXPECT_FLOAT_EQ(context->origin_y, (0.3f * 500 - 120) * 210 / 350);
  EXPECT_FLOAT_EQ(context->cells_per_unit_y, 0.5f * 2 / 1.7f * 500 * 210 / 350);
  EXPECT_EQ(context->template_index, 0u);
  EXPECT_EQ(context->registered_template, 0u);
  EXPECT_EQ(context->registered_scale, reg.scale);
  EXPECT_EQ(context->registered_x, reg.x);
  EXPECT_EQ(context->registered_y, reg.y);
  for (const Plane& level : context->planes) {
    EXPECT_EQ(level.values.size(), level.width * level.height);
    EXPECT_EQ(level.weights.size(), level.width * level.height);
  }
}

// Points of the target's raster map onto the cells that show them, for the registered
// template and for another route area placed through the whole map's bounds.
TEST(TabMapContext, MappingFindsTemplatePoints) {
  struct Case {
    const char* what;
    std::uint64_t target;
    float area_x, area_y, area_width, area_height;  // fractions of the 1200 x 800 capture
    float cells_per_unit_x;                         // 300, unless 0.6 cells a pixel bind
  };
  const float h = 0.6f * 1.5f / 1.7f;
  const Case cases[] = {
      {"registered", 0, 0.1f, 0.2f, 0.6f, h, 300},
      {"inside it", 1, 0.1f + 0.05f * 0.6f / 0.2f, 0.2f + 0.02f * h / 0.1f, 0.3f, h / 2,
       0.3f * 1200 * 0.6f},
  };
  const TemplateSet templates = two_routes();
  const MatchCandidate reg = registration(0, 0.6f, 0.1f, 0.2f);
  const Point points[] = {{0.2f, 0.3f}, {0.8f, 0.7f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Mark> marks;
    for (const Point& p : points) {
      marks.push_back(
          {(c.area_x + p.x * c.area_width) * 1200, (c.area_y + p.y * c.area_height) * 800});
    }
    const TabMapContextHandle context = update_tab_map_context(frame_with_marks(1200, 800, marks),
                                                               reg, c.target, nullptr, templates);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->template_index, c.target);
    EXPECT_NEAR(context->cells_per_unit_x, c.cells_per_unit_x, 0.5f);
    for (const Point& p : points) {
      EXPECT_NEAR(level0_at(*context, p.x, p.y), kMark, 0.5f) << p.x << ", " << p.y;
    }
    EXPECT_NEAR(level0_at(*context, 0.5f, 0.5f), kGround, 0.5f);
  }
}

// An area at the capture's left edge: the crop still starts at 2% of the width, so the
// template's origin lies left of the first cell.
TEST(TabMapContext, AreaAtTheLeftEdgeHasNegativeOrigin) {
  const TemplateSet templates = two_routes();
  const TabMapContextHandle context = update_tab_map_context(
      frame_with_marks(1000, 500, {}), registration(0, 0.5f, 0.01f, 0.3f), 0, nullptr, templates);
  ASSERT_TRUE(context);
  const float cells_per_pixel = static_cast<float>(context->planes[0].width) / (560 - 20);
  EXPECT_LT(context->origin_x, 0);
  EXPECT_NEAR(context->origin_x, (10 - 20) * cells_per_pixel, 1e-3f);
}

// A crop of 79 pixels is too narrow for a context; 80 is enough. The area lies at the right
// edge, so the crop runs from 85% to 97% of the capture's width.
TEST(TabMapContext, NarrowCropGivesNone) {
  const TemplateSet templates = two_routes();
  struct Case {
    std::uint32_t width;
    bool built;
  };
  for (const Case c : {Case{658, false}, Case{665, true}}) {
    const TabMapContextHandle context =
        update_tab_map_context(frame_with_marks(c.width, 600, {}),
                               registration(0, 0.5f, 0.9f, 0.3f), 0, nullptr, templates);
    EXPECT_EQ(context != nullptr, c.built) << c.width;
  }
}

// A registration that lies wholly off the capture, or a route area of zero width, gives no
// context rather than one that maps every point to a NaN.
TEST(TabMapContext, DegenerateAreaGivesNone) {
  TemplateSet templates = two_routes();
  const CapturedFrame frame = frame_with_marks(1000, 500, {});
  EXPECT_FALSE(
      update_tab_map_context(frame, registration(0, 0.5f, 1.2f, 0.3f), 0, nullptr, templates));
  EXPECT_FALSE(
      update_tab_map_context(frame, registration(0, 0.5f, -2.0f, 0.3f), 0, nullptr, templates));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(
      update_tab_map_context(frame, registration(0, nan, 0.2f, 0.3f), 0, nullptr, templates));
  templates[0].bounds.width = 0;
  EXPECT_FALSE(
      update_tab_map_context(frame, registration(0, 0.5f, 0.2f, 0.3f), 1, nullptr, templates));
}

// The same registration and target keep the current context; another target, another
// registration (by one ulp) or no target replace it.
TEST(TabMapContext, ReusesOnlyAnIdenticalRegistration) {
  const TemplateSet templates = two_routes();
  const CapturedFrame frame = frame_with_marks(1000, 500, {});
  const MatchCandidate reg = registration(0, 0.5f, 0.2f, 0.3f);
  const TabMapContextHandle first = update_tab_map_context(frame, reg, 0, nullptr, templates);
  ASSERT_TRUE(first);
  EXPECT_EQ(update_tab_map_context(frame, reg, 0, first, templates), first);

  const TabMapContextHandle other_target = update_tab_map_context(frame, reg, 1, first, templates);
  ASSERT_TRUE(other_target);
  EXPECT_NE(other_target, first);
  EXPECT_EQ(other_target->template_index, 1u);

  MatchCandidate moved = reg;
  moved.x = std::nextafter(reg.x, 1.0f);
  const TabMapContextHandle rebuilt = update_tab_map_context(frame, moved, 0, first, templates);
  ASSERT_TRUE(rebuilt);
  EXPECT_NE(rebuilt, first);
  EXPECT_EQ(rebuilt->registered_x, moved.x);

  EXPECT_FALSE(update_tab_map_context(frame, reg, std::nullopt, first, templates));
}

}  // namespace
}  // namespace zn
