#pragma once
// Typed JSON rules: how a C++ type is read from JSON and written to it, declared once and
// served by every reader (a file's bytes, text within a document, a parsed Value, members
// held back by an internally tagged union) and both writers (text, pretty or compact, and
// a parsed Value).
//
// ---------------------------------------------------------------------------------------
// Declaring a type's rule
//
// A type T gets its rule from `json_rule(qel_json::typed::For<T>)`, found by argument-
// dependent lookup: define it in T's own namespace inside the component's json.cpp or
// json/<module>.cpp (the places that include this header), and compile it there once with
// QEL_JSON_RULE_DEFINE(T); T's header declares QEL_JSON_RULE(T) (rule.hpp), so callers read and write T
// through convert.hpp without instantiating the rule. It returns a rule object (anything with `Result<T>
// read(Source&) const` and `void write(Sink&, const T&) const`); the builders below make one.
//
//   // qel_design/json/tree.cpp
//   namespace qel_design::tree {
//   static auto json_rule(qel_json::typed::For<DragOverride>) {
//     using namespace qel_json::typed;
//     return record<DragOverride>("struct DragOverride",
//         required("coefficient", &DragOverride::coefficient),
//         defaulted("include_children", &DragOverride::include_children).skip_if_default());
//   }
//   }
//   QEL_JSON_RULE_DEFINE(qel_design::tree::DragOverride)
//
// Records (T default-constructible; fields in the writers' order, which is also the array
// form's order and the order of the key list in "unknown field" messages):
//   required(key, &T::m)          must be given; in the array form it needs its place.
//   optional(key, &T::m)          may be left out of the object form (keeps T{}'s value,
//                                 none for a std::optional); needs its place in the array
//                                 form (null for none).
//   defaulted(key, &T::m)         may be left out of either form; an array may close before
//   defaulted(key, &T::m, value)  it. The default is T{}'s member value or the given value.
//   .skip_if_none() / .skip_if_empty() / .skip_if_default() / .skip_if(pred)
//                                 the writers leave the key out when so.
//   .with(rule)                   reads and writes the member by another rule.
// A std::optional member reads null as none under any presence; `null` under any other
// kind fails with that kind's invalid-type message.
// record<T>(expecting, fields...) makes the rule; `expecting` is the type's text ("struct
// Rocket", "struct variant Ignition::Time", "an object"); the array form's is derived
// ("struct Rocket with 4 elements"). Modifiers of the record:
//   .lenient()      keys that are not the record's are skipped (default: refused with
//                   "unknown field `{}`, expected …"); repeated keys are refused either way.
//   .exact_array()  the array form must hold every field ("exactly that many"); by default
//                   it may close early when every field still to come is defaulted.
//   .object_only()  no array form: an array fails as any other wrong kind does.
//
// Built-in kinds: double ("f64"), std::uint32_t (a count, "u32"), std::uint64_t (an index,
// "usize"), std::string ("a string"), bool ("a boolean"), std::optional<U> (null is none),
// std::vector<U> (a list, "a sequence"), std::array<double, 2> (a pair, "an array of
// length 2"), std::map<std::string, U> (an object, "a map"; a key met twice is refused),
// qel_json::Value (any JSON, objects ordered by key). list_of(rule), optional_of(rule) and
// map_of(rule) make a list, an optional or a map whose values another rule reads, for
// .with(): defaulted("outer", &T::outer).with(list_of(outer_rule())).
//
// Externally tagged unions over a std::variant (a bare name, or an object of one key):
//   using Ignition = std::variant<Launch, Time, Burnout, Separation, Never>;
//   inline auto json_rule(For<Ignition>) {
//     return externally_tagged<Ignition>(
//         unit_variant<Launch>("launch"),
//         struct_variant<Time>("time", record<Time>("struct variant Ignition::Time",
//                                                   required("time_s", &Time::time_s))),
//         ...);
//   }
//   unit_variant<A>(name)             carries nothing: "name" or {"name": null}.
//   newtype_variant<A>(name[, rule])  carries a value read by A's rule: {"name": …}.
//   struct_variant<A>(name[, record]) carries keys of its own, read as a record (object or
//                                     array form; an object only from a parsed Value).
//   unit_value(name, value)           a unit variant of a type that is not a std::variant
//                                     (compared with == when written); alias_value(name,
//                                     value) reads the same but is never written.
// Enumerations without data: unit_enum<E>(unit_value("a", E::a), unit_value("b", E::b)).
//
// Internally tagged unions (the tag key anywhere among the object's keys, or the tag first
// in an array); every other member is held back until the variant is known, then the
// variant's record reads them:
//   using Density = std::variant<Bulk, Surface, Line>;
//   inline auto json_rule(For<Density>) {
//     return internally_tagged<Density>("internally tagged enum Density", "kind",
//         variant_of<Bulk>("bulk", record<Bulk>("struct variant Density::Bulk",
//                                               required("kg_m3", &Bulk::kg_m3))),
//         ...);
//   }
//   variant_of<A>(name[, record])   a record variant (a record without fields refuses every
//                                   key with "there are no fields"; make it .lenient() to
//                                   ignore them). Use .exact_array() on records whose array
//                                   form must be complete.
//   fieldless_value(name, expecting, value[, lenient]) a variant without fields of a type
//                                   that is not a std::variant.
// The writers write the tag first, then the variant's fields.
//
// Other shapes: wrapped(&W::m, rule) reads a struct W holding one member by that member's
// rule; converted<T>(rule_for_U, to, from) reads a U and makes a T with `to`
// (U -> std::expected<T, E>, E a std::string or anything with to_string(); its failure is
// reported after the value read), and writes from(t). A hand-written rule uses the Source
// operations directly (see source.hpp); its own messages come from message.hpp.
//
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_json/convert.hpp"
#include "qel_json/error.hpp"
#include "qel_json/message.hpp"
#include "qel_json/source.hpp"
#include "qel_json/value.hpp"
#include "qel_json/writer.hpp"
#include "qel_text/number.hpp"

