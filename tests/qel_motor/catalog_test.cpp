/*
 * Tests the built-in motor catalog: the table of held curve texts, the JSON document describing
 * each motor and its curves, the reader that turns that document into a Catalog, name search, and
 * building a solid motor from a record plus its curve text. A local SHA-256 lets the tests confirm
 * that each held text matches the digest its record gives. bundled() parses the document once and
 * shares the result across tests. expected_motors lists, in document order, the exact figures each
 * record and its built motor must show. Fields builds record variants as JSON text, so reader
 * tests can drop, change or add one key and check the exact refusal message and column.
 */
#include "qel_motor/catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qel_motor/motor.hpp"

namespace qel_motor::catalog {
namespace {

// SHA-256 (FIPS 180-4), hex digest: enough to check the held texts against the document.
std::string sha256_hex(std::string_view data) {
  // The standard's 64 round constants, one used in each round of the compression loop.
  static constexpr std::uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  // The standard's eight initial hash words; each block's result is added into them.
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // Padding appends 0x80, then zeros until the length is 56 mod 64, then the bit count as 8
  // big-endian bytes, so the message fills whole 64-byte blocks. Example: "abc" is 3 bytes, or 24
  // bits, and pads to one block ending in 0x18.
  std::string msg(data);
  // The bit count comes from the unpadded size, before any byte is appended.
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  msg += static_cast<char>(0x80);
  while (msg.size() % 64 != 56) msg += '\0';
  for (int i = 7; i >= 0; --i) msg += static_cast<char>((bits >> (8 * i)) & 0xff);
  // Only shift counts between 1 and 31 are passed here, so both shifts in the rotation stay
  // defined for 32-bit values.
  const auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (std::size_t block = 0; block < msg.size(); block += 64) {
    std::uint32_t w[64];
    // Loads 16 big-endian words. The unsigned char cast keeps bytes above 0x7f from sign-extending
    // into the word.
    for (int i = 0; i < 16; ++i) {
      w[i] = 0;
      for (int j = 0; j < 4; ++j) w[i] = (w[i] << 8) | static_cast<unsigned char>(msg[block + 4 * i + j]);
    }
    // Expands the schedule to 64 words; unsigned 32-bit addition wraps modulo 2^32, as the
    // algorithm needs.
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    // Each round computes t1 and t2 and shifts the eight working words down by one, with a and e
    // taking the new sums.
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t t1 =
          hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Adding the working words back into h chains each block into the next.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
  }
  std::string out;
  // Nine bytes: eight hex digits plus the terminator that snprintf writes.
  char buf[9];
  for (std::uint32_t v : h) {
    std::snprintf(buf, sizeof buf, "%08x", v);
    out += buf;
  }
  return out;
}

// Published test vectors. The 56-byte input leaves no room for the length after its 0x80, so its
// padding spills into a second block and the multi-block path gets exercised.
TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// Strictly increasing paths also rule out duplicates. Each entry must be found again by its own
// path, and the found view must point at the table's own bytes, not at a copy.
TEST(CurveTable, HoldsThirtyTwoTextsInPathOrder) {
  const auto table = bundled_curves();
  ASSERT_EQ(table.size(), 32u);
  int rasp = 0, rocksim = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(table[i - 1].path, table[i].path);
    }
    EXPECT_TRUE(table[i].path.starts_with("curves/")) << table[i].path;
    if (table[i].path.ends_with(".eng")) ++rasp;
    if (table[i].path.ends_with(".rse")) ++rocksim;
    // Every held text is between 241 and 2616 bytes; the 241-byte one is looked up by name below.
    EXPECT_GE(table[i].bytes.size(), 241u);
    EXPECT_LE(table[i].bytes.size(), 2616u);
    const auto found = bundled_curve_text(table[i].path);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->data(), table[i].bytes.data());
  }
  EXPECT_EQ(rasp, 29);
  EXPECT_EQ(rocksim, 3);
}

// Lookup is exact: a changed case, a changed directory, a trailing space or a missing prefix all
// miss, and an empty path finds nothing.
TEST(CurveTable, LooksPathsUpExactly) {
  EXPECT_EQ(bundled_curve_text("curves/5f4294d20002e900000007d3.eng")->size(), 241u);
  EXPECT_FALSE(bundled_curve_text("curves/5F4294D20002E900000007D3.eng").has_value());
  EXPECT_FALSE(bundled_curve_text("Curves/5f4294d20002e900000007d3.eng").has_value());
  EXPECT_FALSE(bundled_curve_text("curves/5f4294d20002e900000007d3.eng ").has_value());
  EXPECT_FALSE(bundled_curve_text("5f4294d20002e900000007d3.eng").has_value());
  EXPECT_FALSE(bundled_curve_text("").has_value());
}

// The trailing line feed is kept; the trailing-characters test counts lines on that basis.
TEST(Catalog, DocumentIsHeldWithItsFinalLineFeed) {
  const auto doc = bundled_document();
  ASSERT_FALSE(doc.empty());
  EXPECT_EQ(doc.front(), '{');
  EXPECT_EQ(doc.back(), '\n');
}

// ---- The built-in catalog ----

const Catalog& bundled() {
  // Parsed once, on first use. A parse failure is reported as a test failure and an empty Catalog
  // is kept, so the tests see no motors.
  static const Catalog catalog = [] {
    auto parsed = Catalog::bundled();
    if (!parsed) ADD_FAILURE() << parsed.error().to_string();
    return parsed ? std::move(*parsed) : Catalog{};
  }();
  return catalog;
}

