/*
 * Compresses a known byte sequence and unpacks it again, piece by piece through InflateStream and
 * in one call through inflate_all; both must give the original back. The second test damages the
 * compressed bytes in several ways and expects inflate_all to return a matching message instead of
 * data.
 */
#include "core/inflate.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/zlib_fixture.hpp"

namespace zn {
namespace {

// Several windows' worth of poorly compressible bytes.
std::vector<std::uint8_t> sample_bytes() {
  // The extra 123 bytes keep the length from being a whole number of windows, so the end of the
  // data does not fall on a window boundary.
  std::vector<std::uint8_t> bytes(3 * INFLATE_BUFFER_SIZE + 123);
  std::uint32_t state = 12345;
  for (auto& b : bytes) {
    // The fixed start value and the wrapping 32-bit arithmetic give the same bytes on every run.
    // The top byte is used because the low bits of such a generator repeat after short cycles.
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

TEST(InflateStream, HandsOutTheWholeStreamInPiecesOfAtMostOneWindow) {
  const auto original = sample_bytes();
  auto compressed = test::zlib_compress(original);
  compressed.push_back(0xAB);  // bytes after the stream's end are not read
  InflateStream stream(compressed);
  std::vector<std::uint8_t> joined;
  for (auto piece = stream.read(); !piece.empty(); piece = stream.read()) {
    EXPECT_LE(piece.size(), INFLATE_BUFFER_SIZE);
    joined.insert(joined.end(), piece.begin(), piece.end());
  }
  // An empty piece ended the loop; this tells a finished stream from one that stopped on an error.
  EXPECT_FALSE(stream.error());
  EXPECT_EQ(joined, original);
  EXPECT_EQ(inflate_all(compressed), original);
}

TEST(InflateStream, DamagedStreamsAreErrors) {
  const auto compressed = test::zlib_compress(sample_bytes());
  const auto flipped = [&compressed](std::size_t index) {
    auto bytes = compressed;
    // Flipping all eight bits guarantees that the byte changes, whatever it was.
    bytes.at(index) ^= 0xFF;
    return bytes;
  };
  // Byte 0 is part of the zlib header, and the last byte is part of the checksum that closes the
  // stream.
  const auto bad_header = flipped(0);
  const auto bad_checksum = flipped(compressed.size() - 1);
  // Only the last checksum byte is missing, so the compressed data itself is complete, yet the
  // stream must still count as cut short.
  const std::vector<std::uint8_t> truncated(compressed.begin(), compressed.end() - 1);
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string error;
  } cases[] = {
      {"empty", {}, "unexpected end of compressed stream"},
      {"truncated", truncated, "unexpected end of compressed stream"},
      {"bad header", bad_header, "incorrect header check"},
      {"bad checksum", bad_checksum, "incorrect data check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto inflated = inflate_all(c.bytes);
    ASSERT_FALSE(inflated.has_value());
    EXPECT_EQ(inflated.error(), c.error);
  }
}

}  // namespace
}  // namespace zn
