#pragma once
// The built-in motor catalog: a JSON document of commercial solid motors and the thrust-curve
// text of each, all held in the program, with lookup by the names people write.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qel_text/embedded.hpp"

namespace qel_motor::catalog {

// The texts embedded at build time (generated from data/ by qel_embed).
namespace curve_table {
std::span<const qel_text::embedded::File> embedded_files();
}
namespace document_table {
std::span<const qel_text::embedded::File> embedded_files();
}

// The catalog document as held in the program.
std::string_view bundled_document();

// The curve table: every held curve text under its path ("curves/<simfile_id>.eng" or
// ".rse"), in ascending byte order of the paths.
std::span<const qel_text::embedded::File> bundled_curves();

// The curve text held under exactly this path (letter case counts), or nothing.
std::optional<std::string_view> bundled_curve_text(std::string_view path);

// A motor name as the catalog compares it: Unicode white space and hyphen-minus dropped,
// A to Z lowered; every other character (other dashes, non-ASCII letters) kept as it is.
std::string normalize(std::string_view text);

}  // namespace qel_motor::catalog
