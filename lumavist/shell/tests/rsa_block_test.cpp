#include "rsa_block.h"

#include <gtest/gtest.h>

#include "edition_file.h"
#include "test_key.h"

namespace {

using namespace lumavist::shell;
using shell_test::Bytes;
using shell_test::Hex;
using shell_test::TestKeyRecord;

TEST(RsaBlock, KeyRecordLayout) {
  const auto record = TestKeyRecord();
  EXPECT_EQ(record[0] | record[1] << 8 | record[2] << 16 | record[3] << 24, 1024);
  EXPECT_EQ(Hex({record.begin() + 4, record.begin() + 132}), test_edition_key::kModulusHex);
  // The exponent is right-aligned in its 128-byte field.
  EXPECT_EQ(Hex({record.begin() + 257, record.end()}), "010001");
  EXPECT_EQ(std::count(record.begin() + 132, record.begin() + 257, 0), 125);
}

// Blocks made with the private key by an independent implementation, with the result the
// block step must give and the data it must yield.
TEST(RsaBlock, CraftedBlocks) {
  const auto key = TestKeyRecord();
  for (const auto& c : test_edition_key::kBlockCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> block = Bytes(c.blockHex);
    ASSERT_EQ(block.size(), kRsaBlockSize);
    std::vector<std::uint8_t> out(kRsaBlockSize, 0xee);
    std::size_t written = 99;
    EXPECT_EQ(DecodeRsaBlock(out, written, block, key), c.result);
    if (c.result == kRsaOk) {
      out.resize(written);
      EXPECT_EQ(Hex(out), c.dataHex);
    } else {
      EXPECT_EQ(written, 0u);
    }
  }
}

TEST(RsaBlock, LengthRules) {
  const auto key = TestKeyRecord();
  std::vector<std::uint8_t> out(kRsaBlockSize);
  std::size_t written = 0;
  const std::vector<std::uint8_t> block = Bytes(test_edition_key::kBlockCases[0].blockHex);

  std::vector<std::uint8_t> longer = block;
  longer.insert(longer.begin(), 0);  // 129 bytes, same value
  EXPECT_EQ(DecodeRsaBlock(out, written, longer, key), kRsaBadLength);

  // A bit count of 1,016 makes k = 127: every 128-byte block is too long.
  auto shortKey = key;
  shortKey[0] = 0xf8;
  shortKey[1] = 0x03;
  EXPECT_EQ(DecodeRsaBlock(out, written, block, shortKey), kRsaBadLength);
  // 1,017 bits still gives k = 128 and the same modulus: the block decodes.
  shortKey[0] = 0xf9;
  EXPECT_EQ(DecodeRsaBlock(out, written, block, shortKey), kRsaOk);
  // A bit count past the 128-byte modulus field describes no key.
  auto hugeKey = key;
  hugeKey[0] = hugeKey[1] = hugeKey[2] = hugeKey[3] = 0xff;
  EXPECT_EQ(DecodeRsaBlock(out, written, block, hugeKey), kRsaBadLength);
}

TEST(RsaBlock, WholeInputArgumentRules) {
  const auto key = TestKeyRecord();
  const std::vector<std::uint8_t> good = Bytes(test_edition_key::kBlockCases[0].blockHex);
  std::vector<std::uint8_t> out{1, 2, 3};

  EXPECT_EQ(ExmlDecrypt({}, key, out), -1);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(ExmlDecrypt(good, {}, out), -1);
  EXPECT_EQ(ExmlDecrypt(std::span(good).first(127), key, out), -1);
  std::vector<std::uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_EQ(ExmlDecrypt(longer, key, out), -1);
  EXPECT_EQ(ExmlDecrypt(good, std::span(key).first(259), out), -1);
  EXPECT_TRUE(out.empty());

  ASSERT_EQ(ExmlDecrypt(good, key, out), 0);
  EXPECT_EQ(Hex(out), test_edition_key::kBlockCases[0].dataHex);
}

TEST(RsaBlock, BlocksJoinInFileOrderAndOneBadBlockFailsAll) {
  const auto key = TestKeyRecord();
  std::vector<std::uint8_t> joined;
  std::string expected;
  for (const auto& c : test_edition_key::kBlockCases) {
    if (c.result != kRsaOk) continue;
    const auto b = Bytes(c.blockHex);
    joined.insert(joined.end(), b.begin(), b.end());
    expected += c.dataHex;
  }
  std::vector<std::uint8_t> out;
  ASSERT_EQ(ExmlDecrypt(joined, key, out), 0);
  EXPECT_EQ(Hex(out), expected);

  // A block that decodes to nothing is a success here (the edition reader refuses it).
  for (const auto& c : test_edition_key::kBlockCases) {
    if (std::string(c.name) == "SeparatorLastYieldsNothing") {
      ASSERT_EQ(ExmlDecrypt(Bytes(c.blockHex), key, out), 0);
      EXPECT_TRUE(out.empty());
    }
  }

  const auto bad = Bytes(test_edition_key::kBlockCases[1].blockHex);  // seven 0xFF
  joined.insert(joined.begin() + kRsaBlockSize, bad.begin(), bad.end());
  out = {9};
  EXPECT_EQ(ExmlDecrypt(joined, key, out), -1);
  EXPECT_TRUE(out.empty());
}

TEST(RsaBlock, AlteredOrForeignBlocksFail) {
  const auto key = TestKeyRecord();
  const auto signedText = shell_test::SignWithTestKey("<lumavist version=\"2\"/>");
  std::vector<std::uint8_t> out;
  ASSERT_EQ(ExmlDecrypt(signedText, key, out), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), "<lumavist version=\"2\"/>");

  for (std::size_t pos : {0u, 1u, 64u, 127u}) {
    auto altered = signedText;
    altered[pos] ^= 0x01;
    EXPECT_EQ(ExmlDecrypt(altered, key, out), -1) << "byte " << pos;
  }
  // The program's own key cannot read what the test key signed, and the two differ.
  EXPECT_EQ(ExmlDecrypt(signedText, EditionPublicKey(), out), -1);
  EXPECT_FALSE(std::equal(key.begin(), key.end(), EditionPublicKey().begin(), EditionPublicKey().end()));
}

}  // namespace
