/*
 * Implements the three sinks and the walk that feeds them. TextWriter appends text as calls arrive
 * and keeps a stack of open containers to place commas and pretty indentation. ValueWriter builds
 * a Value from a stack of unfinished containers. CheckedTextWriter forwards each call to an inner
 * TextWriter while it tracks the path, so that it can record the first value that would not read
 * back. write_value drives any sink from a parsed value, in stored member order.
 */
#include "qel_json/writer.hpp"

#include <cmath>

#include "qel_json/reader.hpp"
#include "qel_text/number.hpp"
#include "qel_text/unicode.hpp"

namespace qel_json::writer {

// Copies each run of plain bytes with one append, from start up to the byte that needs an escape,
// and then writes the escape. Bytes 0x80 and above pass unchanged. A newline between a and b
// becomes a backslash and n.
void append_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.substr(start, i - start));
    start = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(s.substr(start));
  out += '"';
}

TextWriter::TextWriter(Layout layout) : layout_(layout) { out_.reserve(128); }

void TextWriter::indent() {
  out_ += '\n';
  // Two spaces for each open container, so a member of the outermost object gets two.
  out_.append(2 * levels_.size(), ' ');
}

void TextWriter::before_value() {
  // A value that follows a key already had its separator written by key(). At top level, or for a
  // value right after a key, nothing is added here.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty() || !levels_.back().is_array) return;
  next_member();
}

void TextWriter::next_member() {
  Level& level = levels_.back();
  // A comma goes before every member except the first.
  if (level.has_member) out_ += ',';
  level.has_member = true;
  if (layout_ == Layout::pretty) indent();
}

void TextWriter::open(char bracket) {
  before_value();
  out_ += bracket;
  // The level is pushed after the bracket is written, so the members indent one level deeper.
  levels_.push_back(Level{bracket == '[', false});
}

void TextWriter::close(char bracket) {
  bool had_member = levels_.back().has_member;
  levels_.pop_back();
  // An empty container closes on its own line, as [] or {}. Because the level is popped first, the
  // closing bracket lines up with the line that opened it.
  if (had_member && layout_ == Layout::pretty) indent();
  out_ += bracket;
}

void TextWriter::null() {
  before_value();
  out_ += "null";
}

void TextWriter::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void TextWriter::f64(double f) {
  before_value();
  out_ += qel_text::number::json(f);
}

void TextWriter::u64(std::uint64_t u) {
  before_value();
  out_ += qel_text::number::integer(u);
}

void TextWriter::i64(std::int64_t i) {
  before_value();
  out_ += qel_text::number::integer(i);
}

void TextWriter::string(std::string_view s) {
  before_value();
  append_string(out_, s);
}

void TextWriter::begin_object() { open('{'); }
void TextWriter::end_object() { close('}'); }
void TextWriter::begin_array() { open('['); }
void TextWriter::end_array() { close(']'); }

void TextWriter::key(std::string_view k) {
  // The key goes through next_member, so the comma and indentation come before the key. after_key_
  // then stops the value from adding them again.
  next_member();
  append_string(out_, k);
  out_ += layout_ == Layout::pretty ? ": " : ":";
  after_key_ = true;
}

void ValueWriter::put(Value v) {
  if (open_.empty()) {
    // With nothing open, the value becomes the root; a later top-level value replaces it.
    root_ = std::move(v);
    return;
  }
  Value& top = open_.back().container;
  if (auto* a = top.as_array()) {
    a->push_back(std::move(v));
  } else {
    // The top is not an array, so it is an object, which takes the pending key; a repeated key
    // overwrites the earlier value.
    top.as_object()->insert_or_assign(std::move(pending_key_), std::move(v));
    pending_key_.clear();
  }
}

void ValueWriter::null() { put(Value::null()); }
void ValueWriter::boolean(bool b) { put(Value::boolean(b)); }
// Non-finite floats become null, as the text writer writes them.
void ValueWriter::f64(double f) { put(std::isfinite(f) ? Value::floating(f) : Value::null()); }
void ValueWriter::u64(std::uint64_t u) { put(Value::unsigned_integer(u)); }
void ValueWriter::i64(std::int64_t i) {
  // Non-negative signed numbers are stored as unsigned, so 5 written through i64 equals 5 written
  // through u64.
  put(i >= 0 ? Value::unsigned_integer(static_cast<std::uint64_t>(i)) : Value::signed_integer(i));
}
void ValueWriter::string(std::string_view s) { put(Value::string(std::string(s))); }
void ValueWriter::key(std::string_view k) { pending_key_ = std::string(k); }

void ValueWriter::begin_object() {
  // The pending key is saved with the container so that the container goes in under it when it
  // ends. Nested keys overwrite pending_key_ in the meantime.
  open_.push_back(Open{Value::object(), std::move(pending_key_)});
  pending_key_.clear();
}

void ValueWriter::begin_array() {
  open_.push_back(Open{Value::array(), std::move(pending_key_)});
  pending_key_.clear();
}

void ValueWriter::end_object() {
  // The container's own key is restored before put. end_array shares this, because put branches on
  // the kind of the parent.
  Open done = std::move(open_.back());
  open_.pop_back();
  pending_key_ = std::move(done.key);
  put(std::move(done.container));
}

void ValueWriter::end_array() { end_object(); }

