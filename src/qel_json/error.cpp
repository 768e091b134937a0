/*
 * Returns the message alone when line is 0; otherwise it appends the line and column where reading
 * stopped.
 */
#include "qel_json/error.hpp"

#include "qel_text/number.hpp"

namespace qel_json::error {

std::string JsonError::to_string() const {
  if (line == 0) return message;
  return message + " at line " + qel_text::number::integer(line) + " column " +
         qel_text::number::integer(column);
}

}  // namespace qel_json::error
