// The advanced trigger settings apart from their page: the byte a Tx text sends, the text a
// receive shows, the stored baud-rate index and the number fields.
#include <gtest/gtest.h>

#include <optional>

#include "triggersheet/advanced_rules.h"

namespace lumavist::triggersheet {
namespace {

TEST(AdvancedRules, TxTextIsOneHexadecimalByte) {
  struct Case {
    const char* text;
    std::optional<std::uint8_t> byte;
  } cases[] = {
      {"", 0},           {"   ", 0},         {"7", 0x07},   {"a5", 0xA5},       {"1FF", 0xFF},  // the low 8 bits
      {" 1ff ", 0xFF},   {"0x1F", 0x1F},     {"FFFF", 0xFF}, {"1G", std::nullopt}, {"G", std::nullopt},
      {"0x", std::nullopt}, {"-1", std::nullopt}, {"1 2", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseUartTx(c.text), c.byte) << '"' << c.text << '"';
}

TEST(AdvancedRules, ReceiveTextShowsTwoBytesOrTheResult) {
  struct Case {
    std::int32_t result;
    std::uint8_t bytes[2];
    const char* text;
  } cases[] = {
      {2, {0x34, 0x12}, "1234"},  // little-endian: the first byte received is the low half
      {2, {0xFF, 0x00}, "00ff"},
      {2, {0x00, 0x00}, "0000"},
      {1, {0x41, 0x00}, "00000001"},  // a byte count other than 2 shows the count
      {0, {0x00, 0x00}, "00000000"},
      {static_cast<std::int32_t>(0x80004005), {0x00, 0x00}, "80004005"},  // an error shows its HRESULT
  };
  for (const Case& c : cases) EXPECT_EQ(UartReceiveText(c.result, c.bytes), c.text) << c.result;
}

TEST(AdvancedRules, StoredBaudIndexAndNumberFields) {
  for (auto [stored, index] : {std::pair{0, 0}, {3, 3}, {4, 4}, {7, 4}, {-1, 0}})
    EXPECT_EQ(UartBaudIndex(stored), index) << stored;
  EXPECT_EQ(kUartBaudRates[UartBaudIndex(7)], "115200");

  for (auto [value, digits] : {std::pair{0u, 1u}, {9u, 1u}, {10u, 2u}, {1024u, 4u}, {3648u, 4u}, {4294967295u, 10u}})
    EXPECT_EQ(DecimalDigits(value), digits) << value;

  struct Field {
    const char* text;
    std::optional<std::uint32_t> value;
  } fields[] = {{"0", 0u},  {" 250 ", 250u}, {"4294967295", 4294967295u}, {"", std::nullopt}, {"12x", std::nullopt},
                {"-3", std::nullopt}, {"4294967296", std::nullopt}};
  for (const Field& f : fields) EXPECT_EQ(ParseUnsignedField(f.text), f.value) << '"' << f.text << '"';
}

}  // namespace
}  // namespace lumavist::triggersheet
