#pragma once
// Bringing an older document up to the version read, on its parsed JSON value: only the
// keys that changed are looked at; the typed reading that follows checks the rest.
#include <expected>
#include <string>

#include "qel_format/version.hpp"
#include "qel_json/value.hpp"

namespace qel_format::migrate {

// Migrates the document in place from `from`: for 0.1, source_files and then "version" set
// to "0.2"; any other version is left as it is. A failure is "as a {} document, {}" (the
// version, the step's text), after which the document is in no state to read.
std::expected<void, std::string> migrate(qel_json::value::Object& document, Version from);

// The step from 0.1: "attachments" becomes "source_files", and a document converted from an
// OpenRocket file gets its source's "airframe_not_as_written" from the kept motor
// configurations.
std::expected<void, std::string> source_files(qel_json::value::Object& document);

}  // namespace qel_format::migrate
