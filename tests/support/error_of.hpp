#pragma once
// What a test compares of a result: the error's whole text, or a fixed word when there is no
// error. An error is a library error with to_string(), or a plain text.
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

namespace support {

template <class E>
std::string error_text(const E& error) {
  if constexpr (std::is_convertible_v<const E&, std::string_view>) {
    return std::string(std::string_view(error));
  } else {
    return error.to_string();
  }
}

template <class T, class E>
std::string error_of(const std::expected<T, E>& result, std::string_view accepted = "accepted") {
  return result ? std::string(accepted) : error_text(result.error());
}

}  // namespace support
