#include "app/recorded_session.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/png_decode.hpp"

namespace zn {
namespace {

using Json = nlohmann::json;

std::optional<std::vector<std::uint8_t>> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    return std::nullopt;
  }
  return bytes;
}

FrameTruth frame_truth(const Json& j) {
  FrameTruth t;
  t.kind = j.at("kind").get<std::string>();
  t.dungeon = j.at("dungeon").get<bool>();
  t.file = j.at("file").get<std::string>();
  if (const auto it = j.find("templates"); it != j.end()) {
    for (const Json& p : *it) {
      t.templates.push_back({p.at("index").get<std::uint64_t>(), p.at("scale").get<double>(),
                             p.at("x").get<double>(), p.at("y").get<double>()});
    }
  }
  if (const auto it = j.find("player"); it != j.end() && it->is_array()) {
    t.player = Point{(*it)[0].get<float>(), (*it)[1].get<float>()};
    t.view_scale = j.at("view_scale").get<double>();
    t.template_index = j.at("template").get<std::uint64_t>();
  }
  if (const auto it = j.find("minimap_file"); it != j.end()) {
    t.minimap_file = it->get<std::string>();
    t.minimap_box = j.at("minimap_box").get<std::array<std::uint32_t, 4>>();
  }
  return t;
}

}  // namespace

std::expected<RecordedSession, std::string> load_recorded_session(const std::string& folder) {
  const auto text = read_bytes(folder + "/truth.json");
  if (!text) return std::unexpected("cannot read " + folder + "/truth.json");
  RecordedSession session;
  try {
    const Json document = Json::parse(text->begin(), text->end());
    session.frames_per_second = document.at("frames_per_second").get<int>();
    session.width = document.at("width").get<std::uint32_t>();
    session.height = document.at("height").get<std::uint32_t>();
    for (const Json& frame : document.at("frames")) session.frames.push_back(frame_truth(frame));
  } catch (const Json::exception& e) {
    return std::unexpected(folder + "/truth.json: " + e.what());
  }
  if (session.frames.empty() || session.frames_per_second <= 0 || session.width == 0 ||
      session.height == 0) {
    return std::unexpected(folder + "/truth.json: no frames");
  }
  for (const FrameTruth& frame : session.frames) {
    for (const std::optional<std::string>& name : {std::optional(frame.file), frame.minimap_file}) {
      if (!name || session.pictures.contains(*name)) continue;
      const auto bytes = read_bytes(folder + "/" + *name);
      auto picture = bytes ? decode_png_rgba(*bytes) : std::nullopt;
      if (!picture) return std::unexpected("cannot decode " + folder + "/" + *name);
      session.pictures.emplace(*name, std::move(*picture));
    }
    const RgbaImage& full = session.pictures.at(frame.file);
    if (full.width != session.width || full.height != session.height) {
      return std::unexpected(frame.file + " is not " + std::to_string(session.width) + " x " +
                             std::to_string(session.height));
    }
  }
  return session;
}

RgbaImage compose_frame(const RecordedSession& session, std::size_t frame) {
  const FrameTruth& truth = session.frames[frame];
  RgbaImage picture = session.pictures.at(truth.file);
  if (!truth.minimap_file) return picture;
  const RgbaImage& corner = session.pictures.at(*truth.minimap_file);
  const auto [x, y, w, h] = truth.minimap_box;
  const std::uint32_t rows =
      std::min({h, corner.height, picture.height - std::min(y, picture.height)});
  const std::uint32_t cols =
      std::min({w, corner.width, picture.width - std::min(x, picture.width)});
  for (std::uint32_t r = 0; r < rows; ++r) {
    std::copy_n(&corner.pixels[std::size_t{r} * corner.width * 4], std::size_t{cols} * 4,
                &picture.pixels[(std::size_t{y + r} * picture.width + x) * 4]);
  }
  return picture;
}

}  // namespace zn
