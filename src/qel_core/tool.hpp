#pragma once
// Recognises the comment lines that the system's own export tools write into the motor
// files they produce, so that a file read back does not collect them as comments.
#include <string_view>

namespace qel_core::tool {

// Whether `text`, trimmed of white space, is exactly one of the export stamps: a fixed
// leading text, a version token (non-empty, starting with an ASCII digit, no white space)
// and a fixed trailing text.
bool is_stamp(std::string_view text);

}  // namespace qel_core::tool
