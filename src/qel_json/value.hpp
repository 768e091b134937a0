#pragma once
// The parsed JSON value: null, boolean, number (unsigned 64-bit integer, signed 64-bit
// integer or 64-bit float), string, array, or object. A parsed object holds its members
// ordered by the keys' bytes, each key once (parsing keeps the last of a repeated key).
//
// The typed readers also hold back the members of an internally tagged union as a Value
// before they know its variant; such a held object keeps its members as they stood in the
// text, repeats included (Object::append_held). Nothing else builds one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qel_json/error.hpp"

namespace qel_json::value {

class Value;
using Array = std::vector<Value>;
void sort_objects(Value& v);

class Object {
 public:
  using Member = std::pair<std::string, Value>;

  // Sets the key's value, keeping the members ordered by key bytes.
  void insert_or_assign(std::string key, Value value);
  // The member's value, or null when the object has no such key.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Takes the member out, its value moved into the result; nothing when there is no such key.
  std::optional<Value> remove(std::string_view key);

  std::size_t size() const;
  bool empty() const;
  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>::const_iterator begin() const;
  std::vector<Member>::const_iterator end() const;

  // Appends a member as it stood in the text, without ordering or merging keys: for
  // members held back by the typed readers only.
  void append_held(std::string key, Value value);
  // Orders the members by key bytes; of a repeated key the last one stays. The members'
  // own values are left as they are (value::sort_objects goes through them all).
  void sort_members();

  bool operator==(const Object& other) const;

 private:
  friend void sort_objects(Value& v);
  std::vector<Member> members_;
};

class Value {
 public:
  enum class Kind { null, boolean, unsigned_integer, signed_integer, floating, string, array, object };

  Value() = default;  // null
  static Value null() { return Value(); }
  static Value boolean(bool b) { return Value(std::in_place_index<1>, b); }
  static Value unsigned_integer(std::uint64_t u) { return Value(std::in_place_index<2>, u); }
  static Value signed_integer(std::int64_t i) { return Value(std::in_place_index<3>, i); }
  static Value floating(double f) { return Value(std::in_place_index<4>, f); }
  static Value string(std::string s) { return Value(std::in_place_index<5>, std::move(s)); }
  static Value array(Array a = {}) { return Value(std::in_place_index<6>, std::move(a)); }
  static Value object(Object o = {}) { return Value(std::in_place_index<7>, std::move(o)); }

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return data_.index() == 0; }

  // The content when the value is of that kind, else null.
  const bool* as_bool() const { return std::get_if<1>(&data_); }
  const std::uint64_t* as_u64() const { return std::get_if<2>(&data_); }
  const std::int64_t* as_i64() const { return std::get_if<3>(&data_); }
  const double* as_f64() const { return std::get_if<4>(&data_); }
  const std::string* as_string() const { return std::get_if<5>(&data_); }
  const Array* as_array() const { return std::get_if<6>(&data_); }
  Array* as_array() { return std::get_if<6>(&data_); }
  const Object* as_object() const { return std::get_if<7>(&data_); }
  Object* as_object() { return std::get_if<7>(&data_); }

  // Any number as the nearest 64-bit float; nothing for other kinds.
  bool number_as_f64(double& out) const;

  bool operator==(const Value& other) const = default;

 private:
  using Data =
      std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>;
  // Built in place: no variant is moved, which also spares GCC a false uninitialised warning.
  template <std::size_t I, class A>
  Value(std::in_place_index_t<I> index, A&& a) : data_(index, std::forward<A>(a)) {}
  Data data_;
};

// Orders the members of every object within v by key bytes, keeping the last of a repeated
// key: a held value made into a parsed one.
void sort_objects(Value& v);

// Parses a whole JSON text into a value: the grammar, messages, positions and nesting limit
// of the text readers; only white space may follow the value. `parse` takes text that is
// UTF-8 already; `parse_bytes` takes a file's bytes and requires every string to be UTF-8.
Result<Value> parse(std::string_view text);
Result<Value> parse_bytes(std::string_view bytes);

}  // namespace qel_json::value

namespace qel_json {
using value::Value;
}  // namespace qel_json
