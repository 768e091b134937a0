#pragma once
// Files that the module's readers take by path: read whole before anything looks at the name,
// and every failure is told after the path, as "{path}: {why}".
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qel_py {

// "{path}: {why}".
std::string failed(std::string_view path, std::string_view why);

// The file's whole content, any bytes, up to the size it had when opened. A path that is not a
// regular file once links are followed (a folder, a FIFO, a device) is refused, "not a regular
// file", without waiting on it.
std::expected<std::string, std::string> read_file(std::string_view path);

// Why the text is not UTF-8 ("invalid UTF-8 at byte {}"), or none when it is.
std::optional<std::string> not_utf8(std::string_view text);

// The file's whole content, which must be UTF-8 text. The path is the operating system's
// bytes; the message carries them as they are (the raiser replaces what is not UTF-8).
std::expected<std::string, std::string> read_text_file(std::string_view path);

// The final extension of the path's file name, A to Z lower-cased, without its dot; empty when
// the name has none (a leading dot starts no extension: ".eng" has none).
std::string extension(std::string_view path);

}  // namespace qel_py
