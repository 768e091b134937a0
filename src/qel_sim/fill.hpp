#pragma once
// Sentences made from a pattern whose places ("{}", "{:.1}", …) take already written texts, in
// order. The place's own spec only documents how its text was written.
#include <initializer_list>
#include <string>
#include <string_view>

namespace qel_sim::fill {

// Each place, from a "{" to the next "}", takes the next text; places beyond the texts are kept.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> texts);

}  // namespace qel_sim::fill
