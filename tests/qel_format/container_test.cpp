#include "qel_format/container.hpp"

#include <gtest/gtest.h>
#include <unicode/uloc.h>
#include <zlib.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "documents.hpp"
#include "live_bytes.hpp"
#include "qel_format/read.hpp"
#include "qel_text/unicode.hpp"
#include "support/error_of.hpp"
#include "support/zip_builder.hpp"

namespace qel_format::container {
namespace {

using documents::fixture;
using documents::minimal;
using zip_builder::Item;
using zip_builder::Layout;

constexpr std::uint64_t mib = 1024 * 1024;

std::expected<Opened<Qelz>, FormatError> read_archive(const std::string& archive,
                                                      std::uint64_t limit = budget) {
  return read_within(zip_builder::bytes_of(archive), limit);
}

std::string message_of(const std::string& archive, std::uint64_t limit = budget) {
  return support::error_of(read_archive(archive, limit), "read");
}

std::vector<std::string> names_of(const Qelz& qelz) {
  std::vector<std::string> names;
  for (const Entry& e : qelz.attachments) names.push_back(e.name);
  return names;
}

Item design(std::string text = minimal) { return Item("design.qel", std::move(text)); }

// DEFLATE of n zeros and their CRC-32, made a piece at a time so the zeros are never held whole.
struct Zeros {
  std::string deflated;
  std::uint32_t crc = 0;
};
Zeros deflated_zeros(std::uint64_t n) {
  z_stream s{};
  if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  const std::string piece(mib, '\0');
  Zeros out;
  std::string buffer(64 * 1024, '\0');
  for (std::uint64_t left = n;;) {
    const std::uint64_t now = std::min<std::uint64_t>(left, piece.size());
    out.crc = static_cast<std::uint32_t>(crc32_z(out.crc, reinterpret_cast<const Bytef*>(piece.data()), now));
    left -= now;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    s.avail_in = static_cast<uInt>(now);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status;
    do {
      s.next_out = reinterpret_cast<Bytef*>(buffer.data());
      s.avail_out = static_cast<uInt>(buffer.size());
      status = deflate(&s, flush);
      out.deflated.append(buffer.data(), buffer.size() - s.avail_out);
    } while (s.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    if (left == 0) break;
  }
  deflateEnd(&s);
  return out;
}

Item zeros_entry(const std::string& name, std::uint64_t n) {
  Zeros z = deflated_zeros(n);
  return Item(name, "").with_stored(std::move(z.deflated)).with_size(n).with_crc(z.crc);
}

TEST(Container, RefusesBytesThatDoNotStartAsAZip) {
  const std::string expected =
      "not a valid .qelz: a .qelz is a zip archive, and these bytes don't start as one";
  const std::string headers[] = {"", "PK\x03",
                                 std::string("PK\x07\x08", 4) + zip_builder::build({design()}).substr(4),
                                 "{\"format\":\"qel-design\"}", std::string("PK\x01\x02", 4)};
  for (const auto& h : headers) EXPECT_EQ(message_of(h), expected) << h.size();
}

TEST(Container, ReadsTheDesignAndItsAttachmentsInDirectoryOrder) {
  auto only = read_archive(zip_builder::build({design()}));
  ASSERT_TRUE(only) << only.error().to_string();
  EXPECT_TRUE(only->container.attachments.empty());
  EXPECT_EQ(only->version, reader_version);
  EXPECT_EQ(only->design, read_json(minimal)->document);

  // An empty folder's entry is passed over; a design with a byte-order mark reads.
  auto r = read_archive(zip_builder::build({Item("docs/", ""), Item("docs/b.txt", "bee", 0),
                                            design("\xEF\xBB\xBF" + minimal), Item("docs/a.txt", "ay")}));
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->container.attachments,
            (std::vector<Entry>{{"docs/b.txt", {std::byte{'b'}, std::byte{'e'}, std::byte{'e'}}},
                                {"docs/a.txt", {std::byte{'a'}, std::byte{'y'}}}}));

  // A migrated design keeps the version it declared.
  auto old = read_archive(zip_builder::build({design(fixture("qel/full-0.1.qel"))}));
  ASSERT_TRUE(old) << old.error().to_string();
  EXPECT_EQ(old->version, oldest_migrated_version);
  EXPECT_EQ(old->design, read_json(fixture("qel/full.qel"))->document);
}

// Archives written by Python's zipfile, with DEFLATE and with Zip64 extra fields forced.
TEST(Container, ReadsArchivesOfACommonTool) {
  const auto alone = read_json(fixture("qel/full.qel"));
  ASSERT_TRUE(alone);
  std::string pad;
  for (int i = 0; i < 4; ++i) {
    for (int b = 0; b < 256; ++b) pad += static_cast<char>(b);
  }
  for (const char* name : {"qelz/full-deflate.qelz", "qelz/full-zip64.qelz"}) {
    auto r = read_archive(fixture(name));
    ASSERT_TRUE(r) << name << ": " << r.error().to_string();
    EXPECT_EQ(r->design, alone->document) << name;
    EXPECT_EQ(r->version, reader_version);
    ASSERT_EQ(names_of(r->container), (std::vector<std::string>{"notes/flight log.txt", "photos/pad.bin"}))
        << name;
    EXPECT_EQ(zip_builder::text_of(r->container.attachments[0].bytes),
              "First flight: nominal.\nRecovered 120 m from the pad.\n");
    EXPECT_EQ(zip_builder::text_of(r->container.attachments[1].bytes), pad);
  }
}

TEST(Container, RefusesWhatAContainerMustNotHold) {
  struct Case {
    const char* what;
    std::string archive;
    std::string expected;  // the whole display text
  };
  const std::string prefix = "not a valid .qelz: ";
  const Case cases[] = {
      {"end record only", zip_builder::build({}), prefix + "it holds no \"design.qel\", the design"},
      {"design in another case", zip_builder::build({Item("Design.qel", minimal)}),
       prefix + "it holds no \"design.qel\", the design"},
      {"full folder", zip_builder::build({design(), Item("docs/", "abc")}),
       prefix + "\"docs/\" is a folder's entry that is not an empty folder"},
      {"backslash folder", zip_builder::build({design(), Item("docs\\", "")}),
       prefix + "\"docs\\\\\" is a folder's entry that is not an empty folder"},
      {"repeated record", zip_builder::build({design(), Item("a.txt", "1"), Item("a.txt", "2")}),
       prefix +
           "its central directory holds 3 entries, and the zip reader keeps 2: two have the same name, and "
           "one would be lost, or the directory is damaged"},
      {"directory claims fewer", zip_builder::build({design(), Item("a.txt", "1")}, Layout().with_count(1)),
       prefix +
           "its central directory holds 2 entries, and the zip reader keeps 1: two have the same name, and "
           "one would be lost, or the directory is damaged"},
      {"directory claims more", zip_builder::build({design(), Item("a.txt", "1")}, Layout().with_count(3)),
       prefix + "invalid Zip archive: the central directory ends after 2 of the 3 records that its end "
                "record states"},
      {"names alike", zip_builder::build({Item("A.txt", "1"), design(), Item("a.txt", "2")}),
       prefix + "two attachments are named \"A.txt\" and \"a.txt\", one name ignoring case and how an accent "
                "is spelled"},
      {"accents alike",
       zip_builder::build({design(), Item("Caf\xC3\xA9.txt", "1"), Item("CAFE\xCC\x81.TXT", "2")}),
       prefix + "two attachments are named \"Caf\xC3\xA9.txt\" and \"CAFE\\u{301}.TXT\", one name ignoring "
                "case and "
                "how an accent is spelled"},
      {"folder of another", zip_builder::build({design(), Item("notes", "1"), Item("Notes/x.txt", "2")}),
       prefix + "the attachment \"notes\" is also the folder of another, \"Notes/x.txt\""},
      {"design's name again", zip_builder::build({design(), Item("Design.qel", "1")}),
       prefix +
           "an attachment is named \"Design.qel\", which is the design's entry or a folder of that name"},
      {"design's folder", zip_builder::build({design(), Item("design.qel/notes.txt", "1")}),
       prefix + "an attachment is named \"design.qel/notes.txt\", which is the design's entry or a folder of "
                "that name"},
      {"bad attachment name", zip_builder::build({design(), Item("a:b", "1")}),
       prefix + "the attachment \"a:b\" has ':' in its name, which a relative path with `/` between folders "
                "doesn't"},
      {"link", zip_builder::build({design(), Item("link", "design.qel").made(0xA1FF0000, 3)}),
       prefix + "\"link\" is a symbolic link, which a container doesn't hold"},
      {"name not marked UTF-8", zip_builder::build({design(), Item("caf\x82", "1").with_flags(0)}),
       prefix + "the name of \"caf\xC3\xA9\" isn't marked as UTF-8, as a name beyond plain ASCII must be "
                "(some zip "
                "tools leave the mark off)"},
      {"design not UTF-8", zip_builder::build({design("{\xFF}")}),
       prefix + "its \"design.qel\" is not UTF-8 text"},
      {"encrypted", zip_builder::build({design(), Item("b.txt", "x").with_flags(0x0801)}),
       prefix + "entry 1 can't be opened: unsupported Zip archive: the entry is encrypted"},
      {"method", zip_builder::build({Item("b.txt", "x", 12), design()}),
       prefix + "entry 0 can't be opened: compression method not supported: 12"},
      {"local header missing",
       [] {
         std::string a = zip_builder::build({Item("design.qel", minimal, 0), Item("b.txt", "x")});
         a[30 + 10 + minimal.size() + 3] = '\x09';  // the second local header's signature
         return a;
       }(),
       prefix + "entry 1 can't be opened: invalid Zip archive: no local file header at the offset that the "
                "directory "
                "states"},
      {"damaged data", zip_builder::build({design(), Item("b.txt", "xyz").with_stored("\xFF\xFF\xFF")}),
       prefix +
           "\"b.txt\" can't be decompressed: invalid Zip archive: damaged DEFLATE data: invalid block type"},
      {"wrong CRC", zip_builder::build({design(), Item("b.txt", "xyz").with_crc(7)}),
       prefix + "\"b.txt\" can't be decompressed: invalid Zip archive: the data does not match its CRC-32"},
      // The document reader's own failures come through unwrapped.
      {"empty design", zip_builder::build({design("")}),
       "not JSON: EOF while parsing a value at line 1 column 0"},
      {"not a design", zip_builder::build({design("[]")}),
       "not an QEL design: the document's \"format\" is absent: the JSON is an array, not an object, not "
       "\"qel-design\""},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(c.archive), c.expected) << c.what;
}

TEST(Container, EntryKindsAndMarks) {
  // No upper bits is no link, whatever system made the entry; a link is a link whoever made it.
  EXPECT_EQ(message_of(zip_builder::build(
                {design(), Item("a", "1").made(0x00000010, 0), Item("b", "2").made(0, 3)})),
            "read");
  EXPECT_EQ(message_of(zip_builder::build({design(), Item("a", "1").made(0xA0000000, 0)})),
            "not a valid .qelz: \"a\" is a symbolic link, which a container doesn't hold");
  // A plain ASCII name needs no mark; a folder's entry is passed over before its name is looked at.
  EXPECT_EQ(message_of(zip_builder::build(
                {design(), Item("a.txt", "1").with_flags(0), Item("\x82/", "").with_flags(0)})),
            "read");
  // An empty folder entry that climbs out passes: nothing is written from it.
  EXPECT_EQ(message_of(zip_builder::build({design(), Item("../x/", "")})), "read");
}

// Every decompressed byte of the container counts against one limit.
TEST(Container, DecompressesWithinOneBudget) {
  const std::uint64_t design_size = minimal.size();
  ASSERT_LT(design_size, 1000u);
  const std::string fits(1000 - design_size - 4, 'x');
  const auto archive = [&](std::size_t extra) {
    return zip_builder::build(
        {Item("a.txt", "1234"), design(), Item("b.txt", fits + std::string(extra, 'y'))});
  };
  EXPECT_EQ(message_of(archive(0), 1000), "read");
  EXPECT_EQ(message_of(archive(1), 1000),
            "not a valid .qelz: it decompresses to more than 1000 bytes, the most one container may");
  EXPECT_EQ(message_of(zip_builder::build({Item("a.txt", "1234"), design()}), design_size + 3),
            "not a valid .qelz: it decompresses to more than " + std::to_string(design_size + 3) +
                " bytes, the most one container may");
}

// A limit of 2^64-1 must not wrap to a limit of nothing when one byte is added to it.
TEST(Container, TheWidestLimitLosesNothing) {
  auto r = read_archive(zip_builder::build({design(), Item("ten.bin", "0123456789")}),
                        std::numeric_limits<std::uint64_t>::max());
  ASSERT_TRUE(r) << r.error().to_string();
  ASSERT_EQ(r->container.attachments.size(), 1u);
  EXPECT_EQ(zip_builder::text_of(r->container.attachments[0].bytes), "0123456789");
  EXPECT_EQ(r->design, read_json(minimal)->document);
}

TEST(Container, ABombCostsTheBudgetAndOneByte) {
  const std::string ten_mib = zip_builder::build({design(), zeros_entry("zeros.bin", 10 * mib)});
  std::string message;
  const std::int64_t held = live_bytes::peak_during([&] { message = message_of(ten_mib, mib); });
  EXPECT_EQ(message,
            "not a valid .qelz: it decompresses to more than 1048576 bytes, the most one container may");
  // The decompressed bytes, and a little for the directory and the names.
  EXPECT_LE(held, static_cast<std::int64_t>(mib + 1 + 64 * 1024));

  const std::string three_hundred_mib = zip_builder::build({design(), zeros_entry("zeros.bin", 300 * mib)});
  EXPECT_LT(three_hundred_mib.size(), 400'000u);
  EXPECT_EQ(message_of(three_hundred_mib),
            "not a valid .qelz: it decompresses to more than 268435456 bytes, the most one container may");
}

// Records of distinct names that all point at one local entry each inflate it afresh; the
// budget still holds them all.
TEST(Container, OverlappingEntriesShareTheBudget) {
  const std::string block(64 * 1024, '\0');
  std::vector<Item> items = {design(), Item("b000", block)};
  for (int i = 1; i < 100; ++i) {
    items.push_back(Item("b" + std::to_string(1000 + i).substr(1), block).sharing_local_header_of(1));
  }
  const std::string archive = zip_builder::build(items);
  ASSERT_LT(archive.size(), 20'000u);
  std::string message;
  const std::int64_t held = live_bytes::peak_during([&] { message = message_of(archive, mib); });
  EXPECT_EQ(message,
            "not a valid .qelz: it decompresses to more than 1048576 bytes, the most one container may");
  EXPECT_LE(held, static_cast<std::int64_t>(mib + 1 + 64 * 1024));
  // Under a budget that holds them all, every record reads.
  auto r = read_archive(archive, 100 * block.size() + minimal.size());
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->container.attachments.size(), 100u);
}

TEST(Container, SizesThatLie) {
  // Declared 10 bytes over data that inflates to 1 MiB: refused at the eleventh.
  const std::string long_data =
      zip_builder::build({design(), Item("a.bin", std::string(mib, 'a')).with_size(10)});
  EXPECT_EQ(
      message_of(long_data),
      "not a valid .qelz: \"a.bin\" can't be decompressed: invalid Zip archive: the data is longer than the "
      "declared 10 bytes");
  // Declared 4 GiB over 10 bytes: no buffer is sized from the claim.
  const std::string short_data = zip_builder::build(
      {design(), Item("a.bin", "0123456789").with_size(std::uint64_t{4} << 30)}, Layout().as_zip64());
  std::string message;
  const std::int64_t held = live_bytes::peak_during([&] { message = message_of(short_data); });
  EXPECT_EQ(message,
            "not a valid .qelz: \"a.bin\" can't be decompressed: invalid Zip archive: the data ends after 10 "
            "of the "
            "declared 4294967296 bytes");
  EXPECT_LE(held, static_cast<std::int64_t>(2 * mib));
}

TEST(Container, ManyEntries) {
  std::vector<Item> items = {design()};
  for (int i = 0; i < 100'000; ++i)
    items.push_back(Item("f" + std::to_string(i), std::string(1, 'a' + i % 26), 0));
  auto r = read_archive(zip_builder::build(items, Layout().as_zip64()));
  ASSERT_TRUE(r) << r.error().to_string();
  ASSERT_EQ(r->container.attachments.size(), 100'000u);
  EXPECT_EQ(r->container.attachments[99'999].name, "f99999");
  EXPECT_EQ(zip_builder::text_of(r->container.attachments[99'999].bytes), "d");
}

// Nothing is decompressed before every entry has passed its checks.
TEST(Container, ChecksEveryEntryBeforeDecompressingAny) {
  const std::string archive = zip_builder::build({Item("a.bin", "abc").with_stored("\xFF\xFF\xFF"), design(),
                                                  Item("link", "a.bin").made(0xA1FF0000, 3)});
  EXPECT_EQ(message_of(archive),
            "not a valid .qelz: \"link\" is a symbolic link, which a container doesn't hold");
  const std::string late_bad_name =
      zip_builder::build({zeros_entry("zeros.bin", 10 * mib), design(), Item("nul.txt", "1")});
  std::string message;
  const std::int64_t held = live_bytes::peak_during([&] { message = message_of(late_bad_name, mib); });
  EXPECT_EQ(
      message,
      "not a valid .qelz: the attachment \"nul.txt\" has a part named \"nul.txt\", a Windows device's name");
  EXPECT_LE(held, static_cast<std::int64_t>(64 * 1024));
}

TEST(CheckName, RefusesNamesThatAreNoPortableRelativePath) {
  struct Case {
    std::string name;
    std::string expected;  // empty when the name passes
  };
  const std::string the = "not a valid .qelz: the attachment ";
  const std::string not_relative =
      " is not a relative path: it starts or ends with `/`, or has an empty, `.` or `..` part";
  const std::string forbidden = " in its name, which a relative path with `/` between folders doesn't";
  const std::string dropped = " has a part ending in `.` or a space, which Windows drops";
  const std::string part_255(255, 'p');
  const std::string part_256(256, 'p');
  const std::string p40(40, 'p');
  const Case cases[] = {
      {"", "not a valid .qelz: an attachment's name is empty"},
      {"notes.txt", ""},
      {"docs/a b/c.d.txt", ""},
      {"caf\xC3\xA9 \xC2\xA0.txt", ""},  // U+00A0 is no control
      {"Design.QEL",
       "not a valid .qelz: an attachment is named \"Design.QEL\", which is the design's entry or a "
       "folder of that name"},
      {"DESIGN.qel/a:b",
       "not a valid .qelz: an attachment is named \"DESIGN.qel/a:b\", which is the design's entry or "
       "a folder of that name"},
      {"design.qel.txt", ""},
      {"a:b", the + "\"a:b\" has ':'" + forbidden},
      {"a\tb", the + "\"a\\tb\" has '\\t'" + forbidden},
      {"a\\b", the + "\"a\\\\b\" has '\\\\'" + forbidden},
      {"a\x7F", the + "\"a\\u{7f}\" has '\\u{7f}'" + forbidden},
      {"a\xC2\x85", the + "\"a\\u{85}\" has '\\u{85}'" + forbidden},
      {"a\xC2\x9F", the + "\"a\\u{9f}\" has '\\u{9f}'" + forbidden},
      {std::string("a\0b", 3), the + "\"a\\0b\" has '\\0'" + forbidden},
      {"/a", the + "\"/a\"" + not_relative},
      {"a/", the + "\"a/\"" + not_relative},
      {"a//b", the + "\"a//b\"" + not_relative},
      {"./a", the + "\"./a\"" + not_relative},
      {"a/../b", the + "\"a/../b\"" + not_relative},
      {"a./..", the + "\"a./..\"" + not_relative},  // the relative-path test comes first
      {"a./b", the + "\"a./b\"" + dropped},
      {"a /b", the + "\"a /b\"" + dropped},
      {"a/b ", the + "\"a/b \"" + dropped},
      {"d/" + part_255, ""},
      {"d/" + part_256, the + "\"d/" + std::string(38, 'p') + "…\" has a part \"" + p40 +
                            "…\" longer than 255 bytes, which file systems refuse"},
      // 128 two-byte characters: 256 bytes.
      {[] {
         std::string s;
         for (int i = 0; i < 128; ++i) s += "\xC3\xA9";
         return s;
       }(),
       [&] {
         std::string s40;
         for (int i = 0; i < 40; ++i) s40 += "\xC3\xA9";
         return the + "\"" + s40 + "…\" has a part \"" + s40 +
                "…\" longer than 255 bytes, which file systems refuse";
       }()},
      {"nul.txt", the + "\"nul.txt\" has a part named \"nul.txt\", a Windows device's name"},
      {"a/Com1 .log", the + "\"a/Com1 .log\" has a part named \"Com1 .log\", a Windows device's name"},
      {"lpt0", the + "\"lpt0\" has a part named \"lpt0\", a Windows device's name"},
      {"LPT\xC2\xB2", the + "\"LPT\xC2\xB2\" has a part named \"LPT\xC2\xB2\", a Windows device's name"},
      {"x/COM\xC2\xB9.c",
       the + "\"x/COM\xC2\xB9.c\" has a part named \"COM\xC2\xB9.c\", a Windows device's name"},
      {"COM0", the + "\"COM0\" has a part named \"COM0\", a Windows device's name"},
      {"LPT9", the + "\"LPT9\" has a part named \"LPT9\", a Windows device's name"},
      {"aux .txt", the + "\"aux .txt\" has a part named \"aux .txt\", a Windows device's name"},
      {"ConOut$.x", the + "\"ConOut$.x\" has a part named \"ConOut$.x\", a Windows device's name"},
      {"prn", the + "\"prn\" has a part named \"prn\", a Windows device's name"},
      {"console", ""},
      {"COM10", ""},
      {"LPT", ""},
      {".con", ""},
      {"COM\xC2\xB4", ""},      // an acute accent, no digit
      {"LPT\xE2\x81\xB4", ""},  // superscript four: not among the three
  };
  for (const auto& c : cases) {
    auto r = check_name(c.name);
    EXPECT_EQ(r ? std::string() : r.error().to_string(), c.expected) << c.name;
    // The same checks run when a list of names is checked.
    const std::string one[] = {c.name};
    auto in_list = check_names(one);
    EXPECT_EQ(in_list ? std::string() : in_list.error().to_string(), c.expected) << c.name;
  }
}

TEST(Compared, FoldsCaseAndHowAnAccentIsSpelled) {
  const std::string cafe = compared("caf\xC3\xA9.txt");
  EXPECT_EQ(cafe, "cafe\xCC\x81.txt");
  EXPECT_EQ(compared("CAF\xC3\x89.TXT"), cafe);
  EXPECT_EQ(compared("Cafe\xCC\x81.txt"), cafe);
  EXPECT_EQ(compared("Stra\xC3\x9F"
                     "e"),
            compared("STRASSE"));
  EXPECT_EQ(compared("Stra\xC3\x9F"
                     "e"),
            "strasse");
  // Final sigma: a sigma ending a word lower-cases to ς however it was written.
  EXPECT_EQ(compared("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");
  EXPECT_EQ(compared("\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");
  // The long s folds to s, so it spells the design's name too.
  EXPECT_EQ(compared("de\xC5\xBFign.qel"), "design.qel");
  EXPECT_FALSE(check_name("De\xC5\xBFign.qel/a"));
  EXPECT_EQ(compared("\xFF"
                     "A"),
            "\xEF\xBF\xBD"
            "a");
  // Plain ASCII folds to its lower case, alone or beside other text.
  std::string ascii;
  for (char c = 1; c < 0x7F; ++c) ascii += c;
  const std::string lower = qel_text::unicode::ascii_lower(ascii);
  EXPECT_EQ(compared(ascii), lower);
  EXPECT_EQ(compared(ascii + "\xC3\x89"), lower + "e\xCC\x81");
}

TEST(Compared, IgnoresTheProcessLocale) {
  const std::string before = uloc_getDefault();
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault("tr_TR", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  const std::string lower_i = compared("i\xC3\xA9");
  const std::string upper_i = compared("I\xC3\xA9");
  const std::string dotted = compared("\xC4\xB0");
  status = U_ZERO_ERROR;
  uloc_setDefault(before.c_str(), &status);
  EXPECT_EQ(lower_i, "ie\xCC\x81");
  EXPECT_EQ(upper_i, "ie\xCC\x81");
  EXPECT_EQ(dotted, "i\xCC\x87");
}

TEST(CheckNames, RefusesNamesThatFoldAlikeOrHoldEachOther) {
  struct Case {
    std::vector<std::string> names;
    std::string expected;
  };
  const std::string prefix = "not a valid .qelz: ";
  const std::string alike = ", one name ignoring case and how an accent is spelled";
  const Case cases[] = {
      {{}, ""},
      {{"a.txt", "b.txt", "docs/a.txt", "docs/b/c.txt", "docs!", "docs.txt"}, ""},
      {{"A.txt", "b", "a.txt"}, prefix + "two attachments are named \"A.txt\" and \"a.txt\"" + alike},
      {{"Stra\xC3\x9F"
        "e",
        "STRASSE"},
       prefix +
           "two attachments are named \"Stra\xC3\x9F"
           "e\" and \"STRASSE\"" +
           alike},
      {{"x", "x"}, prefix + "two attachments are named \"x\""},
      // Every name is checked before any folder test: the later bad name wins over the folder.
      {{"notes", "Notes/x.txt", "a:b"},
       prefix + "the attachment \"a:b\" has ':' in its name, which a relative path with `/` between folders "
                "doesn't"},
      {{"notes", "Notes/x.txt"},
       prefix + "the attachment \"notes\" is also the folder of another, \"Notes/x.txt\""},
      {{"Notes/x.txt", "NOTES"},
       prefix + "the attachment \"NOTES\" is also the folder of another, \"Notes/x.txt\""},
      {{"a/b/c", "a/b"}, prefix + "the attachment \"a/b\" is also the folder of another, \"a/b/c\""},
      {{"caf\xC3\xA9", "Cafe\xCC\x81/x"},
       prefix + "the attachment \"caf\xC3\xA9\" is also the folder of another, \"Cafe\\u{301}/x\""},
  };
  for (const auto& c : cases) {
    auto r = check_names(c.names);
    EXPECT_EQ(r ? std::string() : r.error().to_string(), c.expected) << c.expected;
  }
}

}  // namespace
}  // namespace qel_format::container
