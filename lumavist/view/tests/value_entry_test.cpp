#include "view/value_entry.h"

#include <gtest/gtest.h>

namespace lumavist::view {
namespace {

TEST(DivideSpacingEntry, PixelsAndLengths) {
  struct Case {
    const char* text;
    double ratio;
    const char* error;
    std::optional<std::int32_t> pixels;
    double metres;
  } cases[] = {
      {"2", 0, "", 2, 0},          {"32767", 0, "", 32767, 0},  {" 40 ", 0, "", 40, 0},
      {"1", 0, "ids_outofrange", {}, 0},  {"32768", 0, "ids_outofrange", {}, 0},
      {"99999999999999999999", 0, "ids_outofrange", {}, 0},
      {"12px", 0, "ids_inputv", {}, 0},   {"", 0, "ids_inputv", {}, 0}, {"2.5", 0, "ids_inputv", {}, 0},
      {"0.5", 1e3, "", {}, 0.0005},        // 0.5 mm
      {"0", 1e3, "ids_outofrange", {}, 0}, {"-3", 1e3, "ids_outofrange", {}, 0},
      {"1e40", 1, "ids_outofrange", {}, 0}, {"abc", 1e3, "ids_inputv", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const DivideSpacing d = ParseDivideSpacing(c.text, c.ratio);
    EXPECT_EQ(d.error, c.error);
    EXPECT_EQ(d.pixels, c.pixels);
    EXPECT_DOUBLE_EQ(d.metres, c.metres);
  }
}

TEST(ResolutionEntryTest, PixelsPerUnitTimesTheRatio) {
  EXPECT_DOUBLE_EQ(ParseResolution("100", 1e3).resolution, 1e5);  // 100 px/mm
  EXPECT_TRUE(ParseResolution("100", 1e3).error.empty());
  EXPECT_EQ(ParseResolution("0", 1e3).resolution, 0);             // uncalibrated
  EXPECT_TRUE(ParseResolution("-5", 1e3).error.empty());
  EXPECT_EQ(ParseResolution("-5", 1e3).resolution, 0);
  EXPECT_EQ(ParseResolution("1e300", 1e6).error, "ids_outofrange");
  EXPECT_EQ(ParseResolution("1e-310", 1e6).error, "ids_outofrange");  // tiny but above DBL_MIN
  EXPECT_EQ(ParseResolution("12 px", 1e3).error, "ids_inputv");
  EXPECT_EQ(ParseResolution("  ", 1e3).error, "ids_inputv");
}

TEST(DpiEntry, UnsignedIntegersOnly) {
  EXPECT_EQ(ParseDpi("300"), 300);
  EXPECT_EQ(ParseDpi("0"), 0);
  EXPECT_EQ(ParseDpi("2147483647"), 2147483647);
  EXPECT_EQ(ParseDpi("2147483648"), std::nullopt);
  EXPECT_EQ(ParseDpi("-1"), std::nullopt);
  EXPECT_EQ(ParseDpi("72dpi"), std::nullopt);
  EXPECT_EQ(ParseDpi(""), std::nullopt);
}

}  // namespace
}  // namespace lumavist::view
