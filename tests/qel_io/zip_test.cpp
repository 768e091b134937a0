/*
 * Checks the Zip reader through its public calls. Archive::open finds the end record and reads the
 * central directory into Entry values, and locate gives where an entry's data starts. open gives a
 * reader whose read(limit) returns at most limit more bytes, checking CRC-32 and size only once
 * the whole entry has been read. Archives come from real .ork fixtures or from zip_builder, whose
 * Item and Layout options shape names, flags, sizes, counts and offsets, and several tests then
 * overwrite bytes at fixed header offsets. The helpers turn each outcome into text, so a test
 * compares one string per case.
 */
#include "qel_io/zip.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qel_text/number.hpp"
#include "support/error_of.hpp"
#include "support/zip_builder.hpp"

namespace qel_io::zip {
namespace {

using zip_builder::build;
using zip_builder::bytes_of;
using zip_builder::Item;
using zip_builder::Layout;
using zip_builder::text_of;

// The largest 64-bit value, used as a limit that no entry reaches.
constexpr std::uint64_t no_limit = std::numeric_limits<std::uint64_t>::max();

// An entry's data read through one limit, or the error's text.
std::string read_entry(const Archive& archive, std::size_t i, std::uint64_t limit = no_limit) {
  auto reader = archive.open(i);
  // Errors are prefixed "open: " or "read: " so expectations can tell which step failed.
  if (!reader) return "open: " + reader.error().to_string();
  auto bytes = reader->read(limit);
  if (!bytes) return "read: " + bytes.error().to_string();
  return text_of(*bytes);
}

std::string open_error(const std::string& archive) {
  return support::error_of(Archive::open(bytes_of(archive)), "opened");
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The shared example files, when this checkout sits beside them.
std::optional<std::filesystem::path> shared_ork_dir() {
  // Climbs from the fixtures directory through its parents, stopping once the path has no relative
  // part left, and returns the first one that holds shared/data/ork.
  for (auto p = std::filesystem::path(QEL_FIXTURES_DIR); p.has_relative_path(); p = p.parent_path()) {
    if (std::filesystem::is_directory(p / "shared/data/ork")) return p / "shared/data/ork";
  }
  return std::nullopt;
}

// Collects every zipped .ork from the fixtures and, when present, the shared directory, then reads
// every entry of each with no limit. A whole read must finish the reader and yield exactly the
// size the directory states, and a whole read is where the CRC-32 is checked.
TEST(Zip, RealOrkArchivesReadWholeWithTheirCrcChecked) {
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> dirs = {std::filesystem::path(QEL_FIXTURES_DIR) / "ork"};
  if (auto shared = shared_ork_dir()) dirs.push_back(*shared);
  for (const auto& dir : dirs) {
    std::size_t zips = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
      // Files that do not start with the zip local file header signature, such as gzip or plain
      // XML designs, are skipped.
      if (f.path().extension() != ".ork" || file_bytes(f.path()).rfind("PK\x03\x04", 0) != 0) continue;
      files.push_back(f.path());
      ++zips;
    }
    // Only the shared directory must hold exactly 17 zipped designs. The fixtures directory's
    // count is not checked beyond the total of at least two below.
    if (dir != dirs.front()) {
      EXPECT_EQ(zips, 17u) << dir;
    }
  }
  ASSERT_GE(files.size(), 2u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::string bytes = file_bytes(path);
    auto archive = Archive::open(bytes_of(bytes));
    ASSERT_TRUE(archive) << archive.error().to_string();
    ASSERT_FALSE(archive->entries().empty());
    for (std::size_t i = 0; i < archive->entries().size(); ++i) {
      const Entry& e = archive->entries()[i];
      // Every entry in these real files uses method 8, has both bits of 0x0808 set in its flags,
      // and has a decoded name equal to its stored bytes.
      EXPECT_EQ(e.method, 8);
      EXPECT_EQ(e.flags & 0x0808, 0x0808);
      EXPECT_EQ(e.name, e.raw_name);
      auto reader = archive->open(i);
      ASSERT_TRUE(reader) << reader.error().to_string();
      auto data = reader->read(no_limit);
      ASSERT_TRUE(data) << e.name << ": " << data.error().to_string();
      EXPECT_TRUE(reader->finished());
      EXPECT_EQ(data->size(), e.size);
    }
  }
}

// Checks the entry lists of two real files; in both, the design comes first as rocket.ork,
// followed by its images. Sizes are those of the decompressed data.
TEST(Zip, RealOrkArchivesHoldTheirKnownEntries) {
  const std::string dir = std::string(QEL_FIXTURES_DIR) + "/ork/";
  {
    const std::string bytes = file_bytes(dir + "3D printable nose cone and fins.ork");
    auto archive = Archive::open(bytes_of(bytes));
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->entries().size(), 2u);
    EXPECT_EQ(archive->entries()[0].name, "rocket.ork");
    EXPECT_EQ(read_entry(*archive, 0).size(), 779177u);
    EXPECT_EQ(read_entry(*archive, 0).substr(0, 5), "<?xml");
    EXPECT_EQ(archive->entries()[1].name, "decals/dont-print-sticker.png");
    EXPECT_EQ(read_entry(*archive, 1).size(), 64698u);
  }
  {
    const std::string bytes = file_bytes(dir + "Parallel booster staging.ork");
    auto archive = Archive::open(bytes_of(bytes));
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->entries().size(), 7u);
    EXPECT_EQ(archive->entries()[0].name, "rocket.ork");
    for (std::size_t i = 1; i < 7; ++i) {
      EXPECT_EQ(archive->entries()[i].name.rfind("/datafiles/textures/", 0), 0u)
          << archive->entries()[i].name;
    }
  }
}