namespace qel_json::typed {

namespace detail {

inline std::unexpected<JsonError> unplaced(std::string message) {
  return std::unexpected(JsonError{std::move(message)});
}

template <class T>
const T& prototype() {
  static const T p{};
  return p;
}

template <class E>
std::string error_text(const E& e) {
  if constexpr (std::is_convertible_v<const E&, std::string>)
    return std::string(e);
  else
    return e.to_string();
}

// The place of a name among a rule's keys or variant names, or -1.
inline int index_of(std::span<const std::string_view> names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

template <std::size_t N, class F>
bool any_index(F&& f) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (f(std::integral_constant<std::size_t, I>{}) || ...);
  }(std::make_index_sequence<N>{});
}

}  // namespace detail

// ---------------------------------------------------------------------------------------
// Records

enum class Presence { required, optional, defaulted };

struct NoDefault {};
template <class M>
struct DefaultValue {
  M value;
};
struct NeverSkip {
  template <class M>
  bool operator()(const M&) const {
    return false;
  }
};

template <class Owner, class M, class R = Default<M>, class D = NoDefault, class S = NeverSkip>
struct Field {
  using owner_type = Owner;
  using member_type = M;

  std::string_view key;
  M Owner::* member;
  Presence presence;
  R rule{};
  D fallback{};
  S skip{};