Value ValueWriter::take() { return std::move(root_); }

void write_value(Sink& sink, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null:
      sink.null();
      return;
    case Value::Kind::boolean:
      sink.boolean(*v.as_bool());
      return;
    case Value::Kind::unsigned_integer:
      sink.u64(*v.as_u64());
      return;
    case Value::Kind::signed_integer:
      sink.i64(*v.as_i64());
      return;
    case Value::Kind::floating:
      sink.f64(*v.as_f64());
      return;
    case Value::Kind::string:
      sink.string(*v.as_string());
      return;
    case Value::Kind::array:
      sink.begin_array();
      for (const auto& e : *v.as_array()) write_value(sink, e);
      sink.end_array();
      return;
    case Value::Kind::object:
      sink.begin_object();
      for (const auto& [k, m] : *v.as_object()) {
        sink.key(k);
        write_value(sink, m);
      }
      sink.end_object();
      return;
  }
}

std::string to_pretty(const Value& v) {
  TextWriter w(Layout::pretty);
  write_value(w, v);
  return w.take();
}

std::string to_compact(const Value& v) {
  TextWriter w(Layout::compact);
  write_value(w, v);
  return w.take();
}

namespace {

// The most arrays and objects a reader takes open at once.
constexpr std::size_t deepest = reader::Reader::nesting_budget - 1;

}  // namespace

std::string Unwritable::to_string() const {
  // The outermost value has an empty path, so the message uses "the value" as its subject.
  const std::string where = path.empty() ? "the value" : path;
  switch (reason) {
    case Reason::non_finite:
      return where + " is " + qel_text::number::plain(value) + ", not a finite number";
    case Reason::not_utf8:
      return where + " is not UTF-8 text";
    case Reason::too_deep:
      return where + " nests more than " + qel_text::number::integer(deepest) + " arrays and objects";
  }
  return where;
}

CheckedTextWriter::CheckedTextWriter(Layout layout, NonFinite non_finite)
    : text_(layout), non_finite_(non_finite) {}

void CheckedTextWriter::start_value() {
  // An array counts the element before the element is written, so path() names it elements - 1:
  // the first element is [0].
  if (depth_ > 0 && steps_[depth_ - 1].is_array) ++steps_[depth_ - 1].elements;
}

void CheckedTextWriter::note(Unwritable::Reason reason, double value) {
  // Only the first fault is kept. Later ones are dropped, but their text is still written.
  if (!fault_) fault_ = Unwritable{reason, path(), value};
}

std::string CheckedTextWriter::path() const {
  std::string out;
  // A key is joined with a full stop, except at the start; an index follows its parent directly.
  // An object in element 0 of "a" with key "b" gives a[0].b.
  for (std::size_t i = 0; i < depth_; ++i) {
    const Step& step = steps_[i];
    if (step.is_array) {
      out += '[';
      out += qel_text::number::integer(step.elements - 1);
      out += ']';
    } else {
      if (!out.empty()) out += '.';
      out += step.key;
    }
  }
  return out;
}

void CheckedTextWriter::open() {
  start_value();
  // depth_ counts the containers open before this one, so the fault comes with the container that
  // makes deepest + 1 open at once.
  if (depth_ == deepest) note(Unwritable::Reason::too_deep);
  // steps_ grows only when the nesting is deeper than ever before; entries that are kept reuse
  // their key strings.
  if (depth_ == steps_.size()) steps_.emplace_back();
  // The count is reset because a reused step may hold the count of an earlier array.
  steps_[depth_].elements = 0;
  ++depth_;
}

void CheckedTextWriter::null() {
  start_value();
  text_.null();
}

void CheckedTextWriter::boolean(bool b) {
  start_value();
  text_.boolean(b);
}

void CheckedTextWriter::f64(double f) {
  start_value();
  // With NonFinite::null no fault is recorded, and the text writer still writes null.
  if (!std::isfinite(f) && non_finite_ == NonFinite::fault) note(Unwritable::Reason::non_finite, f);
  text_.f64(f);
}

void CheckedTextWriter::u64(std::uint64_t u) {
  start_value();
  text_.u64(u);
}

void CheckedTextWriter::i64(std::int64_t i) {
  start_value();
  text_.i64(i);
}

void CheckedTextWriter::string(std::string_view s) {
  start_value();
  if (!qel_text::unicode::is_valid_utf8(s)) note(Unwritable::Reason::not_utf8);
  text_.string(s);
}

void CheckedTextWriter::begin_object() {
  open();
  steps_[depth_ - 1].is_array = false;
  text_.begin_object();
}

void CheckedTextWriter::begin_array() {
  open();
  steps_[depth_ - 1].is_array = true;
  text_.begin_array();
}

void CheckedTextWriter::key(std::string_view k) {
  // A key that is not UTF-8 is named by the object that holds it, keeping the path text.
  if (!qel_text::unicode::is_valid_utf8(k)) note(Unwritable::Reason::not_utf8);
  steps_[depth_ - 1].key.assign(k);
  text_.key(k);
}

void CheckedTextWriter::end_object() {
  // Closing does not clear the step, so the next container opened at this depth reuses its key
  // buffer.
  --depth_;
  text_.end_object();
}

void CheckedTextWriter::end_array() {
  --depth_;
  text_.end_array();
}

}  // namespace qel_json::writer
