#pragma once
// Compressed streams for the OpenRocket import's tests and benchmarks: a gzip of a text, and
// the raw DEFLATE or gzip form of a long run of one byte made without holding the run.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ork_streams {

// `head`, then `count` bytes `fill`, then `tail`; gzip framing, or raw DEFLATE as a zip holds.
inline std::string compressed(std::string_view head, char fill, std::uint64_t count, std::string_view tail,
                              bool gzip) {
  z_stream s{};
  if (deflateInit2(&s, Z_BEST_SPEED, Z_DEFLATED, gzip ? 16 + MAX_WBITS : -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out;
  std::string buffer(1 << 16, '\0');
  const std::string run(1 << 20, fill);
  const auto feed = [&](std::string_view in, int flush) {
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<uInt>(in.size());
    do {
      s.next_out = reinterpret_cast<Bytef*>(buffer.data());
      s.avail_out = static_cast<uInt>(buffer.size());
      if (deflate(&s, flush) == Z_STREAM_ERROR) throw std::runtime_error("deflate");
      out.append(buffer.data(), buffer.size() - s.avail_out);
    } while (s.avail_out == 0 || s.avail_in > 0);
  };
  feed(head, Z_NO_FLUSH);
  for (std::uint64_t left = count; left > 0;) {
    const std::uint64_t piece = std::min<std::uint64_t>(left, run.size());
    feed(std::string_view(run).substr(0, piece), Z_NO_FLUSH);
    left -= piece;
  }
  feed(tail, Z_FINISH);
  deflateEnd(&s);
  return out;
}

inline std::string gzip(std::string_view text) { return compressed(text, ' ', 0, "", true); }

// A gzip member around raw DEFLATE data, its trailer's CRC-32 and size left at zero: a reader
// that stops at its limit never reaches them.
inline std::string gzip_framed(std::string_view raw_deflate) {
  std::string out("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  out += raw_deflate;
  out.append(8, '\0');
  return out;
}

}  // namespace ork_streams