  template <class P>
  Field<Owner, M, R, D, P> skip_if(P p) const {
    return {key, member, presence, rule, fallback, std::move(p)};
  }
  auto skip_if_none() const {
    return skip_if([](const M& v) { return !v.has_value(); });
  }
  auto skip_if_empty() const {
    return skip_if([](const M& v) { return v.empty(); });
  }
  auto skip_if_default() const {
    if constexpr (std::is_same_v<D, NoDefault>) {
      auto m = member;
      return skip_if([m](const M& v) { return v == detail::prototype<Owner>().*m; });
    } else {
      return skip_if([d = fallback.value](const M& v) { return v == d; });
    }
  }
  template <class R2>
  Field<Owner, M, R2, D, S> with(R2 r) const {
    return {key, member, presence, std::move(r), fallback, skip};
  }

  template <class T>
  Result<void> read_into(Source& s, T& out) const {
    auto v = rule.read(s);
    if (!v) return std::unexpected(std::move(v).error());
    out.*member = std::move(*v);
    return {};
  }
  template <class T>
  void apply_default(T& out) const {
    if constexpr (!std::is_same_v<D, NoDefault>) out.*member = fallback.value;
  }
  template <class T>
  void write(Sink& k, const T& v) const {
    if (skip(v.*member)) return;
    k.key(key);
    rule.write(k, v.*member);
  }
};

template <class Owner, class M>
Field<Owner, M> required(std::string_view key, M Owner::* member) {
  return {key, member, Presence::required};
}

template <class Owner, class M>
Field<Owner, M> optional(std::string_view key, M Owner::* member) {
  return {key, member, Presence::optional};
}

template <class Owner, class M>
Field<Owner, M> defaulted(std::string_view key, M Owner::* member) {
  return {key, member, Presence::defaulted};
}

template <class Owner, class M, class V>
Field<Owner, M, Default<M>, DefaultValue<M>> defaulted(std::string_view key, M Owner::* member, V&& value) {
  return {key, member, Presence::defaulted, Default<M>{}, DefaultValue<M>{M(std::forward<V>(value))}};
}

enum class Keys { strict, lenient };
enum class ArrayForm { closes_early, exact, none };

template <class T, class... F>
class RecordRule {
 public:
  static constexpr std::size_t field_count = sizeof...(F);

  RecordRule(std::string_view expecting, F... fields) : expecting_(expecting), fields_(std::move(fields)...) {
    std::apply([this](const auto&... f) { keys_ = {f.key...}; }, fields_);
  }

  RecordRule lenient() const {
    RecordRule r = *this;
    r.keys_mode_ = Keys::lenient;
    return r;
  }
  RecordRule exact_array() const {
    RecordRule r = *this;
    r.array_form_ = ArrayForm::exact;
    return r;
  }
  RecordRule object_only() const {
    RecordRule r = *this;
    r.array_form_ = ArrayForm::none;
    return r;
  }

  std::string_view expecting() const { return expecting_; }
  std::span<const std::string_view> keys() const { return keys_; }

  Result<T> read(Source& s) const {
    return read_as(s, array_form_ == ArrayForm::none ? Forms::object : Forms::object_or_array);
  }
  // As the data of an externally tagged union's struct variant.
  Result<T> read_struct_variant(Source& s) const { return read_as(s, Forms::struct_variant); }

  void write(Sink& k, const T& v) const {
    k.begin_object();
    write_fields(k, v);
    k.end_object();
  }
  void write_fields(Sink& k, const T& v) const {
    std::apply([&](const auto&... f) { (f.write(k, v), ...); }, fields_);
  }

 private:
  Result<T> read_as(Source& s, Forms forms) const {
    auto shape = s.open(expecting_, forms);
    if (!shape) return std::unexpected(std::move(shape).error());
    Result<T> r = *shape == Shape::object ? read_members(s) : read_elements(s);
    if (!r) return std::unexpected(s.close_after(std::move(r).error()));
    auto closed = s.close();
    if (!closed) return std::unexpected(std::move(closed).error());
    return r;
  }

  Result<void> read_field(std::size_t index, Source& s, T& out) const {
    Result<void> result;
    detail::any_index<field_count>([&](auto i) {
      if (i.value != index) return false;
      result = std::get<i.value>(fields_).read_into(s, out);
      return true;
    });
    return result;
  }

