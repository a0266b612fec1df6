// zlib streams (RFC 1950) and gzip members (RFC 1952), inflated piece by piece or whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zn {

inline constexpr std::size_t INFLATE_BUFFER_SIZE = 32 * 1024;

// gzip's header and its checksum and length trailer are checked.
enum class Framing : std::uint8_t { zlib, gzip };

// Inflates one zlib stream through a fixed 32 KiB window, so the output is never held whole.
// Bytes after the end of the stream are ignored.
class InflateStream {
 public:
  explicit InflateStream(std::span<const std::uint8_t> compressed, Framing framing = Framing::zlib);
  ~InflateStream();
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  // The next piece of output, valid until the next call; empty at the end or after an error.
  std::span<const std::uint8_t> read();
  // Set when the stream is corrupt or ends early.
  const std::optional<std::string>& error() const { return error_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::optional<std::string> error_;
};

// The whole inflated stream, or the reason it does not inflate.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> inflate_all(
    std::span<const std::uint8_t> compressed, Framing framing = Framing::zlib);

}  // namespace zn
