// The display options file read over the file-system interface, from a folder that holds
// only the fuzzed display.json.
#include <map>

#include "core/app_data_dir.hpp"
#include "fuzz_support.hpp"
#include "platform/cpu.hpp"
#include "shell/display_options.hpp"

namespace {

class OneFileSystem final : public zn::platform::FileSystem {
 public:
  std::map<std::string, std::vector<std::uint8_t>> files;

  std::optional<std::vector<std::string>> list_folder(const std::string&) override {
    std::vector<std::string> names;
    for (const auto& [path, bytes] : files) names.push_back(path.substr(path.rfind('/') + 1));
    return names;
  }
  std::optional<zn::platform::PathStatus> path_status(const std::string& path) override {
    const auto it = files.find(path);
    if (it == files.end()) return zn::platform::PathStatus{};
    return zn::platform::PathStatus{zn::platform::PathKind::regular_file, it->second.size()};
  }
  std::optional<std::vector<std::uint8_t>> read_file(const std::string& path,
                                                     std::size_t max_bytes) override {
    const auto it = files.find(path);
    if (it == files.end() || it->second.size() > max_bytes) return std::nullopt;
    return it->second;
  }
  std::expected<void, zn::platform::SystemErrorCode> create_folders(const std::string&) override {
    return {};
  }
  std::expected<void, zn::platform::SystemErrorCode> write_file(
      const std::string& path, std::span<const std::uint8_t> bytes) override {
    files[path].assign(bytes.begin(), bytes.end());
    return {};
  }
  std::expected<void, zn::platform::SystemErrorCode> rename_replacing(
      const std::string& from, const std::string& to) override {
    auto node = files.extract(from);
    if (node.empty()) return std::unexpected(zn::platform::SystemErrorCode{2});
    files[to] = std::move(node.mapped());
    return {};
  }
  std::expected<void, zn::platform::SystemErrorCode> remove_file(const std::string& path) override {
    return files.erase(path) != 0 ? std::expected<void, zn::platform::SystemErrorCode>()
                                  : std::unexpected(zn::platform::SystemErrorCode{2});
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zn::platform::SystemOverrides overrides;
  overrides.environment["LOCALAPPDATA"] = "/fuzz";
  const zn::platform::ScopedSystemOverrides local(overrides);
  const std::string path = zn::platform::join_path(*zn::app_data_dir(), zn::OPTIONS_FILE_NAME);
  OneFileSystem files;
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