  Result<T> read_members(Source& s) const {
    T out{};
    std::array<bool, field_count> seen{};
    for (;;) {
      auto key = s.next_key();
      if (!key) return std::unexpected(std::move(key).error());
      if (!*key) break;
      int i = detail::index_of(keys_, **key);
      if (i < 0) {
        if (keys_mode_ == Keys::lenient) {
          auto skipped = s.skip();
          if (!skipped) return std::unexpected(std::move(skipped).error());
          continue;
        }
        return detail::unplaced(message::unknown_field(**key, keys_));
      }
      if (seen[i]) return detail::unplaced(message::duplicate_field(**key));
      seen[i] = true;
      auto read = read_field(static_cast<std::size_t>(i), s, out);
      if (!read) return std::unexpected(std::move(read).error());
    }
    std::optional<JsonError> missing;
    detail::any_index<field_count>([&](auto i) {
      const auto& f = std::get<i.value>(fields_);
      if (seen[i.value]) return false;
      if (f.presence == Presence::required) {
        missing = JsonError{message::missing_field(f.key)};
        return true;
      }
      f.apply_default(out);
      return false;
    });
    if (missing) return std::unexpected(std::move(*missing));
    return out;
  }

  Result<T> read_elements(Source& s) const {
    T out{};
    bool ended = false;
    std::optional<JsonError> failure;
    detail::any_index<field_count>([&](auto i) {
      const auto& f = std::get<i.value>(fields_);
      if (!ended) {
        auto more = s.next_element();
        if (!more) {
          failure = std::move(more).error();
          return true;
        }
        ended = !*more;
      }
      if (ended) {
        if (f.presence == Presence::defaulted && array_form_ != ArrayForm::exact) {
          f.apply_default(out);
          return false;
        }
        failure =
            JsonError{message::invalid_length(i.value, message::with_elements(expecting_, field_count))};
        return true;
      }
      auto read = f.read_into(s, out);
      if (!read) {
        failure = std::move(read).error();
        return true;
      }
      return false;
    });
    if (failure) return std::unexpected(std::move(*failure));
    return out;
  }

  std::string_view expecting_;
  std::tuple<F...> fields_;
  std::array<std::string_view, field_count> keys_{};
  Keys keys_mode_ = Keys::strict;
  ArrayForm array_form_ = ArrayForm::closes_early;
};

template <class T, class... F>
RecordRule<T, F...> record(std::string_view expecting, F... fields) {
  static_assert((std::is_base_of_v<typename F::owner_type, T> && ...),
                "every field must be a member of the record's type");
  return RecordRule<T, F...>(expecting, std::move(fields)...);
}

// ---------------------------------------------------------------------------------------
// Externally tagged unions

enum class VariantKind { unit, newtype, structure };

template <class A, class R>
struct ExternalVariant {
  std::string_view name;
  VariantKind kind;
  R rule{};

  // Each variant is built in place: moving a freshly made std::variant into the result
  // trips GCC 12's -Wmaybe-uninitialized on variants holding strings.
  template <class T>
  Result<T> read_data(Source& s) const {
    if constexpr (std::is_same_v<R, void*>) {
      auto u = s.unit();
      if (!u) return std::unexpected(std::move(u).error());
      return Result<T>(std::in_place, A{});
    } else {
      auto v = kind == VariantKind::structure ? read_struct(s) : rule.read(s);
      if (!v) return std::unexpected(std::move(v).error());
      return Result<T>(std::in_place, std::move(*v));
    }
  }
  template <class T>
  Result<T> unit_value() const {
    return Result<T>(std::in_place, A{});
  }
  template <class T>
  bool holds(const T& v) const {
    return std::holds_alternative<A>(v);
  }
  template <class T>
  void write_data(Sink& k, const T& v) const {
    if constexpr (!std::is_same_v<R, void*>) rule.write(k, std::get<A>(v));
  }

