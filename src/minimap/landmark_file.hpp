// One learned landmark and its file: compact JSON written by us, read back from disk as
// outside input that must pass its checks before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "minimap/landmark_descriptor.hpp"

namespace zn {

inline constexpr std::size_t MAX_LANDMARK_FILE_SIZE = 8191;

struct StoredLandmark {
  LandmarkDescriptor terrain{};
  float cx = 0;  // the minimap's centre, fractions of the template's width and height
  float cy = 0;
  float span = 0;  // the minimap's width as a fraction of the template's width
};

// {"cx":..,"cy":..,"span":..,"terrain":[..]} with the shortest decimals that read back as the
// same f32; fails on a number JSON cannot hold.
[[nodiscard]] std::expected<std::string, std::string> serialize_landmark(
    const StoredLandmark& landmark);
// The bytes of a serialisation that cannot fail for the landmarks we learn; an internal
// error otherwise.
std::vector<std::uint8_t> expect_finite_landmark(
    const std::expected<std::string, std::string>& serialized);

// The landmark of a file's bytes when they are a landmark object or four-element array that
// passes the checks (1024 bytes of terrain, centre in [-0.15, 1.15], span in [0.04, 0.5)).
std::optional<StoredLandmark> parse_landmark(std::span<const std::uint8_t> bytes);

}  // namespace zn
