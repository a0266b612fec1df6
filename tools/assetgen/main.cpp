// assetgen: makes the embedded assets from the synthetic world or from given pictures.
#include "assetgen/asset_set.hpp"
#include "assetgen/difficulty_check.hpp"
#include "assetgen/master_picture.hpp"
#include "assetgen/picture_files.hpp"
#include "assetgen/preview.hpp"
#include "assetgen/world.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using namespace zn::assetgen;

constexpr const char* kUsage =
    "usage:\n"
    "  assetgen --out DIR [--seed N]        write every asset made from the synthetic world\n"
    "  assetgen --check [--seed N]          print figures on how hard the data is\n"
    "  assetgen world --out DIR [--seed N]  write the synthetic world's master pictures and route data\n"
    "  assetgen build --map MAP.png --minimap MINIMAP.png --routes ROUTES.json --out DIR [--apron PX]\n"
    "                                       write every asset made from the given pictures\n"
    "  assetgen preview --out DIR [--seed N] write small pictures of the world and two templates\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "assetgen: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command;
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--check") {
      command = "check";
    } else if (arg.rfind("--", 0) == 0 && i + 1 < argc) {
      options[arg.substr(2)] = argv[++i];
    } else if (command.empty() && arg.rfind("--", 0) != 0) {
      command = arg;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  const std::uint64_t seed = options.contains("seed") ? std::stoull(options["seed"]) : kDefaultSeed;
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
    if (auto saved = save_map_pictures(*pictures, atlas_document(world.layout(), seed), options["out"]); !saved) {
      return fail(saved.error());
    }
    std::printf("apron: %d pixels\n", kMasterApron);
    return 0;
  }
  if (command == "build" && options.contains("map") && options.contains("minimap") && options.contains("routes") &&
      options.contains("out")) {
    const int apron = options.contains("apron") ? std::stoi(options["apron"]) : 0;
    const auto pictures = load_map_pictures(options["map"], options["minimap"], apron);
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
    const World world(seed);
    const auto pictures = render_master(world);
    if (!pictures) {
      return fail(pictures.error());
    }
    const Json atlas = atlas_document(world.layout(), seed);
    const auto assets = build_assets(*pictures, atlas);
    if (!assets) {
      return fail(assets.error());
    }
    std::fputs(describe(check_difficulty(*pictures, *assets, atlas)).c_str(), stdout);
    return 0;
  }
  if (command == "preview" && options.contains("out")) {
    MapPictures master;
    const auto assets = generate_assets(seed, &master);
    if (!assets) {
      return fail(assets.error());
    }
    if (auto written = write_previews(master, *assets, options["out"]); !written) {
      return fail(written.error());
    }
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
