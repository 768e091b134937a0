/*
 * Implements the object member store and the whole-text parse entry points. Object keeps its
 * members in a vector sorted by key bytes, so insert_or_assign and lookups use binary search. A
 * held object built by append_held is in text order, so lookups fall back to a linear scan, and
 * sort_members or sort_objects turns it into the sorted form with no repeats. parse and
 * parse_bytes read one value with sorted objects and then require the reader to reach the end of
 * the input.
 */
#include "qel_json/value.hpp"

#include <algorithm>

#include "qel_json/reader.hpp"

namespace qel_json::value {

namespace {

// Comparator for std::lower_bound: a member comes before the key when its key's bytes compare
// less.
bool key_less(const Object::Member& a, std::string_view key) { return a.first < key; }

// The member named `key`, or the end: a held object is in text order, so a miss of the sorted
// search falls back to a plain one.
template <class Members>
auto locate(Members& members, std::string_view key) {
  auto at = std::lower_bound(members.begin(), members.end(), key, key_less);
  if (at != members.end() && at->first == key) return at;
  // On a sorted object a miss above is a real miss, and this scan also ends at end(). On a held
  // object the scan returns the first member with that key, so of a repeated key the earlier one.
  return std::find_if(members.begin(), members.end(),
                      [&](const Object::Member& m) { return m.first == key; });
}

}  // namespace

void Object::insert_or_assign(std::string key, Value value) {
  // lower_bound gives the first member whose key is not less than key. An equal key is replaced in
  // place; otherwise the new member goes before that one, which keeps the order: keys a and c with
  // key b inserts at index 1.
  auto at = std::lower_bound(members_.begin(), members_.end(), std::string_view(key), key_less);
  if (at != members_.end() && at->first == key) {
    at->second = std::move(value);
    return;
  }
  members_.emplace(at, std::move(key), std::move(value));
}

const Value* Object::find(std::string_view key) const {
  auto at = locate(members_, key);
  return at == members_.end() ? nullptr : &at->second;
}

Value* Object::find(std::string_view key) {
  // Shares the const lookup. The returned pointer points into this object's members, and this
  // object is not const.
  return const_cast<Value*>(static_cast<const Object*>(this)->find(key));
}

std::optional<Value> Object::remove(std::string_view key) {
  auto at = locate(members_, key);
  if (at == members_.end()) return std::nullopt;
  // The value is moved out before erase, because erase destroys the member and shifts the later
  // ones down.
  std::optional<Value> out(std::move(at->second));
  members_.erase(at);
  return out;
}

std::size_t Object::size() const { return members_.size(); }
bool Object::empty() const { return members_.empty(); }
std::vector<Object::Member>::const_iterator Object::begin() const { return members_.begin(); }
std::vector<Object::Member>::const_iterator Object::end() const { return members_.end(); }

void Object::append_held(std::string key, Value value) {
  members_.emplace_back(std::move(key), std::move(value));
}

void Object::sort_members() {
  // Most objects are written in order already, without repeats.
  if (std::adjacent_find(members_.begin(), members_.end(), [](const Member& a, const Member& b) {
        // With "not less" as the predicate, adjacent_find stops at the first pair that is out of
        // order or equal. If there is none the keys are strictly ascending, and the sort and copy
        // are skipped.
        return !(a.first < b.first);
      }) == members_.end())
    return;
  // Stable, so that of equal keys the last given stays last; then keep that one.
  std::stable_sort(members_.begin(), members_.end(),
                   [](const Member& a, const Member& b) { return a.first < b.first; });
  std::vector<Member> kept;
  kept.reserve(members_.size());
  for (auto& m : members_) {
    // After the stable sort, equal keys sit together in the order given, so each later one
    // overwrites the kept value: a:1 then a:2 keeps a:2.
    if (!kept.empty() && kept.back().first == m.first)
      kept.back().second = std::move(m.second);
    else
      kept.push_back(std::move(m));
  }
  members_ = std::move(kept);
}

bool Object::operator==(const Object& other) const { return members_ == other.members_; }

void sort_objects(Value& v) {
  if (auto* o = v.as_object()) {
    o->sort_members();
    // Members are sorted first, then each member's value is handled recursively, down through
    // arrays as well.
    for (auto& m : o->members_) sort_objects(m.second);
  }
  if (auto* a = v.as_array())
    for (auto& e : *a) sort_objects(e);
}

// Tries the three number kinds in turn. A u64 or i64 beyond 2^53 in magnitude rounds to the
// nearest double.
bool Value::number_as_f64(double& out) const {
  if (auto* u = as_u64()) {
    out = static_cast<double>(*u);
    return true;
  }
  if (auto* i = as_i64()) {
    out = static_cast<double>(*i);
    return true;
  }
  if (auto* f = as_f64()) {
    out = *f;
    return true;
  }
  return false;
}

namespace {

Result<Value> parse_input(std::string_view input, reader::Input kind) {
  reader::Reader r(input, kind);
  // An error from reading the value is returned as it is, and the end is never checked.
  auto v = r.value(reader::Order::sorted);
  if (!v) return v;
  // Checked only after a value was read. Anything left that is not white space turns the success
  // into that error.
  auto end = r.end();
  if (!end) return std::unexpected(std::move(end).error());
  return v;
}

}  // namespace

Result<Value> parse(std::string_view text) { return parse_input(text, reader::Input::text); }
Result<Value> parse_bytes(std::string_view bytes) { return parse_input(bytes, reader::Input::bytes); }

}  // namespace qel_json::value
