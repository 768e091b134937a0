/*
 * Reads a whole fixture under QEL_FIXTURES_DIR as raw bytes, and throws std::runtime_error naming
 * the relative path when it cannot be opened.
 */
#pragma once
// Reading the shared test fixtures (tests/fixtures/).
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qel_test {

inline std::string fixture(const std::string& relative) {
  std::ifstream in(std::string(QEL_FIXTURES_DIR) + "/" + relative, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + relative);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qel_test
