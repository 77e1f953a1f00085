/*
 * Feeds typed text to the parsers for divide spacing, resolution and DPI and checks what they
 * accept. The first two return a struct whose error is an empty string on success and a message id
 * otherwise: ids_inputv for text that is no number of the expected form, ids_outofrange for a
 * number beyond the limits. ParseDpi gives no reason, just an empty optional.
 */
#include "view/value_entry.h"

#include <gtest/gtest.h>

namespace lumavist::view {
namespace {

TEST(DivideSpacingEntry, PixelsAndLengths) {
  struct Case {
    const char* text;
    // 0 means the entry is a whole number of pixels, from 2 to 32767. Otherwise this is units per
    // metre and the entry is divided by it: 0.5 at 1e3 gives 0.0005 m.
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
    // Refused rows are compared as well: an error must leave pixels unset and metres at 0.
    EXPECT_DOUBLE_EQ(d.metres, c.metres);
  }
}

TEST(ResolutionEntryTest, PixelsPerUnitTimesTheRatio) {
  // Units per metre: m 1, mm 1e3, um 1e6, inch 39.37...
  struct Row {
    const char* text;
    double ratio;
    double resolution;  // pixels per metre when accepted
    const char* error;
  };
  // The limits apply to the product, not to the typed number: 1e-310 times 1e6 is 1e-304, above
  // DBL_MIN and so out of range, while 1e-320 times 1 stays below it and counts as uncalibrated.
  const Row rows[] = {
      {"100", 1e3, 1e5, ""},                       // 100 px/mm
      {"  100  ", 1e3, 1e5, ""},                   // blanks do not count
      {"2.5", 1e6, 2.5e6, ""},                     // 2.5 px/um
      {"300", 1.0 / 0.0254, 300 / 0.0254, ""},     // 300 px/inch
      {"1", 1.0, 1.0, ""},
      {"0", 1e3, 0, ""},                           // uncalibrated
      {"-5", 1e3, 0, ""},                          // negatives clear the calibration too
      {"1e-320", 1.0, 0, ""},                      // not above the smallest normal double
      {"1e-40", 1.0, 0, "ids_outofrange"},         // below the smallest normal float
      {"1e39", 1.0, 0, "ids_outofrange"},          // above the largest float
      {"3.4028234663852886e38", 1.0, 0, "ids_outofrange"},
      {"3.4e38", 1.0, 3.4e38, ""},
      {"1e300", 1e6, 0, "ids_outofrange"},
      {"1e-310", 1e6, 0, "ids_outofrange"},        // tiny but above DBL_MIN
      {"12 px", 1e3, 0, "ids_inputv"},
      {"  ", 1e3, 0, "ids_inputv"},
      {"", 1e3, 0, "ids_inputv"},
      {"1,5", 1e3, 0, "ids_inputv"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const ResolutionEntry e = ParseResolution(r.text, r.ratio);
    EXPECT_EQ(e.error, r.error);
    if (e.error.empty()) {
      // A refused row's resolution column is a filler, so the value is compared for accepted rows
      // only.
      EXPECT_DOUBLE_EQ(e.resolution, r.resolution);
    }
  }
}

TEST(DpiEntry, UnsignedIntegersOnly) {
  struct Row {
    const char* text;
    std::optional<std::int32_t> dpi;
  };
  // 2147483648 is one past the largest int32 and is refused instead of wrapping; 0 is accepted.
  const Row rows[] = {{"300", 300},           {"0", 0},         {"2147483647", 2147483647},
                      {"2147483648", std::nullopt}, {"-1", std::nullopt}, {"72dpi", std::nullopt},
                      {"", std::nullopt},     {"99999999999999999999", std::nullopt}};
  for (const Row& r : rows) EXPECT_EQ(ParseDpi(r.text), r.dpi) << r.text;
}

}  // namespace
}  // namespace lumavist::view