// Every motor with the figures its curve text gives, in document order.
struct Expected {
  const char* designation;
  const char* common_name;
  const char* manufacturer_abbrev;
  const char* motor_id;
  const char* simfile_id;
  // Picks the held file's extension: eng for Rasp, rse for RockSim.
  CurveFormat format;
  // Units follow the field names: millimetres, grams, newton-seconds, newtons and seconds. Each
  // value is the exact double the record and the built curve must give.
  double diameter_mm, length_mm, propellant_mass_g, total_mass_g;
  double total_impulse_ns, average_thrust_n, max_thrust_n, burn_time_s;
};
using enum CurveFormat;
// Other tests index motors by this order: 2 is D5, 4 is 26E31-15A, 8 is G69N, 10 is H170M, 11 is
// 168H54-10A, 12 is H125-CT, and 13 and 14 are the two I175 motors.
const Expected expected_motors[] = {
    {"B4", "B4", "Quest", "5f4294d2000231000000045c", "5f4294d20002e9000000088e", Rasp, 18.0, 80.0, 3.6, 19.8,
     4.892141999999999, 4.403753380057823, 7.2, 1.110902808988764},
    {"C5", "C5", "Estes", "5f4294d20002310000000014", "5f4294d20002e900000008c0", Rasp, 18.0, 70.0, 11.0,
     23.8, 7.794518500000001, 3.9286559703385175, 20.401, 1.9840165590596053},
    {"D5", "D5", "Quest", "5f4294d20002310000000376", "5f923e071bca580004171648", RockSim, 20.0, 96.0, 24.0,
     45.1, 17.618888, 3.838101037570766, 16.8, 4.590522195098712},
    {"E26W", "E26", "AeroTech", "60159d7db94d0e00040a8404", "60159eecb94d0e00040a8433", Rasp, 24.0, 88.0,
     18.0, 44.0, 27.61863903260855, 23.48841006279334, 26.9550277597882, 1.1758411471348447},
    {"26E31-15A", "E31", "Cesaroni", "5f4294d200023100000003cf", "5f4294d20002e900000007d3", Rasp, 24.0, 69.0,
     16.9, 52.0, 26.0839825, 30.66718109503645, 43.824, 0.8505503788941903},
    {"F52C", "F52", "AeroTech", "5f5e57811e865c0004c955d8", "5f5e5a6a1e865c0004c95620", Rasp, 29.0, 111.0,
     30.0, 81.4, 66.31080799999998, 52.84793428192045, 61.323, 1.2547473974339476},
    {"68F240-15A", "F240", "Cesaroni", "5f4294d20002310000000392", "5f4294d20002e9000000072c", Rasp, 24.0,
     133.0, 30.3, 91.8, 68.00857749999999, 236.61921576730828, 281.398, 0.28741781295936564},
    {"F15", "F15", "Estes", "5f4294d200023100000003f2", "5f923edb1bca5800041716ab", RockSim, 29.0, 114.0,
     60.0, 103.0, 49.60872749999999, 14.517061880693687, 25.26, 3.4172705129799636},
    {"G69N", "G69", "AeroTech", "5f4294d200023100000001d5", "5f4294d20002e90000000876", Rasp, 38.0, 106.0,
     62.2, 201.0, 136.30141305549998, 72.11528505720369, 86.4412, 1.8900488703245393},
    {"131G84-10A", "G84", "Cesaroni", "5f4294d20002310000000396", "5f4294d20002e90000000724", Rasp, 24.0,
     228.0, 77.3, 172.0, 131.29090599999998, 84.19310781985804, 129.828, 1.559402062707006},
    {"H170M", "H170", "AeroTech", "5f4294d20002310000000387", "5f4294d20002e90000000719", RockSim, 38.0,
     191.0, 182.5, 330.0, 317.999813, 165.44632494198248, 205.821, 1.9220723888035223},
    {"168H54-10A", "H54", "Cesaroni", "5f4294d20002310000000398", "5f4294d20002e90000000735", Rasp, 29.0,
     187.0, 96.6, 209.0, 168.19682899999998, 53.78967484989227, 103.061, 3.1269352244529665},
    {"H125-CT", "H125", "Loki", "5f4294d20002310000000447", "5f4294d20002e90000000862", Rasp, 38.0, 177.8,
     122.0, 342.0, 241.65377400000003, 124.99533524122033, 205.936, 1.9333023391124813},
    {"I175WS", "I175", "AeroTech", "5f4294d2000231000000046f", "5f4294d20002e900000008bf", Rasp, 38.0, 214.0,
     168.0, 348.0, 333.19611499999996, 177.4631802231533, 252.63, 1.8775506816739018},
    {"411I175-14A", "I175", "Cesaroni", "5f4294d200023100000003a0", "5f4294d20002e9000000075a", Rasp, 38.0,
     245.0, 228.9, 437.5, 411.41427899999996, 174.10031124240467, 195.087, 2.3630875560421973},
    {"I377-CT", "I377", "Loki", "5f4294d20002310000000448", "5f4294d20002e90000000863", Rasp, 38.0, 292.0,
     250.0, 560.0, 525.7811690000001, 377.8886367751758, 656.968, 1.3913653860748734},
    {"J450DM", "J450", "AeroTech", "5f4294d2000231000000044f", "5f4294d20002e9000000086b", Rasp, 54.0, 359.0,
     510.0, 1223.0, 1061.596983, 465.5544494203678, 541.417, 2.2802853335882123},
    {"1266J760-19A", "J760", "Cesaroni", "5f4294d200023100000003a8", "5f4294d20002e9000000074a", Rasp, 54.0,
     329.0, 576.0, 1076.8, 1267.2977534999998, 758.2439513440305, 938.596, 1.6713588697326796},
    {"J300LR", "J300", "Loki", "5f4294d20002310000000433", "5f4294d20002e90000000823", Rasp, 54.0, 327.0,
     620.0, 1315.0, 1212.8270825000002, 297.0300269439095, 403.147, 4.083180057513269},
    {"K400C", "K400", "AeroTech", "5f4294d20002310000000450", "5f4294d20002e9000000086c", Rasp, 54.0, 359.0,
     493.0, 1194.0, 1307.2574510000006, 409.7917854614532, 548.466, 3.190052844831774},
    {"2245K1075-P", "K1075", "AMW", "5f4294d200023100000003af", "5f4294d20002e9000000073d", Rasp, 54.0, 728.0,
     1259.0, 2638.8, 2255.140217, 1072.9282941765578, 1574.366, 2.101855482085834},
    {"1633K940-18A", "K940", "Cesaroni", "5f4294d200023100000003a9", "5f4294d20002e90000000749", Rasp, 54.0,
     404.0, 768.0, 1366.5, 1636.0550375000003, 936.8776898981226, 1115.789, 1.7462845525523263},
    {"L2500ST", "L2500", "AeroTech", "5f4294d20002310000000444", "5f4294d20002e9000000085f", Rasp, 98.0,
     443.0, 2313.309, 4989.49, 4671.947937000001, 2501.7396299408365, 2822.148, 1.8674796853701707},
    {"3300L3200-P", "L3200", "Cesaroni", "5f4294d200023100000003d8", "5f4294d20002e900000007cc", Rasp, 75.0,
     486.0, 1658.4, 3263.7, 3299.577200999999, 3206.803869197486, 3711.924, 1.028930154629547},
    {"L1040LR", "L1040", "Loki", "5f4294d2000231000000043d", "5f4294d20002e90000000839", Rasp, 54.0, 736.0,
     1684.0, 2962.0, 3722.464080999999, 1037.1219651037197, 1394.959, 3.589224995950911},
    {"M1350W", "M1350", "AeroTech", "5f4294d20002310000000431", "5f4294d20002e90000000875", Rasp, 75.0, 622.0,
     2690.0, 4808.0, 5179.474958499998, 1350.066534021033, 1749.913, 3.8364590395952334},
    {"8187M1545-P", "M1545", "Cesaroni", "5f4294d200023100000003ad", "5f4294d20002e90000000741", Rasp, 75.0,
     1025.0, 4835.0, 7878.3, 8181.831123999998, 1547.6675986762355, 1828.496, 5.286555802420464},
    {"M1378LR", "M1378", "Loki", "5f4294d2000231000000044c", "5f4294d20002e90000000867", Rasp, 54.0, 1108.0,
     2600.0, 4331.0, 5362.290276000001, 1375.5588896070872, 2318.606, 3.8982629653403484},
    {"N3300R", "N3300", "AeroTech", "5f4294d2000231000000030d", "5f4294d20002e90000000884", Rasp, 98.0,
     1060.0, 7512.0, 12269.0, 14035.146005000002, 3189.874232956789, 3775.78, 4.399905758036865},
    {"13628N5600-P", "N5600", "Cesaroni", "5f4294d200023100000003f4", "5f4294d20002e900000007e0", Rasp, 98.0,
     1010.0, 6363.0, 11280.0, 13633.4668665, 5626.066419479276, 6750.0, 2.423268026004189},
    {"O6000W", "O6000", "AeroTech", "656e92d97f1a4b00027f1588", "656e92ee7f1a4b00027f15ad", Rasp, 152.0,
     1120.0, 21999.0, 31524.6, 39687.214230499994, 5828.806810359749, 8808.324, 6.808805905174705},
    {"21062O3400-P", "O3400", "Cesaroni", "5f4294d200023100000003ee", "5f4294d20002e900000007c0", Rasp, 98.0,
     1239.0, 11272.0, 16842.0, 21041.010581999995, 3424.344020180368, 4698.582, 6.144537598442495},
};

