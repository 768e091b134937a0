// Containers: telling zip, gzip and XML apart, choosing the design in an archive, and the
// budget of decompressed bytes against archives and streams built to exhaust it.
#include "qel_io/ork/container.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ork_streams.hpp"
#include "support/error_of.hpp"
#include "support/zip_builder.hpp"

namespace qel_io::ork::container {
namespace {

using namespace std::string_literals;
using warning::Warning;
using zip_builder::bytes_of;
using zip_builder::Item;

// A 40-byte design used as the content of every readable case. Its size enters the budget sums
// below, as in 150 - design.size().
const std::string design = R"(<openrocket version="1.11" creator="t"/>)";

// Returns the error text of unpacking, or "(read)" when it succeeds, so one expected string covers
// both outcomes. `within` defaults to the budget used in production.
std::string error_of(const std::string& bytes, std::uint64_t within = budget) {
  return support::error_of(unpack_within(bytes_of(bytes), within), "(read)");
}

// Lists attachment names in the order unpack_within kept them, for comparison with each case's
// expectations.
std::vector<std::string> names(const Unpacked& u) {
  std::vector<std::string> out;
  for (const auto& a : u.attachments) out.push_back(a.name);
  return out;
}

// sniff judges only the leading bytes, and unpacking can still fail after a kind is found. The
// error shows up to four leading bytes in hex, so "PK\x03" alone is not zip. A second mark after
// the first is not skipped. A design in UTF-16 is reported as not UTF-8 even where sniff finds no
// kind, but four zero bytes are not treated that way.
TEST(OrkContainer, TellsTheKindByTheFirstBytes) {
  struct Case {
    std::string bytes;
    std::optional<Container> kind;
    std::string error;  // of unpacking, "(read)" when it reads
  };
  const std::string not_ork = "not a .ork file: it begins with ";
  const std::string neither = ", which is neither zip, gzip nor XML";
  const std::vector<Case> cases = {
      {"", std::nullopt, not_ork + "nothing (the file is empty)" + neither},
      {"   ", std::nullopt, not_ork + "20 20 20" + neither},
      {"{\n  \"a\": 1}", std::nullopt, not_ork + "7b 0a 20 20" + neither},
      {"PK\x03", std::nullopt, not_ork + "50 4b 03" + neither},
      {"PK\x01\x02rest", std::nullopt, not_ork + "50 4b 01 02" + neither},
      {"\xEF\xBB\xBF\xEF\xBB\xBF<a/>", std::nullopt, not_ork + "ef bb bf ef" + neither},
      {"\x1F\x8B", Container::Gzip,
       "the gzip stream could not be decompressed: the stream ends before its last block and trailer"},
      {"\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\xFF\xFF"s, Container::Gzip,
       "the gzip stream could not be decompressed: invalid block type"},
      {"PK\x05\x06"s + std::string(18, '\0'), Container::Zip,
       "the zip container holds no design document (no `rocket.ork`, `.ork` or `.xml` entry)"},
      {"PK\x07\x08xxxx", Container::Zip,
       "the zip container could not be read: invalid Zip archive: no end of central directory record was "
       "found"},
      {"\xEF\xBB\xBF\n \t\r\f" + design, Container::Xml, "(read)"},
      {"<a\xFF/>", Container::Xml, "the design document is not UTF-8"},
      {ork_streams::gzip("\xEF\xBB\xBF" + design), Container::Gzip, "(read)"},
      {ork_streams::gzip("<a\xC0\x80/>"), Container::Gzip, "the design document is not UTF-8"},
      // A design saved as UTF-16 is a design in the wrong encoding, whatever its first bytes.
      {"<\0a\0/\0>\0"s, Container::Xml, "the design document is not UTF-8"},
      {"\xFF\xFE<\0a\0/\0>\0"s, std::nullopt, "the design document is not UTF-8"},
      {"\0<\0a\0/\0>"s, std::nullopt, "the design document is not UTF-8"},
      {"\xFE\xFF\0<\0a\0/\0>"s, std::nullopt, "the design document is not UTF-8"},
      {ork_streams::gzip("<\0a\0/\0>\0"s), Container::Gzip, "the design document is not UTF-8"},
      {"\0\0\0\0<a/>"s, std::nullopt, not_ork + "00 00 00 00" + neither},
  };
  // Each case checks both the kind sniff reports and the result of unpacking the same bytes.
  for (const Case& c : cases) {
    EXPECT_EQ(sniff(bytes_of(c.bytes)), c.kind) << c.bytes;
    EXPECT_EQ(error_of(c.bytes), c.error) << c.bytes;
  }

  // Skipping is for deciding: the text handed on keeps its leading white space, less the mark.
  auto xml = unpack_within(bytes_of("\xEF\xBB\xBF\n  " + design), budget);
  ASSERT_TRUE(xml);
  EXPECT_EQ(xml->text, "\n  " + design);
  EXPECT_EQ(xml->container, Container::Xml);
  // Plain XML has no archive entry, so no design entry is named.
  EXPECT_EQ(xml->design_entry, std::nullopt);
  auto gz = unpack_within(bytes_of(ork_streams::gzip("\xEF\xBB\xBF" + design)), budget);
  ASSERT_TRUE(gz);
  // Inside gzip, the mark is also removed from the decompressed text.
  EXPECT_EQ(gz->text, design);
  EXPECT_EQ(gz->container, Container::Gzip);
}

// An exact "rocket.ork" is taken without a warning. Otherwise the first candidate in archive order
// is taken, whatever its case or folder, with a note, and any other candidates become attachments.
// "rocket.ork/" is a folder and is never a candidate, and "readme.txt" is not one either.
TEST(OrkContainer, ChoosesTheDesignEntry) {
  struct Case {
    std::vector<std::string> entries;
    std::string design;  // empty: no design
    std::vector<std::string> attachments;
    std::vector<Warning> warnings;
  };
  const auto note = [](const std::string& at, const std::string& what) {
    return Warning::create(at, 2, "the archive has no `rocket.ork`; " + what);
  };
  const std::string one = "this entry was read as the design";
  const std::vector<Case> cases = {
      {{"other.ork", "rocket.ork"}, "rocket.ork", {"other.ork"}, {}},
      {{"Rocket.ORK"}, "Rocket.ORK", {}, {note("Rocket.ORK", one)}},
      {{"data/rocket.ork", "x.png"}, "data/rocket.ork", {"x.png"}, {note("data/rocket.ork", one)}},
      {{"b.xml", "a.ork"},
       "b.xml",
       {"a.ork"},
       {note("b.xml",
             "this is the first of 2 entries that could be the design, and the others are kept as "
             "attachments")}},
      {{"rocket.ork/", "d.XML"}, "d.XML", {}, {note("d.XML", one)}},
      {{"rocket.ork/", "readme.txt"}, "", {}, {}},
      {{}, "", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<Item> items;
    // A name ending in "/" is built as an empty folder entry, and every other entry holds the
    // design.
    for (const auto& name : c.entries) items.emplace_back(name, name.ends_with("/") ? "" : design);
    auto u = unpack_within(bytes_of(zip_builder::build(items)), budget);
    if (c.design.empty()) {
      ASSERT_FALSE(u);
      // No entry was a candidate, so NoDesign carries no unread entry.
      EXPECT_EQ(u.error(), error::OrkError(error::NoDesign{}));
      continue;
    }
    ASSERT_TRUE(u) << u.error().to_string();
    EXPECT_EQ(u->design_entry, c.design);
    EXPECT_EQ(u->text, design);
    EXPECT_EQ(names(*u), c.attachments);
    EXPECT_EQ(u->warnings, c.warnings);
    EXPECT_EQ(u->container, Container::Zip);
  }
}

// The budget here is 150 bytes and the design is 40. In case one, b would pass the limit and is
// left out, but its inflated bytes are still counted, so c no longer fits. In cases two and three,
// 40 + 110 fits and 40 + 111 does not. The encrypted entry is named by its index, "entry 0". The
// entry declared at 1 << 62 bytes ends after its 10 real ones.
TEST(OrkContainer, ChargesEveryDecompressedByteToTheBudget) {
  const auto limit_warning = [](const std::string& at) {
    return Warning::create(at, 0,
                           "this entry was left out: unpacking it would pass the 150-byte limit on what one "
                           "archive may decompress to");
  };
  struct Case {
    std::vector<Item> items;
    std::vector<std::string> kept;
    std::vector<Warning> warnings;
  };
  const std::vector<Case> cases = {
      // a left-out entry still spent what it inflated, so the small one after it no longer fits
      {{Item("rocket.ork", design + std::string(100 - design.size(), ' ')), Item("b", std::string(200, 'b')),
        Item("c", std::string(40, 'c'))},
       {},
       {limit_warning("b"), limit_warning("c")}},
      {{Item("rocket.ork", design), Item("b", std::string(150 - design.size(), 'b'))}, {"b"}, {}},
      {{Item("rocket.ork", design), Item("b", std::string(151 - design.size(), 'b'))},
       {},
       {limit_warning("b")}},
      // a failing entry spent what it inflated before it failed: 40 + 100 + 11 > 150
      {{Item("rocket.ork", design), Item("b", std::string(100, 'b')).with_crc(0),
        Item("c", std::string(11, 'c'))},
       {},
       {Warning::create(
            "b", 0,
            "this entry could not be decompressed and was left out: invalid Zip archive: the data "
            "does not match its CRC-32"),
        limit_warning("c")}},
      {{Item("enc", "x").with_flags(0x0801), Item("rocket.ork", design)},
       {},
       {Warning::create(
           "entry 0", 0,
           "this entry could not be opened and was left out: unsupported Zip archive: the entry is "
           "encrypted")}},
      {{Item("rocket.ork", design), Item("big", std::string(10, 'x')).with_size(std::uint64_t{1} << 62)},
       {},
       {Warning::create(
           "big", 0,
           "this entry could not be decompressed and was left out: invalid Zip archive: the data "
           "ends after 10 of the declared 4611686018427387904 bytes")}},
  };
  for (const Case& c : cases) {
    // Every case is built in the zip64 layout, so the same limits are checked on zip64 records.
    const std::string archive = zip_builder::build(c.items, zip_builder::Layout().as_zip64());
    auto u = unpack_within(bytes_of(archive), 150);
    ASSERT_TRUE(u) << u.error().to_string();
    EXPECT_EQ(names(*u), c.kept) << c.items.at(0).name;
    EXPECT_EQ(u->warnings, c.warnings) << c.items.at(0).name;
  }
}

// An archive whose design was there but left out says which entry and why; one that holds no
// entry that could be the design says that; a design left out beside another that reads gives way.
TEST(OrkContainer, NamesTheDesignThatCouldNotBeRead) {
  const std::string unread = "the zip container holds no readable design document: its design document ";
  const std::string bad_crc =
      "this entry could not be decompressed and was left out: invalid Zip archive: the data does not match "
      "its "
      "CRC-32";
  const std::string over =
      "this entry was left out: unpacking it would pass the 150-byte limit on what one "
      "archive may decompress to";
  struct Case {
    std::vector<Item> items;
    std::string error;
  };
  // The first case fails on CRC and the second on the budget, since 40 + 200 is over 150. Where
  // several candidates fail, the error names the one that would have been chosen first: the exact
  // "rocket.ork", or else the first in order. A failed design beside another that reads gives no
  // error.
  const std::vector<Case> cases = {
      {{Item("rocket.ork", design).with_crc(0)}, unread + "`rocket.ork` could not be read: " + bad_crc},
      {{Item("x.png", "x"), Item("rocket.ork", design + std::string(200, ' '))},
       unread + "`rocket.ork` could not be read: " + over},
      // The exact name first, as it would have been chosen first.
      {{Item("a.xml", design).with_crc(0), Item("b.txt", "b"),
        Item("rocket.ork", design + std::string(200, ' '))},
       unread + "`rocket.ork` could not be read: " + over},
      {{Item("Design.ORK", design).with_flags(0x0801), Item("b.xml", design).with_crc(0)},
       unread +
           "`Design.ORK` could not be read: this entry could not be opened and was left out: unsupported Zip "
           "archive: the entry is encrypted"},
      {{Item("x.png", "x").with_crc(0), Item("notes.txt", "n")},
       "the zip container holds no design document (no `rocket.ork`, `.ork` or `.xml` entry)"},
      {{Item("rocket.ork", design).with_crc(0), Item("other.ork", design)}, "(read)"},
  };
  for (const Case& c : cases) {
    // The budget is set to 150, so the padded designs pass it.
    EXPECT_EQ(error_of(zip_builder::build(c.items), 150), c.error) << c.items.at(0).name;
  }
}

// 1999 records reuse the local header of entry 0, and each would inflate the full content of just
// over 1 MiB. Each is refused as an overlap, warned under its index from "entry 1" to "entry
// 1999", and none becomes an attachment.
TEST(OrkContainer, OpensBytesSharedByManyRecordsOnce) {
  const std::string content = design + std::string(1 << 20, ' ');
  const std::string raw = zip_builder::deflate_raw(content);
  std::vector<Item> items = {Item("rocket.ork", content)};
  for (int i = 1; i < 2000; ++i) {
    items.push_back(Item("copy" + std::to_string(i) + ".png", "")
                        .with_stored(raw)
                        .with_size(content.size())
                        .with_crc(zip_builder::crc_of(content))
                        .sharing_local_header_of(0));
  }
  auto u = unpack_within(bytes_of(zip_builder::build(items)), budget);
  ASSERT_TRUE(u) << u.error().to_string();
  EXPECT_TRUE(u->attachments.empty());
  ASSERT_EQ(u->warnings.size(), 1999u);
  EXPECT_EQ(u->warnings[0], Warning::create("entry 1", 0,
                                            "this entry could not be opened and was left out: invalid Zip "
                                            "archive: its local header or data overlaps an earlier entry's"));
  EXPECT_EQ(u->warnings[1998].at, "entry 1999");
}

TEST(OrkContainer, RefusesBombsWithinTheBudget) {
  // 300 MB of zeros: the zip's only entry is inflated to the budget and one byte, then left out.
  const std::uint64_t zeros = 300'000'000;
  // The whole 300 MB run of zeros is one raw deflate stream, stored in the zip entry as it is.
  const std::string raw = ork_streams::compressed("", '\0', zeros, "", false);
  const std::string archive = zip_builder::build({Item("rocket.ork", "").with_stored(raw).with_size(zeros)});
  auto zipped = unpack_within(bytes_of(archive), budget);
  // With its only candidate left out, the archive has no design, and the error names the entry and
  // why it was dropped.
  ASSERT_FALSE(zipped);
  EXPECT_EQ(zipped.error(),
            error::OrkError(error::NoDesign{error::UnreadDesign{
                "rocket.ork",
                "this entry was left out: unpacking it would pass the 268435456-byte limit on what "
                "one archive may decompress to"}}));

  // The same stream framed as gzip fails the whole read with a size error, because a gzip file has
  // no other entry to fall back on.
  EXPECT_EQ(error_of(ork_streams::gzip_framed(raw)),
            "the file decompresses to more than the 268435456-byte limit");
}

}  // namespace
}  // namespace qel_io::ork::container