 private:
  Result<A> read_struct(Source& s) const {
    if constexpr (requires { rule.read_struct_variant(s); })
      return rule.read_struct_variant(s);
    else
      return rule.read(s);
  }
};

template <class A>
ExternalVariant<A, void*> unit_variant(std::string_view name) {
  return {name, VariantKind::unit, nullptr};
}

template <class A, class R = Default<A>>
ExternalVariant<A, R> newtype_variant(std::string_view name, R rule = R{}) {
  return {name, VariantKind::newtype, std::move(rule)};
}

template <class A, class R>
ExternalVariant<A, R> struct_variant(std::string_view name, R record_rule) {
  return {name, VariantKind::structure, std::move(record_rule)};
}

template <class A>
auto struct_variant(std::string_view name) {
  return struct_variant<A>(name, json_rule(For<A>{}));
}

// A variant without data of any type that compares with ==.
template <class V>
struct UnitValue {
  std::string_view name;
  VariantKind kind = VariantKind::unit;
  V value;
  bool written = true;

  template <class T>
  Result<T> read_data(Source& s) const {
    auto u = s.unit();
    if (!u) return std::unexpected(std::move(u).error());
    return T(value);
  }
  template <class T>
  Result<T> unit_value() const {
    return T(value);
  }
  template <class T>
  bool holds(const T& v) const {
    return written && v == value;
  }
  template <class T>
  void write_data(Sink&, const T&) const {}
};

template <class V>
UnitValue<V> unit_value(std::string_view name, V value) {
  return {name, VariantKind::unit, std::move(value), true};
}

template <class V>
UnitValue<V> alias_value(std::string_view name, V value) {
  return {name, VariantKind::unit, std::move(value), false};
}

template <class T, class... V>
class ExternallyTagged {
 public:
  static constexpr std::size_t variant_count = sizeof...(V);

  explicit ExternallyTagged(V... variants) : variants_(std::move(variants)...) {
    std::apply([this](const auto&... v) { names_ = {v.name...}; }, variants_);
  }

  std::span<const std::string_view> names() const { return names_; }

  Result<T> read(Source& s) const {
    auto head = s.open_enum();
    if (!head) return std::unexpected(std::move(head).error());
    int index = detail::index_of(names_, head->name);
    if (index < 0) {
      JsonError e = s.here(message::unknown_variant(head->name, names_));
      if (head->has_data) s.abandon_enum();
      return std::unexpected(std::move(e));
    }
    std::optional<Result<T>> result;
    detail::any_index<variant_count>([&](auto i) {
      if (i.value != static_cast<std::size_t>(index)) return false;
      const auto& v = std::get<i.value>(variants_);
      if (!head->has_data) {
        if (v.kind == VariantKind::unit)
          result.emplace(v.template unit_value<T>());
        else
          result.emplace(detail::unplaced(
              message::invalid_type(message::unit_variant_named,
                                    v.kind == VariantKind::newtype ? "newtype variant" : "struct variant")));
        return true;
      }
      result.emplace(v.template read_data<T>(s));
      return true;
    });
    if (!head->has_data) return std::move(*result);
    if (!*result) {
      s.abandon_enum();
      return std::move(*result);
    }
    auto closed = s.close_enum();
    if (!closed) return std::unexpected(std::move(closed).error());
    return std::move(*result);
  }

  void write(Sink& k, const T& value) const {
    detail::any_index<variant_count>([&](auto i) {
      const auto& v = std::get<i.value>(variants_);
      if (!v.holds(value)) return false;
      if (v.kind == VariantKind::unit) {
        k.string(v.name);
      } else {
        k.begin_object();
        k.key(v.name);
        v.write_data(k, value);
        k.end_object();
      }
      return true;
    });
  }

 private:
  std::tuple<V...> variants_;
  std::array<std::string_view, variant_count> names_{};
};