// Doubles are compared with exact equality, so any change in how a figure is read or derived fails
// here.
TEST(Catalog, EveryMotorBuildsWithItsFiguresBitForBit) {
  const Catalog& catalog = bundled();
  ASSERT_EQ(catalog.motors.size(), std::size(expected_motors));
  for (std::size_t i = 0; i < std::size(expected_motors); ++i) {
    const Expected& want = expected_motors[i];
    const CatalogMotor& m = catalog.motors[i];
    SCOPED_TRACE(want.designation);
    EXPECT_EQ(m.designation, want.designation);
    EXPECT_EQ(m.common_name, want.common_name);
    EXPECT_EQ(m.manufacturer_abbrev, want.manufacturer_abbrev);
    EXPECT_EQ(m.motor_id, want.motor_id);
    EXPECT_EQ(m.diameter_mm, want.diameter_mm);
    EXPECT_EQ(m.length_mm, want.length_mm);
    EXPECT_EQ(m.propellant_mass_g, want.propellant_mass_g);
    EXPECT_EQ(m.total_mass_g, want.total_mass_g);
    EXPECT_EQ(m.total_impulse_ns, want.total_impulse_ns);
    EXPECT_EQ(m.average_thrust_n, want.average_thrust_n);
    EXPECT_EQ(m.max_thrust_n, want.max_thrust_n);
    EXPECT_EQ(m.burn_time_s, want.burn_time_s);
    // In this catalog, single-use motors carry no case_info and every other type does.
    EXPECT_EQ(m.motor_type == MotorType::SingleUse, !m.case_info.has_value());

    ASSERT_EQ(m.curves.size(), 1u);
    const CatalogCurve& c = m.curves[0];
    const std::string id = want.simfile_id;
    const std::string ext = want.format == Rasp ? "eng" : "rse";
    EXPECT_EQ(c.simfile_id, id);
    EXPECT_EQ(c.format, want.format);
    EXPECT_EQ(c.license, CurveLicense::Pd);
    // file, url and info_url are all built from simfile_id plus the format's extension, so the
    // three must agree with one another.
    EXPECT_EQ(c.file, "curves/" + id + "." + ext);
    EXPECT_EQ(c.url, "https://www.thrustcurve.org/simfiles/" + id + "/download/data." + ext);
    EXPECT_EQ(c.info_url, "https://www.thrustcurve.org/simfiles/" + id + "/");
    EXPECT_EQ(c.retrieved, "2026-09-17");
    const auto text = bundled_curve_text(c.file);
    ASSERT_TRUE(text.has_value());
    // The digest recorded in the document must match the held bytes, which ties each record to its
    // exact text.
    EXPECT_EQ(sha256_hex(*text), c.sha256);

    const auto built = m.bundled_motor();
    ASSERT_TRUE(built.has_value()) << built.error().to_string();
    const auto& curve = built->curve();
    // Burn time is the width of the curve's burn window, and average thrust is total impulse
    // divided by that width. Both must reproduce the record to the last bit.
    const auto [start, end] = curve.burn_window_s();
    EXPECT_EQ(curve.total_impulse_ns(), want.total_impulse_ns);
    EXPECT_EQ(curve.peak_thrust_n(), want.max_thrust_n);
    EXPECT_EQ(end - start, want.burn_time_s);
    EXPECT_EQ(curve.total_impulse_ns() / (end - start), want.average_thrust_n);
    // Grams become kilograms by multiplying by 0.001, here and in the envelope checks below.
    EXPECT_EQ(built->initial_propellant_mass_kg(), want.propellant_mass_g * 0.001);
    // The envelope: a full column of the motor's radius and length.
    const auto* column = std::get_if<motor::PropellantColumn>(&built->propellant());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->outer_radius_m, want.diameter_mm * 0.001 / 2);
    EXPECT_EQ(column->length_m, want.length_mm * 0.001);
    // Dry mass is loaded minus propellant, both converted first. For 26E31-15A that is 52*0.001 -
    // 16.9*0.001.
    EXPECT_EQ(built->dry().mass_kg, want.total_mass_g * 0.001 - want.propellant_mass_g * 0.001);
  }
}

