#include "core/json_stream.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <iterator>
#include <span>
#include <vector>

namespace zn {

Reaction consumed() { return {}; }
Reaction finished() { return {Reaction::Kind::finished, nullptr, {}}; }
Reaction open_child(std::unique_ptr<ValueReader> child) {
  return {Reaction::Kind::open_child, std::move(child), {}};
}
Reaction pass_to_child(std::unique_ptr<ValueReader> child) {
  return {Reaction::Kind::pass_to_child, std::move(child), {}};
}
Reaction replace_with(std::unique_ptr<ValueReader> successor) {
  return {Reaction::Kind::replace_with, std::move(successor), {}};
}
Reaction failed(std::string error) { return {Reaction::Kind::failed, nullptr, std::move(error)}; }

namespace {

struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 0;  // bytes read on the line so far
};

// The text, byte by byte, with the position of the last byte read: inflated piece by piece
// from a stream, or held whole.
class TrackedInput {
 public:
  explicit TrackedInput(InflateStream& stream) : stream_(&stream) {}
  explicit TrackedInput(std::span<const std::uint8_t> text) : piece_(text) {}

  int peek() {
    if (next_ == piece_.size()) {
      piece_ = stream_ != nullptr ? stream_->read() : std::span<const std::uint8_t>();
      next_ = 0;
      if (piece_.empty()) {
        at_end_ = true;
        return -1;
      }
    }
    return piece_[next_];
  }

  void advance() {
    previous_ = position_;
    if (piece_[next_++] == '\n') {
      ++position_.line;
      position_.column = 0;
    } else {
      ++position_.column;
    }
  }

  // The JSON lexer reads one byte past a number before it knows the number has ended.
  TextPosition position_after_number() const { return at_end_ ? position_ : previous_; }
  TextPosition position() const { return position_; }
  const std::optional<std::string>& read_error() const {
    static const std::optional<std::string>& none = *new std::optional<std::string>();
    return stream_ != nullptr ? stream_->error() : none;
  }

 private:
  InflateStream* stream_ = nullptr;
  std::span<const std::uint8_t> piece_;
  std::size_t next_ = 0;
  bool at_end_ = false;
  TextPosition position_;
  TextPosition previous_;
};

// The input iterator through which the JSON lexer pulls from the inflater.
class InputIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  InputIterator() = default;
  explicit InputIterator(TrackedInput* input) : input_(input) {}

  char operator*() const { return static_cast<char>(input_->peek()); }
  InputIterator& operator++() {
    input_->advance();
    return *this;
  }
  InputIterator operator++(int) {
    InputIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const InputIterator& other) const { return at_end() == other.at_end(); }

 private:
  bool at_end() const { return input_ == nullptr || input_->peek() < 0; }
  TrackedInput* input_ = nullptr;
};

std::string located(const std::string& message, TextPosition at) {
  return message + " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

// The lexer's own message without its prefix and its position (ours is appended instead).
std::string syntax_message(const std::string& what) {
  const std::size_t column = what.find("column ");
  if (column != std::string::npos) {
    const std::size_t colon = what.find(": ", column);
    if (colon != std::string::npos) return what.substr(colon + 2);
  }
  const std::size_t bracket = what.find("] ");
  return bracket != std::string::npos ? what.substr(bracket + 2) : what;
}

// Hands the parser's events to the reader on top of a stack.
class ReaderStack {
 public:
  ReaderStack(TrackedInput& input, std::unique_ptr<ValueReader> root) : input_(input) {
    stack_.push_back(std::move(root));
  }

  bool null() { return scalar(nullptr); }
  bool boolean(bool value) { return scalar(value); }
  bool number_integer(std::int64_t value) { return number(value); }
  bool number_unsigned(std::uint64_t value) { return number(value); }
  bool number_float(double value, const std::string&) { return number(value); }
  bool string(std::string& value) { return scalar(std::move(value)); }
  bool binary(nlohmann::json::binary_t&) {
    return fail("unexpected binary value", input_.position());
  }
  bool start_object(std::size_t) { return deliver({JsonEvent::Kind::begin_object, {}}); }
  bool key(std::string& text) { return deliver({JsonEvent::Kind::key, std::move(text)}); }
  bool end_object() { return deliver({JsonEvent::Kind::end_object, {}}); }
  bool start_array(std::size_t) { return deliver({JsonEvent::Kind::begin_array, {}}); }
  bool end_array() { return deliver({JsonEvent::Kind::end_array, {}}); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error) {
    return fail(syntax_message(error.what()), input_.position());
  }

  const std::optional<std::string>& error() const { return error_; }

 private:
  bool scalar(JsonScalar value) { return deliver({JsonEvent::Kind::value, std::move(value)}); }
  bool number(JsonScalar value) {
    return deliver({JsonEvent::Kind::value, std::move(value)}, input_.position_after_number());
  }

  bool deliver(JsonEvent event) { return deliver(std::move(event), input_.position()); }

  bool deliver(JsonEvent event, TextPosition at) {
    while (!stack_.empty()) {
      Reaction reaction = stack_.back()->on(event);
      switch (reaction.kind) {
        case Reaction::Kind::consumed:
          return true;
        case Reaction::Kind::finished:
          stack_.pop_back();
          return true;
        case Reaction::Kind::open_child:
          stack_.push_back(std::move(reaction.child));
          return true;
        case Reaction::Kind::pass_to_child:
          stack_.push_back(std::move(reaction.child));
          continue;
        case Reaction::Kind::replace_with:
          stack_.back() = std::move(reaction.child);
          continue;
        case Reaction::Kind::failed:
          return fail(reaction.error, at);
      }
    }
    return fail("trailing characters", at);
  }

  bool fail(const std::string& message, TextPosition at) {
    error_ = located(message, at);
    return false;
  }

  TrackedInput& input_;
  std::vector<std::unique_ptr<ValueReader>> stack_;
  std::optional<std::string> error_;
};

bool is_json_white_space(int byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

[[nodiscard]] std::expected<void, std::string> read_json(TrackedInput& input,
                                                         std::unique_ptr<ValueReader> root) {
  ReaderStack readers(input, std::move(root));
  const auto read_failure = [&input] {
    return std::unexpected(located("read error: " + *input.read_error(), input.position()));
  };
  // Not strict: the parser stops after the value and the trailing text is checked here.
  const bool parsed = nlohmann::json::sax_parse(InputIterator(&input), InputIterator(), &readers,
                                                nlohmann::json::input_format_t::json, false);
  if (input.read_error()) return read_failure();
  if (!parsed) return std::unexpected(*readers.error());
  while (is_json_white_space(input.peek())) input.advance();
  if (input.read_error()) return read_failure();
  if (input.peek() >= 0) {
    input.advance();
    return std::unexpected(located("trailing characters", input.position()));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> read_json_stream(InflateStream& stream,
                                                  std::unique_ptr<ValueReader> root) {
  TrackedInput input(stream);
  return read_json(input, std::move(root));
}

std::expected<void, std::string> read_json_text(std::span<const std::uint8_t> text,
                                                std::unique_ptr<ValueReader> root) {
  TrackedInput input(text);
  return read_json(input, std::move(root));
}

}  // namespace zn