TEST(Zip, MadeArchiveGivesItsDirectoryFacts) {
  // Four entries cover stored and deflated data, with and without flags, and empty data both
  // stored and deflated.
  const std::vector<Item> items = {
      Item("stored.txt", "plain bytes", 0).with_flags(0).made(0x81A40000, 3),
      Item("deflated.txt", std::string(5000, 'z') + "tail").with_flags(0x0808).made(0x20, 0),
      Item("empty", "", 0),
      Item("empty-deflated", ""),
  };
  // The archive is built once with plain records and once with Zip64 ones. Apart from the local
  // extra field, it must read the same either way.
  for (bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64 ? "zip64" : "plain");
    const std::string bytes =
        build(items, (zip64 ? Layout().as_zip64() : Layout()).with_comment("a comment"));
    auto archive = Archive::open(bytes_of(bytes));
    ASSERT_TRUE(archive) << archive.error().to_string();
    ASSERT_EQ(archive->entries().size(), items.size());
    const Entry& stored = archive->entries()[0];
    EXPECT_EQ(stored.name, "stored.txt");
    EXPECT_EQ(stored.raw_name, "stored.txt");
    EXPECT_FALSE(stored.utf8);
    EXPECT_EQ(stored.method, 0);
    EXPECT_EQ(stored.crc32, zip_builder::crc_of("plain bytes"));
    EXPECT_EQ(stored.size, 11u);
    EXPECT_EQ(stored.compressed_size, 11u);
    EXPECT_EQ(stored.external_attributes, 0x81A40000u);
    EXPECT_EQ(stored.made_by, 3);
    EXPECT_EQ(stored.local_header_offset, 0u);
    const std::uint64_t local_extra = zip64 ? 20 : 0;
    // locate returns where the data starts: after the 30-byte fixed local header, the 10-byte name
    // "stored.txt" and, in the Zip64 layout, a 20-byte extra field.
    EXPECT_EQ(archive->locate(0), 30 + 10 + local_extra);
    const Entry& deflated = archive->entries()[1];
    EXPECT_TRUE(deflated.utf8);
    EXPECT_EQ(deflated.flags, 0x0808);
    EXPECT_EQ(deflated.method, 8);
    EXPECT_EQ(deflated.size, 5004u);
    EXPECT_EQ(deflated.compressed_size, zip_builder::deflate_raw(items[1].data).size());
    EXPECT_EQ(deflated.made_by, 0);
    // The second header starts right after the first entry's 11 stored bytes, for example 30 + 10
    // + 0 + 11 = 51 in the plain layout.
    EXPECT_EQ(deflated.local_header_offset, 30 + 10 + local_extra + 11);
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(read_entry(*archive, i), items[i].data) << i;
    }
    // The directory follows the last entry's data.
    const std::uint64_t data_end = *archive->locate(3) + archive->entries()[3].compressed_size;
    EXPECT_EQ(archive->directory_offset(), data_end);
  }
}