TEST(Catalog, DocumentAndCurveTableBelongTogether) {
  const Catalog& catalog = bundled();
  EXPECT_FALSE(catalog.source.empty());
  EXPECT_FALSE(catalog.selection.empty());
  EXPECT_EQ(catalog.snapshot, (Snapshot{"https://www.thrustcurve.org/simfiles/", "2026-09-17"}));
  // Every table entry belongs to exactly one curve record.
  for (const auto& entry : bundled_curves()) {
    // Counts the curve records that name this path; zero would leave a text unused and two would
    // share it.
    int owners = 0;
    for (const auto& m : catalog.motors) {
      for (const auto& c : m.curves) owners += c.file == entry.path ? 1 : 0;
    }
    EXPECT_EQ(owners, 1) << entry.path;
  }
  // Classes as the designations say: the letter before the average thrust.
  const std::pair<const char*, int> classes[] = {{"B4", 2}, {"H170M", 8}, {"21062O3400-P", 15}};
  for (const auto& [name, code] : classes) {
    // find returns a search object; next() gives the first match, or null when there is none.
    auto search = catalog.find(name);
    const CatalogMotor* m = search.next();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->impulse_class.code(), code) << name;
  }
}

TEST(Catalog, FindsByDesignationOrCommonNameInDocumentOrder) {
  struct Case {
    std::string name;
    std::vector<std::string> found;
  };
  // A query matches after normalization against either the designation or the common name, and
  // results keep document order. A motor that matches on both names is listed once. Queries that
  // normalize to nothing find nothing.
  const Case cases[] = {
      {"I175", {"I175WS", "411I175-14A"}},
      {"i175", {"I175WS", "411I175-14A"}},
      {"168H54-10A", {"168H54-10A"}},
      {"168 h54 10a", {"168H54-10A"}},
      {"H54", {"168H54-10A"}},
      {" h170m\t", {"H170M"}},
      {"H-170-M", {"H170M"}},
      {"H 170 M", {"H170M"}},
      {"H\xc2\xa0"
       "170M",
       {"H170M"}},  // a no-break space is dropped like a blank
      {"H\xe2\x80\x93"
       "170M",
       {}},            // an en dash is not a hyphen
      {"B4", {"B4"}},  // designation and common name both match: once
      {"E31", {"26E31-15A"}},
      {"H_170M", {}},
      {"", {}},
      {" - -", {}},
  };
  const Catalog& catalog = bundled();
  for (const auto& c : cases) {
    std::vector<std::string> found;
    for (const CatalogMotor& m : catalog.find(c.name)) found.push_back(m.designation);
    EXPECT_EQ(found, c.found) << c.name;
  }
}

// The search keeps its position, so after next() returns the first I175 motor, iterating yields
// only the rest. Once exhausted, next() keeps returning null.
TEST(Catalog, SearchIsLazyAndContinuesWhereItStopped) {
  const Catalog& catalog = bundled();
  auto search = catalog.find("I175");
  const CatalogMotor* first = search.next();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, &catalog.motors[13]);
  std::vector<const CatalogMotor*> rest;
  for (const CatalogMotor& m : search) rest.push_back(&m);
  EXPECT_EQ(rest, std::vector<const CatalogMotor*>{&catalog.motors[14]});
  EXPECT_EQ(search.next(), nullptr);
}

// Every name finds exactly its own motor; the only exception is i175, which two motors share as
// their common name.
TEST(Catalog, NoOtherNameIsShared) {
  const Catalog& catalog = bundled();
  for (const auto& m : catalog.motors) {
    for (const auto* name : {&m.designation, &m.common_name}) {
      std::size_t count = 0;
      for (const auto& found : catalog.find(*name)) {
        (void)found;
        ++count;
      }
      EXPECT_EQ(count, normalize(*name) == "i175" ? 2u : 1u) << *name;
    }
  }
}

