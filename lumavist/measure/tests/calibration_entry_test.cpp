// What the calibration and add-unit dialogs accept: decimal text, the resolution a
// measured line gives, the text beside the line and the rules for a new unit.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "measure/calibration_entry.h"

using namespace lumavist::measure;

namespace {

// The complete text must form one decimal number, with blanks allowed around it but not inside; a
// comma, a unit, hexadecimal and the words for infinity and not-a-number are refused.
TEST(CalibrationEntry, DecimalTextIsReadWhole) {
  const struct {
    const char* text;
    bool read;
    double value;
  } cases[] = {
      {"100", true, 100},    {" 2.5 ", true, 2.5}, {"-3", true, -3},     {"+4", true, 4},   {".5", true, 0.5},
      {"5.", true, 5},       {"1e3", true, 1000},  {"1E-2", true, 0.01}, {"", false, 0},    {"  ", false, 0},
      {"1,5", false, 0},     {"12abc", false, 0},  {"inf", false, 0},    {"nan", false, 0}, {"0x10", false, 0},
      {"1e", false, 0},      {".", false, 0},      {"--1", false, 0},    {"1 2", false, 0},
  };
  for (const auto& c : cases) {
    const auto v = ReadDecimal(c.text);
    EXPECT_EQ(v.has_value(), c.read) << c.text;
    // The value is read only when one was returned and expected, so a wrong refusal reports one
    // failure and does not dereference an empty optional.
    if (v && c.read) {
      EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
    }
  }
  // Overflow and underflow are not refusals: the reader returns infinity or zero, so a caller must
  // check the range itself.
  EXPECT_TRUE(std::isinf(*ReadDecimal("1e999")));
  EXPECT_EQ(*ReadDecimal("1e-999"), 0.0);
}

// A refusal returns -1 with a text key, while an unreadable length returns -1 with no key and its
// own flag. The limits are those of a float: 1e30 x 1e9 = 1e39 lies above its maximum, and 1 /
// 1e30 x 1e-12 = 1e-42 lies below its smallest normal value.
TEST(CalibrationEntry, ResolutionFromLineLengthAndUnit) {
  const double micrometre = 1e6;
  const struct {
    double pixels;
    const char* length;
    double ratio;
    double want;       // -1 refused
    const char* key;   // refusal text
    bool unread;
  } cases[] = {
      {500, "100", micrometre, 5e6, "", false},  // 500 / 100 x 1e6 pixels per metre
      {500, "0", micrometre, -1, "ids_calibratedlgtoobig", false},
      {500, "-2", micrometre, -1, "ids_calibratedlgtoosmall", false},
      {0, "100", micrometre, -1, "ids_calibratedlgtoobig", false},  // a line of length 0
      {500, "1e-310", 1, -1, "ids_calibratedlgtoobig", false},      // p / L endless
      {1e30, "1", 1e9, -1, "ids_calibratedlgtoobig", false},        // beyond single precision
      {1, "1e30", 1e-12, -1, "ids_calibratedlgtoosmall", false},    // below the smallest normal float
      {500, "", micrometre, -1, "", true},
      {500, "ten", micrometre, -1, "", true},
      {1, "1", 1, 1, "", false},
  };
  for (const auto& c : cases) {
    const CalibrationResult r = ComputeCalibration(c.pixels, c.length, c.ratio);
    EXPECT_DOUBLE_EQ(r.pixelsPerMetre, c.want) << c.pixels << " " << c.length;
    EXPECT_EQ(r.refusal, c.key) << c.pixels << " " << c.length;
    EXPECT_EQ(r.lengthUnread, c.unread) << c.length;
  }
}

// Both numbers are rounded to three decimals, and an unreadable length is written as 0.000 instead
// of being refused.
TEST(CalibrationEntry, TextBesideTheLine) {
  EXPECT_EQ(FormatCalibrationText(123.4567, "50", "pixels", "um"), "123.457 pixels, 50.000 um");
  EXPECT_EQ(FormatCalibrationText(10, "abc", "px", "mm"), "10.000 px, 0.000 mm");
}

// Checks run in the order name, symbol, ratio, and the first fault decides the text and the field.
// Blanks around each entry are ignored, and comparisons with stored units ignore case, so "M"
// clashes with "m". A symbol of 16 characters is refused and one of 15 passes.
TEST(CalibrationEntry, NewUnitRules) {
  LengthUnitTable table = DefaultLengthUnits();
  // Gives unit 1 a name and a symbol, so that the duplicate cases have something to clash with.
  table.units[1].name = "Metre";
  table.units[1].abbreviation = "m";
  table.units[10] = {0, true, 3, "Span", "sp", "sp"};  // a unit added on the page, not yet applied
  using F = UnitEntryCheck::Field;
  const struct {
    const char* name;
    const char* symbol;
    const char* ratio;
    const char* key;
    F field;
  } cases[] = {
      {"  ", "ft", "3.28", "ids_errnullname", F::Name},
      {"", "", "", "ids_errnullname", F::Name},  // first fault wins
      {"n123456789012345678901234567890123456789012345678901234567890123", "s", "1", "ids_nametolong", F::Name},
      {"foot", " ", "3.28", "ids_unitsymbol", F::Symbol},
      {"foot", "0123456789abcdef", "3.28", "ids_symboltolong", F::Symbol},
      {"foot", "ft", "", "ids_invalidratio", F::Ratio},
      {"foot", "ft", "3.28 ft", "ids_invalidratio", F::Ratio},
      {"foot", "ft", "1e36", "ids_invalidratio", F::Ratio},   // the range ends are refused here
      {"foot", "ft", "1e-36", "ids_invalidratio", F::Ratio},
      {"foot", "ft", "-1", "ids_invalidratio", F::Ratio},
      {"METRE", "mt", "1", "ids_sameunit", F::Name},
      {"yard", "M", "1.09", "ids_samesymbol", F::Symbol},
      {"span", "zz", "1", "ids_sameunit", F::Name},
      {"hand", "SP", "1", "ids_samesymbol", F::Symbol},
      {" foot ", " ft ", " 3.28084 ", "", F::None},
      {"n12345678901234567890123456789012345678901234567890123456789012", "0123456789abcde", "9.9e35", "", F::None},
  };
  for (const auto& c : cases) {
    // The ratio must lie strictly between 1e-36 and 1e36: both ends are refused, while 9.9e35
    // passes.
    const UnitEntryCheck r = CheckNewUnit(c.name, c.symbol, c.ratio, &table);
    EXPECT_EQ(r.refusal, c.key) << c.name << "/" << c.symbol << "/" << c.ratio;
    EXPECT_EQ(r.field, c.field) << c.name;
  }
  // While typing the uniqueness test is not run.
  EXPECT_EQ(CheckNewUnit("metre", "m", "1", nullptr).refusal, "");
}

}  // namespace
