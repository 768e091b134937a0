#pragma once
// What opening a design yields: the document, the version it declared before any migration,
// and what came with it from the file it was opened from.
#include "qel_format/document.hpp"
#include "qel_format/version.hpp"

namespace qel_format {

template <class T>
struct Opened {
  DesignFile design;
  Version version;
  T container;
  bool operator==(const Opened&) const = default;
};

}  // namespace qel_format
