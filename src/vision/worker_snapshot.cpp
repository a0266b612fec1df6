#include "vision/worker_snapshot.hpp"

namespace zn {

bool same_shown_content(const WorkerSnapshot& a, const WorkerSnapshot& b) {
  return a.window == b.window && a.screen_kind == b.screen_kind && a.status == b.status &&
         a.region_name == b.region_name && a.tab_map == b.tab_map && a.minimap == b.minimap;
}

}  // namespace zn
