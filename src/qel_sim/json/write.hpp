#pragma once
// What the flight's JSON writers share: one writer per kind of value a record holds, and one per
// key-and-value pair, which the text writer separates by commas. A record's own writer is its
// `write_json`, found beside its type.
//
// Floats that are not finite are written null (the sinks' float form); optional values are null
// when absent; lists are [] when empty.
#include <Eigen/Core>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qel_json/value.hpp"
#include "qel_json/writer.hpp"

namespace qel_sim::json {

using qel_json::writer::Sink;

inline void value(Sink& sink, double x) { sink.f64(x); }
inline void value(Sink& sink, std::uint64_t n) { sink.u64(n); }
inline void value(Sink& sink, std::uint32_t n) { sink.u64(n); }
inline void value(Sink& sink, const std::string& text) { sink.string(text); }
// [x, y, z]
inline void value(Sink& sink, const Eigen::Vector3d& v) {
  sink.begin_array();
  sink.f64(v.x());
  sink.f64(v.y());
  sink.f64(v.z());
  sink.end_array();
}
// [first, second]
inline void value(Sink& sink, const std::pair<std::size_t, std::size_t>& pair) {
  sink.begin_array();
  sink.u64(pair.first);
  sink.u64(pair.second);
  sink.end_array();
}
template <class T>
void value(Sink& sink, const std::optional<T>& v);
template <class T>
void value(Sink& sink, const std::vector<T>& list);
// A record or an enumeration, by its own writer.
template <class T>
void value(Sink& sink, const T& record) {
  write_json(sink, record);
}
template <class T>
void value(Sink& sink, const std::optional<T>& v) {
  if (v) {
    value(sink, *v);
  } else {
    sink.null();
  }
}
template <class T>
void value(Sink& sink, const std::vector<T>& list) {
  sink.begin_array();
  for (const T& item : list) value(sink, item);
  sink.end_array();
}

// "key":value
template <class T>
void field(Sink& sink, std::string_view key, const T& v) {
  sink.key(key);
  value(sink, v);
}

// The value as compact JSON text.
template <class T>
std::string to_compact(const T& v) {
  qel_json::writer::TextWriter writer(qel_json::writer::Layout::compact);
  value(writer, v);
  return writer.take();
}

// The value as a parsed JSON value, in the same forms.
template <class T>
qel_json::Value to_value(const T& v) {
  qel_json::writer::ValueWriter writer;
  value(writer, v);
  return writer.take();
}

}  // namespace qel_sim::json
