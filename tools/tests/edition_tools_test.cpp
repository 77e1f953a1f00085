/*
 * Tests the key tooling and the splash encoder against the decoders they write for. The arithmetic
 * is checked on numbers with known answers, then a freshly generated pair goes through its file
 * format, signing and decoding. Splash encoding is checked on a small bitmap built by hand.
 */
#include "edition_keys.h"

#include <gtest/gtest.h>

#include <random>

#include "bignum.h"
#include "rsa_block.h"
#include "splash_picture.h"

namespace {

using namespace lumavist::shell;

// `used` must not count a leading zero digit: 5 uses one digit, 2^32 uses two, and 0 uses none.
BigNum Num(std::uint64_t v) {
  BigNum n;
  n.digit[0] = std::uint32_t(v);
  n.digit[1] = std::uint32_t(v >> 32);
  n.used = n.digit[1] ? 2 : (n.digit[0] ? 1 : 0);
  return n;
}

TEST(EditionKeys, PrimalityOfKnownNumbers) {
  // The fixed seed gives the same bases on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  const edition_tools::RandomSource random = [&](std::span<std::uint8_t> out) {
    for (auto& b : out) b = std::uint8_t(rng());
    return true;
  };
  for (std::uint64_t p : {2ull, 3ull, 5ull, 65537ull, 2147483647ull, 4294967291ull, 18446744073709551557ull}) {
    EXPECT_TRUE(edition_tools::IsProbablePrime(Num(p), 20, random)) << p;
  }
  // Carmichael numbers and a product of two large primes.
  for (std::uint64_t c : {1ull, 4ull, 561ull, 41041ull, 825265ull, 4294967291ull * 65537ull}) {
    // The three Carmichael numbers have small factors (561 = 3 * 11 * 17) and fall to trial
    // division; only the last product reaches the random bases.
    EXPECT_FALSE(edition_tools::IsProbablePrime(Num(c), 20, random)) << c;
  }
}

TEST(EditionKeys, ModInverse) {
  // 65537 = 17 (mod 3120), and 17 * 2753 = 1 (mod 3120).
  const auto d = edition_tools::ModInverse(Num(65537), Num(3120));
  ASSERT_TRUE(d);
  EXPECT_EQ(BigCompare(*d, Num(2753)), 0);
  EXPECT_FALSE(edition_tools::ModInverse(Num(6), Num(9)));
  const auto big = edition_tools::ModInverse(Num(3), Num(0xfffffffffffffffbull));  // 2^64 - 5, prime
  // An inverse exists because 2^64 - 5 leaves 2 on division by 3. It is checked by multiplying
  // back, not against a stored value.
  ASSERT_TRUE(big);
  BigNum check;
  BigModMul(check, *big, Num(3), Num(0xfffffffffffffffbull));
  EXPECT_EQ(BigCompare(check, Num(1)), 0);
}

TEST(EditionKeys, GeneratedPairSignsWhatTheProgramDecodes) {
  const auto key = edition_tools::GenerateKeyPair();
  ASSERT_TRUE(key);
  const auto record = key->PublicRecord();
  // The bit count is stored low byte first: 1024 is 0x0400, so the bytes are 00 04.
  EXPECT_EQ(record[0] | record[1] << 8, 1024);

  // Through the private key file and back.
  const auto reread = edition_tools::ParsePrivateKeyFile(edition_tools::FormatPrivateKeyFile(*key));
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->privateExponent, key->privateExponent);

  // 1000 = 8 * 117 + 64, so the ninth block is a partly filled one.
  std::vector<std::uint8_t> xml(1000);
  for (std::size_t i = 0; i < xml.size(); ++i) xml[i] = std::uint8_t('a' + i % 26);
  std::vector<std::uint8_t> signedBytes, plain;
  ASSERT_TRUE(RsaSignBlocks(xml, record, reread->privateExponent, signedBytes));
  EXPECT_EQ(signedBytes.size(), 9 * kRsaBlockSize);  // ceil(1000 / 117)
  ASSERT_EQ(ExmlDecrypt(signedBytes, record, plain), 0);
  EXPECT_EQ(plain, xml);
}

TEST(EditionKeys, PrivateKeyFileRejectsDamage) {
  EXPECT_FALSE(edition_tools::ParsePrivateKeyFile(""));
  EXPECT_FALSE(edition_tools::ParsePrivateKeyFile("lumavist-edition-private-key 2\n"));
  EXPECT_FALSE(edition_tools::ParsePrivateKeyFile("lumavist-edition-private-key 1\nmodulus zz\n"));
  // Valid hex, yet refused: both exponents are missing and the modulus has 2 bytes, not 128.
  EXPECT_FALSE(edition_tools::ParsePrivateKeyFile("lumavist-edition-private-key 1\nmodulus 00ff\n"));
}

TEST(SplashPack, EncodedFileDecodesToThePicture) {
  // 3 x 2, 24 bits: rows padded to 12 bytes.
  std::vector<std::uint8_t> bmp(14 + 40 + 24, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = std::uint8_t(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, std::uint32_t(bmp.size()));
  // The pixels start after the 14-byte file header and the 40-byte info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, 3);
  put32(22, 2);
  bmp[26] = 1;
  bmp[28] = 24;
  // The row padding gets nonzero bytes too, so the comparison below would notice if it were lost.
  for (std::size_t i = 54; i < bmp.size(); ++i) bmp[i] = std::uint8_t(i * 7);
  std::array<std::uint8_t, kSplashHeaderSize> header{};
  ASSERT_TRUE(edition_tools::SystemRandom(header));
  const auto file = EncodeSplashFile(bmp, header);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), bmp.size() + 28);
  const auto dib = DecodeSplashFile(*file);
  ASSERT_TRUE(dib);
  // The decoder leaves out the 14-byte file header; its result begins at the info header.
  EXPECT_EQ(*dib, std::vector<std::uint8_t>(bmp.begin() + 14, bmp.end()));
}

}  // namespace
