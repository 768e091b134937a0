/*
 * Implements the typed reading interface twice: TextSource drives a reader::Reader over JSON text
 * token by token, and ValueSource walks a Value tree that is already built. Both keep a stack of
 * frames, one for each open container, and expect calls in this order: open, then next_key or
 * next_element until the end is reported, then close. On a failure inside a container, close_after
 * is called instead of close. Enums are read with open_enum, followed by close_enum or
 * abandon_enum. TextSource errors carry the reader's position, while every ValueSource error
 * carries none.
 */
#include "qel_json/source.hpp"

#include <limits>

#include "qel_json/message.hpp"

namespace qel_json::source {

namespace {

std::unexpected<JsonError> fail(JsonError e) { return std::unexpected(std::move(e)); }
std::unexpected<JsonError> fail_unplaced(std::string message) {
  return std::unexpected(JsonError{std::move(message)});
}

bool starts_number(int c) { return c == '-' || (c >= '0' && c <= '9'); }

}  // namespace

// unsigned_integer has already checked the u32 range, so the narrowing cast keeps every bit.
Result<std::uint32_t> Source::u32() {
  auto u = unsigned_integer(std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!u) return fail(std::move(u).error());
  return static_cast<std::uint32_t>(*u);
}

Result<std::uint64_t> Source::usize() {
  return unsigned_integer(std::numeric_limits<std::uint64_t>::max(), "usize");
}

// ---------------------------------------------------------------------------------------
// TextSource

TextSource::TextSource(std::string_view input, reader::Input kind) : reader_(input, kind) {}

// next_key leaves the ':' after a key unread, and each step that starts a member's value calls
// settle first to read it. The flag is cleared before reading, so a failed colon is not read a
// second time.
Result<void> TextSource::settle() {
  if (!colon_pending_) return {};
  colon_pending_ = false;
  return reader_.colon();
}

Result<int> TextSource::start_value() {
  auto s = settle();
  if (!s) return fail(std::move(s).error());
  int c = reader_.skip_whitespace();
  if (c < 0) return fail(reader_.peek_error(std::string(message::eof_value)));
  return c;
}

Result<double> TextSource::f64(std::string_view expecting) {
  auto c = start_value();
  if (!c) return fail(std::move(c).error());
  // Any number kind is accepted; integers are widened to double by as_f64.
  if (!starts_number(*c)) return fail(reader_.invalid_type(expecting));
  auto n = reader_.number();
  if (!n) return fail(std::move(n).error());
  return n->as_f64();
}

// Splits wrong numbers two ways: an integer above max, or any negative integer, is the right type
// with a wrong value, while a float is the wrong type. Example for u32: 4294967296 and -1 give
// invalid value, and 1.0 gives invalid type.
Result<std::uint64_t> TextSource::unsigned_integer(std::uint64_t max, std::string_view expecting) {
  auto c = start_value();
  if (!c) return fail(std::move(c).error());
  if (!starts_number(*c)) return fail(reader_.invalid_type(expecting));
  auto n = reader_.number();
  if (!n) return fail(std::move(n).error());
  switch (n->kind) {
    case reader::Number::Kind::unsigned_integer:
      if (n->u <= max) return n->u;
      [[fallthrough]];
    case reader::Number::Kind::signed_integer:
      return fail(reader_.error(message::invalid_value(n->named(), expecting)));
    case reader::Number::Kind::floating:
      break;
  }
  return fail(reader_.error(message::invalid_type(n->named(), expecting)));
}

Result<std::string> TextSource::string(std::string_view expecting) {
  auto c = start_value();
  if (!c) return fail(std::move(c).error());
  if (*c != '"') return fail(reader_.invalid_type(expecting));
  reader_.eat();
  return reader_.string();
}

Result<bool> TextSource::boolean() {
  auto c = start_value();
  if (!c) return fail(std::move(c).error());
  if (*c != 't' && *c != 'f') return fail(reader_.invalid_type("a boolean"));
  reader_.eat();
  auto r = reader_.ident(*c == 't' ? "rue" : "alse");
  if (!r) return fail(std::move(r).error());
  return *c == 't';
}

Result<bool> TextSource::null() {
  auto s = settle();
  if (!s) return fail(std::move(s).error());
  // Peeks without failing: any byte but 'n', and the end of the input too, returns false with
  // nothing eaten, so the next read reports it. An 'n' must go on to complete "null".
  if (reader_.skip_whitespace() != 'n') return false;
  reader_.eat();
  auto r = reader_.ident("ull");
  if (!r) return fail(std::move(r).error());
  return true;
}

Result<void> TextSource::unit() {
  auto c = start_value();
  if (!c) return fail(std::move(c).error());
  if (*c != 'n') return fail(reader_.invalid_type("unit"));
  reader_.eat();
  return reader_.ident("ull");
}

Result<Value> TextSource::any() {
  auto s = settle();
  if (!s) return fail(std::move(s).error());
  // Objects are held as written, repeated keys included.
  return reader_.value(reader::Order::held);
}

Result<void> TextSource::skip() {
  auto v = any();
  if (!v) return fail(std::move(v).error());
  return {};
}

// Forms::array accepts only '[' and Forms::object only '{'; any other Forms value accepts either
// bracket.
Result<Shape> TextSource::open(std::string_view expecting, Forms forms) {
  auto c = start_value();
  if (!c) return fail(std::move(c).error());
  Shape shape;
  if (*c == '{' && forms != Forms::array) {
    shape = Shape::object;
  } else if (*c == '[' && forms != Forms::object) {
    shape = Shape::array;
  } else {
    return fail(reader_.invalid_type(expecting));
  }
  auto entered = reader_.enter();
  if (!entered) return fail(std::move(entered).error());
  frames_.push_back(Frame{shape});
  return shape;
}

// The pending colon is set only when a key came back, so the closing brace leaves nothing to
// settle.
Result<std::optional<std::string>> TextSource::next_key() {
  auto key = reader_.next_key(frames_.back().first);
  if (key && *key) colon_pending_ = true;
  return key;
}

Result<bool> TextSource::next_element() { return reader_.next_element(frames_.back().first); }

// Pops the frame and gives back the nesting level before the closing bracket is checked; members
// or elements left unread fail at that check.
Result<void> TextSource::close() {
  Shape shape = frames_.back().shape;
  frames_.pop_back();
  reader_.leave();
  return shape == Shape::object ? reader_.end_object() : reader_.end_array();
}

// Unwinds one container after a failure inside it: it clears a pending colon, pops the frame,
// gives back the level and eats the closing bracket if that comes next. An error without a
// position then gets the position of the last byte read.
JsonError TextSource::close_after(JsonError error) {
  colon_pending_ = false;
  if (!frames_.empty()) {
    Shape shape = frames_.back().shape;
    frames_.pop_back();
    reader_.leave();
    // Only to move past the closing bracket when it is next; its own failure is not the
    // one reported.
    (void)(shape == Shape::object ? reader_.end_object() : reader_.end_array());
  }
  return reader_.place(std::move(error));
}

// Reads either a string, returned as the name with the flag false, or an object whose first key is
// the name, returned with the flag true. For an object, a frame is pushed and the colon left
// pending, so the caller reads the content as the next value and then calls close_enum, or
// abandon_enum on failure. A failure after enter() gives back the level here.
Result<EnumHead> TextSource::open_enum() {
  auto c = start_value();
  if (!c) return fail(std::move(c).error());
  if (*c == '"') {
    reader_.eat();
    auto name = reader_.string();
    if (!name) return fail(std::move(name).error());
    return EnumHead{std::move(*name), false};
  }
  // Any other first byte, numbers and arrays included, gives "expected value" at that byte rather
  // than an invalid type.
  if (*c != '{') return fail(reader_.peek_error("expected value"));
  auto entered = reader_.enter();
  if (!entered) return fail(std::move(entered).error());
  int k = reader_.skip_whitespace();
  JsonError e;
  if (k == '"') {
    reader_.eat();
    auto name = reader_.string();
    if (name) {
      frames_.push_back(Frame{Shape::object, false});
      colon_pending_ = true;
      return EnumHead{std::move(*name), true};
    }
    e = std::move(name).error();
  } else if (k == '}') {
    e = reader_.peek_error("expected value");
  } else if (k < 0) {
    e = reader_.peek_error(std::string(message::eof_object));
  } else {
    e = reader_.peek_error("key must be a string");
  }
  reader_.leave();
  return fail(std::move(e));
}

Result<void> TextSource::close_enum() {
  frames_.pop_back();
  reader_.leave();
  int c = reader_.skip_whitespace();
  if (c == '}') {
    reader_.eat();
    return {};
  }
  // Unlike the other closing steps, this names the last byte read rather than the byte peeked.
  if (c < 0) return fail(reader_.error(std::string(message::eof_object)));
  return fail(reader_.error("expected value"));
}

void TextSource::abandon_enum() {
  colon_pending_ = false;
  frames_.pop_back();
  reader_.leave();
}

JsonError TextSource::here(std::string message) const { return reader_.error(std::move(message)); }

// Settles the pending colon first, so that the value read in order to name it is the member's
// value and not the ':'.
JsonError TextSource::invalid_type(std::string_view expecting) {
  auto c = start_value();
  if (!c) return std::move(c).error();
  return reader_.invalid_type(expecting);
}

Result<void> TextSource::finish() { return reader_.end(); }

// ---------------------------------------------------------------------------------------
// ValueSource

ValueSource::ValueSource(const Value& root, Mode mode)
    : mode_(mode == Mode::text ? Mode::parsed : mode), current_(&root) {}

// The consuming form takes a non-const root; that is what lets string() and any() move strings and
// values out through their const_casts instead of copying them.
ValueSource::ValueSource(Value& root, Mode mode, Consuming) : ValueSource(root, mode) { consuming_ = true; }

// A tree has no text positions, so every ValueSource error is unplaced, and close_after leaves it
// that way.
JsonError ValueSource::here(std::string message) const { return JsonError{std::move(message)}; }

JsonError ValueSource::invalid_type(std::string_view expecting) {
  return JsonError{message::invalid_type(message::named(*current_), expecting)};
}

Result<double> ValueSource::f64(std::string_view expecting) {
  double out = 0.0;
  if (current_->number_as_f64(out)) return out;
  return fail(invalid_type(expecting));
}

// Uses the same split as the text source: an unsigned integer above max or any signed integer is
// an invalid value, and anything else is an invalid type.
Result<std::uint64_t> ValueSource::unsigned_integer(std::uint64_t max, std::string_view expecting) {
  if (auto* u = current_->as_u64()) {
    if (*u <= max) return *u;
    return fail_unplaced(message::invalid_value(message::named(*current_), expecting));
  }
  if (current_->as_i64()) return fail_unplaced(message::invalid_value(message::named(*current_), expecting));
  return fail(invalid_type(expecting));
}

Result<std::string> ValueSource::string(std::string_view expecting) {
  // A consuming source was handed a root it may change.
  if (auto* s = current_->as_string()) return consuming_ ? std::move(*const_cast<std::string*>(s)) : *s;
  return fail(invalid_type(expecting));
}

Result<bool> ValueSource::boolean() {
  if (auto* b = current_->as_bool()) return *b;
  return fail(invalid_type("a boolean"));
}

// Only reports on the current value and never fails; nothing is consumed.
Result<bool> ValueSource::null() { return current_->is_null(); }

Result<void> ValueSource::unit() {
  if (current_->is_null()) return {};
  return fail(invalid_type("unit"));
}

Result<Value> ValueSource::any() {
  if (consuming_) return std::move(*const_cast<Value*>(current_));
  return *current_;
}

// Nothing needs consuming, because current_ moves only through next_key, next_element, close,
// close_after and open_enum.
Result<void> ValueSource::skip() { return {}; }

// An object is taken first unless only an array is allowed. Outside parsed mode, a struct variant
// may also be an array; when neither fits, the error names "struct variant" rather than
// `expecting`. The frame records the container so that next_key and next_element can step current_
// through it by index.
Result<Shape> ValueSource::open(std::string_view expecting, Forms forms) {
  if (current_->as_object() && forms != Forms::array) {
    frames_.push_back(Frame{current_});
    return Shape::object;
  }
  if (forms == Forms::struct_variant && (mode_ == Mode::parsed || !current_->as_array()) &&
      !current_->as_object())
    return fail(invalid_type("struct variant"));
  if (current_->as_array() && forms != Forms::object) {
    frames_.push_back(Frame{current_});
    return Shape::array;
  }
  return fail(invalid_type(expecting));
}

// The key is copied out even when consuming, and current_ then points at the member's value for
// the read that follows.
Result<std::optional<std::string>> ValueSource::next_key() {
  Frame& f = frames_.back();
  const auto& members = f.node->as_object()->members();
  if (f.next >= members.size()) return std::optional<std::string>();
  const auto& m = members[f.next++];
  current_ = &m.second;
  return std::optional<std::string>(m.first);
}

Result<bool> ValueSource::next_element() {
  Frame& f = frames_.back();
  const auto& elements = *f.node->as_array();
  if (f.next >= elements.size()) return false;
  current_ = &elements[f.next++];
  return true;
}

// Returns current_ to the container's node. Unread object members are allowed but unread array
// elements are not. For [1,2,3] closed after two elements, parsed mode reports length 3 against
// "fewer elements in array", and the other modes report it against "2 elements in sequence".
Result<void> ValueSource::close() {
  Frame f = frames_.back();
  frames_.pop_back();
  current_ = f.node;
  if (const auto* a = f.node->as_array(); a && f.next < a->size()) {
    if (mode_ == Mode::parsed)
      return fail_unplaced(message::invalid_length(a->size(), "fewer elements in array"));
    return fail_unplaced(message::invalid_length(a->size(), message::elements_in_sequence(f.next)));
  }
  return {};
}

// Unlike close, this does not check for unread elements; the error comes back unchanged, still
// without a position.
JsonError ValueSource::close_after(JsonError error) {
  if (!frames_.empty()) {
    current_ = frames_.back().node;
    frames_.pop_back();
  }
  return error;
}

// An object must have exactly one member: its key is the name and its value becomes current_. No
// frame is pushed, so close_enum and abandon_enum have nothing to undo.
Result<EnumHead> ValueSource::open_enum() {
  if (auto* s = current_->as_string()) return EnumHead{*s, false};
  if (auto* o = current_->as_object()) {
    if (o->size() != 1)
      return fail_unplaced(message::invalid_value(message::map_named, "map with a single key"));
    const auto& m = o->members()[0];
    current_ = &m.second;
    return EnumHead{m.first, true};
  }
  return fail(invalid_type("string or map"));
}

Result<void> ValueSource::close_enum() { return {}; }
void ValueSource::abandon_enum() {}

}  // namespace qel_json::source
