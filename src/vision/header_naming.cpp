#include "vision/header_naming.hpp"

#include <string>

#include "vision/label_text.hpp"

namespace zn {
namespace {

constexpr std::size_t MIN_NAME_CHARACTERS = 2;

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string without_suffix(std::string name) {
  const std::string_view suffix = WAYPOINT_SUFFIX;
  for (std::size_t at = name.find(suffix); at != std::string::npos; at = name.find(suffix, at)) {
    name.erase(at, suffix.size());
  }
  return name;
}

}  // namespace

std::optional<NamedTemplate> next_template_named_in_text(const TemplateSet& templates,
                                                         std::size_t from,
                                                         std::string_view normalized_text) {
  for (std::size_t i = from; i < templates.size(); ++i) {
    const std::string name = normalize_label_text(without_suffix(templates[i].waypoint_name));
    if (character_count(name) >= MIN_NAME_CHARACTERS &&
        normalized_text.find(name) != std::string_view::npos) {
      return NamedTemplate{&templates[i], i};
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> template_named_by_header(const TemplateSet& templates,
                                                      std::string_view text) {
  const std::string normalized = normalize_label_text(text);
  std::vector<std::uint64_t> named;
  for (auto next = next_template_named_in_text(templates, 0, normalized); next;
       next = next_template_named_in_text(templates, next->index + 1, normalized)) {
    named.push_back(next->index);
  }
  if (named.empty()) {
    for (std::uint64_t i = 0; i < templates.size(); ++i) {
      const std::string region = normalize_label_text(templates[i].region);
      if (!region.empty() && normalized.find(region) != std::string::npos) named.push_back(i);
    }
  }
  if (named.size() != 1) return std::nullopt;
  return named.front();
}

}  // namespace zn
