#pragma once
// Option keywords as users type them ("Vertical-Taylor", " power series ") are compared in
// one normalised form: trimmed of Unicode white space, A to Z lower-cased, and each space or
// hyphen-minus made an underscore, one for one.
#include <string>
#include <string_view>

namespace qel_py {

std::string key(std::string_view text);

}  // namespace qel_py
