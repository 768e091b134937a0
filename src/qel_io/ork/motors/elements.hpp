#pragma once
// What the motor and recovery readers ask of a mount's or configuration's elements.
#include <string>
#include <string_view>

#include "qel_io/ork/document.hpp"

namespace qel_io::ork::motors::elements {

std::string trimmed(std::string_view text);

// The trimmed `configid`, noted; empty when absent.
std::string configid(const document::Element& e);

// The trimmed text of the first `designation` child; empty when there is none.
std::string first_designation(const document::Element& motor);

}  // namespace qel_io::ork::motors::elements
