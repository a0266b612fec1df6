#include "core/atlas.hpp"

#include <array>
#include <utility>

#include "core/embedded_assets.hpp"
#include "core/json_readers.hpp"

namespace zn {
namespace {

using Reader = std::unique_ptr<ValueReader>;

const RecordField<Point> point_fields[] = {
    {"x", [](Point& p) { return read_f32(p.x); }},
    {"y", [](Point& p) { return read_f32(p.y); }},
};

Reader read_point(Point& out) { return read_record<Point>("struct Point", point_fields, out); }

const RecordField<NormRect> rect_fields[] = {
    {"x", [](NormRect& r) { return read_f32(r.x); }},
    {"y", [](NormRect& r) { return read_f32(r.y); }},
    {"width", [](NormRect& r) { return read_f32(r.width); }},
    {"height", [](NormRect& r) { return read_f32(r.height); }},
};

Reader read_rect(NormRect& out) {
  return read_record<NormRect>("struct NormRect", rect_fields, out);
}

class OptionalPointReader final : public ValueReader {
 public:
  explicit OptionalPointReader(std::optional<Point>& out) : out_(out) {}
  Reaction on(JsonEvent& event) override {
    if (event.kind == JsonEvent::Kind::value &&
        std::holds_alternative<std::nullptr_t>(event.value)) {
      out_.reset();
      return finished();
    }
    return replace_with(read_point(out_.emplace()));
  }

 private:
  std::optional<Point>& out_;
};

Reader read_points(std::vector<Point>& out) { return read_list<Point>(out, read_point); }

const RecordField<Route> route_fields[] = {
    {"id", [](Route& r) { return read_text(r.id); }},
    {"name", [](Route& r) { return read_text(r.name); }},
    {"aspectRatio", [](Route& r) { return read_f32(r.aspectRatio); }},
    {"isLoop", [](Route& r) { return read_bool(r.isLoop); }},
    {"boundsInSanctuary", [](Route& r) { return read_rect(r.boundsInSanctuary); }},
    {"waypointPos",
     [](Route& r) -> Reader { return std::make_unique<OptionalPointReader>(r.waypointPos); },
     false},
    {"routePoints", [](Route& r) { return read_points(r.routePoints); }},
    {"pathVertices", [](Route& r) { return read_points(r.pathVertices); }},
};

Reader read_route(Route& out) { return read_record<Route>("struct Route", route_fields, out); }

// A site's position stands flat in its object: every key but "routeIds" is held back and the
// position is read from the held-back "x" and "y" once the object has ended.
class SiteReader final : public ValueReader {
 public:
  explicit SiteReader(VornakSite& out) : out_(out) {}

  Reaction on(JsonEvent& event) override {
    if (!open_) {
      if (event.kind != JsonEvent::Kind::begin_object) {
        return invalid_type(event, "struct VornakSite");
      }
      open_ = true;
      return consumed();
    }
    if (event.kind == JsonEvent::Kind::key) {
      const auto& key = std::get<std::string>(event.value);
      if (key == "routeIds") {
        if (route_ids_seen_) return failed(duplicate_field(key));
        route_ids_seen_ = true;
        return open_child(read_text_list(out_.routeIds));
      }
      if (key != "x" && key != "y") return open_child(skip_value());
      held_.push_back({key, {}});
      return open_child(hold_value(held_.back().first_event));
    }
    if (!route_ids_seen_) return failed(missing_field("routeIds"));
    return read_position();
  }

 private:
  struct HeldValue {
    std::string key;
    JsonEvent first_event;
  };

  Reaction read_position() {
    std::array<bool, 2> seen{};
    for (HeldValue& held : held_) {
      const std::size_t field = held.key == "x" ? 0 : 1;
      if (seen[field]) return failed(duplicate_field(held.key));
      seen[field] = true;
      float& coordinate = field == 0 ? out_.position.x : out_.position.y;
      Reaction number = read_f32(coordinate)->on(held.first_event);
      if (number.kind == Reaction::Kind::failed) return number;
    }
    if (!seen[0]) return failed(missing_field("x"));
    if (!seen[1]) return failed(missing_field("y"));
    return finished();
  }

  VornakSite& out_;
  bool open_ = false;
  bool route_ids_seen_ = false;
  std::vector<HeldValue> held_;
};

Reader read_site(VornakSite& out) { return std::make_unique<SiteReader>(out); }

const RecordField<Atlas> atlas_fields[] = {
    {"vornakSites", [](Atlas& a) { return read_list<VornakSite>(a.vornakSites, read_site); }},
    {"routes", [](Atlas& a) { return read_list<Route>(a.routes, read_route); }},
    {"sanctuaryAspectRatio", [](Atlas& a) { return read_f32(a.sanctuaryAspectRatio); }},
};

}  // namespace

std::expected<Atlas, std::string> load_atlas() {
  return load_atlas(embedded_asset("atlas.json.zlib"));
}

std::expected<Atlas, std::string> load_atlas(std::span<const std::uint8_t> compressed) {
  Atlas atlas;
  InflateStream stream(compressed);
  auto read = read_json_stream(stream, read_record<Atlas>("struct Atlas", atlas_fields, atlas));
  if (!read) return std::unexpected(std::move(read.error()));
  return atlas;
}

}  // namespace zn