// An archive with no entries is only the 22-byte end record. Its directory starts at offset 0, and
// index 0 is not found by either open or locate.
TEST(Zip, EndRecordAloneIsAnEmptyArchive) {
  const std::string bytes = build({});
  ASSERT_EQ(bytes.size(), 22u);
  auto archive = Archive::open(bytes_of(bytes));
  ASSERT_TRUE(archive);
  EXPECT_TRUE(archive->entries().empty());
  EXPECT_EQ(archive->directory_offset(), 0u);
  EXPECT_EQ(archive->open(0).error().to_string(), "specified file not found in archive");
  EXPECT_EQ(archive->locate(0).error().to_string(), "specified file not found in archive");
}

// Items are stored, named f0, f1 and so on, and empty except the last. The archive holds 65,535 or
// 70,000 entries, and both the count and the last entry's data must come through.
TEST(Zip, CountsPastSixteenBits) {
  for (std::size_t count : {std::size_t{65535}, std::size_t{70000}}) {
    std::vector<Item> items(count);
    for (std::size_t i = 0; i < count; ++i) {
      items[i].name = "f" + qel_text::number::integer(i);
      items[i].method = 0;
    }
    items.back().data = "last";
    // 65,535 fits the plain end record's count; 70,000 needs the Zip64 one.
    const std::string bytes = build(items, count > 65535 ? Layout().as_zip64() : Layout());
    auto archive = Archive::open(bytes_of(bytes));
    ASSERT_TRUE(archive) << archive.error().to_string();
    ASSERT_EQ(archive->entries().size(), count);
    EXPECT_EQ(archive->entries().back().name, "f" + qel_text::number::integer(count - 1));
    EXPECT_EQ(read_entry(*archive, count - 1), "last");
  }
}