template <class T, class... V>
ExternallyTagged<T, V...> externally_tagged(V... variants) {
  return ExternallyTagged<T, V...>(std::move(variants)...);
}

template <class E, class... V>
ExternallyTagged<E, V...> unit_enum(V... values) {
  return ExternallyTagged<E, V...>(std::move(values)...);
}

// ---------------------------------------------------------------------------------------
// Internally tagged unions

template <class A, class R>
struct InternalVariant {
  std::string_view name;
  R record_rule;

  template <class T>
  Result<T> read_held(Source& held) const {
    auto v = record_rule.read(held);
    if (!v) return std::unexpected(std::move(v).error());
    return T(std::move(*v));
  }
  template <class T>
  bool holds(const T& v) const {
    return std::holds_alternative<A>(v);
  }
  template <class T>
  void write_fields(Sink& k, const T& v) const {
    record_rule.write_fields(k, std::get<A>(v));
  }
};

template <class A, class R>
InternalVariant<A, R> variant_of(std::string_view name, R record_rule) {
  return {name, std::move(record_rule)};
}

template <class A>
auto variant_of(std::string_view name) {
  return variant_of<A>(name, json_rule(For<A>{}));
}

struct Empty {};

// A variant without fields of any type that compares with ==.
template <class V>
struct FieldlessValue {
  std::string_view name;
  RecordRule<Empty> record_rule;
  V value;

  template <class T>
  Result<T> read_held(Source& held) const {
    auto v = record_rule.read(held);
    if (!v) return std::unexpected(std::move(v).error());
    return T(value);
  }
  template <class T>
  bool holds(const T& v) const {
    return v == value;
  }
  template <class T>
  void write_fields(Sink&, const T&) const {}
};

template <class V>
FieldlessValue<V> fieldless_value(std::string_view name, std::string_view expecting, V value,
                                  Keys keys = Keys::strict) {
  RecordRule<Empty> r(expecting);
  return {name, keys == Keys::lenient ? r.lenient() : r, std::move(value)};
}

template <class T, class... V>
class InternallyTagged {
 public:
  static constexpr std::size_t variant_count = sizeof...(V);

  InternallyTagged(std::string_view expecting, std::string_view tag, V... variants)
      : expecting_(expecting), tag_(tag), variants_(std::move(variants)...) {
    std::apply([this](const auto&... v) { names_ = {v.name...}; }, variants_);
  }

  std::span<const std::string_view> names() const { return names_; }

  Result<T> read(Source& s) const {
    auto shape = s.open(expecting_, Forms::object_or_array);
    if (!shape) return std::unexpected(std::move(shape).error());
    int index = -1;
    Value held;
    auto pass = *shape == Shape::object ? tag_pass_object(s, index, held) : tag_pass_array(s, index, held);
    if (!pass) return std::unexpected(s.close_after(std::move(pass).error()));
    auto closed = s.close();
    if (!closed) return std::unexpected(std::move(closed).error());
    source::ValueSource held_source(held, source::Mode::held, source::ValueSource::Consuming{});
    Result<T> result = detail::unplaced("");
    detail::any_index<variant_count>([&](auto i) {
      if (i.value != static_cast<std::size_t>(index)) return false;
      result = std::get<i.value>(variants_).template read_held<T>(held_source);
      return true;
    });
    return result;
  }

  void write(Sink& k, const T& value) const {
    detail::any_index<variant_count>([&](auto i) {
      const auto& v = std::get<i.value>(variants_);
      if (!v.holds(value)) return false;
      k.begin_object();
      k.key(tag_);
      k.string(v.name);
      v.write_fields(k, value);
      k.end_object();
      return true;
    });
  }

 private:
  Result<void> read_tag(Source& s, int& index) const {
    auto name = s.string("variant identifier");
    if (!name) return std::unexpected(std::move(name).error());
    index = detail::index_of(names_, *name);
    if (index >= 0) return {};
    return std::unexpected(s.here(message::unknown_variant(*name, names_)));
  }

