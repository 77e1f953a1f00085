/*
 * Checks the MD5 code against known digests, at the lengths where padding changes shape, and with
 * input fed in pieces. It also checks that finishing wipes the context and that a context filled
 * in by hand works like an initialised one. Every context follows the same order: start words set,
 * any number of updates, then one final call.
 */
#include "platform/md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Hashes the text through the init, update and final calls, so the tests using it cover the
// streaming path rather than Md5Of.
std::string HexOf(const std::string& text) {
  platform::MD5Context ctx;
  platform::MD5Init(&ctx);
  platform::MD5Update(&ctx, text.data(), static_cast<std::uint32_t>(text.size()));
  platform::MD5Digest d;
  platform::MD5Final(d.data(), &ctx);
  return platform::Md5Hex(d);
}

TEST(Md5, Rfc1321TestSuite) {
  const struct {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // EXPECT rather than ASSERT, so one wrong digest doesn't hide the results of the other cases.
  for (const auto& c : cases) EXPECT_EQ(HexOf(c.input), c.digest) << '"' << c.input << '"';
}

TEST(Md5, PaddingBoundaries) {
  // Lengths around the 56-byte padding limit and the 64-byte block; values from md5sum.
  EXPECT_EQ(HexOf(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
  // Padding adds one marker byte and an eight-byte length. 55 + 1 + 8 = 64 still fits one block;
  // at 56 the length spills into a second.
  EXPECT_EQ(HexOf(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
  EXPECT_EQ(HexOf(std::string(63, 'a')), "b06521f39153d618550606be297466d5");
  EXPECT_EQ(HexOf(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
  EXPECT_EQ(HexOf(std::string(65, 'a')), "c743a45e0d2e6a95cb859adae0248435");
}

TEST(Md5, SplitFeedingGivesTheSameDigest) {
  // A fixed seed makes the data and the piece sizes the same on every run, so a failing trial
  // number can be reproduced.
  std::mt19937 rng(1321);
  std::vector<std::uint8_t> data(5000);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  // The reference digest comes from a single call over all the data; every trial must match it.
  const platform::MD5Digest whole = platform::Md5Of(data);

  for (int trial = 0; trial < 50; ++trial) {
    platform::MD5Context ctx;
    platform::MD5Init(&ctx);
    std::size_t pos = 0;
    while (pos < data.size()) {
      // Pieces from empty to a little over two blocks, crossing every buffer offset.
      std::size_t n = std::min<std::size_t>(rng() % 140, data.size() - pos);
      // n may be 0, so an empty update must leave the digest unchanged.
      platform::MD5Update(&ctx, data.data() + pos, static_cast<std::uint32_t>(n));
      pos += n;
    }
    platform::MD5Digest d;
    platform::MD5Final(d.data(), &ctx);
    ASSERT_EQ(d, whole) << "trial " << trial;
  }
}

TEST(Md5, FinalWipesTheContext) {
  platform::MD5Context ctx;
  platform::MD5Init(&ctx);
  platform::MD5Update(&ctx, "abc", 3);
  platform::MD5Digest d;
  platform::MD5Final(d.data(), &ctx);
  platform::MD5Context zero;
  // memset clears padding bytes too, so the memcmp below demands that every byte of the context is
  // zero, not only its fields.
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0);
}

TEST(Md5, CallerSetStartWordsMatchInit) {
  // Callers that fill the start words themselves (and zero the count) get the same digest.
  platform::MD5Context ctx{};
  // The braces above already zeroed the count and buffer, so only the four start words remain to
  // be set.
  ctx.state[0] = 0x67452301;
  ctx.state[1] = 0xEFCDAB89;
  ctx.state[2] = 0x98BADCFE;
  ctx.state[3] = 0x10325476;
  platform::MD5Update(&ctx, "message digest", 14);
  platform::MD5Digest d;
  platform::MD5Final(d.data(), &ctx);
  // Same digest as the "message digest" entry in the suite above, which went through MD5Init.
  EXPECT_EQ(platform::Md5Hex(d), "f96b697d7cb7938d525a2f31aaf161d0");
}

}  // namespace
