#include "qel_py/file.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "qel_text/number.hpp"
#include "qel_text/unicode.hpp"

namespace qel_py {

namespace {

std::string os_message(int error) { return std::generic_category().message(error); }

// Where the first byte sequence that is not UTF-8 starts, or the text's size.
std::size_t first_invalid_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto decoded = qel_text::unicode::decode(text, at);
    if (!decoded) return at;
    at += decoded->length;
  }
  return at;
}

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string failed(std::string_view path, std::string_view why) {
  std::string text(path);
  text += ": ";
  text += why;
  return text;
}

std::expected<std::string, std::string> read_file(std::string_view path) {
  // The operating system would read the path only up to a NUL, naming another file.
  if (path.find('\0') != std::string_view::npos) return std::unexpected(failed(path, "the path holds a NUL byte"));
  const std::string name(path);
  errno = 0;
  std::unique_ptr<std::FILE, CloseFile> file(std::fopen(name.c_str(), "rb"));
  if (!file) return std::unexpected(failed(path, os_message(errno)));
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return std::unexpected(failed(path, os_message(errno != 0 ? errno : EIO)));
  return bytes;
}

std::optional<std::string> not_utf8(std::string_view text) {
  if (const std::size_t bad = first_invalid_utf8(text); bad != text.size()) {
    return "invalid UTF-8 at byte " + qel_text::number::integer(bad);
  }
  return std::nullopt;
}

std::expected<std::string, std::string> read_text_file(std::string_view path) {
  auto text = read_file(path);
  if (!text) return text;
  if (const auto why = not_utf8(*text)) return std::unexpected(failed(path, *why));
  return text;
}

std::string extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return qel_text::unicode::ascii_lower(name.substr(dot + 1));
}

}  // namespace qel_py