// Only white space may follow the document. The document ends in a line feed, so a trailing x sits
// at column 1 of the line after the last one counted.
TEST(Catalog, ReadsOnlyWhiteSpaceAfterTheDocument) {
  const std::string doc(bundled_document());
  EXPECT_TRUE(Catalog::from_json(doc + " \t\r\n").has_value());
  const auto refused = Catalog::from_json(doc + "x");
  ASSERT_FALSE(refused.has_value());
  ASSERT_NE(refused.error().get_if<error::Catalog>(), nullptr);
  const auto lines = static_cast<std::size_t>(std::count(doc.begin(), doc.end(), '\n'));
  EXPECT_EQ(refused.error().to_string(), "invalid motor catalog index: trailing characters at line " +
                                             std::to_string(lines + 1) + " column 1");
}

// These strings are the document's spellings, which the reader matches exactly (see the refusals
// for "pd", "rasp" and "Hybrid").
TEST(Catalog, EnumerationsKeepTheArchivesNames) {
  EXPECT_EQ(to_string(MotorType::SingleUse), "SU");
  EXPECT_EQ(to_string(MotorType::Reload), "reload");
  EXPECT_EQ(to_string(MotorType::Hybrid), "hybrid");
  EXPECT_EQ(to_string(CurveFormat::Rasp), "RASP");
  EXPECT_EQ(to_string(CurveFormat::RockSim), "RockSim");
  EXPECT_EQ(to_string(CurveSource::Cert), "cert");
  EXPECT_EQ(to_string(CurveSource::Mfr), "mfr");
  EXPECT_EQ(to_string(CurveSource::User), "user");
  EXPECT_EQ(to_string(CurveLicense::Pd), "PD");
  EXPECT_EQ(to_string(CurveLicense::Free), "free");
  EXPECT_EQ(to_string(CurveLicense::Other), "other");
  EXPECT_EQ(to_string(CurveLicense::Unknown), "unknown");
  // What the bundled document holds besides the figures.
  const Catalog& catalog = bundled();
  // Fields the figure table doesn't cover: curve source, delays and case_info, taken from specific
  // records.
  EXPECT_EQ(to_string(catalog.motors[10].curves[0].source), "mfr");
  EXPECT_EQ(to_string(catalog.motors[2].curves[0].source), "user");
  EXPECT_EQ(catalog.motors[8].delays, "1000");
  EXPECT_EQ(catalog.motors[12].case_info, "38/240");
}

// ---- Reading documents ----

// A record as ordered (key, JSON value) pairs, so that a case can drop, change or add keys.
struct Fields {
  // Values are raw JSON text and order is kept, so a case can write null, wrong types, nested
  // objects or out-of-order keys exactly.
  std::vector<std::pair<std::string, std::string>> members;

  // Drops every member with that key and keeps the rest in order.
  Fields without(const std::string& key) const {
    Fields f;
    for (const auto& m : members) {
      if (m.first != key) f.members.push_back(m);
    }
    return f;
  }
  // Replaces the first member with that key in place, keeping its position; if there is none, the
  // key is added at the end.
  Fields with(const std::string& key, const std::string& value) const {
    Fields f = *this;
    for (auto& m : f.members) {
      if (m.first == key) {
        m.second = value;
        return f;
      }
    }
    f.members.emplace_back(key, value);
    return f;
  }
  // The comma goes in once the output holds more than the opening brace, so the first member has
  // none before it.
  std::string json() const {
    std::string out = "{";
    for (const auto& [key, value] : members) {
      if (out.size() > 1) out += ",";
      out += "\"" + key + "\":" + value;
    }
    return out + "}";
  }
};

// The curve record of 26E31-15A as the bundled document gives it, so a document built from it
// reads equal to bundled().motors[4].
const Fields e31_curve{{
    {"simfile_id", "\"5f4294d20002e900000007d3\""},
    {"format", "\"RASP\""},
    {"source", "\"cert\""},
    {"license", "\"PD\""},
    {"file", "\"curves/5f4294d20002e900000007d3.eng\""},
    {"sha256", "\"a724ddf12e60a8bf8d2c722b66c1ac35e5d7b826d85e0c21124b2c6c60cae788\""},
    {"url", "\"https://www.thrustcurve.org/simfiles/5f4294d20002e900000007d3/download/data.eng\""},
    {"info_url", "\"https://www.thrustcurve.org/simfiles/5f4294d20002e900000007d3/\""},
    {"retrieved", "\"2026-09-17\""},
}};

// The 19 members of the 26E31-15A record, with the given curve as the only element of curves.
// Tests swap in curve variants through the argument.
Fields e31(const Fields& curve = e31_curve) {
  return Fields{{
      {"motor_id", "\"5f4294d200023100000003cf\""},
      {"manufacturer", "\"Cesaroni Technology\""},
      {"manufacturer_abbrev", "\"Cesaroni\""},
      {"designation", "\"26E31-15A\""},
      {"common_name", "\"E31\""},
      {"impulse_class", "\"E\""},
      {"motor_type", "\"reload\""},
      {"case_info", "\"Pro24-1G\""},
      {"prop_info", "\"White Thunder\""},
      {"delays", "\"15-12-10-8-6\""},
      {"diameter_mm", "24"},
      {"length_mm", "69.0"},
      {"total_impulse_ns", "26.0839825"},
      {"average_thrust_n", "30.66718109503645"},
      {"max_thrust_n", "43.824"},
      {"burn_time_s", "0.8505503788941903"},
      {"propellant_mass_g", "16.9"},
      {"total_mass_g", "52"},
      {"curves", "[" + curve.json() + "]"},
  }};
}

// Wraps motor records in a one-line document with the other top-level fields, so refusal columns
// can be counted on a single line.
std::string document(const std::string& motors) {
  return R"({"source":"s","snapshot":{"files_url":"f","captured":"2026-09-17"},"selection":"x",)"
         R"("motors":[)" +
         motors + "]}";
}

// The message of a refused document, with the place the reader gives (one-line documents).
std::string refusal(const std::string& message, std::size_t column) {
  // The column is the one where the reader stopped, counted from 1.
  return "invalid motor catalog index: " + message + " at line 1 column " + std::to_string(column);
}

