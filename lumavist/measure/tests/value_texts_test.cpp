// Value texts: every print form at every decimals setting, angle units, the ratios that
// can be "not available", right-angle texts and short captions; and the same texts
// under a locale whose decimal separator is a comma.
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "measure/value_texts.h"
#include "measure_fixtures.h"

using namespace lumavist::measure;

namespace {

struct FormRow {
  std::int32_t decimals;
  const char* single;
  const char* point;
  const char* pair;
  const char* leading;
};
// 1.23456789 and -0.5 in the four forms.
constexpr FormRow kForms[] = {
    {0, "1", "(1, -0)", "1, -0", "1, "},
    {1, "1.2", "(1.2, -0.5)", "1.2, -0.5", "1.2, "},
    {2, "1.23", "(1.23, -0.50)", "1.23, -0.50", "1.23, "},
    {3, "1.235", "(1.235, -0.500)", "1.235, -0.500", "1.235, "},
    {4, "1.2346", "(1.2346, -0.5000)", "1.2346, -0.5000", "1.2346, "},
    {5, "1.23457", "(1.23457, -0.50000)", "1.23457, -0.50000", "1.23457, "},
    {6, "1.234568", "(1.234568, -0.500000)", "1.234568, -0.500000", "1.234568, "},
    {-3, "1", "(1, -0)", "1, -0", "1, "},          // below the range: as 0
    {9, "1.234568", "(1.234568, -0.500000)", "1.234568, -0.500000", "1.234568, "},  // above: as 6
};

void ExpectFormTable() {
  for (const FormRow& r : kForms) {
    SCOPED_TRACE(r.decimals);
    EXPECT_EQ(FormatSingle(1.23456789, r.decimals), r.single);
    EXPECT_EQ(FormatPoint(1.23456789, -0.5, r.decimals), r.point);
    EXPECT_EQ(FormatPair(1.23456789, -0.5, r.decimals), r.pair);
    EXPECT_EQ(FormatLeading(1.23456789, r.decimals), r.leading);
  }
}

}  // namespace

TEST(ValueTexts, FourFormsAtEveryDecimalsSetting) {
  ExpectFormTable();
  EXPECT_EQ(FormatPair(12.4, 3.6, 0), "12, 4");
  EXPECT_EQ(FormatCount(4294967295u), "4294967295");
  // A text never passes the caller's 127 units.
  EXPECT_EQ(FormatSingle(1e300, 6).size(), kMaxValueTextUnits);
}

TEST(ValueTexts, AnglesInEachUnit) {
  const double half = std::acos(0.0);
  struct Row {
    std::int32_t unit;
    const char* quarter;  // pi/2 at two decimals
    const char* pair;     // pi/2 and pi at one decimal
  } rows[] = {{0, "1.57", "1.6, 3.1"}, {1, "90.00", "90.0, 180.0"}, {2, "0.50", "0.5, 1.0"}, {7, "1.57", "1.6, 3.1"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.unit);
    EXPECT_EQ(FormatAngle(half, std::nullopt, 2, r.unit), r.quarter);
    EXPECT_EQ(FormatAngle(half, 2 * half, 1, r.unit), r.pair);
  }
  EXPECT_DOUBLE_EQ(AngleFactor(1), 57.29577951308232);
  EXPECT_DOUBLE_EQ(AngleFactor(2), 0.3183098861837907);
  EXPECT_DOUBLE_EQ(AngleFactor(-1), 1.0);
  // 1.5707 rad is 89.99 degrees at two decimals but 90.0 at one.
  EXPECT_FALSE(IsRightAngleText(1.5707, 2, 1));
  EXPECT_TRUE(IsRightAngleText(1.5707, 1, 1));
  EXPECT_TRUE(IsRightAngleText(1.5707, 2, 2));  // 0.50 both
}

TEST(ValueTexts, RatiosThatAreNotAvailable) {
  EXPECT_EQ(FormatHollowness(50, 200, 2), "25.00");
  EXPECT_EQ(FormatHollowness(200, 50, 1), "25.0");
  EXPECT_FALSE(FormatHollowness(0, 0, 2));  // 0/0
  EXPECT_EQ(FormatNcr(30, 90, 3), "0.500");
  EXPECT_FALSE(FormatNcr(40, 40, 2));  // x/0
  EXPECT_EQ(FormatProfileDegree(8.0, 10.0, 1), "20.0");
  EXPECT_FALSE(FormatProfileDegree(8.0, std::nullopt, 1));
  EXPECT_FALSE(FormatProfileDegree(0.0, 0.0, 1));
  EXPECT_EQ(FormatFlatnessRatio(3.0, 4.0, 2), "0.75");
  EXPECT_FALSE(FormatFlatnessRatio(3.0, 0.0, 2));
  EXPECT_FALSE(FormatFlatnessRatio(std::nullopt, 4.0, 2));
  EXPECT_FALSE(FormatFlatnessRatio(std::numeric_limits<double>::quiet_NaN(), 4.0, 2));
}

TEST(ValueTexts, AbbreviatedCaptions) {
  EXPECT_EQ(AbbreviateText(u"Area", false), u"Area");
  EXPECT_EQ(AbbreviateText(u"Areas", false), u"A...");
  EXPECT_EQ(AbbreviateText(u"", false), u"...");
  EXPECT_EQ(AbbreviateText(u"  Len  ", true), u"Len");
  EXPECT_EQ(AbbreviateText(u"   ", true), u"...");
  EXPECT_EQ(AbbreviateText(u"  Len  ", false), u" ...");
  // A character outside the 16-bit plane counts once and is kept whole.
  EXPECT_EQ(AbbreviateText(u"\U0001D400bc", false), u"\U0001D400bc");
  EXPECT_EQ(AbbreviateText(u"\U0001D400bcde", false), u"\U0001D400...");
}

// A process locale with a decimal comma changes nothing.
TEST(ValueTexts, SameTextsUnderADecimalCommaLocale) {
  measuretest::DecimalCommaLocale comma;
  if (!comma.ok()) GTEST_SKIP() << "no locale with a decimal comma could be made";
  ExpectFormTable();
  EXPECT_EQ(FormatAngle(std::acos(0.0), std::nullopt, 2, 2), "0.50");
}
