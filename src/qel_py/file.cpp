#include "qel_py/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

struct CloseDescriptor {
  int fd;
  ~CloseDescriptor() { ::close(fd); }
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
  if (path.find('\0') != std::string_view::npos)
    return std::unexpected(failed(path, "the path holds a NUL byte"));
  const std::string name(path);
  // Only a regular file is read: opening a FIFO waits for a writer with the interpreter lock
  // held, and a device such as /dev/zero never ends. It is looked at before it is opened, and
  // opened without waiting in case it changed in between.
  struct stat status{};
  if (::stat(name.c_str(), &status) != 0) return std::unexpected(failed(path, os_message(errno)));
  if (!S_ISREG(status.st_mode)) return std::unexpected(failed(path, "not a regular file"));
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(failed(path, os_message(errno)));
  const CloseDescriptor close_fd{fd};
  if (::fstat(fd, &status) != 0) return std::unexpected(failed(path, os_message(errno)));
  if (!S_ISREG(status.st_mode)) return std::unexpected(failed(path, "not a regular file"));
  // No more than the size said when it was opened: a file that grows as it is read ends there.
  const auto size = static_cast<std::size_t>(status.st_size);
  std::string bytes(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, bytes.data() + got, std::min<std::size_t>(size - got, std::size_t{1} << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(failed(path, os_message(errno)));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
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
