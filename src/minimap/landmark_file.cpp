#include "minimap/landmark_file.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <memory>

#include "core/internal_error.hpp"
#include "core/json_readers.hpp"
#include "core/json_stream.hpp"

namespace zn {
namespace {

constexpr float MIN_CENTRE = -0.15f;
constexpr float MAX_CENTRE = 1.15f;
constexpr float MIN_SPAN = 0.04f;
constexpr float SPAN_LIMIT = 0.5f;

// What the file holds before its checks: any number of terrain entries.
struct LandmarkRecord {
  float cx = 0;
  float cy = 0;
  float span = 0;
  std::vector<std::uint8_t> terrain;
};

class ByteReader final : public ValueReader {
 public:
  explicit ByteReader(std::uint8_t& out) : out_(out) {}
  Reaction on(JsonEvent& event) override {
    if (event.kind == JsonEvent::Kind::value) {
      if (const auto* u = std::get_if<std::uint64_t>(&event.value); u != nullptr && *u <= 255) {
        out_ = static_cast<std::uint8_t>(*u);
        return finished();
      }
      if (const auto* i = std::get_if<std::int64_t>(&event.value);
          i != nullptr && *i >= 0 && *i <= 255) {
        out_ = static_cast<std::uint8_t>(*i);
        return finished();
      }
    }
    return invalid_type(event, "u8");
  }

 private:
  std::uint8_t& out_;
};

std::unique_ptr<ValueReader> read_byte(std::uint8_t& out) {
  return std::make_unique<ByteReader>(out);
}

constexpr std::array<RecordField<LandmarkRecord>, 4> LANDMARK_FIELDS{{
    {"cx", [](LandmarkRecord& r) { return read_f32(r.cx); }},
    {"cy", [](LandmarkRecord& r) { return read_f32(r.cy); }},
    {"span", [](LandmarkRecord& r) { return read_f32(r.span); }},
    {"terrain", [](LandmarkRecord& r) { return read_list<std::uint8_t>(r.terrain, read_byte); }},
}};

bool centre_in_range(float v) { return v >= MIN_CENTRE && v <= MAX_CENTRE; }

void append_number(std::string& out, float value) {
  char text[32];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace

std::expected<std::string, std::string> serialize_landmark(const StoredLandmark& landmark) {
  if (!std::isfinite(landmark.cx) || !std::isfinite(landmark.cy) || !std::isfinite(landmark.span)) {
    return std::unexpected("landmark with a number that is not finite");
  }
  std::string out = "{\"cx\":";
  append_number(out, landmark.cx);
  out += ",\"cy\":";
  append_number(out, landmark.cy);
  out += ",\"span\":";
  append_number(out, landmark.span);
  out += ",\"terrain\":[";
  for (std::size_t k = 0; k < landmark.terrain.size(); ++k) {
    if (k > 0) out += ',';
    out += std::to_string(landmark.terrain[k]);
  }
  out += "]}";
  return out;
}

std::vector<std::uint8_t> expect_finite_landmark(
    const std::expected<std::string, std::string>& serialized) {
  if (!serialized) internal_error("finite landmark");
  return {serialized->begin(), serialized->end()};
}

std::optional<StoredLandmark> parse_landmark(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > MAX_LANDMARK_FILE_SIZE) return std::nullopt;
  LandmarkRecord record;
  if (!read_json_text(bytes,
                      read_record<LandmarkRecord>("struct Landmark", LANDMARK_FIELDS, record))) {
    return std::nullopt;
  }
  // NaN fails every comparison below.
  if (record.terrain.size() != LANDMARK_CELLS || !centre_in_range(record.cx) ||
      !centre_in_range(record.cy) || !(record.span >= MIN_SPAN && record.span < SPAN_LIMIT)) {
    return std::nullopt;
  }
  StoredLandmark landmark{{}, record.cx, record.cy, record.span};
  std::copy(record.terrain.begin(), record.terrain.end(), landmark.terrain.begin());
  return landmark;
}

}  // namespace zn
