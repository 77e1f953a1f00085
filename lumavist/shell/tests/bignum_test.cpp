/*
 * Checks the big-number arithmetic, whose numbers are arrays of 32-bit digits with the lowest
 * digit first. Division is tested by rebuilding the dividend, on chosen hard cases and then on
 * random ones. Modular exponentiation is compared with stored results and then used for a round
 * trip with the test key's two exponents. The random generators have fixed seeds, so a failing
 * trial comes back on the next run.
 */
#include "bignum.h"

#include <gtest/gtest.h>

#include <random>

#include "fixtures/test_edition_key.h"
#include "hex.h"

namespace {

using namespace lumavist::shell;
using shell_test::Big;
using shell_test::HexOf;

// q * b + r == a and r < b: the defining property of division, checked with the
// simpler multiply and add.
void ExpectDivision(const BigNum& a, const BigNum& b) {
  BigNum q, r, qb, back;
  // A failed ASSERT leaves only this helper, so the calling loop still goes on to its next case.
  ASSERT_TRUE(BigDivMod(&q, &r, a, b));
  ASSERT_TRUE(BigMul(qb, q, b));
  ASSERT_TRUE(BigAdd(back, qb, r));
  EXPECT_EQ(BigCompare(back, a), 0) << HexOf(a) << " / " << HexOf(b);
  // Without this bound a quotient that is too small would pass: 7 / 2 as 2 with remainder 3 also
  // rebuilds 7.
  EXPECT_LT(BigCompare(r, b), 0) << HexOf(a) << " / " << HexOf(b);
}

TEST(BigNum, BytesRoundTripAndLimits) {
  // The bytes are big-endian: 00 00 01 23 45 is 0x12345 and fits one digit. Writing it into five
  // bytes must put the two leading zeros back.
  const std::vector<std::uint8_t> bytes = shell_test::Bytes("0000012345");
  BigNum n;
  ASSERT_TRUE(BigFromBytes(n, bytes));
  EXPECT_EQ(n.used, 1u);
  EXPECT_EQ(n.digit[0], 0x12345u);
  std::uint8_t out[5];
  ASSERT_TRUE(BigToBytes(n, out));
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 5), bytes);
  std::uint8_t small[2];
  EXPECT_FALSE(BigToBytes(n, small));  // needs three bytes

  // One byte more than the digits can hold. With its first byte zeroed, the same array fits
  // exactly.
  std::vector<std::uint8_t> tooLong(BigNum::kCapacity * 4 + 1, 1);
  EXPECT_FALSE(BigFromBytes(n, tooLong));
  tooLong[0] = 0;  // leading zeros do not count
  EXPECT_TRUE(BigFromBytes(n, tooLong));
}

TEST(BigNum, DivisionCasesThatNeedTheCorrectionSteps) {
  // Quotient estimates that are one too large and need the add-back step, divisors with
  // a full top digit, single-digit divisors and equal operands.
  const char* cases[][2] = {
      {"800000000000000000000003", "200000000000000000000001"},
      {"7fffffff800000000000000000000000", "800000000000000000000001"},
      {"7fffffff800000000000000000000000", "800000000000000000000000"},
      {"8000000000000000fffffffe00000000", "80000000ffffffff"},
      {"ffffffffffffffffffffffffffffffff", "ffffffff"},
      {"ffffffffffffffffffffffffffffffff", "1"},
      {"ffffffffffffffffffffffffffffffff", "ffffffffffffffffffffffffffffffff"},
      {"100000000000000000000000000000000", "ffffffffffffffff"},
      {"123456789abcdef0fedcba9876543210", "fedcba98"},
      {"0", "5"},
      {"4", "5"},
  };
  // The last two rows have a dividend below the divisor: 4 / 5 must give quotient 0 and remainder
  // 4.
  for (const auto& c : cases) ExpectDivision(Big(c[0]), Big(c[1]));
}

TEST(BigNum, RandomDivisionsKeepTheDefiningProperty) {
  std::mt19937_64 rng(42);
  // Digits drawn mostly from the extremes, where carries and estimates go wrong.
  auto digit = [&]() -> std::uint32_t {
    switch (rng() % 5) {
      case 0: return 0;
      case 1: return 0xffffffff;
      case 2: return 0x80000000;
      case 3: return std::uint32_t(rng() % 3);
      default: return std::uint32_t(rng());
    }
  };
  for (int trial = 0; trial < 4000; ++trial) {
    BigNum a, b;
    // Up to 66 digits divided by up to 33, which also yields divisors longer than the dividend.
    a.used = 1 + rng() % 66;
    b.used = 1 + rng() % 33;
    for (std::size_t i = 0; i < a.used; ++i) a.digit[i] = digit();
    for (std::size_t i = 0; i < b.used; ++i) b.digit[i] = digit();
    // The top digit must not be zero, since `used` counts significant digits. About half the
    // divisors also get their highest bit set, the others may keep a small top digit.
    b.digit[b.used - 1] |= (rng() % 2) ? 0x80000000u : 1u;
    a.digit[a.used - 1] |= 1;
    ExpectDivision(a, b);
  }
}

TEST(BigNum, DivisionByZeroIsRefused) {
  BigNum q, r;
  EXPECT_FALSE(BigDivMod(&q, &r, Big("1234"), BigNum{}));
  // A zero modulus must be refused too, because a remainder by zero is undefined.
  EXPECT_FALSE(BigModExp(q, Big("2"), Big("3"), BigNum{}));
}

TEST(BigNum, ModExpMatchesIndependentResults) {
  // Expected values from Python's integers (make_test_vectors.py).
  for (const auto& c : test_edition_key::kModExpCases) {
    BigNum r;
    ASSERT_TRUE(BigModExp(r, Big(c.baseHex), Big(c.expHex), Big(c.modHex))) << c.modHex;
    EXPECT_EQ(HexOf(r), c.resultHex) << "base " << c.baseHex << " exp " << c.expHex << " mod " << c.modHex;
  }
}

TEST(BigNum, ModExpRefusesModuliBeyondHalfTheCapacity) {
  BigNum n, r;
  // A product of two residues can need twice the digits of the modulus, so half the capacity is
  // the limit. This is the smallest number that is one digit over it.
  n.used = BigNum::kCapacity / 2 + 1;
  n.digit[n.used - 1] = 1;
  EXPECT_FALSE(BigModExp(r, Big("2"), Big("3"), n));
}

TEST(BigNum, SignAndVerifyUnderTheTestKey) {
  const BigNum n = Big(test_edition_key::kModulusHex);
  const BigNum e = Big(test_edition_key::kPublicExponentHex);
  const BigNum d = Big(test_edition_key::kPrivateExponentHex);
  std::mt19937_64 rng(99);
  for (int trial = 0; trial < 8; ++trial) {
    BigNum m;
    // The message must stay below the modulus: the result is reduced by it, so a larger message
    // could not come back unchanged.
    m.used = 31;
    for (std::size_t i = 0; i < m.used; ++i) m.digit[i] = std::uint32_t(rng());
    BigNum s, back;
    ASSERT_TRUE(BigModExp(s, m, d, n));
    ASSERT_TRUE(BigModExp(back, s, e, n));
    EXPECT_EQ(BigCompare(back, m), 0);
  }
}

}  // namespace