TEST(CatalogDocument, ReadsARecordLikeTheBundledOne) {
  // A record identical in content to the bundled one must read back equal to it, curve included.
  const auto read = Catalog::from_json(document(e31().json()));
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  ASSERT_EQ(read->motors.size(), 1u);
  EXPECT_EQ(read->motors[0], bundled().motors[4]);
  EXPECT_EQ(read->source, "s");
  EXPECT_EQ(read->snapshot, (Snapshot{"f", "2026-09-17"}));
}

// Each optional field, whether written as null or left out, must read as absent. The expected
// motor is the bundled one with just that field reset.
TEST(CatalogDocument, OptionalFieldsReadAbsentWhenNullOrLeftOut) {
  for (const char* key :
       {"propellant_mass_g", "total_mass_g", "max_thrust_n", "case_info", "prop_info", "delays"}) {
    for (const bool as_null : {false, true}) {
      const Fields m = as_null ? e31().with(key, "null") : e31().without(key);
      const auto read = Catalog::from_json(document(m.json()));
      ASSERT_TRUE(read.has_value()) << key << ": " << read.error().to_string();
      const CatalogMotor& got = read->motors[0];
      CatalogMotor want = bundled().motors[4];
      const std::string k = key;
      if (k == "propellant_mass_g") want.propellant_mass_g.reset();
      if (k == "total_mass_g") want.total_mass_g.reset();
      if (k == "max_thrust_n") want.max_thrust_n.reset();
      if (k == "case_info") want.case_info.reset();
      if (k == "prop_info") want.prop_info.reset();
      if (k == "delays") want.delays.reset();
      EXPECT_EQ(got, want) << key;
    }
  }
  // On a curve, info_url is optional in the same way.
  const auto no_info = Catalog::from_json(document(e31(e31_curve.without("info_url")).json()));
  ASSERT_TRUE(no_info.has_value()) << no_info.error().to_string();
  EXPECT_FALSE(no_info->motors[0].curves[0].info_url.has_value());
}

// Unknown keys are skipped at every level (top, snapshot, motor, curve), even when their values
// nest arrays and objects.
TEST(CatalogDocument, SkipsKeysThatNameNoField) {
  const std::string extra = R"({"a":[1,{"b":null}],"c":"d"})";
  const Fields curve = e31_curve.with("mirror", extra);
  const std::string motors = e31(curve).with("notes", extra).json();
  const std::string doc = R"({"kind":"catalog","source":"s","snapshot":{"files_url":"f","x":1,)"
                          R"("captured":"2026-09-17"},"selection":"x","motors":[)" +
                          motors + R"(],"version":2})";
  const auto read = Catalog::from_json(doc);
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  EXPECT_EQ(read->motors[0], bundled().motors[4]);
}

// A missing license, an empty string and "unknown" all read as Unknown. The object form
// {"PD":null} also names a variant, and it reads as Pd.
TEST(CatalogDocument, LicenseLeftOutOrEmptyReadsUnknown) {
  struct Case {
    Fields curve;
    CurveLicense license;
  };
  const Case cases[] = {
      {e31_curve.without("license"), CurveLicense::Unknown},
      {e31_curve.with("license", "\"\""), CurveLicense::Unknown},
      {e31_curve.with("license", "\"unknown\""), CurveLicense::Unknown},
      {e31_curve.with("license", "\"free\""), CurveLicense::Free},
      {e31_curve.with("license", "\"other\""), CurveLicense::Other},
      {e31_curve.with("license", R"({"PD":null})"), CurveLicense::Pd},
  };
  for (const auto& c : cases) {
    const auto read = Catalog::from_json(document(e31(c.curve).json()));
    ASSERT_TRUE(read.has_value()) << c.curve.json() << ": " << read.error().to_string();
    EXPECT_EQ(read->motors[0].curves[0].license, c.license) << c.curve.json();
  }
}

TEST(CatalogDocument, RefusesWhatDoesNotFit) {
  struct Case {
    std::string doc;
    std::string message;
    std::string place;  // the reader stops after the first occurrence of this text
  };
  const std::string motor_no_burn = e31().without("burn_time_s").json();
  const std::string motor_bare = e31().without("designation").without("curves").json();
  const Fields pd = e31_curve.with("license", "\"pd\"");
  const Fields null_license = e31_curve.with("license", "null");
  const Fields lower_format = e31_curve.with("format", "\"rasp\"");
  // Removes the record's closing brace and appends a second motor_id, so the duplicate is reached
  // after the whole record, curves included.
  const std::string dup = e31().json().substr(0, e31().json().size() - 1) + R"(,"motor_id":"x"})";
  // Besides objects, the reader takes records as arrays of fields in order, so a short array is
  // refused with the expected count: 4 for Catalog, 2 for Snapshot, 19 for CatalogMotor and 9 for
  // CatalogCurve. A null license and a numeric motor_type stop at the first character of the
  // value.
  const Case cases[] = {
      {document(motor_no_burn), "missing field `burn_time_s`", motor_no_burn},
      {document(motor_bare), "missing field `designation`", motor_bare},
      {document(e31(pd).json()), "unknown variant `pd`, expected one of `PD`, `free`, `other`, ``, `unknown`",
       R"("license":"pd")"},
      {document(e31(lower_format).json()), "unknown variant `rasp`, expected `RASP` or `RockSim`",
       R"("format":"rasp")"},
      {document(e31().with("motor_type", "\"Hybrid\"").json()),
       "unknown variant `Hybrid`, expected one of `SU`, `reload`, `hybrid`", R"("motor_type":"Hybrid")"},
      {document(e31(null_license).json()), "expected value", R"("license":n)"},
      {document(e31().with("impulse_class", "\"AA\"").json()), "can't read impulse class from \"AA\"",
       R"("impulse_class":"AA")"},
      {document(e31().with("diameter_mm", "\"24\"").json()), "invalid type: string \"24\", expected f64",
       R"("diameter_mm":"24")"},
      {document(dup), "duplicate field `motor_id`", R"(}],"motor_id")"},
      {R"(["s",{"files_url":"f","captured":"c"},"x"])",
       "invalid length 3, expected struct Catalog with 4 elements", R"("x"])"},
      {document(R"(["id","m","a","d"])"), "invalid length 4, expected struct CatalogMotor with 19 elements",
       R"("d"])"},
      {R"({"source":"s","snapshot":["f"],"selection":"x","motors":[]})",
       "invalid length 1, expected struct Snapshot with 2 elements", R"(["f"])"},
      {document(e31().with("curves", "[[]]").json()),
       "invalid length 0, expected struct CatalogCurve with 9 elements", "[[]"},
      {document("1"), "invalid type: integer `1`, expected struct CatalogMotor", R"("motors":[1)"},
      {"[]", "invalid length 0, expected struct Catalog with 4 elements", "[]"},
      {R"("catalog")", "invalid type: string \"catalog\", expected struct Catalog", R"("catalog")"},
      {document(e31().with("motor_type", "1").json()), "expected value", R"("motor_type":1)"},
  };
  for (const auto& c : cases) {
    const auto read = Catalog::from_json(c.doc);
    ASSERT_FALSE(read.has_value()) << c.doc;
    ASSERT_NE(read.error().get_if<error::Catalog>(), nullptr) << c.doc;
    // at is 0-based, so at + place.size() is the 1-based column of the last character of the first
    // occurrence.
    const std::size_t at = c.doc.find(c.place);
    ASSERT_NE(at, std::string::npos) << c.place;
    EXPECT_EQ(read.error().to_string(), refusal(c.message, at + c.place.size())) << c.doc;
  }
}

