// assetgen: makes the embedded assets from the synthetic world or from given pictures.
#include "assetgen/asset_set.hpp"
#include "assetgen/contact_sheet.hpp"
#include "assetgen/difficulty_check.hpp"
#include "assetgen/master_picture.hpp"
#include "assetgen/picture_files.hpp"
#include "assetgen/preview.hpp"
#include "assetgen/screen.hpp"
#include "assetgen/screen_sequence.hpp"
#include "assetgen/screen_session.hpp"
#include "assetgen/screen_truth.hpp"
#include "assetgen/world.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>

namespace {

using namespace zn::assetgen;

constexpr const char* kUsage =
    "usage:\n"
    "  assetgen --out DIR [--seed N]        write every asset made from the synthetic world\n"
    "  assetgen --check [--seed N]          print figures on how hard the data is\n"
    "  assetgen world --out DIR [--seed N]  write the synthetic world's master pictures and route "
    "data\n"
    "  assetgen build --map MAP.png --minimap MINIMAP.png --routes ROUTES.json --out DIR [--apron "
    "PX]\n"
    "                                       write every asset made from the given pictures\n"
    "  assetgen preview --out DIR [--seed N] write small pictures of the world and two templates\n"
    "  assetgen screen --kind tabmap|play|loading|dungeon --seed N --out FILE.png [--width W "
    "--height H]\n"
    "          [--blur S] [--noise S] [--gamma G] [--brightness B] [--tint S] [--vignette S] "
    "[--fog S]\n"
    "          [--icons S] [--filter nearest|bilinear|lanczos] [--resample S] [--panels S]\n"
    "                                       write a game screen and its ground truth (FILE.json)\n"
    "  assetgen screen --sequence walk|pan|session --seed N --out DIR\n"
    "                                       write a numbered screen series and DIR/truth.json\n"
    "  assetgen screen --sheet FILE.png     write the contact sheet of the development screens\n"
    "  assetgen --help                      print this\n";

constexpr const char* KNOWN_OPTIONS[] = {
    "out",    "seed",   "map",      "minimap", "routes",     "apron", "kind",     "width",
    "height", "blur",   "noise",    "gamma",   "brightness", "tint",  "vignette", "fog",
    "icons",  "filter", "resample", "panels",  "sequence",   "sheet"};

int usage_error(const std::string& message) {
  std::fprintf(stderr,
               "assetgen: %s\nusage: assetgen [COMMAND] [--OPTION VALUE]...  (assetgen --help "
               "lists them)\n",
               message.c_str());
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "assetgen: %s\n", message.c_str());
  return 1;
}