  Result<void> tag_pass_object(Source& s, int& index, Value& held) const {
    value::Object members;
    for (;;) {
      auto key = s.next_key();
      if (!key) return std::unexpected(std::move(key).error());
      if (!*key) break;
      if (**key == tag_) {
        if (index >= 0) return detail::unplaced(message::duplicate_field(tag_));
        auto tag = read_tag(s, index);
        if (!tag) return tag;
        continue;
      }
      auto v = s.any();
      if (!v) return std::unexpected(std::move(v).error());
      members.append_held(std::move(**key), std::move(*v));
    }
    if (index < 0) return detail::unplaced(message::missing_field(tag_));
    held = Value::object(std::move(members));
    return {};
  }

  Result<void> tag_pass_array(Source& s, int& index, Value& held) const {
    auto first = s.next_element();
    if (!first) return std::unexpected(std::move(first).error());
    if (!*first) return detail::unplaced(message::missing_field(tag_));
    auto tag = read_tag(s, index);
    if (!tag) return tag;
    value::Array elements;
    for (;;) {
      auto more = s.next_element();
      if (!more) return std::unexpected(std::move(more).error());
      if (!*more) break;
      auto v = s.any();
      if (!v) return std::unexpected(std::move(v).error());
      elements.push_back(std::move(*v));
    }
    held = Value::array(std::move(elements));
    return {};
  }

  std::string_view expecting_;
  std::string_view tag_;
  std::tuple<V...> variants_;
  std::array<std::string_view, variant_count> names_{};
};

template <class T, class... V>
InternallyTagged<T, V...> internally_tagged(std::string_view expecting, std::string_view tag, V... variants) {
  return InternallyTagged<T, V...>(expecting, tag, std::move(variants)...);
}

// ---------------------------------------------------------------------------------------
// Other shapes

template <class W, class M, class R>
struct WrappedRule {
  M W::* member;
  R rule;
  Result<W> read(Source& s) const {
    auto v = rule.read(s);
    if (!v) return std::unexpected(std::move(v).error());
    W w{};
    w.*member = std::move(*v);
    return w;
  }
  void write(Sink& k, const W& w) const { rule.write(k, w.*member); }
};

template <class W, class M, class R = Default<M>>
WrappedRule<W, M, R> wrapped(M W::* member, R rule = R{}) {
  return {member, std::move(rule)};
}

template <class T, class R, class To, class From>
struct ConvertedRule {
  R rule;
  To to;
  From from;
  Result<T> read(Source& s) const {
    auto u = rule.read(s);
    if (!u) return std::unexpected(std::move(u).error());
    auto t = to(std::move(*u));
    if (!t) return std::unexpected(s.here(detail::error_text(t.error())));
    return T(std::move(*t));
  }
  void write(Sink& k, const T& t) const { rule.write(k, from(t)); }
};

template <class T, class R, class To, class From>
ConvertedRule<T, R, To, From> converted(R rule, To to, From from) {
  return {std::move(rule), std::move(to), std::move(from)};
}

}  // namespace qel_json::typed

// Compiles the rule of a type declared with QEL_JSON_RULE, from its `json_rule` (found by
// argument-dependent lookup); the rule object is built once and kept.
#define QEL_JSON_RULE_DEFINE(T)                                                        \
  ::qel_json::Result<T> qel_json::typed::Rule<T>::read(::qel_json::typed::Source& s) { \
    static const auto rule = json_rule(::qel_json::typed::For<T>{});                   \
    return rule.read(s);                                                               \
  }                                                                                    \
  void qel_json::typed::Rule<T>::write(::qel_json::typed::Sink& k, const T& v) {       \
    static const auto rule = json_rule(::qel_json::typed::For<T>{});                   \
    rule.write(k, v);                                                                  \
  }
