#pragma once
// Reading and writing values by their rules: the entry points, the built-in kinds (numbers,
// strings, booleans, any JSON) and the containers (optional, list, pair, map by text key).
// Light enough for any caller; the rules of records and unions are built in the components'
// json.cpp files.
//
//   from_bytes<T>(bytes)   a whole file: strings must be UTF-8, only white space may follow.
//   from_text<T>(text)     a whole text that is UTF-8 already.
//   from_value<T>(value)   a parsed Value; errors carry no position.
//   read<T>(source)        one value at a Source's reading place: a document reader that
//                          reads a member by T's rule passes its own TextSource (positions
//                          and nesting run on from the document); the same call serves a
//                          ValueSource and the held members inside an internally tagged
//                          union.
//   to_pretty(t), to_compact(t), to_value(t), write(sink, t).
//   to_pretty_checked(t)   pretty text, or the first value in it that no reader would take
//                          back: a float that is not finite (the other writers write null),
//                          text that is not UTF-8, nesting past the readers' limit.
// Each also takes an explicit rule as the last argument (from_bytes(bytes, rule), …).
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qel_json/error.hpp"
#include "qel_json/message.hpp"
#include "qel_json/rule.hpp"
#include "qel_json/source.hpp"
#include "qel_json/value.hpp"
#include "qel_json/writer.hpp"
#include "qel_text/number.hpp"

namespace qel_json::typed {

using source::Forms;
using source::Shape;

// The rule of T as an object.
template <class T>
struct Default {
  Result<T> read(Source& s) const { return Rule<T>::read(s); }
  void write(Sink& k, const T& v) const { Rule<T>::write(k, v); }
};

namespace detail {

template <class R>
using read_type = typename decltype(std::declval<const R&>().read(std::declval<Source&>()))::value_type;

}  // namespace detail

// ---------------------------------------------------------------------------------------
// Built-in kinds

template <>
struct Rule<double> {
  static Result<double> read(Source& s) { return s.f64(); }
  static void write(Sink& k, double v) { k.f64(v); }
};

template <>
struct Rule<std::uint32_t> {
  static Result<std::uint32_t> read(Source& s) { return s.u32(); }
  static void write(Sink& k, std::uint32_t v) { k.u64(v); }
};

template <>
struct Rule<std::uint64_t> {
  static Result<std::uint64_t> read(Source& s) { return s.usize(); }
  static void write(Sink& k, std::uint64_t v) { k.u64(v); }
};

template <>
struct Rule<std::string> {
  static Result<std::string> read(Source& s) { return s.string("a string"); }
  static void write(Sink& k, const std::string& v) { k.string(v); }
};

template <>
struct Rule<bool> {
  static Result<bool> read(Source& s) { return s.boolean(); }
  static void write(Sink& k, bool v) { k.boolean(v); }
};

template <>
struct Rule<Value> {
  static Result<Value> read(Source& s) {
    auto v = s.any();
    if (v) value::sort_objects(*v);
    return v;
  }
  static void write(Sink& k, const Value& v) { writer::write_value(k, v); }
};

template <class U, class R = Default<U>>
struct OptionalRule {
  R rule{};
  Result<std::optional<U>> read(Source& s) const {
    auto is_null = s.null();
    if (!is_null) return std::unexpected(std::move(is_null).error());
    if (*is_null) return std::optional<U>();
    auto v = rule.read(s);
    if (!v) return std::unexpected(std::move(v).error());
    return std::optional<U>(std::move(*v));
  }
  void write(Sink& k, const std::optional<U>& v) const {
    if (v)
      rule.write(k, *v);
    else
      k.null();
  }
};

template <class U, class R = Default<U>>
struct ListRule {
  R rule{};
  Result<std::vector<U>> read(Source& s) const {
    auto shape = s.open("a sequence", Forms::array);
    if (!shape) return std::unexpected(std::move(shape).error());
    std::vector<U> out;
    for (;;) {
      auto more = s.next_element();
      if (!more) return std::unexpected(s.close_after(std::move(more).error()));
      if (!*more) break;
      auto element = rule.read(s);
      if (!element) return std::unexpected(s.close_after(std::move(element).error()));
      out.push_back(std::move(*element));
    }
    auto closed = s.close();
    if (!closed) return std::unexpected(std::move(closed).error());
    return out;
  }
  void write(Sink& k, const std::vector<U>& v) const {
    k.begin_array();
    for (const auto& e : v) rule.write(k, e);
    k.end_array();
  }
};

// A JSON array of exactly N elements ("an array of length 2").
template <class U, std::size_t N, class R = Default<U>>
struct FixedArrayRule {
  R rule{};
  Result<std::array<U, N>> read(Source& s) const {
    static const std::string expecting = "an array of length " + qel_text::number::integer(N);
    auto shape = s.open(expecting, Forms::array);
    if (!shape) return std::unexpected(std::move(shape).error());
    std::array<U, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
      auto more = s.next_element();
      if (!more) return std::unexpected(s.close_after(std::move(more).error()));
      if (!*more) return std::unexpected(s.close_after(JsonError{message::invalid_length(i, expecting)}));
      auto element = rule.read(s);
      if (!element) return std::unexpected(s.close_after(std::move(element).error()));
      out[i] = std::move(*element);
    }
    auto closed = s.close();
    if (!closed) return std::unexpected(std::move(closed).error());
    return out;
  }
  void write(Sink& k, const std::array<U, N>& v) const {
    k.begin_array();
    for (const auto& e : v) rule.write(k, e);
    k.end_array();
  }
};