// With the 0x0800 flag, the stored name is read as UTF-8 and bytes that do not form valid UTF-8
// are replaced. Without it, each byte is mapped through code page 437. raw_name keeps the stored
// bytes in every case, and utf8 follows the flag.
TEST(Zip, NamesDecodeByTheirFlag) {
  struct Case {
    std::string raw;
    std::uint16_t flags;
    std::string name;
  };
  const Case cases[] = {
      {"caf\xC3\xA9", 0x0800, "caf\xC3\xA9"},
      {"plain/ascii.txt", 0, "plain/ascii.txt"},
      {"\x82t\xE1", 0, "\xC3\xA9t\xC3\x9F"},  // code page 437: é, t, ß
      {"\xFF\xB0", 0, "\xC2\xA0\xE2\x96\x91"},
      {"caf\xC3\xA9", 0, "caf\xE2\x94\x9C\xE2\x8C\x90"},  // UTF-8 bytes read as code page 437
      {"a\xFF"
       "b",
       0x0800,
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", 0x0800, "\xEF\xBF\xBD"},
      {"\xE2\x82x", 0x0800, "\xEF\xBF\xBDx"},
      {"\xED\xA0\x80", 0x0800, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", 0x0800, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98", 0x0800, "\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80", 0x0800, "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    const std::string bytes = build({Item(c.raw, "x").with_flags(c.flags)});
    auto archive = Archive::open(bytes_of(bytes));
    ASSERT_TRUE(archive);
    const Entry& e = archive->entries().at(0);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.raw_name, c.raw);
    EXPECT_EQ(e.utf8, c.flags != 0);
  }
}

// Entries are matched by decoded name, and the first is kept. The second "a" is dropped, and so is
// the UTF-8 name, which decodes to the same name as the earlier code page 437 byte, leaving 3
// entries.
TEST(Zip, FirstOfTwoSameNamesIsKept) {
  const std::string bytes = build({Item("a", "first"), Item("b", "other"), Item("a", "second"),
                                   // The same decoded name from other stored bytes.
                                   Item("\x82", "cp437").with_flags(0), Item("\xC3\xA9", "utf8")});
  auto archive = Archive::open(bytes_of(bytes));
  ASSERT_TRUE(archive);
  ASSERT_EQ(archive->entries().size(), 3u);
  EXPECT_EQ(archive->entries()[0].name, "a");
  EXPECT_EQ(read_entry(*archive, 0), "first");
  EXPECT_EQ(archive->entries()[1].name, "b");
  EXPECT_EQ(archive->entries()[2].raw_name, "\x82");
  EXPECT_EQ(read_entry(*archive, 2), "cp437");
}

// Run for each method, with a good and a wrong CRC. A limit one short of the 16 bytes returns 15
// bytes with no check, a limit of 16 or more reads the whole entry and checks the CRC-32, and a
// limit of 0 returns nothing.
TEST(Zip, ReadingStopsAtTheLimitAndChecksOnlyAWholeEntry) {
  const std::string data = "0123456789abcdef";
  const std::uint64_t n = data.size();
  for (std::uint16_t method : {0, 8}) {
    for (bool bad_crc : {false, true}) {
      SCOPED_TRACE(qel_text::number::integer(method) + (bad_crc ? " bad crc" : " good crc"));
      Item item("e", data, method);
      if (bad_crc) item.crc = zip_builder::crc_of(data) ^ 1;
      const std::string bytes = build({item});
      auto archive = Archive::open(bytes_of(bytes));
      ASSERT_TRUE(archive);
      const std::string whole =
          bad_crc ? "read: invalid Zip archive: the data does not match its CRC-32" : data;
      // A wrong CRC goes unnoticed here, because the entry is not read whole.
      EXPECT_EQ(read_entry(*archive, 0, n - 1), data.substr(0, n - 1));
      EXPECT_EQ(read_entry(*archive, 0, n), whole);
      EXPECT_EQ(read_entry(*archive, 0, n + 1), whole);
      EXPECT_EQ(read_entry(*archive, 0, 0), "");
      // A reader goes on where the limit stopped it.
      auto reader = archive->open(0);
      ASSERT_TRUE(reader);
      EXPECT_EQ(text_of(*reader->read(5)), data.substr(0, 5));
      EXPECT_FALSE(reader->finished());
      auto rest = reader->read(no_limit);
      EXPECT_EQ(rest.has_value(), !bad_crc);
      if (rest) {
        EXPECT_EQ(text_of(*rest), data.substr(5));
      }
      // After a read fails on the CRC, the reader stays unfinished, and the next read fails again.
      EXPECT_EQ(reader->finished(), !bad_crc);
      // A failed entry stays failed; a finished one gives nothing more.
      auto again = reader->read(no_limit);
      EXPECT_EQ(again.has_value(), !bad_crc);
      if (again) {
        EXPECT_TRUE(again->empty());
      }
    }
  }
}

// Zero bytes are the whole of an empty entry, so read(0) finishes it. For "f", whose stated CRC-32
// is 7, the check therefore runs and fails even at limit 0.
TEST(Zip, EmptyEntryIsWholeAtLimitZero) {
  const std::string bytes = build({Item("e", "", 0), Item("f", "").with_crc(7)});
  auto archive = Archive::open(bytes_of(bytes));
  ASSERT_TRUE(archive);
  auto reader = archive->open(0);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->read(0)->empty());
  EXPECT_TRUE(reader->finished());
  EXPECT_EQ(read_entry(*archive, 1, 0), "read: invalid Zip archive: the data does not match its CRC-32");
}