// ---- Motors from records ----

// A RASP text in the catalog's own form, with two entries.
const std::string two_entries =
    "E1 24 70 P 0.02 0.05 X\r\n0.1 10\r\n0.5 0\r\n;\r\nE2 24 70 P 0.02 0.05 X\r\n0.1 10\r\n0.5 0";

// Each case builds, or tries to build, a motor from an altered copy of a bundled record and checks
// that the refusal names the exact problem.
TEST(CatalogMotor, RefusesWhatDoesNotMakeAMotor) {
  const Catalog& catalog = bundled();
  const CatalogMotor& e31 = catalog.motors[4];
  const CatalogMotor& h54 = catalog.motors[11];
  const auto e31_text = *bundled_curve_text(e31.curves[0].file);

  // The copies differ from 26E31-15A in one field: the motor type, a missing propellant mass, a
  // NaN loaded mass, propellant equal to the loaded mass, or a curve file that is not held.
  CatalogMotor hybrid = e31;
  hybrid.motor_type = MotorType::Hybrid;
  CatalogMotor no_masses = e31;
  no_masses.propellant_mass_g.reset();
  CatalogMotor nan_mass = e31;
  nan_mass.total_mass_g = std::numeric_limits<double>::quiet_NaN();
  CatalogMotor heavy_propellant = e31;
  heavy_propellant.propellant_mass_g = 52.0;
  CatalogMotor two = e31;
  two.curves[0].file = "curves/two.eng";
  CatalogMotor unheld = e31;
  unheld.curves[0].file = "curves/5F4294D20002E900000007D3.eng";
  // A RASP header whose propellant field is 0, so the file can't supply the mass the record no
  // longer holds.
  const std::string zero_propellant = "E31 24 69 15 0 0.052 CTI\r\n0.01 40\r\n0.8 10\r\n0.9 0";

  struct Case {
    const char* what;
    std::expected<motor::SolidMotor, error::MotorError> got;
    std::string message;
  };
  // The hybrid is refused even with an empty text, so the type check comes first. A NaN mass
  // counts as missing, giving the same message as an absent one. Equal propellant and loaded
  // masses fail because the propellant must be strictly below.
  const Case cases[] = {
      {"hybrid, before its curve is looked at", hybrid.motor(h54.curves[0], ""),
       "inconsistent motor: 26E31-15A is a hybrid; QEL Sim models solid motors only"},
      {"another motor's curve, with that curve's text",
       e31.motor(h54.curves[0], *bundled_curve_text(h54.curves[0].file)),
       "inconsistent motor: curve 5f4294d20002e90000000735 is not one of 26E31-15A's curves"},
      {"an empty text", e31.motor(e31.curves[0], ""), ".eng line 1: no motor entries"},
      {"two entries", two.motor(two.curves[0], two_entries),
       "inconsistent motor: the curve file curves/two.eng holds 2 motors, not one"},
      {"no propellant mass in the record nor the file", no_masses.motor(e31.curves[0], zero_propellant),
       "inconsistent motor: 26E31-15A has no propellant and loaded masses"},
      {"a NaN mass", nan_mass.motor(e31.curves[0], e31_text),
       "inconsistent motor: 26E31-15A has no propellant and loaded masses"},
      // Grams become kilograms by multiplying by 0.001: 52 g is 0.052000000000000005 kg.
      {"the envelope's own check", heavy_propellant.motor(e31.curves[0], e31_text),
       "inconsistent motor: propellant mass 0.052000000000000005 kg is not below the loaded mass "
       "0.052000000000000005 kg"},
      {"no held curve", unheld.bundled_motor(), "inconsistent motor: 26E31-15A has no bundled curve"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.got.has_value()) << c.what;
    EXPECT_EQ(c.got.error().to_string(), c.message) << c.what;
  }
}

