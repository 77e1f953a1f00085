/*
 * Pins how setting texts become bytes, booleans and numbers. The parsers differ in strictness:
 * whole numbers and hex refuse a text with stray characters, while the leading-integer reader
 * takes the digits it finds and stops. The tables hold the edge cases where these rules part.
 */
#include "config/cfg_text.h"

#include <gtest/gtest.h>

namespace vondra {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(CfgText, HexToBytes) {
  struct Case {
    const char* text;
    Bytes bytes;
  };
  // One bad digit drops the whole result: "x0a0g0" gives nothing, not the 0x0A before the fault.
  const Case cases[] = {
      {"x0a0b", {0x0A, 0x0B}},
      {"0a0b", {0x0A, 0x0B}},
      {"xFF00", {0xFF, 0x00}},
      {"x0a0", {}},  // even length with the "x": all of it is decoded, and "x" is no digit
      {"0a0", {}},
      {"x", {}},
      {"", {}},
      {"0g", {}},
      {"x0a0g0", {}},
      {" 0a", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(HexToBytes(c.text), c.bytes) << c.text;
}

TEST(CfgText, BytesToHexRoundTrip) {
  const Bytes bytes = {0x00, 0x7F, 0x80, 0xAB, 0xFF};
  EXPECT_EQ(BytesToHex(bytes), "x007f80abff");
  EXPECT_EQ(HexToBytes(BytesToHex(bytes)), bytes);
  EXPECT_EQ(BytesToHex({}), "x");
}

TEST(CfgText, ParseBool) {
  struct Case {
    const char* text;
    bool value;
  };
  // True is the exact lowercase word or a nonzero leading integer. So "yes" and "TRUE" count as 0,
  // while " 12abc" reads as 12.
  const Case cases[] = {{"true", true}, {"false", false}, {"2", true},    {"0", false},     {"yes", false},
                        {"TRUE", false}, {" 12abc", true}, {"-1", true}, {"", false},      {"99999999999999999999", true}};
  for (const Case& c : cases) EXPECT_EQ(ParseBoolText(c.text), c.value) << c.text;
}

TEST(CfgText, WholeNumbers) {
  // Out of range gives no value instead of a wrapped one; cut to 16 bits, 70000 would be 4464.
  EXPECT_EQ(ParseWholeNumber<std::uint16_t>("70000"), std::nullopt);
  EXPECT_EQ(ParseWholeNumber<std::uint16_t>("65535"), 65535);
  EXPECT_EQ(ParseWholeNumber<std::uint8_t>("255"), 255);
  EXPECT_EQ(ParseWholeNumber<std::uint8_t>("256"), std::nullopt);
  EXPECT_EQ(ParseWholeNumber<std::uint32_t>("12  "), 12u);
  EXPECT_EQ(ParseWholeNumber<std::uint32_t>(" +12"), 12u);
  EXPECT_EQ(ParseWholeNumber<std::uint32_t>("-1"), std::nullopt);
  // The value decides, not the sign: minus zero fits an unsigned type.
  EXPECT_EQ(ParseWholeNumber<std::uint32_t>("-0"), 0u);
  EXPECT_EQ(ParseWholeNumber<std::uint32_t>("4294967295"), 4294967295u);
  EXPECT_EQ(ParseWholeNumber<std::uint32_t>("12abc"), std::nullopt);
  EXPECT_EQ(ParseWholeNumber<std::uint32_t>("1 2"), std::nullopt);
  EXPECT_EQ(ParseWholeNumber<std::uint32_t>("0x10"), std::nullopt);
  EXPECT_EQ(ParseWholeNumber<std::uint32_t>(""), std::nullopt);
  // Written as a difference because 2147483648 does not fit an int before the minus applies.
  EXPECT_EQ(ParseWholeNumber<std::int32_t>("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(ParseWholeNumber<std::int32_t>("2147483648"), std::nullopt);
  EXPECT_EQ(ParseWholeNumber<std::int32_t>("99999999999999999999999"), std::nullopt);
  EXPECT_EQ(ParseWholeNumber<std::int32_t>("1.5"), std::nullopt);
}

TEST(CfgText, LeadingInteger) {
  EXPECT_EQ(LeadingInteger("256"), 256);
  EXPECT_EQ(LeadingInteger("0x100"), 0);
  EXPECT_EQ(LeadingInteger("  -42xyz"), -42);
  EXPECT_EQ(LeadingInteger(""), 0);
  // Overflow saturates at the largest value instead of failing.
  EXPECT_EQ(LeadingInteger("99999999999999999999999"), INT64_MAX);
}

}  // namespace
}  // namespace vondra
