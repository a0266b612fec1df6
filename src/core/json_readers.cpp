/*
 * Turns JSON events into typed values, one reader object per value being read. Scalar readers
 * check the type of a single event and store it through a reference to the caller's variable,
 * which must outlive the reader. RecordReaderBase reads a record from either an object or an array
 * and opens a child reader for each field, while its subclass supplies the keys, the required
 * flags and the child readers. Errors are returned as failed reactions without a position; the
 * code that delivers the events adds it.
 */
#include "core/json_readers.hpp"

#include <charconv>
#include <type_traits>

#include "core/narrow_f32.hpp"

namespace zn {
namespace {

// Writes the shortest text that reads back as the same double. A whole number gets ".0" so that it
// does not look like an integer: 5.0 gives "5", then "5.0", while 1e+30 is left alone. The 'n' in
// the search catches "nan" and "inf".
std::string format_double(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  std::string out(text, end);
  if (out.find_first_of(".en") == std::string::npos) out += ".0";
  return out;
}

// Integers are accepted as well and rounded to the nearest float, so 16777217 becomes 16777216.
// Null, booleans and strings give no number, and neither does a double that narrow_to_f32 turns
// down.
std::optional<float> json_f32(const JsonScalar& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<float>(*i);
  if (const auto* u = std::get_if<std::uint64_t>(&value)) return static_cast<float>(*u);
  if (const auto* d = std::get_if<double>(&value)) return narrow_to_f32(*d);
  return std::nullopt;
}

class F32Reader final : public ValueReader {
 public:
  explicit F32Reader(float& out) : out_(out) {}
  Reaction on(JsonEvent& event) override {
    const auto number = event.kind == JsonEvent::Kind::value ? json_f32(event.value) : std::nullopt;
    if (!number) return invalid_type(event, "f32");
    out_ = *number;
    return finished();
  }

 private:
  float& out_;
};

// A JSON string or boolean, taken as it is.
template <class T>
class ExactTypeReader final : public ValueReader {
 public:
  ExactTypeReader(T& out, std::string_view expected) : out_(out), expected_(expected) {}
  Reaction on(JsonEvent& event) override {
    auto* value = std::get_if<T>(&event.value);
    // The kind is tested as well as the type, because a key event also carries a string.
    if (event.kind != JsonEvent::Kind::value || value == nullptr) {
      return invalid_type(event, expected_);
    }
    out_ = std::move(*value);
    return finished();
  }

 private:
  T& out_;
  std::string_view expected_;
};

// Swallows one whole value by counting open brackets. For {"a":[1]} the depth goes 1, 1, 2, 2, 1,
// 0, and the reader finishes at 0; a scalar leaves it at 0 and finishes at once. The optional
// target receives a copy of the first event.
class SkipReader final : public ValueReader {
 public:
  explicit SkipReader(JsonEvent* first = nullptr) : first_(first) {}
  Reaction on(JsonEvent& event) override {
    if (first_ != nullptr) {
      *first_ = event;
      // Cleared so that the later events of a nested value do not overwrite the first.
      first_ = nullptr;
    }
    switch (event.kind) {
      case JsonEvent::Kind::begin_object:
      case JsonEvent::Kind::begin_array:
        ++depth_;
        break;
      case JsonEvent::Kind::end_object:
      case JsonEvent::Kind::end_array:
        --depth_;
        break;
      case JsonEvent::Kind::value:
      case JsonEvent::Kind::key:
        break;
    }
    return depth_ == 0 ? finished() : consumed();
  }

 private:
  JsonEvent* first_;
  int depth_ = 0;
};

}  // namespace

std::string describe_json_value(const JsonEvent& event) {
  if (event.kind == JsonEvent::Kind::begin_object) return "map";
  if (event.kind == JsonEvent::Kind::begin_array) return "sequence";
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          return "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "boolean `true`" : "boolean `false`";
        } else if constexpr (std::is_same_v<T, double>) {
          return "floating point `" + format_double(v) + "`";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return "string \"" + v + "\"";
        } else {
          return "integer `" + std::to_string(v) + "`";
        }
      },
      event.value);
}

