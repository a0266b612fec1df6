#include "minimap_eval/walk_evaluation.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>

#include "assetgen/encoding.hpp"
#include "core/cancel_flag.hpp"
#include "core/png_decode.hpp"
#include "core/screen_rect.hpp"
#include "core/template_set.hpp"
#include "minimap/landmark_cache.hpp"
#include "minimap/minimap_registration.hpp"
#include "minimap/minimap_session.hpp"
#include "minimap/tab_map_context.hpp"
#include "minimap/template_geometry.hpp"
#include "minimap_eval/sequence_file.hpp"
#include "platform/threads.hpp"
#include "tabmap/register_tab_map.hpp"
#include "vision/default_minimap_rect.hpp"
#include "vision/screen_classification.hpp"

namespace zn::eval {
namespace {

using Clock = std::chrono::steady_clock;

// Frame time shared by the session and the registration thread.
class SimulatedClock {
 public:
  MonotonicInstant now() const { return base_ + std::chrono::nanoseconds(offset_.load()); }
  void set(double seconds) {
    offset_.store(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
  }

 private:
  MonotonicInstant base_{std::chrono::hours(1)};
  std::atomic<std::int64_t> offset_{0};
};

// What the walk shows on one frame, as the vision loop would see it.
struct PreparedFrame {
  bool play = false;
  RgbaImage crop;  // the minimap square of a play frame
  std::optional<Point> player;
  std::uint64_t template_index = 0;
  double view_scale = 0;
  TabMapContextHandle context;          // a Tab-map look registered on this frame
  std::optional<Point> hint;            // the player's position the look showed, whole-map units
  std::vector<std::uint64_t> around;    // the route areas around it, nearest route path first
  std::optional<std::uint64_t> locked;  // the player's route when the look tells it
  bool failed_look = false;             // a Tab-map look no registration was accepted for
};

// The minimap square of a play capture: the square of the rectangle's shorter side, centred.
RgbaImage minimap_crop(const CapturedFrame& frame) {
  const PixelRect p = norm_rect_to_pixels(frame.width, frame.height, default_minimap_rect(frame));
  const std::uint32_t side = std::min(p.width, p.height);
  return crop(frame, p.x + (p.width - side) / 2, p.y + (p.height - side) / 2, side, side);
}

std::vector<std::uint64_t> route_templates() {
  std::vector<std::uint64_t> routes;
  const TemplateSet& templates = template_set();
  for (std::uint64_t t = 0; t < templates.size(); ++t) {
    if (templates[t].name != SANCTUARY_OVERVIEW) routes.push_back(t);
  }
  return routes;
}

std::vector<std::uint64_t> all_templates() {
  std::vector<std::uint64_t> all(template_set().size());
  for (std::uint64_t t = 0; t < all.size(); ++t) all[t] = t;
  return all;
}

Point to_whole_map(const NormRect& b, float u, float v) {
  return {b.x + u * b.width, b.y + v * b.height};
}

// The routes whose areas hold the point with a margin of 8%, nearest route path first.
std::vector<std::uint64_t> routes_around(Point p) {
  const TemplateSet& templates = template_set();
  std::vector<std::uint64_t> around;
  for (const std::uint64_t t : route_templates()) {
    const NormRect& b = templates[t].bounds;
    const float u = (p.x - b.x) / b.width;
    const float v = (p.y - b.y) / b.height;
    if (u >= -0.08f && u <= 1.08f && v >= -0.08f && v <= 1.08f) around.push_back(t);
  }
  std::ranges::stable_sort(around, [&](std::uint64_t a, std::uint64_t b) {
    return compare_by_path_distance(p, a, b, templates);
  });
  return around;
}

// The Tab-map look registered as the vision loop would, the player's marker (taken from the
// ground truth: marker detection belongs to the vision loop) mapped through it.
void register_look(const CapturedFrame& frame, Point marker, TabMapContextHandle& context,
                   PreparedFrame& out) {
  const RankedMatch ranked =
      register_tab_map(frame, all_templates(), POLARITY_EITHER, CancelFlag{});
  if (!is_accepted(ranked)) return;
  const MatchCandidate& reg = ranked.best;
  const TerrainTemplate& t = template_set()[reg.template_index];
  const float h = reg.scale * (static_cast<float>(frame.width) / static_cast<float>(frame.height)) /
                  std::max(t.aspect, 0.1f);
  const float u = (marker.x - reg.x) / reg.scale;
  const float v = (marker.y - reg.y) / h;
  if (u < -0.15f || u > 1.15f || v < -0.15f || v > 1.15f) return;
  const Point player = to_whole_map(t.bounds, u, v);
  out.around = routes_around(player);
  if (out.around.size() == 1) {
    out.locked = out.around[0];
  } else if (std::ranges::find(out.around, reg.template_index) != out.around.end()) {
    out.locked = reg.template_index;
  }
  const std::optional<std::uint64_t> target =
      out.locked ? out.locked : (out.around.empty() ? std::nullopt : std::optional(out.around[0]));
  TabMapContextHandle built = update_tab_map_context(frame, reg, target, context);
  out.hint = player;
  if (!built) return;
  context = built;
  out.context = built;
}

std::expected<std::vector<PreparedFrame>, std::string> prepare(const std::filesystem::path& folder,
                                                               const SequenceTruth& truth,
                                                               const WalkOptions& options) {
  std::vector<PreparedFrame> frames;
  TabMapContextHandle context;
  bool look_registered = false;
  const std::size_t count =
      std::min(truth.frames.size(), options.max_frames.value_or(truth.frames.size()));
  for (std::size_t i = 0; i < count; ++i) {
    const SequenceFrame& f = truth.frames[i];
    const auto bytes = assetgen::read_file(folder / f.file);
    if (!bytes) return std::unexpected(bytes.error());
    const std::optional<RgbaImage> image = decode_png_rgba(*bytes);
    if (!image) return std::unexpected((folder / f.file).string() + ": not a PNG picture");
    PreparedFrame& out = frames.emplace_back();
    const ScreenKind kind = classify_screen(*image);
    if (kind == ScreenKind::in_game) {
      out.play = true;
      out.crop = minimap_crop(*image);
      out.player = f.player;
      out.template_index = f.template_index;
      out.view_scale = f.view_scale;
      look_registered = false;
    } else if (kind == ScreenKind::world_map && options.context && !look_registered && f.marker) {
      // The same picture is not searched again within 3 s: one attempt per look.
      register_look(*image, *f.marker, context, out);
      look_registered = true;
      out.failed_look = !out.hint.has_value();
    }
  }
  return frames;
}

// Distance in minimap widths, y measured in the view's own height.
std::optional<double> error_widths(const MatchCandidate& fix, const PreparedFrame& frame) {
  const TemplateSet& templates = template_set();
  if (!frame.player || fix.template_index >= templates.size() ||
      frame.template_index >= templates.size()) {
    return std::nullopt;
  }
  const TerrainTemplate& from = templates[fix.template_index];
  const TerrainTemplate& truth = templates[frame.template_index];
  const Point p = to_whole_map(from.bounds, fix.x, fix.y);
  const auto d = [](float v) { return static_cast<double>(v); };
  const double width = frame.view_scale * d(truth.bounds.width);
  const double height = frame.view_scale * static_cast<double>(truth.width) /
                        static_cast<double>(truth.height) * d(truth.bounds.height);
  return std::hypot(d(p.x - frame.player->x) / width, d(p.y - frame.player->y) / height);
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Counts kept by the registration thread; read after it has been joined.
struct ThreadCounts {
  std::size_t tab_stage_fixes = 0;
  std::size_t per_template_fixes = 0;
  std::size_t empty_replies = 0;
  std::size_t stale_jobs = 0;
  std::vector<double> tab_stage_ms;
  std::vector<double> per_template_ms;
};

MinimapRegistrationStages counting_stages(const SimulatedClock& clock, ThreadCounts& counts,
                                          bool& staged) {
  MinimapRegistrationStages stages = default_minimap_registration_stages();
  stages.now = [&clock] { return clock.now(); };
  stages.tab_map_stage = [inner = stages.tab_map_stage, &counts, &staged](
                             const MinimapJob& job, const TabMapContext& context) {
    staged = true;
    const Clock::time_point start = Clock::now();
    const MatchCandidate fix = inner(job, context);
    counts.tab_stage_ms.push_back(ms_since(start));
    if (fix.kind != PlaneKind::none) ++counts.tab_stage_fixes;
    return fix;
  };
  stages.per_template_stage = [inner = stages.per_template_stage, &counts, &staged](
                                  const MinimapJob& job, std::vector<TemplateTrackState>& states,
                                  const JobEpoch& epoch, MonotonicInstant now) {
    staged = true;
    const Clock::time_point start = Clock::now();
    const MatchCandidate fix = inner(job, states, epoch, now);
    counts.per_template_ms.push_back(ms_since(start));
    ++(fix.kind != PlaneKind::none ? counts.per_template_fixes : counts.empty_replies);
    return fix;
  };
  return stages;
}

}  // namespace

std::expected<WalkResult, std::string> evaluate_walk(const std::filesystem::path& folder,
                                                     const WalkOptions& options) {
  const auto truth = read_sequence_truth(folder);
  if (!truth) return std::unexpected(truth.error());
  const auto frames = prepare(folder, *truth, options);
  if (!frames) return std::unexpected(frames.error());

  WalkResult result;
  result.sequence = folder.string();
  SimulatedClock clock;
  ThreadCounts counts;
  auto epoch = std::make_shared<JobEpoch>(0);
  std::atomic<int> in_flight{0};
  auto [jobs, queue] = make_bounded_channel<MinimapJob>(1);
  LandmarkFolder landmarks;
  if (options.app_data) landmarks = landmark_cache_folder(options.app_data->string());
  auto thread = platform::start_named_thread(
      "zn-minimap-registration", platform::WORKER_STACK_RESERVATION,
      [&, receiver = std::make_shared<Receiver<MinimapJob>>(std::move(queue))] {
        bool staged = false;
        MinimapRegistrar registrar(landmarks, epoch, counting_stages(clock, counts, staged));
        while (std::optional<MinimapJob> job = receiver->receive()) {
          staged = false;
          registrar.serve(std::move(*job));
          if (!staged) ++counts.stale_jobs;
          in_flight.fetch_sub(1);
        }
      });
  if (!thread) return std::unexpected(std::string("start minimap registration"));

  {
    const MinimapLink link{std::move(jobs), epoch};
    std::optional<MinimapSession> session;
    // What the vision loop's region hint would hold.
    TabMapContextHandle context;
    std::optional<Point> hint;
    MonotonicInstant hint_at;
    std::vector<std::uint64_t> around;
    std::optional<std::uint64_t> locked;

    std::optional<double> first_play;
    const Clock::time_point real_start = Clock::now();
    for (std::size_t i = 0; i < frames->size(); ++i) {
      const PreparedFrame& frame = (*frames)[i];
      const double t = static_cast<double>(i) / truth->frames_per_second;
      std::this_thread::sleep_until(real_start + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(t)));
      clock.set(t);
      if (frame.hint) {
        // A registered look replaces the region hint, with or without a context.
        context = frame.context;
        hint = frame.hint;
        hint_at = clock.now();
        around = frame.around;
        locked = frame.locked;
        if (frame.context) ++result.contexts;
      } else if (frame.failed_look) {
        ++result.failed_looks;
      }
      if (!frame.play) {
        session.reset();  // the vision loop drops the session on every other screen
        continue;
      }
      if (!first_play) first_play = t;
      result.play_seconds += 1.0 / truth->frames_per_second;
      if (!session) {
        // Without a look the player has picked the route by hand.
        std::vector<std::uint64_t> candidates = locked ? std::vector{*locked} : around;
        if (!options.context || candidates.empty()) {
          candidates = {frame.template_index};
          if (options.context) ++result.manual_sessions;
        }
        session.emplace(candidates, hint, hint_at, context, link);
      }
      const std::uint64_t epoch_before = session->epoch;
      const std::optional<MonotonicInstant> job_before = session->last_job_at;
      const Clock::time_point start = Clock::now();
      const MinimapStepResult r = step_minimap_session(*session, frame.crop, link);
      result.step_ms.push_back(ms_since(start));
      if (session->epoch != epoch_before) ++result.resets;
      if (session->last_job_at != job_before && session->last_job_at) {
        ++result.jobs;
        result.max_jobs_in_flight = std::max(result.max_jobs_in_flight, in_flight.fetch_add(1) + 1);
      }
      const bool position = r.fix.kind != PlaneKind::none;
      if (position && !result.first_fix_s) result.first_fix_s = t - *first_play;
      if (result.first_fix_s) {
        ++result.frames_after_fix;
        if (position) ++result.positions_after_fix;
      }
      if (position && r.status == MINIMAP_MATCHED) ++result.matched_frames;
      if (position) locked = r.fix.template_index;
      std::optional<double> error;
      if (position) error = error_widths(r.fix, frame);
      if (error) {
        result.errors.push_back(*error);
        if (*error > FALSE_FIX_WIDTHS) ++result.false_fixes;
      }
      if (options.trace) {
        std::fprintf(stderr,
                     "frame %zu status %d template %llu x %.4f y %.4f scale %.4f score %.3f error "
                     "%.3f epoch %llu\n",
                     i, position ? int{r.status} : -1,
                     static_cast<unsigned long long>(r.fix.template_index),
                     static_cast<double>(r.fix.x), static_cast<double>(r.fix.y),
                     static_cast<double>(r.fix.scale), static_cast<double>(r.fix.score),
                     error.value_or(-1.0), static_cast<unsigned long long>(session->epoch));
      }
    }
  }
  thread->join();
  result.tab_stage_fixes = counts.tab_stage_fixes;
  result.per_template_fixes = counts.per_template_fixes;
  result.empty_replies = counts.empty_replies;
  result.stale_jobs = counts.stale_jobs;
  result.tab_stage_ms = std::move(counts.tab_stage_ms);
  result.per_template_ms = std::move(counts.per_template_ms);
  return result;
}

}  // namespace zn::eval
