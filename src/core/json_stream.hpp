// Reading a JSON document straight from a zlib stream (the text is never held whole) or from
// text in memory, one event at a time, into typed readers. Error messages name the line and column
// of the inflated text at which reading stopped.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "core/inflate.hpp"

namespace zn {

using JsonScalar =
    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string>;

struct JsonEvent {
  enum class Kind { value, begin_object, begin_array, key, end_object, end_array };
  Kind kind = Kind::value;
  JsonScalar value;  // the scalar of a value event, the text of a key event
};

class ValueReader;

// What a reader does with an event. A reader reads exactly one JSON value; it may open a
// child reader for the next value, pass the current event on to a new child, or hand the
// whole value, starting with the current event, to a reader that takes its place.
struct Reaction {
  enum class Kind { consumed, finished, open_child, pass_to_child, replace_with, failed };
  Kind kind = Kind::consumed;
  std::unique_ptr<ValueReader> child;
  std::string error;
};

class ValueReader {
 public:
  virtual ~ValueReader() = default;
  virtual Reaction on(JsonEvent& event) = 0;
};

Reaction consumed();
Reaction finished();
Reaction open_child(std::unique_ptr<ValueReader> child);
Reaction pass_to_child(std::unique_ptr<ValueReader> child);
Reaction replace_with(std::unique_ptr<ValueReader> successor);
Reaction failed(std::string error);

// Reads the stream's one JSON value with `root`; only white space may follow it.
[[nodiscard]] std::expected<void, std::string> read_json_stream(InflateStream& stream,
                                                                std::unique_ptr<ValueReader> root);
// The same for text held in memory.
[[nodiscard]] std::expected<void, std::string> read_json_text(std::span<const std::uint8_t> text,
                                                              std::unique_ptr<ValueReader> root);

}  // namespace zn