Reaction invalid_type(const JsonEvent& event, std::string_view expected) {
  return failed("invalid type: " + describe_json_value(event) + ", expected " +
                std::string(expected));
}

std::string duplicate_field(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}

std::string missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}

// False for keys and for the events that close an object or array.
bool starts_value(const JsonEvent& event) {
  return event.kind == JsonEvent::Kind::value || event.kind == JsonEvent::Kind::begin_object ||
         event.kind == JsonEvent::Kind::begin_array;
}

std::unique_ptr<ValueReader> read_f32(float& out) { return std::make_unique<F32Reader>(out); }
std::unique_ptr<ValueReader> read_bool(bool& out) {
  return std::make_unique<ExactTypeReader<bool>>(out, "a boolean");
}
std::unique_ptr<ValueReader> read_text(std::string& out) {
  return std::make_unique<ExactTypeReader<std::string>>(out, "a string");
}
std::unique_ptr<ValueReader> skip_value() { return std::make_unique<SkipReader>(); }
std::unique_ptr<ValueReader> hold_value(JsonEvent& first) {
  return std::make_unique<SkipReader>(&first);
}

std::unique_ptr<ValueReader> read_text_list(std::vector<std::string>& out) {
  return read_list<std::string>(out, read_text);
}

RecordReaderBase::RecordReaderBase(std::string_view name, std::size_t field_count)
    : name_(name), field_count_(field_count), seen_(field_count, false) {}

// The index found here is the field's position in seen_ and its number for required() and
// field_reader().
std::optional<std::size_t> RecordReaderBase::field_of(std::string_view key) const {
  for (std::size_t field = 0; field < field_count_; ++field) {
    if (key_of(field) == key) return field;
  }
  return std::nullopt;
}

Reaction RecordReaderBase::on(JsonEvent& event) {
  switch (form_) {
    case Form::unread:
      if (event.kind == JsonEvent::Kind::begin_object) {
        form_ = Form::object;
      } else if (event.kind == JsonEvent::Kind::begin_array) {
        form_ = Form::array;
      } else {
        return invalid_type(event, name_);
      }
      return consumed();
    case Form::object:
      if (event.kind == JsonEvent::Kind::key) {
        const auto& key = std::get<std::string>(event.value);
        const auto field = field_of(key);
        // The key event is used up here, so the child starts with the next event, the field's
        // value. Unknown keys are not marked in seen_, so repeating one is no error, unlike
        // repeating a known one.
        if (!field) return open_child(skip_value());
        if (seen_[*field]) return failed(duplicate_field(key));
        seen_[*field] = true;
        return open_child(field_reader(*field));
      }
      // Between fields only a key or the closing brace can arrive, so this is the end of the
      // object. The first missing required field, in field order, is the one reported.
      for (std::size_t field = 0; field < field_count_; ++field) {
        if (!seen_[field] && required(field)) return failed(missing_field(key_of(field)));
      }
      return finished();
    case Form::array:
      if (event.kind == JsonEvent::Kind::end_array) {
        // Trailing optional fields may be left out, as they may be in an object.
        bool complete = elements_ <= field_count_;
        // With three fields of which only the last is optional, two elements pass and one fails,
        // as the second field is required. Four elements fail before the loop starts.
        for (std::size_t field = elements_; complete && field < field_count_; ++field) {
          complete = !required(field);
        }
        if (!complete) {
          return failed("invalid length " + std::to_string(elements_) + ", expected " +
                        std::string(name_) + " with " + std::to_string(field_count_) + " elements");
        }
        return finished();
      }
      // Surplus elements are counted so that the message can name their number.
      const std::size_t field = elements_++;
      // An array has no keys, so this event is already the start of the element and must reach the
      // child itself.
      return pass_to_child(field < field_count_ ? field_reader(field) : skip_value());
  }
  return failed("unreachable reader state");
}

}  // namespace zn
