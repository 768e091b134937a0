#include "qel_motor/catalog.hpp"

#include "qel_text/unicode.hpp"

namespace qel_motor::catalog {

std::string_view bundled_document() { return document_table::embedded_files().front().bytes; }

std::span<const qel_text::embedded::File> bundled_curves() { return curve_table::embedded_files(); }

std::optional<std::string_view> bundled_curve_text(std::string_view path) {
  for (const auto& entry : curve_table::embedded_files()) {
    if (entry.path.size() == path.size() && entry.path == path) return entry.bytes;
  }
  return std::nullopt;
}

std::string normalize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const char byte = text[at];
    if (static_cast<unsigned char>(byte) < 0x80) {
      ++at;
      if (byte == '-' || qel_text::unicode::is_white_space(static_cast<unsigned char>(byte))) continue;
      out += (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte;
      continue;
    }
    // A byte that starts no well-formed sequence is kept alone; it cannot be white space.
    const auto decoded = qel_text::unicode::decode(text, at);
    const std::size_t length = decoded ? decoded->length : 1;
    if (!decoded || !qel_text::unicode::is_white_space(decoded->code_point)) {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

}  // namespace qel_motor::catalog
