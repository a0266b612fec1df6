// Typed readers for the JSON stream: numbers, booleans, texts, lists and records. A record is
// read from an object (exact keys, unknown keys skipped) or from an array of its field values
// in field order.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_stream.hpp"

namespace zn {

// "integer `5`", "string \"a\"", "map", ...: the value an event starts, for type errors.
std::string describe_json_value(const JsonEvent& event);
Reaction invalid_type(const JsonEvent& event, std::string_view expected);
std::string duplicate_field(std::string_view key);
std::string missing_field(std::string_view key);

bool starts_value(const JsonEvent& event);

std::unique_ptr<ValueReader> read_f32(float& out);
std::unique_ptr<ValueReader> read_bool(bool& out);
std::unique_ptr<ValueReader> read_text(std::string& out);
std::unique_ptr<ValueReader> skip_value();
// Keeps the first event of a value (the value itself when it is a scalar) and skips the rest.
std::unique_ptr<ValueReader> hold_value(JsonEvent& first);

template <class T>
using ElementReader = std::unique_ptr<ValueReader> (*)(T&);

template <class T>
class ListReader final : public ValueReader {
 public:
  ListReader(std::vector<T>& out, ElementReader<T> element) : out_(out), element_(element) {}

  Reaction on(JsonEvent& event) override {
    if (!open_) {
      if (event.kind != JsonEvent::Kind::begin_array) return invalid_type(event, "a sequence");
      open_ = true;
      return consumed();
    }
    if (event.kind == JsonEvent::Kind::end_array) return finished();
    // The element reader finishes before the next element is added.
    return pass_to_child(element_(out_.emplace_back()));
  }

 private:
  std::vector<T>& out_;
  ElementReader<T> element_;
  bool open_ = false;
};

template <class T>
std::unique_ptr<ValueReader> read_list(std::vector<T>& out, ElementReader<T> element) {
  return std::make_unique<ListReader<T>>(out, element);
}

std::unique_ptr<ValueReader> read_text_list(std::vector<std::string>& out);

template <class Record>
struct RecordField {
  std::string_view key;
  ElementReader<Record> reader;
  bool required = true;
};

// The record-independent half of a record reader: keys, duplicates, missing fields, lengths.
class RecordReaderBase : public ValueReader {
 public:
  RecordReaderBase(std::string_view name, std::size_t field_count);
  Reaction on(JsonEvent& event) final;

 protected:
  virtual std::string_view key_of(std::size_t field) const = 0;
  virtual bool required(std::size_t field) const = 0;
  virtual std::unique_ptr<ValueReader> field_reader(std::size_t field) = 0;

 private:
  enum class Form { unread, object, array };
  std::optional<std::size_t> field_of(std::string_view key) const;

  std::string_view name_;  // "struct Route"
  std::size_t field_count_;
  Form form_ = Form::unread;
  std::vector<bool> seen_;
  std::size_t elements_ = 0;
};

template <class Record>
class RecordReader final : public RecordReaderBase {
 public:
  RecordReader(std::string_view name, std::span<const RecordField<Record>> fields, Record& out)
      : RecordReaderBase(name, fields.size()), fields_(fields), out_(out) {}

 protected:
  std::string_view key_of(std::size_t field) const override { return fields_[field].key; }
  bool required(std::size_t field) const override { return fields_[field].required; }
  std::unique_ptr<ValueReader> field_reader(std::size_t field) override {
    return fields_[field].reader(out_);
  }

 private:
  std::span<const RecordField<Record>> fields_;
  Record& out_;
};

template <class Record>
std::unique_ptr<ValueReader> read_record(std::string_view name,
                                         std::span<const RecordField<Record>> fields, Record& out) {
  return std::make_unique<RecordReader<Record>>(name, fields, out);
}

}  // namespace zn
