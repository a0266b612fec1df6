#include "shell/display_options.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/app_data_dir.hpp"
#include "core/json_readers.hpp"
#include "core/json_stream.hpp"
#include "core/stale_temporary_files.hpp"
#include "platform/precise_sleep.hpp"

namespace zn {
namespace {

// Far above any file we write; keeps a stray huge file from being read whole.
constexpr std::size_t MAX_OPTIONS_FILE_SIZE = 1 << 20;
constexpr int RENAME_ATTEMPTS = 5;
constexpr std::uint32_t RENAME_RETRY_MS = 20;

constexpr std::array<RecordField<Options>, 2> OPTIONS_FIELDS{{
    {"sanctuary", [](Options& o) { return read_bool(o.sanctuary); }},
    {"hide_extra", [](Options& o) { return read_bool(o.hide_extra); }, false},
}};

[[nodiscard]] std::expected<void, platform::SystemErrorCode> rename_with_retries(
    platform::FileSystem& files, const std::string& from, const std::string& to) {
  for (int attempt = 1;; ++attempt) {
    auto renamed = files.rename_replacing(from, to);
    if (renamed || !platform::is_transient_rename_error(renamed.error()) ||
        attempt == RENAME_ATTEMPTS) {
      return renamed;
    }
    platform::sleep_precisely(RENAME_RETRY_MS);
  }
}

constexpr std::string_view TEMPORARY_STEM = "display-";

std::optional<std::uint32_t> temporary_file_owner(std::string_view name) {
  return temporary_file_writer(name, TEMPORARY_STEM);
}

std::optional<Options> parse_options(std::span<const std::uint8_t> bytes) {
  Options options;
  if (!read_json_text(bytes, read_record<Options>("struct Options", OPTIONS_FIELDS, options))) {
    return std::nullopt;
  }
  return options;
}

std::vector<std::uint8_t> serialize_options(const Options& options) {
  const auto word = [](bool value) { return value ? std::string_view("true") : "false"; };
  std::string text = "{\"sanctuary\":";
  text += word(options.sanctuary);
  text += ",\"hide_extra\":";
  text += word(options.hide_extra);
  text += '}';
  return {text.begin(), text.end()};
}

}  // namespace

Options load_options(platform::FileSystem& files) {
  const std::optional<std::string> folder = app_data_dir();
  if (!folder) return {};
  const std::string path = platform::join_path(*folder, OPTIONS_FILE_NAME);
  const auto status = files.path_status(path);
  if (!status || status->kind != platform::PathKind::regular_file ||
      status->size > MAX_OPTIONS_FILE_SIZE) {
    return {};
  }
  const auto bytes = files.read_file(path, MAX_OPTIONS_FILE_SIZE);
  if (!bytes) return {};
  return parse_options(*bytes).value_or(Options{});
}

std::expected<void, std::string> save_options(bool sanctuary, bool hide_extra,
                                              platform::FileSystem& files) {
  const std::optional<std::string> folder = app_data_dir();
  if (!folder) return std::unexpected(std::string("LOCALAPPDATA"));
  if (auto created = files.create_folders(*folder); !created) {
    return std::unexpected(platform::file_error_text(created.error()));
  }
  remove_stale_temporary_files(files, *folder, temporary_file_owner);
  const std::vector<std::uint8_t> bytes = serialize_options({sanctuary, hide_extra});
  const auto temporary = write_temporary_file(files, *folder, TEMPORARY_STEM, bytes);
  if (!temporary) return std::unexpected(platform::file_error_text(temporary.error()));
  const auto done =
      rename_with_retries(files, *temporary, platform::join_path(*folder, OPTIONS_FILE_NAME));
  if (done) return {};
  // An unmoved temporary file is of no use to anyone.
  (void)files.remove_file(*temporary);
  return std::unexpected(platform::file_error_text(done.error()));
}

}  // namespace zn
