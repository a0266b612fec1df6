/*
 * Builds high-passed template planes on demand and shares them between callers. plane() checks the
 * request and holds the mutex while lookup() finds or builds the entry, so two threads asking for
 * the same plane do not both build it. In reduced mode recent_ orders the keys from least to most
 * recently used and limits planes_; otherwise planes_ just grows and recent_ is left as it is.
 */
#include "core/template_cache.hpp"

#include <algorithm>

#include "core/internal_error.hpp"
#include "core/local_mean.hpp"
#include "core/low_power.hpp"

namespace zn {

std::size_t TemplatePlaneKeyHash::operator()(const TemplatePlaneKey& key) const noexcept {
  std::size_t h = std::hash<std::size_t>{}(key.template_index);
  h = h * 31 + std::hash<std::size_t>{}(key.radius);
  return h * 31 + static_cast<std::size_t>(key.kind);
}

std::shared_ptr<const Plane> TemplateCache::plane(std::size_t template_index, std::size_t radius,
                                                  PlaneKind kind) {
  // Asked before locking: its first call may run the low-power decision with its own lock.
  const bool reduced = reduced_mode();
  if (template_index >= templates_.size()) {
    internal_error("template plane requested for a template of the template set");
  }
  if (kind == PlaneKind::none) internal_error("template plane requested for a plane kind");
  const std::lock_guard lock(mutex_);
  return lookup({template_index, radius, kind}, reduced);
}

std::shared_ptr<const Plane> TemplateCache::lookup(const TemplatePlaneKey& key, bool reduced) {
  if (reduced) {
    if (planes_.size() > recent_.size()) {
      // Entries made while the cache was unbounded: start again as a bounded cache.
      planes_.clear();
      recent_.clear();
    } else {
      recent_.erase(std::remove(recent_.begin(), recent_.end(), key), recent_.end());
    }
    recent_.push_back(key);
    // The front is the key unused for longest. Erasing it drops only the cache's reference, so a
    // caller that still holds the plane keeps it alive.
    if (recent_.size() > TEMPLATE_CACHE_LIMIT) {
      planes_.erase(recent_.front());
      recent_.pop_front();
    }
  }
  if (const auto hit = planes_.find(key); hit != planes_.end()) return hit->second;
  auto built = build(key);
  planes_.emplace(key, built);
  return built;
}

std::shared_ptr<const Plane> TemplateCache::build(const TemplatePlaneKey& key) const {
  const TerrainTemplate& terrain = templates_[key.template_index];
  const auto& values = key.kind == PlaneKind::feature ? terrain.feature : terrain.luminance;
  // Weight 1 throughout marks every template cell as valid for the local mean.
  const Plane source{values, std::vector<float>(values.size(), 1.0f), terrain.width,
                     terrain.height};
  return std::make_shared<const Plane>(remove_local_mean(source, key.radius));
}

std::shared_ptr<const Plane> cached_template_plane(std::size_t template_index, std::size_t radius,
                                                   PlaneKind kind) {
  // Created on first use and deliberately not destroyed, so the cache stays usable while other
  // static objects are torn down at exit.
  static TemplateCache& cache = *new TemplateCache(template_set());
  return cache.plane(template_index, radius, kind);
}

}  // namespace zn