// Stated sizes disagree with the data. "bomb" is 1 MiB of deflated 'q' declared as 10 bytes, and
// "short" declares 2^32 bytes, which needs the Zip64 layout. Of the stored entries, one is longer
// than its declared size and one is shorter.
TEST(Zip, DataAgainstItsDeclaredSize) {
  const std::string mebibyte(1 << 20, 'q');
  const std::string bytes = build(
      {Item("bomb", mebibyte).with_size(10), Item("short", "0123456789").with_size(std::uint64_t{1} << 32),
       Item("stored-long", "0123456789", 0).with_size(4), Item("stored-short", "0123", 0).with_size(10)},
      Layout().as_zip64());
  auto archive = Archive::open(bytes_of(bytes));
  ASSERT_TRUE(archive) << archive.error().to_string();
  const std::string longer = "read: invalid Zip archive: the data is longer than the declared 10 bytes";
  // The 11th byte is the first that fails.
  EXPECT_EQ(read_entry(*archive, 0, 9), std::string(9, 'q'));
  // A limit equal to the declared size already reports the extra data, while a limit of 9 does not
  // reach it.
  EXPECT_EQ(read_entry(*archive, 0, 10), longer);
  EXPECT_EQ(read_entry(*archive, 0, 11), longer);
  EXPECT_EQ(read_entry(*archive, 0), longer);
  // Deflated data that ends after 10 of the declared 4,294,967,296 bytes gives the short-data
  // error instead.
  EXPECT_EQ(read_entry(*archive, 1),
            "read: invalid Zip archive: the data ends after 10 of the declared 4294967296 bytes");
  EXPECT_EQ(read_entry(*archive, 2),
            "read: invalid Zip archive: the data is longer than the declared 4 bytes");
  EXPECT_EQ(read_entry(*archive, 3),
            "read: invalid Zip archive: the data ends after 4 of the declared 10 bytes");
}

// Three kinds of damage: the stream cut to its first 6 bytes, a block of a reserved type, and no
// DEFLATE bytes at all for a deflated entry.
TEST(Zip, DamagedDeflateData) {
  const std::string data = "some text that deflates, some text that deflates";
  const std::string deflated = zip_builder::deflate_raw(data);
  std::string bad_block = deflated;
  bad_block[0] = static_cast<char>(0x07);  // final block of the reserved type 3
  const std::string bytes =
      build({Item("cut", data).with_stored(deflated.substr(0, 6)), Item("bad", data).with_stored(bad_block),
             Item("none", "").with_stored("")});
  auto archive = Archive::open(bytes_of(bytes));
  ASSERT_TRUE(archive);
  // The cut stream and the empty one both end before any final block, so they share one error.
  EXPECT_EQ(read_entry(*archive, 0),
            "read: invalid Zip archive: the DEFLATE data ends before its final block");
  EXPECT_EQ(read_entry(*archive, 1), "read: invalid Zip archive: damaged DEFLATE data: invalid block type");
  EXPECT_EQ(read_entry(*archive, 2),
            "read: invalid Zip archive: the DEFLATE data ends before its final block");
}

