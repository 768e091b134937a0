#pragma once
// A data file of the repo embedded at build time (see cmake/QelEmbed.cmake).
#include <string_view>

namespace qel_text::embedded {

struct File {
  std::string_view path;   // relative to the embedded directory, with '/' separators
  std::string_view bytes;  // the file's exact bytes
};

}  // namespace qel_text::embedded
