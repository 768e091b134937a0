/*
 * Reads typed property values (words, flags, numbers, counts, dimensions and the override group)
 * from the child tags of one document element, and raises located warnings on the caller's list.
 * Each typed reader goes through element_of, which notes every alias in the read set, takes the
 * first one found, and compares each later alias with it. When a found text does not parse as the
 * wanted type, refuse warns once and forgets all of that property's aliases, so they are kept as
 * written. overrides combines three override numbers with four subcomponent flags, settling the
 * legacy flag against each specific one by document position.
 */
#include "qel_io/ork/value.hpp"

#include <cmath>

#include "qel_io/ork/reads.hpp"
#include "qel_motor/text.hpp"
#include "qel_text/number.hpp"
#include "qel_text/unicode.hpp"

namespace qel_io::ork::value {

namespace {

namespace kind = warning::kind;
using document::Element;
using warning::ticked;

// White space around the text is dropped before any comparison or parse, so aliases reading " 3"
// and "3" agree.
std::string trimmed_text(const Element& e) {
  return std::string(qel_text::unicode::trim_white_space(e.text()));
}

// A text that reads as a number but is not finite gives none, just like text that does not read at
// all, so callers warn about both alike.
std::optional<double> finite_number(std::string_view text) {
  const auto v = qel_motor::text::read_number(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// Where a property is measured from: `method`, else `type`.
std::optional<std::string_view> reference(const Element& e) {
  // `method` wins when both attributes are present, and `type` is not consulted then.
  if (auto m = e.attribute("method")) return m;
  return e.attribute("type");
}

// Used only in messages; with no attribute the message says "nowhere stated" rather than showing
// an empty name.
std::string reference_text(const std::optional<std::string_view>& r) {
  return r ? ticked(*r) : std::string("nowhere stated");
}

// Only direct element children are counted; text nodes and deeper descendants are not.
std::size_t count_children(const Element& e, std::string_view tag) {
  std::size_t n = 0;
  for (const auto& node : e.children) {
    if (const auto* c = std::get_if<Element>(&node.value); c != nullptr && c->name == tag) ++n;
  }
  return n;
}

}  // namespace

// Traced: "0.8" gives Stated{0.8}; "auto" gives Automatic with no cached value; "auto 0.8" gives
// Automatic{0.8}; "autos", "auto0.8", "auto x" and "automatic" give none.
std::optional<Dimension> Dimension::parse(std::string_view text) {
  const std::string_view t = qel_text::unicode::trim_white_space(text);
  constexpr std::string_view word = "auto";
  if (!t.starts_with(word)) {
    if (const auto v = finite_number(t)) return Dimension(Stated{*v});
    return std::nullopt;
  }
  // The text is already trimmed, so a text exactly as long as the word is the bare word, with no
  // cached value.
  if (t.size() == word.size()) return Dimension(Automatic{});
  // The character after the word is decoded as a code point, because the white space there may be
  // a multi-byte character.
  const auto next = qel_text::unicode::decode(t, word.size());
  if (!next || !qel_text::unicode::is_white_space(next->code_point)) return std::nullopt;
  // The rest is trimmed on both sides, so "auto   0.8" still caches 0.8.
  if (const auto v = finite_number(qel_text::unicode::trim_white_space(t.substr(word.size())))) {
    return Dimension(Automatic{*v});
  }
  return std::nullopt;
}

// The warnings list is held by reference, so this const method still appends to the caller's list,
// always located at this view.
void Values::warn_at(std::uint8_t kind, std::string message) const {
  warnings_.push_back(warning::Warning::create(std::string(at_), kind, std::move(message)));
}

void Values::refuse(NameList names, std::string message) const {
  warn_at(kind::ignored, std::move(message));
  // Every alias is forgotten, not only the one that was found, so all spellings of the refused
  // property stay as written.
  for (std::string_view name : names) reads::forget(holder_, name);
}

// Each name is noted before it is looked up, even after a match, so every alias counts as read.
// Later aliases are always compared with the first one found, not with the one before. Example:
// with names {a, b, c}, a missing, b reading "3" and c reading "4", b is taken and c is forgotten
// with a warning.
const Element* Values::element_of(NameList names) const {
  const Element* found = nullptr;
  for (std::string_view name : names) {
    reads::note(holder_, name);
    const Element* other = holder_.child(name);
    if (found == nullptr) {
      found = other;
      continue;
    }
    if (other == nullptr) continue;
    const std::string first_text = trimmed_text(*found);
    const std::string other_text = trimmed_text(*other);
    const auto first_reference = reference(*found);
    const auto other_reference = reference(*other);
    const bool texts_agree = first_text == other_text;
    const bool references_agree = first_reference == other_reference;
    if (texts_agree && references_agree) continue;
    // Only the alias that disagrees leaves the read set; the alias that was taken stays noted.
    reads::forget(holder_, other->name);
    // A difference in text is reported before a difference in reference; the reference is named in
    // a message only when the texts agree.
    if (!texts_agree) {
      warn_at(kind::ignored, ticked(found->name) + " says " + ticked(first_text) + " and " +
                                 ticked(other->name) + " says " + ticked(other_text) +
                                 "; they are two names for one value, so " + ticked(found->name) +
                                 " was taken");
    } else {
      warn_at(kind::ignored, ticked(found->name) + " and " + ticked(other->name) + " both say " +
                                 ticked(first_text) + " but measure it from " +
                                 reference_text(first_reference) + " and " + reference_text(other_reference) +
                                 "; " + ticked(found->name) + " was taken");
    }
  }
  return found;
}

// The brace list becomes the span that the private helpers take, which also lets placed_flag pass
// a single tag.
const Element* Values::element(Names names) const { return element_of(names); }

std::optional<std::string> Values::word(Names names) const {
  const Element* e = element_of(names);
  if (e == nullptr) return std::nullopt;
  // A word is not parsed, so besides alias warnings it never warns.
  return trimmed_text(*e);
}

std::optional<bool> Values::flag_of(NameList names) const {
  const Element* e = element_of(names);
  if (e == nullptr) return std::nullopt;
  const std::string text = trimmed_text(*e);
  // Only the exact lower-case words count after trimming: "True", "1" or "yes" are refused.
  if (text == "true") return true;
  if (text == "false") return false;
  refuse(names,
         ticked(e->name) + " says " + ticked(text) + ", which is neither true nor false; it was ignored");
  return std::nullopt;
}

std::optional<bool> Values::flag(Names names) const { return flag_of(names); }

std::optional<PlacedFlag> Values::placed_flag(std::string_view tag) const {
  const std::size_t times = count_children(holder_, tag);
  // The warning is raised before the flag is read, so a repeated tag with an unreadable text gives
  // two warnings.
  if (times > 1) {
    warn_at(kind::ignored, ticked(tag) + " is written " + qel_text::number::integer(std::uint64_t{times}) +
                               " times; only the first is read");
  }
  // A span of one name, so the lookup is noted and compared just like a named property.
  const auto value = flag_of(NameList(&tag, 1));
  if (!value) return std::nullopt;
  // The position is the index among element children of the first child with this tag. Example:
  // children <a/>, some text, <b/>, <tag/> give position 2.
  std::size_t position = 0;
  for (const auto& node : holder_.children) {
    const auto* c = std::get_if<Element>(&node.value);
    if (c == nullptr) continue;
    if (c->name == tag) break;
    ++position;
  }
  return PlacedFlag{*value, position};
}

std::optional<double> Values::number_of(NameList names) const {
  const Element* e = element_of(names);
  if (e == nullptr) return std::nullopt;
  const std::string text = trimmed_text(*e);
  if (const auto v = finite_number(text)) return v;
  refuse(names, ticked(e->name) + " says " + ticked(text) + ", which is not a number; it was ignored");
  return std::nullopt;
}

std::optional<double> Values::number(Names names) const { return number_of(names); }

std::optional<std::uint32_t> Values::count(Names names) const {
  const auto v = number_of(names);
  if (!v) return std::nullopt;
  // A value counts as whole when it lies within 1e-9 of its rounding and that rounding fits 32
  // bits. "3.0000000001" gives 3; "2.5" and "-1" are refused. The message shows the number as
  // read, not its text.
  const double r = std::round(*v);
  if (r >= 0.0 && r <= 4294967295.0 && std::fabs(*v - r) <= 1e-9) return static_cast<std::uint32_t>(r);
  refuse(names, "a count of " + ticked(qel_text::number::plain(*v)) +
                    " is not a whole number of things; it was ignored");
  return std::nullopt;
}

std::optional<Dimension> Values::dimension(Names names) const {
  const Element* e = element_of(names);
  if (e == nullptr) return std::nullopt;
  const std::string text = trimmed_text(*e);
  if (auto d = Dimension::parse(text)) return d;
  refuse(names, ticked(e->name) + " says " + ticked(text) +
                    ", which is neither a number nor `auto`; it was ignored");
  return std::nullopt;
}

// The legacy `overridesubcomponents` flag stands for all three child flags. Example: legacy true
// at position 5 and `overridesubcomponentsmass` false at position 2 give mass_children true, and
// with no cg tag cg_children is also true.
Overrides Values::overrides() const {
  Overrides out;
  out.mass = number({"overridemass"});
  out.cg = number({"overridecg"});
  out.cd = number({"overridecd"});
  static constexpr std::string_view flag_tags[] = {"overridesubcomponents", "overridesubcomponentsmass",
                                                   "overridesubcomponentscg", "overridesubcomponentscd"};
  std::optional<PlacedFlag> flags[4];
  for (std::size_t i = 0; i < 4; ++i) flags[i] = placed_flag(flag_tags[i]);
  const auto& legacy = flags[0];
  // As a reader applying the tags in document order would leave them: the later one wins.
  const auto later = [&](const std::optional<PlacedFlag>& specific) -> std::optional<bool> {
    if (!specific) return legacy ? std::optional<bool>(legacy->value) : std::nullopt;
    if (!legacy) return specific->value;
    // The two tags are different elements, so their positions never tie.
    return legacy->position > specific->position ? legacy->value : specific->value;
  };
  out.mass_children = later(flags[1]);
  out.cg_children = later(flags[2]);
  out.cd_children = later(flags[3]);

  bool clean = true;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t times = count_children(holder_, flag_tags[i]);
    // A tag written more than once, or written once but not read as true or false, marks the group
    // unclean.
    if (times > 1 || (times == 1 && !flags[i])) clean = false;
  }
  // Unless each flag reads plainly and the legacy one touches no drag override, the four are
  // kept as written as well, so that their combined meaning survives beside the values used.
  const bool legacy_meets_cd = legacy && (holder_.child("overridecd") != nullptr ||
                                          holder_.child("overridesubcomponentscd") != nullptr);
  if (!clean || legacy_meets_cd) {
    // All four tags are forgotten, including the ones that read plainly.
    for (std::string_view tag : flag_tags) reads::forget(holder_, tag);
  }
  return out;
}

}  // namespace qel_io::ork::value
