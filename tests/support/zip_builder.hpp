/*
 * Writes ZIP archives into a string. Each Item gives one entry and may override its CRC, declared
 * size, stored bytes or local header. A Layout sets the end records and may override the record
 * count and the directory offset. build walks the items in order: it appends each local header and
 * its data to the output while collecting central-directory records in a second string, then
 * appends that directory, a Zip64 end record and locator when asked, and last the
 * end-of-central-directory record. deflate_raw and crc_of supply the true values wherever no
 * override is set.
 */
#pragma once
// Builds ZIP archives in memory for tests and benchmarks, with every field that a reader
// must distrust open to being stated falsely.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zip_builder {

// The defaults give a deflated entry (method 8) with the UTF-8 name flag 0x0800; any other method
// stores the data unchanged.
struct Item {
  std::string name;
  std::string data;  // the entry's contents
  std::uint16_t method = 8;
  std::uint16_t flags = 0x0800;
  std::optional<std::uint32_t> crc;   // stated in place of the true CRC-32
  std::optional<std::uint64_t> size;  // declared in place of the true size
  std::optional<std::string> stored;  // stands as the entry's data in place of its compressed form
  std::uint32_t external_attributes = 0;
  // This becomes the high byte of "version made by"; in the ZIP format, 3 stands for a Unix host.
  std::uint8_t made_by = 3;
  // This must index an earlier item, or local_offsets.at() in build throws; such an item writes no
  // local header or data of its own.
  std::optional<std::size_t> local_of;  // the record points at that earlier item's local header

  Item() = default;
  Item(std::string name_, std::string data_, std::uint16_t method_ = 8)
      : name(std::move(name_)), data(std::move(data_)), method(method_) {}
  Item& with_flags(std::uint16_t v) {
    flags = v;
    return *this;
  }
  Item& with_crc(std::uint32_t v) {
    crc = v;
    return *this;
  }
  Item& with_size(std::uint64_t v) {
    size = v;
    return *this;
  }
  Item& with_stored(std::string v) {
    stored = std::move(v);
    return *this;
  }
  Item& made(std::uint32_t attributes, std::uint8_t system) {
    external_attributes = attributes;
    made_by = system;
    return *this;
  }
  Item& sharing_local_header_of(std::size_t i) {
    local_of = i;
    return *this;
  }
};

struct Layout {
  bool zip64 = false;  // Zip64 end records, and every size and offset in the Zip64 extra field
  std::string comment;
  std::optional<std::uint64_t> count;  // stated in place of the number of records
  // Only the stated offset changes; the directory itself is still written right after the entries.
  std::optional<std::uint64_t> directory_offset;
  std::uint32_t disk = 0;

  Layout& as_zip64() {
    zip64 = true;
    return *this;
  }
  Layout& with_comment(std::string v) {
    comment = std::move(v);
    return *this;
  }
  Layout& with_count(std::uint64_t v) {
    count = v;
    return *this;
  }
  Layout& with_directory_offset(std::uint64_t v) {
    directory_offset = v;
    return *this;
  }
  Layout& on_disk(std::uint32_t v) {
    disk = v;
    return *this;
  }
};

