// Unit texts after values and the texts of user measurement results.
#include <gtest/gtest.h>

#include <cmath>

#include "measure/mobj.h"
#include "measure/unit_suffixes.h"
#include "measure/unit_file.h"

using namespace lumavist::measure;

namespace {

// Two lookups are needed: one fills the names in the unit table, the other gives the session its
// signs and result words. The first leaves the micrometre's symbol empty, so the built-in one
// stays.
void Prepare(MeasureState& s) {
  s.units = DefaultLengthUnits();
  FillBuiltinUnitTexts(s.units, [](std::string_view key) -> wxString { return key == "ids_um" ? "micrometre" : ""; });
  s.units.current = 4;  // micrometre
  s.session.translate = [](std::string_view key) -> std::u16string {
    if (key == "ids_square") return u"\u00b2";
    if (key == "ids_anglesym1") return u"\u00b0";
    if (key == "ids_anglesym2") return u"\u03c0";
    if (key == "ids_true") return u"yes";
    if (key == "ids_typemis") return u"type?";
    return u"";
  };
}

}  // namespace

TEST(UnitSuffixes, LengthAreaAndAngleBySettings) {
  MeasureState s;
  Prepare(s);
  // The expected texts use the symbols of the table itself: slot 4 is the current unit, slot 0 the
  // pixel used when the current unit is not asked for.
  const std::u16string um = Utf16FromUtf8(UnitSymbol(s.units.units[4]).utf8_string());
  const std::u16string px = Utf16FromUtf8(UnitSymbol(s.units.units[0]).utf8_string());
  ASSERT_FALSE(um.empty());
  struct Row {
    bool unit, space, current;
    std::u16string length, area;
  } rows[] = {
      {true, false, true, u"1.50" + um, u"1.50" + um + u"\u00b2"},
      {true, true, true, u"1.50 " + um, u"1.50 " + um + u"\u00b2"},
      {true, false, false, u"1.50" + px, u"1.50" + px + u"\u00b2"},
      {false, true, true, u"1.50", u"1.50"},
  };
  for (const Row& r : rows) {
    // With units switched off, nothing at all is added: no symbol, no square sign and no space,
    // even if the space setting is on.
    s.styles.drawSizeUnit = r.unit;
    s.styles.drawSizeSpace = r.space;
    std::u16string l = u"1.50", a = u"1.50";
    AppendLengthUnit(l, s, r.current);
    AppendAreaUnit(a, s, r.current);
    EXPECT_EQ(l, r.length);
    EXPECT_EQ(a, r.area);
  }
  s.styles.drawSizeUnit = true;
  s.styles.drawSizeSpace = true;  // never a space before the angle symbol
  // Unit 0 (radians) has no symbol; 1 adds the degree sign and 2 the pi sign.
  for (const auto& [unit, expect] : {std::pair{0, u"90"}, std::pair{1, u"90\u00b0"}, std::pair{2, u"90\u03c0"}}) {
    s.angleUnit = unit;
    std::u16string t = u"90";
    AppendAngleUnit(t, s);
    EXPECT_EQ(t, expect);
  }
}

TEST(UnitSuffixes, ResultTexts) {
  MeasureState s;
  Prepare(s);
  s.lengthDecimals = 3;
  s.angleUnit = 1;
  // The second argument chooses how the value is read: 0 is a length, 1 a plain number, 2 an
  // angle. Thus pi/2 gives 90.000 under 2 and 1.571 under 1.
  EXPECT_EQ(FormatAnyValue(1.0, 0, s), u"1.000");
  EXPECT_EQ(FormatAnyValue(std::acos(0.0), 2, s), u"90.000");  // angles in the angle unit
  EXPECT_EQ(FormatAnyValue(std::acos(0.0), 1, s), u"1.571");
  EXPECT_EQ(FormatAnyValue(true, 5, s), u"yes");
  EXPECT_EQ(FormatAnyValue(std::string("abc"), 6, s), u"abc");
  // An empty result matches no expected type and gives the mismatch text instead of a number.
  EXPECT_EQ(FormatAnyValue(LuaResult{}, 0, s), u"type?");
  // Result texts are cut at 127 units, here from 300.
  EXPECT_EQ(FormatAnyValue(std::string(300, 'x'), 6, s).size(), 127u);
}
