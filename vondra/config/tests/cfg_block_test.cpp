/*
 * Pins the byte layout of a configuration block and the refusals of its reader. Text goes through
 * CfgCompress, and the result is taken apart by hand, with bzip2 directly, and through
 * ParseCfgBlockHeader and CfgExpand. A stored block must stay readable, so the layout checks
 * compare literal bytes instead of relying on a round trip alone.
 */
#include "config/cfg_block.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

namespace vondra {
namespace {

// The top byte is widened before the shift: as a promoted int, a value of 0x80 or more shifted by
// 24 would reach the sign bit.
std::uint32_t Le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24; }

TEST(CfgBlock, LayoutPinned) {
  const std::string text = "ExpoTime=10000\nGain=100\n";
  const std::vector<std::uint8_t> block = CfgCompress(text);
  ASSERT_GT(block.size(), kCfgBlockHeaderSize);
  EXPECT_EQ(std::memcmp(block.data(), "CFBZ", 4), 0);
  const std::uint32_t n = Le32(block.data() + 4);
  EXPECT_EQ(n, block.size() - kCfgBlockHeaderSize);
  EXPECT_EQ(Le32(block.data() + 8), text.size());
  // The body is a plain bzip2 stream (magic "BZh9": block size 9).
  EXPECT_EQ(std::memcmp(block.data() + 12, "BZh9", 4), 0);
  std::string out(text.size(), '\0');
  // bzip2 takes the buffer's capacity in `outLen` and gives back the length it produced.
  unsigned int outLen = static_cast<unsigned int>(out.size());
  ASSERT_EQ(BZ2_bzBuffToBuffDecompress(out.data(), &outLen, reinterpret_cast<char*>(const_cast<std::uint8_t*>(block.data() + 12)),
                                       n, 0, 0),
            BZ_OK);
  EXPECT_EQ(out, text);

  std::array<std::uint8_t, kCfgBlockHeaderSize> header{};
  std::memcpy(header.data(), block.data(), header.size());
  const auto h = ParseCfgBlockHeader(header);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->compressedLength, n);
  EXPECT_EQ(h->textLength, text.size());
  EXPECT_EQ(CfgExpand(std::span(block).subspan(kCfgBlockHeaderSize), h->textLength), text);
}

TEST(CfgBlock, RefusesBadHeadersAndLengths) {
  // Both lengths are a valid 1, so the last magic letter alone decides between refusal and
  // acceptance.
  std::array<std::uint8_t, kCfgBlockHeaderSize> header{'C', 'F', 'B', 'Y', 1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_FALSE(ParseCfgBlockHeader(header));
  header[3] = 'Z';
  EXPECT_TRUE(ParseCfgBlockHeader(header));

  struct Case {
    std::uint32_t n, m;
    bool readable;
  };
  // Both lengths must lie in 1 to 65535; 0 and 65536 are the first values outside on either side.
  const Case cases[] = {{1, 1, true},         {65535, 65535, true}, {0, 10, false},
                        {10, 0, false},       {65536, 10, false},   {10, 65536, false},
                        {0xFFFFFFFF, 10, false}};
  for (const Case& c : cases) EXPECT_EQ(CfgBlockLengthsReadable({c.n, c.m}), c.readable) << c.n << " " << c.m;
}

TEST(CfgBlock, ExpandTakesExactlyTheStatedLength) {
  const std::string text(1000, 'a');
  const std::vector<std::uint8_t> block = CfgCompress(text);
  const std::span<const std::uint8_t> body = std::span(block).subspan(kCfgBlockHeaderSize);
  EXPECT_EQ(CfgExpand(body, 1000), text);
  EXPECT_EQ(CfgExpand(body, 999), std::nullopt);   // more text than stated: nothing past the buffer
  EXPECT_EQ(CfgExpand(body, 1001), std::nullopt);  // less text than stated
  EXPECT_EQ(CfgExpand(body.first(body.size() - 5), 1000), std::nullopt);  // truncated stream
  EXPECT_EQ(CfgExpand({}, 1000), std::nullopt);
  std::vector<std::uint8_t> garbage(body.begin(), body.end());
  // The length stays right here; the damage has to be noticed while decoding, where bzip2's
  // checksums help.
  garbage[garbage.size() / 2] ^= 0xFF;
  EXPECT_EQ(CfgExpand(garbage, 1000), std::nullopt);
}

TEST(CfgBlock, CompressRefusesEmptyText) { EXPECT_TRUE(CfgCompress("").empty()); }

TEST(CfgBlock, IncompressibleTextStillFits) {
  // The fixed seed makes the bytes repeatable. Random data grows a little under bzip2, and 50000
  // leaves room for that below the 65535 limit.
  std::mt19937 rng(7);
  std::string text(50000, '\0');
  for (char& c : text) c = static_cast<char>(rng());
  const std::vector<std::uint8_t> block = CfgCompress(text);
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(CfgExpand(std::span(block).subspan(kCfgBlockHeaderSize), 50000), text);
}

}  // namespace
}  // namespace vondra
