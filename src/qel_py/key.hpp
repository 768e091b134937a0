#pragma once
// Option keywords as users type them ("Vertical-Taylor", " power series ") are compared in
// one normalised form: trimmed of Unicode white space, A to Z lower-cased, and each space or
// hyphen-minus made an underscore, one for one.
#include <expected>
#include <string>
#include <string_view>

namespace qel_py {

std::string key(std::string_view text);

// The enumeration value whose JSON name is the text's normalised form; else "no {label}
// `{text}`", the text as the caller wrote it. Made for qel_design::fins::FinCrossSection and
// qel_sim::recovery::CanopyType.
template <class E>
std::expected<E, std::string> by_name(std::string_view label, std::string_view text);

}  // namespace qel_py
