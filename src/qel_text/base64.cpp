/*
 * Decodes standard base64 strictly in two passes: the first finds where padding starts and checks
 * every byte, the symbol count and the padding length; the second packs six bits per symbol and
 * emits each whole byte.
 */
#include "qel_text/base64.hpp"

#include <array>
#include <cstdint>

#include "qel_text/number.hpp"

namespace qel_text::base64 {

namespace {

// The table's mark for bytes outside the alphabet; no symbol value reaches it, since values run 0
// to 63.
constexpr std::uint8_t not_a_symbol = 0xFF;

constexpr std::array<std::uint8_t, 256> symbol_values = [] {
  std::array<std::uint8_t, 256> v{};
  v.fill(not_a_symbol);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    v[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return v;
}();

std::string symbol_at(std::string_view what, unsigned char byte, std::size_t offset) {
  return std::string(what) + number::integer(byte) + ", offset " + number::integer(offset) + ".";
}

}  // namespace

std::expected<std::vector<std::byte>, std::string> decode(std::string_view text) {
  // The symbols end where the padding starts; only "=" may follow the first "=".
  std::size_t symbols = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '=') {
      if (symbols == text.size()) symbols = i;
      if (i + 1 < text.size() && text[i + 1] != '=')
        return std::unexpected(symbol_at("Invalid symbol ", byte, i));
    } else if (symbol_values[byte] == not_a_symbol) {
      return std::unexpected(symbol_at("Invalid symbol ", byte, i));
    }
  }
  // E.g. "QQ==" has 2 symbols, a last group of 2, so exactly 2 padding symbols are required; a
  // last group of 1 carries only 6 bits, less than a byte.
  const std::size_t last_group = symbols % 4;
  if (last_group == 1) return std::unexpected("Invalid input length: " + number::integer(text.size()));
  const std::size_t padding = text.size() - symbols;
  if (padding != (4 - last_group) % 4) return std::unexpected(std::string("Invalid padding"));

  std::vector<std::byte> out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int held = 0;
  // Fewer than 8 bits stay held after each symbol and at most 14 low bits are read, so bits
  // shifted past 32 drop off harmlessly.
  for (std::size_t i = 0; i < symbols; ++i) {
    bits = (bits << 6) | symbol_values[static_cast<unsigned char>(text[i])];
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<std::byte>((bits >> held) & 0xFF));
    }
  }
  // The bits the last symbol carries beyond the last whole byte.
  if (held > 0 && (bits & ((1u << held) - 1)) != 0)
    return std::unexpected(
        symbol_at("Invalid last symbol ", static_cast<unsigned char>(text[symbols - 1]), symbols - 1));
  return out;
}

}  // namespace qel_text::base64
