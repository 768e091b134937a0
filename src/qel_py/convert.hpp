#pragma once
// Values that reach Python as dictionaries and lists go through compact JSON text, which
// Python's own reader then reads. A float that is not finite is written `null`, so it arrives
// as None; a text that is not UTF-8 or a value nested too deep can't be read back and fails.
#include <expected>
#include <string>

#include "qel_json/convert.hpp"
#include "qel_json/writer.hpp"

namespace qel_py {

// The rule of a type that has its own `write_json(sink, value)` writer and no reader.
struct OwnWriter {
  template <class T>
  void write(qel_json::writer::Sink& sink, const T& value) const {
    write_json(sink, value);
  }
};

template <class T, class R = qel_json::typed::Default<T>>
std::expected<std::string, qel_json::writer::Unwritable> json_text(const T& value, const R& rule = R{}) {
  using qel_json::writer::CheckedTextWriter;
  CheckedTextWriter writer(qel_json::writer::Layout::compact, CheckedTextWriter::NonFinite::null);
  rule.write(writer, value);
  if (writer.fault()) return std::unexpected(*writer.fault());
  return writer.take();
}

}  // namespace qel_py