// Raw DEFLATE, as a ZIP entry holds it.
inline std::string deflate_raw(std::string_view data, int level = Z_DEFAULT_COMPRESSION) {
  z_stream s{};
  // The negative window size makes zlib emit raw DEFLATE, with no zlib header or trailer.
  if (deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // deflateBound sizes the buffer so that a single Z_FINISH call can complete; any status other
  // than Z_STREAM_END throws.
  std::string out(deflateBound(&s, static_cast<uLong>(data.size())), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&s, Z_FINISH);
  deflateEnd(&s);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(s.total_out);
  return out;
}

inline std::uint32_t crc_of(std::string_view data) {
  return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

// Writes little-endian and keeps only the low width bytes: a count of 70000 at width 2 is written
// as 4464.
inline void put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string build(const std::vector<Item>& items, const Layout& layout = {}) {
  std::string out;
  std::string directory;
  std::vector<std::uint64_t> local_offsets;
  for (const Item& item : items) {
    const std::string data = item.stored        ? *item.stored
                             : item.method == 8 ? deflate_raw(item.data)
                                                : item.data;
    // The CRC is taken over item.data even when stored replaces the bytes that are written.
    const std::uint32_t crc = item.crc ? *item.crc : crc_of(item.data);
    // The declared size defaults to the uncompressed length; the compressed size is always the
    // length of the bytes actually written.
    const std::uint64_t size = item.size ? *item.size : item.data.size();
    // An item that shares a header reuses that item's offset, and pushing it keeps local_offsets
    // indexed the same way as items.
    const std::uint64_t offset = item.local_of ? local_offsets.at(*item.local_of) : out.size();
    local_offsets.push_back(offset);
    // In Zip64 mode, every 32-bit size and offset holds 0xFFFFFFFF, which sends readers to the
    // extra field.
    const auto field32 = [&](std::uint64_t v) { return layout.zip64 ? std::uint64_t{0xFFFFFFFF} : v; };
    // The fields from "version needed" to the name's length are alike in both headers.
    const auto shared_fields = [&](std::string& to, std::uint64_t extra_length) {
      put(to, layout.zip64 ? 45 : 20, 2);
      put(to, item.flags, 2);
      put(to, item.method, 2);
      // The modification time and date are constants, so equal inputs build equal archives.
      put(to, 0, 2);
      put(to, 0x21, 2);
      put(to, crc, 4);
      put(to, field32(data.size()), 4);
      put(to, field32(size), 4);
      put(to, item.name.size(), 2);
      // The extra length counts 4 bytes of tag and length plus 16 for the two sizes in the local
      // header (20), and 8 more for the offset in the directory (28).
      put(to, layout.zip64 ? extra_length : 0, 2);
    };
    const auto zip64_extra = [&](std::string& to, bool with_offset) {
      if (!layout.zip64) return;
      put(to, 0x0001, 2);
      put(to, with_offset ? 24 : 16, 2);
      // The extra field holds the uncompressed size before the compressed one, the reverse of the
      // header's order.
      put(to, size, 8);
      put(to, data.size(), 8);
      if (with_offset) put(to, offset, 8);
    };
    if (!item.local_of) {
      put(out, 0x04034B50, 4);
      shared_fields(out, 20);
      out += item.name;
      zip64_extra(out, false);
      out += data;
    }
    directory += std::string_view("PK\x01\x02", 4);
    put(directory, (std::uint64_t{item.made_by} << 8) | 20, 2);
    shared_fields(directory, 28);
    // The comment length, starting disk and internal attributes are all zero.
    put(directory, 0, 2);
    put(directory, 0, 2);
    put(directory, 0, 2);
    put(directory, item.external_attributes, 4);
    put(directory, field32(offset), 4);
    directory += item.name;
    zip64_extra(directory, true);
  }
  const std::uint64_t directory_offset = layout.directory_offset ? *layout.directory_offset : out.size();
  const std::uint64_t count = layout.count ? *layout.count : items.size();
  out += directory;
  if (layout.zip64) {
    const std::uint64_t zip64_end = out.size();
    put(out, 0x06064B50, 4);
    // 44 counts the bytes after this field: 2+2+4+4+8+8+8+8.
    put(out, 44, 8);
    put(out, 45, 2);
    put(out, 45, 2);
    put(out, layout.disk, 4);
    put(out, layout.disk, 4);
    put(out, count, 8);
    put(out, count, 8);
    put(out, directory.size(), 8);
    put(out, directory_offset, 8);
    // The locator follows: disk 0 holds the Zip64 end record at zip64_end, out of 1 disk in total.
    put(out, 0x07064B50, 4);
    put(out, 0, 4);
    put(out, zip64_end, 8);
    put(out, 1, 4);
  }
  put(out, 0x06054B50, 4);
  // In Zip64 mode each field here is all ones, so readers take the values from the Zip64 record.
  put(out, layout.zip64 ? 0xFFFF : layout.disk, 2);
  put(out, layout.zip64 ? 0xFFFF : layout.disk, 2);
  put(out, layout.zip64 ? 0xFFFF : count, 2);
  put(out, layout.zip64 ? 0xFFFF : count, 2);
  put(out, layout.zip64 ? 0xFFFFFFFF : directory.size(), 4);
  put(out, layout.zip64 ? 0xFFFFFFFF : directory_offset, 4);
  put(out, layout.comment.size(), 2);
  out += layout.comment;
  return out;
}

// The span views the string's bytes without copying, so it is valid only while the string lives.
inline std::span<const std::byte> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

inline std::string text_of(const std::vector<std::byte>& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace zip_builder
