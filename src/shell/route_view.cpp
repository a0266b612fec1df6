#include "shell/route_view.hpp"

#include <algorithm>

#include "shell/map_colours.hpp"
#include "shell/map_geometry.hpp"

namespace zn {

using platform::CanvasPoint;
using platform::CanvasRect;
using platform::CanvasResult;

namespace {

CanvasRect dot_box(CanvasPoint centre, float radius) {
  return {centre.x - radius, centre.y - radius, 2 * radius, 2 * radius};
}

void draw_dot(MapPainter& painter, CanvasRect box, std::uint32_t fill, float outline_width) {
  painter.set_brush(fill);
  painter.fill_ellipse(box);
  painter.set_pen(map_colour::OUTLINE, outline_width);
  painter.draw_ellipse(box);
}

void draw_path(MapPainter& painter, const std::vector<CanvasPoint>& path, float outline_width,
               std::uint32_t colour, float width) {
  if (path.size() < 2) return;
  painter.set_pen(map_colour::OUTLINE, outline_width);
  painter.draw_lines(path);
  painter.set_pen(colour, width);
  painter.draw_lines(path);
}

void draw_whole_map_paths(MapPainter& painter, const Atlas& atlas, std::uint64_t shown,
                          float height) {
  for (std::size_t i = 0; i < atlas.routes.size(); ++i) {
    const NormRect& b = atlas.routes[i].boundsInSanctuary;
    const auto path = route_path_points(atlas.routes[i], {b.x * MAP_DRAWING_WIDTH, b.y * height},
                                        {b.width * MAP_DRAWING_WIDTH, b.height * height});
    const bool selected = i == shown;
    if (path.size() >= 3) {
      painter.set_brush(selected ? map_colour::SELECTED_AREA : map_colour::OTHER_AREA);
      painter.fill_polygon(path);
    }
    draw_path(painter, path, 5.5f, selected ? map_colour::SELECTED_PATH : map_colour::PATH, 3.0f);
  }
}

void draw_whole_map_sites(MapPainter& painter, const Atlas& atlas, CanvasRect view) {
  for (const Route& route : atlas.routes) {
    const NormRect& b = route.boundsInSanctuary;
    for (const Point& r : route.routePoints) {
      const CanvasPoint c{view.x + view.width * b.x + view.width * b.width * r.x,
                          view.y + view.height * b.y + view.height * b.height * r.y};
      draw_dot(painter, dot_box(c, 3.2f), map_colour::WHOLE_MAP_SITE, 1.3f);
    }
  }
}

void draw_route_sites(MapPainter& painter, const Route& route, CanvasRect view) {
  const auto on_canvas = [&view](Point p) {
    return CanvasPoint{view.x + view.width * p.x, view.y + view.height * p.y};
  };
  if (route.waypointPos) {
    const CanvasPoint c = on_canvas(*route.waypointPos);
    const CanvasPoint pin[] = {
        {c.x, c.y - 8}, {c.x + 8, c.y}, {c.x, c.y + 8}, {c.x - 8, c.y}, {c.x, c.y - 8}};
    painter.set_brush(map_colour::WAYPOINT);
    painter.fill_polygon(pin);
    painter.set_pen(map_colour::OUTLINE, 2.0f);
    painter.draw_lines(pin);
    painter.set_brush(map_colour::OUTLINE);
    painter.fill_ellipse(dot_box(c, 2.0f));
  }
  for (const Point& r : route.routePoints) {
    draw_dot(painter, dot_box(on_canvas(r), 5.2f), map_colour::ROUTE_SITE, 2.2f);
  }
}

}  // namespace

CanvasResult draw_route_view(MapPainter& painter, const Atlas& atlas, const RenderRequest& request,
                             std::optional<RegionImage>& region_image) {
  const Route& route = atlas.routes[request.route];
  const float height =
      map_drawing_height(request.overview ? atlas.sanctuaryAspectRatio : route.aspectRatio);
  if (auto ok = painter.begin_frame(request.view_w / MAP_DRAWING_WIDTH, request.view_h / height,
                                    request.view_x, request.view_y);
      !ok) {
    return ok;
  }
  if (request.show_image) {
    const std::string_view key =
        request.overview ? std::string_view(WHOLE_MAP_PICTURE_KEY) : std::string_view(route.id);
    if (auto ok = load_region_image(region_image, key); !ok) return ok;
    painter.draw_image(*region_image, {0, 0, MAP_DRAWING_WIDTH, height});
  }
  if (request.overview) {
    draw_whole_map_paths(painter, atlas, request.route, height);
  } else {
    draw_path(painter, route_path_points(route, {0, 0}, {MAP_DRAWING_WIDTH, height}), 8.5f,
              map_colour::PATH, 4.6f);
  }
  if (auto ok = painter.reset_transform(); !ok) return ok;

  const CanvasRect view{request.view_x, request.view_y, request.view_w, request.view_h};
  if (request.show_extra) draw_extra_sites(painter, atlas, request.route, request.overview, view);
  if (request.overview) {
    draw_whole_map_sites(painter, atlas, view);
  } else {
    draw_route_sites(painter, route, view);
  }
  return {};
}

void draw_extra_sites(MapPainter& painter, const Atlas& atlas, std::uint64_t route, bool overview,
                      CanvasRect view) {
  const auto whole_map = sanctuary_transform(atlas.routes, route, overview, view);
  if (!whole_map || route >= atlas.routes.size()) return;
  const float right = static_cast<float>(painter.width()) + 5;
  const float bottom = static_cast<float>(painter.height()) + 5;
  for (const VornakSite& site : atlas.vornakSites) {
    const bool shown =
        overview
            ? site.routeIds.empty()
            : std::none_of(site.routeIds.begin(), site.routeIds.end(),
                           [&](const std::string& id) { return id == atlas.routes[route].id; });
    if (!shown) continue;
    const CanvasPoint c{site.position.x * whole_map->width + whole_map->x,
                        site.position.y * whole_map->height + whole_map->y};
    if (c.x < -5 || c.x >= right || c.y < -5 || c.y >= bottom) continue;
    draw_dot(painter, dot_box(c, overview ? 2.4f : 3.3f), map_colour::EXTRA_SITE, 1.4f);
  }
}

}  // namespace zn
