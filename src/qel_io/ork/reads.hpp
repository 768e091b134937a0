#pragma once
// Read tracking: while a design is read, each mapper records the child tags and attributes it
// asked an element for, and the values it read but did not use as written. Whatever nobody
// asked for, or was refused, is afterwards kept whole with the extensions.
//
// The record is per thread and exists only while `recording` runs; outside it, noting does
// nothing. Elements are told apart by their address in the loaded tree, which stays put for
// as long as the file is held.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace qel_io::ork::document {
struct Element;
}

namespace qel_io::ork::reads {

// Names: a bare tag t (the child t was asked for), "@a" (the attribute a was asked for), and
// "!" before either (it was read, then refused).
class ReadSet {
 public:
  void insert(const document::Element& element, std::string_view name);
  bool contains(const document::Element& element, std::string_view name) const;
  std::size_t size() const { return entries_.size(); }

  bool operator==(const ReadSet&) const = default;

 private:
  using Entry = std::pair<std::uint64_t, std::string>;
  struct Less {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      if (a.first != b.first) return a.first < b.first;
      return std::string_view(a.second) < std::string_view(b.second);
    }
  };
  std::set<Entry, Less> entries_;
};

void note(const document::Element& element, std::string_view tag);
void note_attribute(const document::Element& element, std::string_view attribute);
// `name` is a tag, or "@" and an attribute's name.
void forget(const document::Element& element, std::string_view name);

// Asked for and not refused, in a set that a recording returned.
bool asked(const ReadSet& set, const document::Element& element, std::string_view name);

namespace detail {
// Puts `next` into this thread's slot and gives back what it held.
std::optional<ReadSet> exchange(std::optional<ReadSet> next) noexcept;
}  // namespace detail

// Runs `work` with a fresh read set on this thread and returns its result with the set. The
// slot's previous content (none, or an enclosing recording's set) comes back however `work`
// ends, and an unwinding recording's set is dropped.
template <class Work>
auto recording(Work&& work) -> std::pair<std::invoke_result_t<Work&&>, ReadSet> {
  struct Restore {
    std::optional<ReadSet> previous;
    ~Restore() { detail::exchange(std::move(previous)); }
  } restore{detail::exchange(ReadSet{})};
  auto result = std::invoke(std::forward<Work>(work));
  std::optional<ReadSet> filled = detail::exchange(std::nullopt);
  return {std::move(result), filled ? std::move(*filled) : ReadSet{}};
}

}  // namespace qel_io::ork::reads
