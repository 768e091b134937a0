#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "qel_motor/catalog.hpp"

namespace qel_motor::catalog {
namespace {

// SHA-256 (FIPS 180-4), hex digest: enough to check the held texts against the document.
std::string sha256_hex(std::string_view data) {
  static constexpr std::uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string msg(data);
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  msg += static_cast<char>(0x80);
  while (msg.size() % 64 != 56) msg += '\0';
  for (int i = 7; i >= 0; --i) msg += static_cast<char>((bits >> (8 * i)) & 0xff);
  const auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (std::size_t block = 0; block < msg.size(); block += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      w[i] = 0;
      for (int j = 0; j < 4; ++j) w[i] = (w[i] << 8) | static_cast<unsigned char>(msg[block + 4 * i + j]);
    }
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
  }
  std::string out;
  char buf[9];
  for (std::uint32_t v : h) {
    std::snprintf(buf, sizeof buf, "%08x", v);
    out += buf;
  }
  return out;
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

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
    EXPECT_GE(table[i].bytes.size(), 241u);
    EXPECT_LE(table[i].bytes.size(), 2616u);
    const auto found = bundled_curve_text(table[i].path);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->data(), table[i].bytes.data());
  }
  EXPECT_EQ(rasp, 29);
  EXPECT_EQ(rocksim, 3);
}

TEST(CurveTable, LooksPathsUpExactly) {
  EXPECT_EQ(bundled_curve_text("curves/5f4294d20002e900000007d3.eng")->size(), 241u);
  EXPECT_FALSE(bundled_curve_text("curves/5F4294D20002E900000007D3.eng").has_value());
  EXPECT_FALSE(bundled_curve_text("Curves/5f4294d20002e900000007d3.eng").has_value());
  EXPECT_FALSE(bundled_curve_text("curves/5f4294d20002e900000007d3.eng ").has_value());
  EXPECT_FALSE(bundled_curve_text("5f4294d20002e900000007d3.eng").has_value());
  EXPECT_FALSE(bundled_curve_text("").has_value());
}

TEST(Catalog, DocumentIsHeldWithItsFinalLineFeed) {
  const auto doc = bundled_document();
  ASSERT_FALSE(doc.empty());
  EXPECT_EQ(doc.front(), '{');
  EXPECT_EQ(doc.back(), '\n');
}

TEST(Normalize, DropsWhiteSpaceAndHyphensAndLowersAscii) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"168H54-10A", "168h5410a"},
      {" 168 h54 10a ", "168h5410a"},
      {"H-170-M", "h170m"},
      {"H\xc2\xa0" "170\xe2\x80\x83M", "h170m"},        // no-break space, em space
      {"\t\r\n\v\f\xc2\x85\xe3\x80\x80", ""},
      {"H\xe2\x80\x93" "170M", "h\xe2\x80\x93" "170m"},  // an en dash stays
      {"A_B\xc3\x89", "a_b\xc3\x89"},                    // underscore and É stay
      {"\xe2\x80\x8b", "\xe2\x80\x8b"},                  // zero-width space is not white space
      {"x\xffy", "x\xffy"},                              // a stray byte is kept
      {"--  --", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace qel_motor::catalog