// A JSON object read as a map from its keys to values of one kind ("a map"). The map holds
// its entries ordered by key; a key met twice is refused, as a record's is.
template <class U, class R = Default<U>, class Compare = std::less<>>
struct MapRule {
  using Map = std::map<std::string, U, Compare>;
  R rule{};
  Result<Map> read(Source& s) const {
    auto shape = s.open("a map", Forms::object);
    if (!shape) return std::unexpected(std::move(shape).error());
    Map out;
    for (;;) {
      auto key = s.next_key();
      if (!key) return std::unexpected(s.close_after(std::move(key).error()));
      if (!*key) break;
      if (out.contains(**key))
        return std::unexpected(s.close_after(JsonError{message::duplicate_field(**key)}));
      auto element = rule.read(s);
      if (!element) return std::unexpected(s.close_after(std::move(element).error()));
      out.emplace(std::move(**key), std::move(*element));
    }
    auto closed = s.close();
    if (!closed) return std::unexpected(std::move(closed).error());
    return out;
  }
  void write(Sink& k, const Map& v) const {
    k.begin_object();
    for (const auto& [key, value] : v) {
      k.key(key);
      rule.write(k, value);
    }
    k.end_object();
  }
};

// A list, an optional or a map of values read by another rule.
template <class R>
ListRule<detail::read_type<R>, R> list_of(R rule) {
  return {std::move(rule)};
}
template <class R>
MapRule<detail::read_type<R>, R> map_of(R rule) {
  return {std::move(rule)};
}
template <class R>
OptionalRule<detail::read_type<R>, R> optional_of(R rule) {
  return {std::move(rule)};
}

template <class U>
struct Rule<std::optional<U>> {
  static Result<std::optional<U>> read(Source& s) { return OptionalRule<U>{}.read(s); }
  static void write(Sink& k, const std::optional<U>& v) { OptionalRule<U>{}.write(k, v); }
};

template <class U>
struct Rule<std::vector<U>> {
  static Result<std::vector<U>> read(Source& s) { return ListRule<U>{}.read(s); }
  static void write(Sink& k, const std::vector<U>& v) { ListRule<U>{}.write(k, v); }
};

template <class U, class Compare>
struct Rule<std::map<std::string, U, Compare>> {
  static Result<std::map<std::string, U, Compare>> read(Source& s) {
    return MapRule<U, Default<U>, Compare>{}.read(s);
  }
  static void write(Sink& k, const std::map<std::string, U, Compare>& v) {
    MapRule<U, Default<U>, Compare>{}.write(k, v);
  }
};

template <class U, std::size_t N>
struct Rule<std::array<U, N>> {
  static Result<std::array<U, N>> read(Source& s) { return FixedArrayRule<U, N>{}.read(s); }
  static void write(Sink& k, const std::array<U, N>& v) { FixedArrayRule<U, N>{}.write(k, v); }
};

// ---------------------------------------------------------------------------------------
// Entry points

namespace detail {

template <class R>
Result<read_type<R>> read_whole(std::string_view input, reader::Input kind, const R& rule) {
  source::TextSource s(input, kind);
  auto r = rule.read(s);
  // A fault that no container placed (an internally tagged union read alone) stands where
  // the reading stopped.
  if (!r) return std::unexpected(s.reader().place(std::move(r).error()));
  auto end = s.finish();
  if (!end) return std::unexpected(std::move(end).error());
  return r;
}

}  // namespace detail

template <class T, class R = Default<T>>
Result<T> read(Source& s, const R& rule = R{}) {
  return rule.read(s);
}

template <class T>
Result<T> from_bytes(std::string_view bytes) {
  return detail::read_whole(bytes, reader::Input::bytes, Default<T>{});
}
template <class R>
auto from_bytes(std::string_view bytes, const R& rule) {
  return detail::read_whole(bytes, reader::Input::bytes, rule);
}

template <class T>
Result<T> from_text(std::string_view text) {
  return detail::read_whole(text, reader::Input::text, Default<T>{});
}
template <class R>
auto from_text(std::string_view text, const R& rule) {
  return detail::read_whole(text, reader::Input::text, rule);
}

template <class T>
Result<T> from_value(const Value& v) {
  source::ValueSource s(v, source::Mode::parsed);
  return Default<T>{}.read(s);
}
template <class R>
auto from_value(const Value& v, const R& rule) {
  source::ValueSource s(v, source::Mode::parsed);
  return rule.read(s);
}

template <class T, class R = Default<T>>
void write(Sink& k, const T& v, const R& rule = R{}) {
  rule.write(k, v);
}

template <class T, class R = Default<T>>
std::string to_pretty(const T& v, const R& rule = R{}) {
  writer::TextWriter w(writer::Layout::pretty);
  rule.write(w, v);
  return w.take();
}

template <class T, class R = Default<T>>
std::expected<std::string, writer::Unwritable> to_pretty_checked(const T& v, const R& rule = R{}) {
  writer::CheckedTextWriter w;
  rule.write(w, v);
  if (w.fault()) return std::unexpected(*w.fault());
  return w.take();
}

template <class T, class R = Default<T>>
std::string to_compact(const T& v, const R& rule = R{}) {
  writer::TextWriter w(writer::Layout::compact);
  rule.write(w, v);
  return w.take();
}

template <class T, class R = Default<T>>
Value to_value(const T& v, const R& rule = R{}) {
  writer::ValueWriter w;
  rule.write(w, v);
  return w.take();
}

}  // namespace qel_json::typed
