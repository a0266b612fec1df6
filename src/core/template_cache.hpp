// The process-wide store of high-passed, full-size template planes, shared by every thread
// that matches: unbounded on a normal machine, the most recently used 24 in reduced mode.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/match_candidate.hpp"
#include "core/plane.hpp"
#include "core/template_set.hpp"

namespace zn {

inline constexpr std::size_t TEMPLATE_CACHE_LIMIT = 24;

struct TemplatePlaneKey {
  std::size_t template_index = 0;
  std::size_t radius = 0;               // of remove_local_mean
  PlaneKind kind = PlaneKind::feature;  // feature or luminance

  bool operator==(const TemplatePlaneKey&) const = default;
};

struct TemplatePlaneKeyHash {
  std::size_t operator()(const TemplatePlaneKey& key) const noexcept;
};

class TemplateCache {
 public:
  // The set must outlive the cache.
  explicit TemplateCache(const TemplateSet& templates) : templates_(templates) {}

  // The template's feature or luminance plane minus its local mean at the radius, weights 1,
  // built on the first request. Holds the cache's one mutex for the lookup and the building,
  // so other callers wait while a plane is built. The plane stays valid for its holders after
  // the cache lets go of it. An index past the set or kind none is an internal error.
  std::shared_ptr<const Plane> plane(std::size_t template_index, std::size_t radius,
                                     PlaneKind kind);

 private:
  std::shared_ptr<const Plane> lookup(const TemplatePlaneKey& key, bool reduced);
  std::shared_ptr<const Plane> build(const TemplatePlaneKey& key) const;

  const TemplateSet& templates_;
  std::mutex mutex_;
  // Least recently used at the front; kept only in reduced mode.
  std::deque<TemplatePlaneKey> recent_;
  std::unordered_map<TemplatePlaneKey, std::shared_ptr<const Plane>, TemplatePlaneKeyHash> planes_;
};

// The process-wide cache over template_set(), created on first use.
std::shared_ptr<const Plane> cached_template_plane(std::size_t template_index, std::size_t radius,
                                                   PlaneKind kind);

}  // namespace zn
