/*
 * Decompresses through zlib into a fixed window that read() refills and returns as a view. Input
 * moves from pending to zlib in chunks, the next one when zlib has used up the last. The end of
 * the stream or an error makes later reads return nothing, which ends the loop in inflate_all;
 * that function then looks at error() to tell the two apart.
 */
#include "core/inflate.hpp"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

namespace zn {

struct InflateStream::State {
  z_stream z{};
  bool open = false;
  bool finished = false;
  std::span<const std::uint8_t> pending;  // input not yet handed to zlib
  std::array<std::uint8_t, INFLATE_BUFFER_SIZE> window{};

  void refill() {
    // zlib counts input in 32-bit units.
    const std::size_t take =
        std::min<std::size_t>(pending.size(), std::numeric_limits<uInt>::max());
    z.next_in = pending.data();
    z.avail_in = static_cast<uInt>(take);
    pending = pending.subspan(take);
  }
};

InflateStream::InflateStream(std::span<const std::uint8_t> compressed, Framing framing)
    : state_(std::make_unique<State>()) {
  state_->pending = compressed;
  // 16 more window bits ask zlib for the gzip framing.
  const int window_bits = framing == Framing::gzip ? 16 + MAX_WBITS : MAX_WBITS;
  // On failure open stays false, so the destructor skips inflateEnd, and error_ makes read()
  // return nothing.
  if (inflateInit2(&state_->z, window_bits) != Z_OK) {
    error_ = "zlib could not start";
    return;
  }
  state_->open = true;
}

InflateStream::~InflateStream() {
  if (state_->open) inflateEnd(&state_->z);
}

std::span<const std::uint8_t> InflateStream::read() {
  State& s = *state_;
  if (error_ || s.finished) return {};
  s.z.next_out = s.window.data();
  s.z.avail_out = static_cast<uInt>(s.window.size());
  // Repeats until at least one byte is written, since callers take an empty piece for the end.
  while (s.z.avail_out == s.window.size()) {
    if (s.z.avail_in == 0) s.refill();
    const int status = inflate(&s.z, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      s.finished = true;
      break;
    }
    // With room for output, no progress means the input ran out.
    if (status == Z_BUF_ERROR) {
      error_ = "unexpected end of compressed stream";
      break;
    }
    if (status != Z_OK) {
      error_ = s.z.msg != nullptr ? s.z.msg : "corrupt compressed stream";
      break;
    }
  }
  // Bytes written before an error are still returned; the next call then returns nothing.
  return {s.window.data(), s.window.size() - s.z.avail_out};
}

std::expected<std::vector<std::uint8_t>, std::string> inflate_all(
    std::span<const std::uint8_t> compressed, Framing framing) {
  InflateStream stream(compressed, framing);
  std::vector<std::uint8_t> out;
  for (auto piece = stream.read(); !piece.empty(); piece = stream.read()) {
    out.insert(out.end(), piece.begin(), piece.end());
  }
  if (stream.error()) return std::unexpected(*stream.error());
  return out;
}

}  // namespace zn