TEST(Zip, EntriesThatCannotBeOpened) {
  const std::string bytes =
      build({Item("encrypted", "x").with_flags(0x0801), Item("ppmd", "x", 12), Item("good", "payload", 0)});
  auto archive = Archive::open(bytes_of(bytes));
  ASSERT_TRUE(archive);
  EXPECT_EQ(read_entry(*archive, 0), "open: unsupported Zip archive: the entry is encrypted");
  EXPECT_EQ(read_entry(*archive, 1), "open: compression method not supported: 12");
  EXPECT_EQ(read_entry(*archive, 2), "payload");

  // The same archive with its local headers damaged or out of reach.
  const std::uint64_t good_local = archive->entries()[2].local_header_offset;
  struct Case {
    std::string bytes;
    std::string error;
  };
  std::string bad_signature = bytes;
  bad_signature[good_local] = 'X';
  std::string long_name = bytes;
  long_name[good_local + 26] = '\xFF';
  long_name[good_local + 27] = '\xFF';
  // An extra field that ends 3 bytes before the archive does, with 7 bytes of data after it.
  std::string long_extra = bytes;
  // Trace: the fixed header is 30 bytes and the name "good" is 4, so the extra field starts at
  // good_local + 34. This length makes it end 3 bytes before the archive does, fewer than the 7
  // bytes of "payload".
  const std::uint64_t extra = bytes.size() - (good_local + 30 + 4) - 3;
  long_extra[good_local + 28] = static_cast<char>(extra & 0xFF);
  long_extra[good_local + 29] = static_cast<char>(extra >> 8);
  const Case cases[] = {
      {bad_signature, "invalid Zip archive: no local file header at the offset that the directory states"},
      {long_name, "invalid Zip archive: a local file header runs past the end of the archive"},
      {long_extra, "invalid Zip archive: an entry's data runs past the end of the archive"},
  };
  for (const Case& c : cases) {
    auto damaged = Archive::open(bytes_of(c.bytes));
    ASSERT_TRUE(damaged);
    // Both locate and open must report the damage with the same text.
    EXPECT_EQ(damaged->locate(2).error().to_string(), c.error);
    EXPECT_EQ(damaged->open(2).error().to_string(), c.error);
  }
  // A local header offset past the end: the one record is the last 49 bytes before the
  // end record, its offset field 42 bytes into it.
  std::string moved = build({Item("far", "x")});
  // Zip fields are little-endian, so this sets the low byte of an offset that was 0, making it
  // 127.
  moved[moved.size() - 22 - 49 + 42] = '\x7F';
  auto far = Archive::open(bytes_of(moved));
  ASSERT_TRUE(far);
  EXPECT_EQ(far->locate(0).error().to_string(),
            "invalid Zip archive: no local file header at the offset that the directory states");
}

// Any strict prefix cuts into the end record or its trailing comment, so no end record is found.
TEST(Zip, EveryPrefixOfAnArchiveIsRefused) {
  const std::string bytes =
      build({Item("a.txt", "alpha alpha alpha"), Item("b", "", 0)}, Layout().with_comment("note"));
  ASSERT_TRUE(Archive::open(bytes_of(bytes)));
  // length starts at 0, so empty input is covered too.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    // A copy of exactly that length, so that reading past it is caught.
    const std::string prefix = bytes.substr(0, length);
    EXPECT_EQ(open_error(prefix), "invalid Zip archive: no end of central directory record was found")
        << length;
  }
}

TEST(Zip, EndRecordsThatPointOutside) {
  const std::vector<Item> one = {Item("a", "abc")};
  const std::string plain = build(one);
  // The comment holds the 4-byte end signature, 16 zero bytes and a comment length of 0x40, that
  // is 64, more than the bytes that follow it.
  std::string fake_in_comment =
      build(one, Layout().with_comment(std::string("PK\x05\x06", 4) + std::string(16, '\0') +
                                       std::string("\x40\x00", 2)));
  // The fake record in the comment claims a comment running past the end, so the real
  // record before it stands.
  auto archive = Archive::open(bytes_of(fake_in_comment));
  ASSERT_TRUE(archive) << archive.error().to_string();
  EXPECT_EQ(archive->entries().size(), 1u);

  std::string long_comment = plain;
  // With no comment, the last two bytes of the end record are its comment length. Setting it to 1
  // claims a byte that is not there, so this record is refused and no other is found.
  long_comment[long_comment.size() - 2] = '\x01';

  struct Case {
    std::string bytes;
    std::string error;
  };
  const std::string past_directory =
      "invalid Zip archive: the central directory runs past the end of central directory record";
  // Directory offsets at or past the archive's end, including values near the 32-bit and 64-bit
  // maximum, are refused. A count larger than the records present, or an offset that starts away
  // from any record, reports how many records were read. A nonzero disk number is refused.
  const Case cases[] = {
      {long_comment, "invalid Zip archive: no end of central directory record was found"},
      {build(one, Layout().with_directory_offset(plain.size())), past_directory},
      {build(one, Layout().with_directory_offset(0xFFFFFFF0)), past_directory},
      {build(one, Layout().as_zip64().with_directory_offset(std::numeric_limits<std::uint64_t>::max())),
       past_directory},
      {build(one, Layout().with_count(2)),
       "invalid Zip archive: the central directory ends after 1 of the 2 records that its end "
       "record states"},
      {build(one, Layout().with_directory_offset(1)),
       "invalid Zip archive: the central directory ends after 0 of the 1 records that its end "
       "record states"},
      {build(one, Layout().on_disk(1)), "unsupported Zip archive: the archive spans several disks"},
      {build(one, Layout().as_zip64().on_disk(2)),
       "unsupported Zip archive: the archive spans several disks"},
  };
  for (const Case& c : cases) EXPECT_EQ(open_error(c.bytes), c.error);
}