// Each mass comes from the record when it has one and from the curve file otherwise. The file's
// values are 0.0169 kg of propellant and 0.052 kg loaded.
TEST(CatalogMotor, TakesEachMassFromTheRecordWhenItHoldsOne) {
  const CatalogMotor& e31 = bundled().motors[4];
  const auto text = *bundled_curve_text(e31.curves[0].file);
  // The file says 0.0169 kg of propellant and 0.052 kg loaded.
  CatalogMotor only_loaded = e31;
  only_loaded.propellant_mass_g.reset();
  only_loaded.total_mass_g = 60.0;
  CatalogMotor only_propellant = e31;
  only_propellant.propellant_mass_g = 20.0;
  only_propellant.total_mass_g.reset();
  struct Case {
    const CatalogMotor* motor;
    double propellant_kg, loaded_kg;
  };
  // The loaded mass is the record's if present, else the file's; the same goes for propellant, and
  // the dry mass is their difference.
  const Case cases[] = {
      {&e31, 16.9 * 0.001, 52.0 * 0.001},
      {&only_loaded, 0.0169, 60.0 * 0.001},
      {&only_propellant, 20.0 * 0.001, 0.052},
  };
  for (const auto& c : cases) {
    const auto built = c.motor->motor(c.motor->curves[0], text);
    ASSERT_TRUE(built.has_value()) << built.error().to_string();
    EXPECT_EQ(built->initial_propellant_mass_kg(), c.propellant_kg);
    EXPECT_EQ(built->dry().mass_kg, c.loaded_kg - c.propellant_kg);
  }
}

TEST(CatalogMotor, BundledMotorUsesTheFirstCurveWithAText) {
  const Catalog& catalog = bundled();
  const CatalogMotor& e31 = catalog.motors[4];
  CatalogCurve missing = e31.curves[0];
  // A curve whose path the table does not hold; bundled_curve skips it.
  missing.simfile_id = "000000000000000000000000";
  missing.file = "curves/000000000000000000000000.eng";
  // A held text that fails is the result; the curve after it is not tried.
  CatalogCurve failing = e31.curves[0];
  failing.format = CurveFormat::RockSim;  // a RASP text is no XML
  CatalogMotor later = e31;
  later.curves = {missing, e31.curves[0]};
  CatalogMotor first_fails = e31;
  first_fails.curves = {missing, failing, e31.curves[0]};
  CatalogMotor none_held = e31;
  none_held.curves = {missing};

  // bundled_curve returns the first curve with a held text, as a pointer into curves plus that
  // text. It is picked whether or not the text will parse.
  ASSERT_TRUE(later.bundled_curve());
  EXPECT_EQ(later.bundled_curve()->curve, &later.curves[1]);
  EXPECT_EQ(later.bundled_curve()->text, *bundled_curve_text(e31.curves[0].file));
  ASSERT_TRUE(first_fails.bundled_curve());
  EXPECT_EQ(first_fails.bundled_curve()->curve, &first_fails.curves[1]);
  EXPECT_FALSE(none_held.bundled_curve());

  const auto built = later.bundled_motor();
  ASSERT_TRUE(built.has_value()) << built.error().to_string();
  EXPECT_EQ(built->curve().total_impulse_ns(), e31.total_impulse_ns);
  // The failing curve's error is returned as is. Its .rse format shows the RockSim reader ran, and
  // the good third curve was never tried.
  const auto refused = first_fails.bundled_motor();
  ASSERT_FALSE(refused.has_value());
  const auto* located = refused.error().get_if<error::Located>();
  ASSERT_NE(located, nullptr) << refused.error().to_string();
  EXPECT_EQ(located->format, ".rse");
}

// read_curve_file gives the parsed curve and the masses the file states, in kilograms whatever
// unit the file uses.
TEST(ReadCurveFile, GivesTheCurveAndTheFilesOwnMasses) {
  const Catalog& catalog = bundled();
  struct Case {
    std::size_t motor;
    double propellant_kg, total_kg;
  };
  const Case cases[] = {
      {0, 0.0036000000000000003, 0.0198},  // RASP header, kilograms as written
      {10, 182.5 * 0.001, 330.0 * 0.001},  // RockSim attributes, grams
  };
  for (const auto& c : cases) {
    const CatalogCurve& curve = catalog.motors[c.motor].curves[0];
    const auto read = read_curve_file(curve, *bundled_curve_text(curve.file));
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    EXPECT_EQ(read->propellant_mass_kg, c.propellant_kg);
    EXPECT_EQ(read->total_mass_kg, c.total_kg);
    EXPECT_EQ(read->curve.total_impulse_ns(), catalog.motors[c.motor].total_impulse_ns);
  }
  // The format, not the file name, picks the reader.
  CatalogCurve as_rocksim = catalog.motors[0].curves[0];
  as_rocksim.format = CurveFormat::RockSim;
  const auto refused = read_curve_file(as_rocksim, *bundled_curve_text(as_rocksim.file));
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().get_if<error::Located>(), nullptr);
}

// Normalization drops Unicode white space and ASCII hyphens and lowercases ASCII letters only.
// Dashes other than the hyphen, underscores, non-ASCII letters, zero-width spaces and invalid
// bytes are all kept unchanged.
TEST(Normalize, DropsWhiteSpaceAndHyphensAndLowersAscii) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"168H54-10A", "168h5410a"},
      {" 168 h54 10a ", "168h5410a"},
      {"H-170-M", "h170m"},
      {"H\xc2\xa0"
       "170\xe2\x80\x83M",
       "h170m"},  // no-break space, em space
      {"\t\r\n\v\f\xc2\x85\xe3\x80\x80", ""},
      {"H\xe2\x80\x93"
       "170M",
       "h\xe2\x80\x93"
       "170m"},                          // an en dash stays
      {"A_B\xc3\x89", "a_b\xc3\x89"},    // underscore and É stay
      {"\xe2\x80\x8b", "\xe2\x80\x8b"},  // zero-width space is not white space
      {"x\xffy", "x\xffy"},              // a stray byte is kept
      {"--  --", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace qel_motor::catalog
