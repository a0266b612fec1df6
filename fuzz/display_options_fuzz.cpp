// The display options file read over the file-system interface, from a folder that holds
// only the fuzzed display.json.
#include "core/app_data_dir.hpp"
#include "fuzz_support.hpp"
#include "memory_file_system.hpp"
#include "platform/cpu.hpp"
#include "shell/display_options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zn::platform::SystemOverrides overrides;
  overrides.environment["LOCALAPPDATA"] = "/fuzz";
  const zn::platform::ScopedSystemOverrides local(overrides);
  const std::string path = zn::platform::join_path(*zn::app_data_dir(), zn::OPTIONS_FILE_NAME);
  zn::fuzz::MemoryFileSystem files;
  files.files[path].assign(data, data + size);
  const zn::Options loaded = zn::load_options(files);
  if (loaded != zn::Options{}) {
    zn::fuzz::require(zn::fuzz::is_json(zn::fuzz::input(data, size)),
                      "options are only read from valid JSON");
  }
  zn::fuzz::require(zn::save_options(!loaded.sanctuary, loaded.hide_extra, files).has_value(),
                    "options save into a folder that takes them");
  zn::fuzz::require(zn::load_options(files) == zn::Options{!loaded.sanctuary, loaded.hide_extra},
                    "saved options read back");
  zn::fuzz::require(files.files.size() == 1, "a save leaves no temporary file");
  return 0;
}
