#pragma once
// What a test compares of a result: "accepted", or the error's whole text.
#include <expected>
#include <string>

#include "qel_aero/error.hpp"

namespace qel_aero::test_support {

template <class T>
std::string error_of(const std::expected<T, error::AeroError>& r) {
  return r ? std::string("accepted") : r.error().to_string();
}

}  // namespace qel_aero::test_support