// The Zip64 end record states the largest 64-bit count, and open must fail after the 3 real
// records, naming both numbers.
TEST(Zip, HugeZip64CountIsRefusedWithoutAllocating) {
  const std::string bytes = build({Item("a", "1"), Item("b", "2"), Item("c", "3")},
                                  Layout().as_zip64().with_count(std::numeric_limits<std::uint64_t>::max()));
  EXPECT_EQ(open_error(bytes),
            "invalid Zip archive: the central directory ends after 3 of the 18446744073709551615 "
            "records that its end record states");
}

TEST(Zip, Zip64RecordsThatAreDamaged) {
  const std::string bytes = build({Item("a", "1")}, Layout().as_zip64());
  // The locator points at the Zip64 end record: move it one byte on.
  std::string moved = bytes;
  // The Zip64 locator is the 20 bytes before the 22-byte end record, and the offset it holds
  // starts 8 bytes in. Adding 1 to that offset's low byte points one byte past the Zip64 end
  // record.
  const std::size_t locator = bytes.size() - 22 - 20;
  moved[locator + 8] = static_cast<char>(moved[locator + 8] + 1);
  EXPECT_EQ(open_error(moved),
            "invalid Zip archive: no Zip64 end of central directory record where its locator points");
  // A Zip64 extra field too short for the three values that the record leaves saturated.
  std::string short_extra = bytes;
  // find returns the first central directory record. Its fixed part is 46 bytes and the name "a"
  // is 1, so record + 47 starts the extra field. Two bytes further is the extra field's data size,
  // set here to 16: room for two 8-byte values where three are needed.
  const std::size_t record = bytes.find(std::string_view("PK\x01\x02", 4));
  short_extra[record + 46 + 1 + 2] = 16;
  EXPECT_EQ(open_error(short_extra),
            "invalid Zip archive: a Zip64 extra field is too short for the values it must give");
}

// Nine more directory records point at entry 0's local header, so all ten share offset 0, and each
// must read the same data.
TEST(Zip, OverlappingRecordsReadTheSameData) {
  std::vector<Item> items = {Item("0", "shared contents, shared contents")};
  for (int i = 1; i < 10; ++i) {
    items.push_back(Item(qel_text::number::integer(i), items[0].data).sharing_local_header_of(0));
  }
  const std::string bytes = build(items);
  auto archive = Archive::open(bytes_of(bytes));
  ASSERT_TRUE(archive);
  ASSERT_EQ(archive->entries().size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(archive->entries()[i].local_header_offset, 0u);
    EXPECT_EQ(read_entry(*archive, i), items[0].data);
  }
}

// The text of each error kind, as seen at the start of the messages above.
TEST(Zip, ErrorTexts) {
  const std::pair<ZipError, std::string> cases[] = {
      {ZipError::Io{"gone"}, "i/o error: gone"},
      {ZipError::invalid("why"), "invalid Zip archive: why"},
      {ZipError::unsupported("what"), "unsupported Zip archive: what"},
      {ZipError::Method{99}, "compression method not supported: 99"},
      {ZipError::NotFound{}, "specified file not found in archive"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.to_string(), text);
}

}  // namespace
}  // namespace qel_io::zip
