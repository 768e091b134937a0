/*
 * Keeps a per-thread set of (element address, name) entries, filled only while a recording has put
 * a set into this thread's slot. `note`, `note_attribute` and `forget` add entries under prefixes
 * ("@" for an attribute, "!" for a refusal). `asked` then checks a returned set for a name present
 * without its "!" form.
 */
#include "qel_io/ork/reads.hpp"

#include "qel_io/ork/document.hpp"

namespace qel_io::ork::reads {

namespace {

// Empty outside a recording, so every noting call is then a no-op.
thread_local std::optional<ReadSet> slot;

std::uint64_t identity(const document::Element& element) {
  // Two elements share entries only when they are the same object in the loaded tree.
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&element));
}

std::string marked(char mark, std::string_view name) {
  std::string out;
  out.reserve(name.size() + 1);
  out += mark;
  out += name;
  return out;
}

}  // namespace

void ReadSet::insert(const document::Element& element, std::string_view name) {
  const std::pair<std::uint64_t, std::string_view> key{identity(element), name};
  // A repeated note costs only the lookup.
  auto at = entries_.lower_bound(key);
  // `lower_bound` gives the first entry not less than the key; if the key is not less than it
  // either, the two are equal. The transparent `Less` compares the view against the stored string
  // without building one.
  if (at != entries_.end() && !Less{}(key, *at)) return;
  // Stores an owned copy of the name, since the caller's view may not outlive the set.
  entries_.emplace_hint(at, key.first, std::string(name));
}

bool ReadSet::contains(const document::Element& element, std::string_view name) const {
  const std::pair<std::uint64_t, std::string_view> key{identity(element), name};
  return entries_.find(key) != entries_.end();
}

void note(const document::Element& element, std::string_view tag) {
  if (slot) slot->insert(element, tag);
}

void note_attribute(const document::Element& element, std::string_view attribute) {
  if (slot) slot->insert(element, marked('@', attribute));
}

void forget(const document::Element& element, std::string_view name) {
  if (slot) slot->insert(element, marked('!', name));
}

bool asked(const ReadSet& set, const document::Element& element, std::string_view name) {
  // For example, with "speed" and "!speed" both on an element, "speed" counts as not asked.
  return set.contains(element, name) && !set.contains(element, marked('!', name));
}

namespace detail {
std::optional<ReadSet> exchange(std::optional<ReadSet> next) noexcept {
  std::optional<ReadSet> previous = std::move(slot);
  slot = std::move(next);
  return previous;
}
}  // namespace detail

}  // namespace qel_io::ork::reads
