// The ground truth of a screen as JSON, and a screen written as FILE.png and FILE.json.
#pragma once

#include "assetgen/atlas_document.hpp"
#include "assetgen/screen.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace zn::assetgen {

Json truth_json(const ScreenTruth& truth);

std::expected<void, std::string> save_png_file(const Picture& picture,
                                               const std::filesystem::path& path,
                                               int compression_level = 9);
std::expected<void, std::string> save_json_file(const Json& json,
                                                const std::filesystem::path& path);
// FILE.png and, beside it, FILE.json.
std::expected<void, std::string> save_screen(const Screen& screen,
                                             const std::filesystem::path& png_path);

}  // namespace zn::assetgen