template <class T>
std::optional<T> number(const std::map<std::string, std::string>& options, const std::string& key,
                        T fallback) {
  const auto it = options.find(key);
  if (it == options.end()) {
    return fallback;
  }
  T value{};
  const auto [end, ec] =
      std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
  if (ec != std::errc() || end != it->second.data() + it->second.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<Distortion> distortion_from(const std::map<std::string, std::string>& options) {
  Distortion d;
  const std::pair<const char*, double*> knobs[] = {
      {"blur", &d.blur},     {"noise", &d.noise},
      {"gamma", &d.gamma},   {"brightness", &d.brightness},
      {"tint", &d.tint},     {"vignette", &d.vignette},
      {"fog", &d.fog},       {"icons", &d.icons},
      {"panels", &d.panels}, {"resample", &d.resample}};
  for (const auto& [name, value] : knobs) {
    const auto given = number<double>(options, name, *value);
    if (!given) {
      return std::nullopt;
    }
    *value = *given;
  }
  if (const auto it = options.find("filter"); it != options.end()) {
    if (it->second == "nearest") {
      d.filter = ResampleFilter::nearest;
    } else if (it->second == "bilinear") {
      d.filter = ResampleFilter::bilinear;
    } else if (it->second == "lanczos") {
      d.filter = ResampleFilter::lanczos;
    } else {
      return std::nullopt;
    }
  }
  return d;
}

int screen_command(std::map<std::string, std::string>& options) {
  if (options.contains("sheet")) {
    const auto saved = save_png_file(screen_contact_sheet(), options["sheet"]);
    return saved ? 0 : fail(saved.error());
  }
  if (!options.contains("out") || !options.contains("seed")) {
    return usage_error("screen needs --out and --seed (or --sheet FILE.png)");
  }
  const auto seed_option = number<std::uint64_t>(options, "seed", 0);
  if (!seed_option) {
    return usage_error("--seed takes a whole number, not " + options["seed"]);
  }
  const std::uint64_t seed = *seed_option;
  if (options.contains("sequence")) {
    const std::string& name = options["sequence"];
    if (name == "session") {
      const auto written = write_session(screen_world(), seed, options["out"]);
      return written ? 0 : fail(written.error());
    }
    if (name != "walk" && name != "pan") {
      return usage_error("--sequence takes walk, pan or session, not " + name);
    }
    const auto written =
        write_sequence(screen_world(), name == "walk" ? SequenceKind::walk : SequenceKind::pan,
                       seed, options["out"]);
    return written ? 0 : fail(written.error());
  }
  const auto kind = parse_screen_kind(options.contains("kind") ? options["kind"] : "");
  if (!kind) return usage_error("screen needs --kind tabmap, play, loading or dungeon");
  const auto distortion = distortion_from(options);
  if (!distortion) {
    return usage_error("each distortion takes a number; --filter nearest, bilinear or lanczos");
  }
  ScreenRequest request{*kind, seed, {}, {}, *distortion};
  if (options.contains("width") && options.contains("height")) {
    request.width = number<int>(options, "width", 0);
    request.height = number<int>(options, "height", 0);
    if (!request.width || !request.height || *request.width < 400 || *request.height < 300 ||
        *request.width > 8192 || *request.height > 8192) {
      return fail("width and height must be 400 x 300 to 8192 x 8192");
    }
  }
  const auto saved = save_screen(render_screen(screen_world(), request), options["out"]);
  return saved ? 0 : fail(saved.error());
}

}  // namespace

int main(int argc, char** argv) {
  std::string command;
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--check") {
      command = "check";
    } else if (arg.rfind("--", 0) == 0) {
      const std::string key = arg.substr(2);
      if (std::find(std::begin(KNOWN_OPTIONS), std::end(KNOWN_OPTIONS), key) ==
          std::end(KNOWN_OPTIONS)) {
        return usage_error("unknown option " + arg);
      }
      if (i + 1 == argc) return usage_error(arg + " needs a value");
      options[key] = argv[++i];
    } else if (command.empty()) {
      command = arg;
    } else {
      return usage_error("unexpected argument " + arg);
    }
  }
  if (!command.empty() && command != "check" && command != "screen" && command != "world" &&
      command != "build" && command != "preview") {
    return usage_error("unknown command " + command);
  }
  if (command == "screen") {
    return screen_command(options);
  }
  const auto seed_option = number<std::uint64_t>(options, "seed", kDefaultSeed);
  const auto apron_option = number<int>(options, "apron", 0);
  if (!seed_option || !apron_option) {
    return usage_error("--seed and --apron take a whole number");
  }
  const std::uint64_t seed = *seed_option;
  if (command.empty() && options.contains("out")) {
    const auto assets = generate_assets(seed);
    if (!assets) {
      return fail(assets.error());
    }
    if (auto written = write_assets(*assets, options["out"]); !written) {
      return fail(written.error());
    }
    return 0;
  }
  if (command == "world" && options.contains("out")) {
    const World world(seed);
    const auto pictures = render_master(world);
    if (!pictures) {
      return fail(pictures.error());
    }
    if (auto saved =
            save_map_pictures(*pictures, atlas_document(world.layout(), seed), options["out"]);
        !saved) {
      return fail(saved.error());
    }
    std::printf("apron: %d pixels\n", kMasterApron);
    return 0;
  }
  if (command == "build" && options.contains("map") && options.contains("minimap") &&
      options.contains("routes") && options.contains("out")) {
    const auto pictures = load_map_pictures(options["map"], options["minimap"], *apron_option);
    if (!pictures) {
      return fail(pictures.error());
    }
    const auto routes = load_route_data(options["routes"]);
    if (!routes) {
      return fail(routes.error());
    }
    const auto assets = build_assets(*pictures, *routes);
    if (!assets) {
      return fail(assets.error());
    }
    if (auto written = write_assets(*assets, options["out"]); !written) {
      return fail(written.error());
    }
    return 0;
  }
  if (command == "check") {
    const auto synthetic = generate_synthetic(seed);
    if (!synthetic) {
      return fail(synthetic.error());
    }
    std::fputs(describe(check_difficulty(synthetic->pictures, synthetic->assets, synthetic->atlas))
                   .c_str(),
               stdout);
    return 0;
  }
  if (command == "preview" && options.contains("out")) {
    const auto synthetic = generate_synthetic(seed);
    if (!synthetic) {
      return fail(synthetic.error());
    }
    if (auto written = write_previews(synthetic->pictures, synthetic->assets, synthetic->atlas,
                                      options["out"]);
        !written) {
      return fail(written.error());
    }
    return 0;
  }
  if (command == "build") return usage_error("build needs --map, --minimap, --routes and --out");
  return usage_error((command.empty() ? std::string("assets") : command) + " need --out DIR");
}
