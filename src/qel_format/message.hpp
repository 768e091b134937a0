#pragma once
// How this component's messages show pieces of a document: cut to 40 characters and quoted.
#include <string>
#include <string_view>

namespace qel_format {

// The text, or its first 40 characters (Unicode scalar values) and "…" when longer.
std::string shortened(std::string_view text);

// The text shortened, in the quoted form (qel_text::quote::quoted).
std::string quoted_shortened(std::string_view text);

}  // namespace qel_format
