// The measurement settings: every setting's default, the ends of its range and a value of
// the wrong type, read from a real settings key; the writer's layout; a round trip.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "measure/kind_styles.h"
#include "measure/line2.h"
#include "measure/measurement.h"
#include "measure/result_sheet.h"
#include "measure/style_defaults.h"
#include "settings_store.h"

using namespace lumavist::measure;
using platform::RegType;
using platform::RegValue;

namespace {

// A menu font of 12 pixels (9 points) at 96 dpi.
ScreenMetrics Screen() { return ScreenMetrics{96, 96, -12, "Menu Face"}; }

// A fresh state after the defaults and one reading of the key.
struct Loaded {
  // Both members are already constructed when this body runs, so the callback can count into
  // fontRebuilds. A test that wants particular stored values has to put them in the key before it
  // constructs a Loaded.
  explicit Loaded(const SettingsKey& key) {
    // The screen metrics enter the state only through this call. The load below is not given them,
    // so defaults taken from the menu font, such as a text height of -24 or the face name, must be
    // in place before it runs.
    ResetStyleDefaults(state.styles, Screen());
    LoadStyleDefaults(key, state.styles, state, [this] { ++fontRebuilds; });
  }
  // The value of the named setting, as a number.
  std::int64_t Number(const std::string& name) {
    // Joins the three field lists into one that can be searched by name. Each field's target is a
    // pointer into this object's own state, so the lookup sees the values as loaded and no longer
    // needs the key.
    auto fields = StyleGroupFields(state.styles);
    for (auto& f : LeadingGlobalFields(state.styles, state)) fields.push_back(f);
    for (auto& f : TrailingGlobalFields(state.styles, state)) fields.push_back(f);
    for (const SettingField& f : fields) {
      if (f.name != name) continue;
      // The target is a variant of pointers to differently typed settings, and the visitor brings
      // them to one signed 64-bit number so that one table can hold the expectations for numbers,
      // flags, colours and masks.
      return std::visit(
          [](auto* p) -> std::int64_t {
            using T = std::remove_pointer_t<decltype(p)>;
            // Text has no number to compare. The value returned here matches no expectation in the
            // tables, so a row that named a text setting by mistake would fail.
            if constexpr (std::is_same_v<T, std::string>) {
              return -999999;
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
              return *p;
            } else {
              // Unsigned values are widened without a sign, so a colour or mask compares as
              // written in hex. A bool gives 0 or 1, which is why a stored 5 for Auto_Name is
              // expected to read as 1.
              return static_cast<std::int64_t>(*p);
            }
          },
          f.target);
    }
    // ADD_FAILURE records the failure without ending the test, so the remaining rows are still
    // checked after a misspelt name.
    ADD_FAILURE() << "no setting " << name;
    return -1;
  }
  MeasureState state;
  int fontRebuilds = 0;
};

// The cast wraps negatives modulo 2^32: D(-3) stores 0xFFFFFFFD. "Decimal" is expected to read
// that as 0, the low end of its range, while SCALEBAR_fontsizePercent reads D(-1) as 400, its high
// end. Signed and unsigned settings therefore differ here.
RegValue D(std::int64_t v) { return RegValue::Dword(static_cast<std::uint32_t>(v)); }
RegValue Q(std::uint64_t v) { return RegValue::Qword(v); }
RegValue S(const char* v) { return RegValue::String(v); }

// One trial: the value put into the key and the number the setting must have after loading.
struct Stored {
  RegValue value;
  std::int64_t reads;
};
// A setting with its default and its trials. The name is either a literal or, for names put
// together at run time, a string the row owns, since a pointer into a temporary string would
// dangle.
struct Row {
  const char* literal;
  std::int64_t byDefault;
  std::vector<Stored> stored;
  std::string owned = {};
  std::string name() const { return literal ? literal : owned; }
};

// The pens, brushes and label masks of the style groups: colour, allowed label items
// (none: no mask), second pen, brush, and whether the pen's style and width are stored.
struct GroupRow {
  // One line of this struct stands for up to ten settings, which GroupRows() spells out by joining
  // the group's name, an underscore and the value's name.
  const char* name;
  std::uint32_t colour;
  // Bit numbers, not masks. {11, 1} allows 0x800 | 0x2 = 0x802, the value the POINT_labelMix row
  // expects when 0xFFFF is stored.
  std::vector<int> items;
  // The default of labelMix, made up of bits the item list allows: 0x300004 for VERTICALANY is
  // bits 2, 20 and 21.
  std::uint64_t mask;
  // The flag styleWidth stands for both values together. ARROW stores a width but no style, so its
  // flag is false and its width has a row of its own in Rows().
  bool pen2, brush, styleWidth;
};
const std::vector<GroupRow> kGroupRows = {
    {"POINT", 0xFF3E00, {11, 1}, 0x2, false, false, false},
    {"ANGLE", 0x00FFFF, {11, 8}, 0x100, false, false, true},
    {"ANGLE4P", 0x00FFFF, {11, 8}, 0x100, false, false, true},
    {"ARC", 0x00FFD2, {11, 2, 7, 6, 8}, 0x4, false, false, true},
    {"ANNULUS", 0x00C0C0, {11, 9, 3, 7, 6, 19}, 0x80, false, true, true},
    {"TWOCIRCLE", 0x00C026, {11, 4, 19}, 0x10, false, true, true},
    {"PROFILEDEGREE", 0x605078, {11, 16}, 0x10000, false, false, true},
    {"FLATNESSRATIO", 0x60C060, {11, 18}, 0x40000, false, false, true},
    {"CIRCLEHOLLOWNESS", 0x6078FF, {11, 17}, 0x20000, false, false, true},
    {"POLYHOLLOWNESS", 0x5050C0, {11, 17}, 0x20000, false, false, true},
    {"NCR", 0xFFFF80, {11, 23}, 0x800000, false, false, true},
    {"PARALLEL", 0xC000FF, {11, 4}, 0x10, true, false, true},
    {"PARALLEL4", 0x800080, {11, 4}, 0x10, true, false, true},
    {"PARALLEL3", 0x8000FF, {11, 4}, 0x10, false, false, true},
    {"PARALLELANY", 0x800080, {11, 21, 22, 20}, 0x300000, true, false, true},
    {"VERTICAL", 0x008000, {11, 2}, 0x4, true, false, true},
    {"VERTICALANY", 0x008000, {11, 2, 21, 22, 20}, 0x300004, true, false, true},
    {"RECTANGLE", 0x805000, {11, 9, 3, 10, 19}, 0x200, false, true, true},
    {"ELLIPSE", 0x0042FF, {11, 9, 3, 5, 12, 19}, 0x20, false, true, true},
    {"CIRCLE", 0x00C0C0, {11, 9, 3, 7, 6, 19}, 0x80, false, true, true},
    {"LINE", 0x0000FF, {11, 2}, 0x4, false, false, true},
    {"LINE3P", 0x0000FF, {11, 2}, 0x4, false, false, true},
    {"ARROW", 0x0000FF, {}, 0, false, false, false},
    {"POLY", 0x508000, {11, 9, 3, 19}, 0x200, false, true, true},
    {"POLY2", 0x508000, {11, 9, 3, 19}, 0x200, false, false, true},
    {"CURVE1", 0x508000, {11, 2}, 0x4, false, false, true},
    {"CURVE2", 0x508000, {11, 14, 13, 15}, 0x4000, false, false, true},
    {"LINEMULTI", 0x508000, {11, 14, 13, 15}, 0x2000, false, false, true},
};

// Turns the group table into rows, adding the second pen, brush and mask rows only where a group
// has them.
std::vector<Row> GroupRows() {
  std::vector<Row> rows;
  for (const GroupRow& g : kGroupRows) {
    const std::string p = std::string(g.name) + "_";
    // The literal is left null so that name() falls back to the owned string, which is filled in
    // after the row is in the vector.
    auto add = [&](const std::string& n, std::int64_t def, std::vector<Stored> cases) {
      rows.push_back(Row{nullptr, def, std::move(cases)});
      rows.back().owned = p + n;
    };
    add("logpen.lopnColor", g.colour, {{D(0x010203), 0x010203}});
    if (g.styleWidth) {
      // An invalid style or width falls back to the default and is not moved to the nearest end: 4
      // is kept, 5 reads as 0. Compare LINE_arrow1, where 9 becomes 5.
      add("logpen.lopnStyle", 0, {{D(4), 4}, {D(5), 0}, {D(-1), 0}});
      add("logpen.lopnWidth.x", 0, {{D(8), 8}, {D(9), 0}, {D(-1), 0}});
    }
    if (g.pen2) {
      add("blogpenx", 1, {{D(0), 0}});
      add("logpenx.lopnColor", g.colour, {{D(0x010203), 0x010203}});
      // The default here is 2, so 5 and -1 reading as 2 shows that the fallback is the setting's
      // own default and not zero.
      add("logpenx.lopnStyle", 2, {{D(1), 1}, {D(4), 4}, {D(5), 2}, {D(-1), 2}});
      add("logpenx.lopnWidth.x", 0, {{D(8), 8}, {D(9), 0}});
    }
    if (g.brush) {
      // Any nonzero number switches a flag on, so 2 reads as 1.
      add("bBrush", 0, {{D(2), 1}});
      add("logbrush.lbColor", 0xC0C0C0, {{D(5), 5}});
    }
    if (!g.items.empty()) {
      // Collects the mask of allowed bits. For ARC, bits 11, 2, 7, 6 and 8 give 0x800 + 0x4 + 0x80
      // + 0x40 + 0x100 = 0x9C4. The trial with a DWORD of 0x800 names an allowed item in the wrong
      // registry type, so it must read as the default mask.
      std::uint64_t allowed = 0;
      for (int item : g.items) allowed |= std::uint64_t{1} << item;
      // Every bit stored: only the allowed items stay; 0 stays 0.
      add("labelMix", static_cast<std::int64_t>(g.mask),
          {{Q(~std::uint64_t{0}), static_cast<std::int64_t>(allowed)}, {Q(0), 0}, {D(0x800), static_cast<std::int64_t>(g.mask)}});
    }
  }
  return rows;
}

// Every setting with the default of its table and what stored values read as. Every row
// also tries a text value and a binary value, which must read as the default.
const std::vector<Row>& Rows() {
  // Built once, on the first call, and then shared by reference, because the tests walk the table
  // repeatedly. The inner vector named rows hides the static one while the lambda runs.
  static const std::vector<Row> rows = [] {
  std::vector<Row> rows = GroupRows();
  // Covers settings outside the group pattern and rules that differ by setting. Some values count
  // by their low byte only: 0x103 for ANGLE4P_arrow is 3, cut to 2. A text height keeps its sign
  // when its size lies in 4..144 and otherwise becomes -4 or -144, so 2 reads as -4. A nonzero
  // mask without an allowed bit gets a single item, which need not be the default: 4 for
  // PARALLELANY reads as 0x200000, not 0x300000.
  const std::vector<Row> own = {
      // Global settings.
      {"Decimal", 2, {{D(-3), 0}, {D(0), 0}, {D(6), 6}, {D(9), 6}}},
      {"Cursor", 0, {{D(-1), 0}, {D(3), 3}, {D(7), 3}}},
      {"Label_FontSize", 11, {{D(2), 4}, {D(4), 4}, {D(144), 144}, {D(500), 144}, {D(-5), 4}}},
      {"Label_Color", 0x0000FF, {{D(0x123456), 0x123456}}},
      {"Auto_Name", 1, {{D(0), 0}, {D(5), 1}}},
      {"DrawSize_Unit", 1, {{D(0), 0}}},
      {"DrawSize_Space", 0, {{D(2), 1}}},
      {"ShowAllAngle", 0, {{D(1), 1}}},
      {"HideMoving", 0, {{D(1), 1}}},
      {"ShowSubobj", 1, {{D(0), 0}}},
      {"StaCount", 0, {{D(1), 1}}},
      {"StaMean", 0, {{D(1), 1}}},
      {"StaPopulation", 0, {{D(1), 1}}},
      {"StaMax", 0, {{D(1), 1}}},
      {"StaMin", 0, {{D(1), 1}}},
      {"StaSample", 0, {{D(1), 1}}},
      // Groups.
      {"POINT_logpen.lopnColor", 0xFF3E00, {{D(0x010203), 0x010203}}},
      {"POINT_len", 8, {{D(1000), 1000}}},
      {"POINT_labelMix", 0x2, {{Q(0xFFFF), 0x802}, {D(0x800), 0x2}, {Q(0), 0}}},
      {"ANGLE_labelMix", 0x100, {{Q(0x101), 0x100}}},
      {"ANGLE_Marker", 0, {{D(77), 77}}},
      {"ANGLE4P_arrow", 0, {{D(0x101), 1}, {D(0x103), 2}, {D(2), 2}}},
      {"ANGLE4P_Marker", 0, {{D(3), 3}}},
      {"ARC_labelMix", 0x4, {{Q(0xFFFFFF), 0x9C4}}},
      {"ANNULUS_bBrush", 0, {{D(3), 1}}},
      {"ANNULUS_logbrush.lbColor", 0xC0C0C0, {{D(0x0A0B0C), 0x0A0B0C}}},
      {"TWOCIRCLE_labelMix", 0x10, {{Q(0xFFFFFF), 0x80810}}},
      {"PARALLEL_blogpenx", 1, {{D(0), 0}}},
      {"PARALLEL_logpenx.lopnStyle", 2, {{D(1), 1}, {D(4), 4}, {D(5), 2}, {D(-1), 2}}},
      {"PARALLEL_logpenx.lopnWidth.x", 0, {{D(8), 8}, {D(9), 0}}},
      {"PARALLELANY_cumulative", 0, {{D(9), 9}}},
      {"PARALLELANY_labelMix", 0x300000, {{Q(4), 0x200000}, {Q(0xFFFFFF), 0x700800}}},
      {"VERTICALANY_labelMix", 0x300004, {{Q(4), 0x200000}}},
      {"RECTANGLE_bCross", 0, {{D(1), 1}}},
      {"CIRCLE_bDiameter", 1, {{D(0), 0}}},
      {"CIRCLE_bCenterCross", 0, {{D(1), 1}}},
      {"CIRCLE_labelpos", 0, {{D(1), 1}, {D(0x101), 1}, {D(2), 0}}},
      {"LINE_arrow1", 0, {{D(9), 5}, {D(-1), 0}, {D(5), 5}}},
      {"LINE_arrow2", 0, {{D(9), 5}, {D(-1), 0}}},
      {"LINE_midpoint", 0, {{D(7), 7}}},
      {"LINE_auxiliary", 0, {{D(7), 7}}},
      {"LINE3P_arrow", 0, {{D(5), 2}, {D(-1), 0}}},
      {"ARROW_logpen.lopnWidth.x", 0, {{D(3), 3}, {D(9), 0}}},
      {"ARROW_arrow", 0, {{D(3), 1}, {D(-2), 0}}},
      {"POLY_Random_Connection", 4, {{D(2), 3}, {D(3), 3}, {D(10), 10}, {D(11), 10}}},
      {"POLY_logpen.lopnStyle", 0, {{D(7), 0}, {D(3), 3}}},
      {"POLY_logpen.lopnWidth.x", 0, {{D(9), 0}, {D(8), 8}}},
      {"POLY_bConnectionPoint", 0, {{D(1), 1}}},
      {"CURVE1_bConnectionPoint", 1, {{D(0), 0}}},
      {"CURVE2_bConnectionPoint", 1, {{D(0), 0}}},
      {"ELLIPSE_bCross", 0, {{D(9), 1}}},
      {"LINE_labelpos", 0, {{D(1), 1}, {D(2), 0}, {D(0x100), 0}}},
      {"LINEMULTI_labelpos", 0, {{D(0x201), 1}, {D(-1), 0}}},
      {"CURVE2_labelMix", 0x4000, {{Q(2), 0x4000}, {Q(0x2000), 0x2000}}},
      {"CURVE2_labelpos", 0, {{D(1), 1}}},
      {"LINEMULTI_labelMix", 0x2000, {{Q(2), 0x4000}}},
      // Scale bar.
      {"SCALEBAR_logpen.lopnWidth.x.Percent", 100, {{D(20), 100}, {D(25), 25}, {D(400), 400}, {D(401), 100}}},
      {"SCALEBAR_logpen.lopnColor", 0x0000FF, {{D(0x010203), 0x010203}}},
      {"SCALEBAR_fontsizePercent", 100, {{D(20), 25}, {D(400), 400}, {D(500), 400}, {D(-1), 400}}},
      {"SCALEBAR_color", 0x0000FF, {{D(0x010203), 0x010203}}},
      {"SCALEBAR_bkcolor", 0xFFFFFF, {{D(0x010203), 0x010203}}},
      {"SCALEBAR_bkmode", 1, {{D(0), 0}}},
      {"SCALEBAR_mag", 0, {{D(1), 1}}},
      {"SCALEBAR_hstyle", 1, {{D(0), 0}, {D(2), 2}, {D(9), 9}}},
      {"SCALEBAR_fnWeight", 0, {{D(1), 1}, {D(5), 2}, {D(-1), 2}}},
      {"SCALEBAR_rotate", 0, {{D(-1), 0}, {D(3), 3}, {D(4), 3}}},
      // Text.
      {"TEXT_bPen", 0, {{D(1), 1}}},
      {"TEXT_logpen.lopnColor", 0x800000, {{D(0x010203), 0x010203}}},
      {"TEXT_logpen.lopnWidth.x", 0, {{D(8), 8}, {D(9), 0}}},
      {"TEXT_bBrush", 0, {{D(4), 1}}},
      {"TEXT_logpen.lopnStyle", 0, {{D(4), 4}, {D(5), 0}}},
      {"TEXT_logbrush.lbColor", 0xC0C0C0, {{D(0x010203), 0x010203}}},
      {"TEXT_logfont.lfHeight", -24, {{D(2), -4}, {D(-200), -144}, {D(20), 20}, {D(-3), -4}, {D(145), -144}}},
      {"TEXT_logfont.lfWeight", 400, {{D(600), 400}, {D(700), 700}}},
      {"TEXT_logfont.lfItalic", 0, {{D(0x101), 1}}},
      {"TEXT_color", 0x0000FF, {{D(0x010203), 0x010203}}},
      {"TEXT_format", 1, {{D(0), 0}, {D(2), 2}, {D(3), 1}, {D(-1), 1}}},
  };
  // Some names, such as POINT_logpen.lopnColor, now stand in the table twice. Both rows are tried,
  // so their defaults have to agree.
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
  }();
  return rows;
}

}  // namespace

TEST(MeasureSettings, EverySettingDefaultRangeEndsAndWrongType) {
  measuretest::SettingsStore store;
  {
    // With an empty key the load has nothing to apply, so this checks the default column of the
    // table by itself.
    Loaded empty(store.key);
    for (const Row& row : Rows()) EXPECT_EQ(empty.Number(row.name()), row.byDefault) << row.name() << " default";
    // The callback is expected exactly once per load, even when the key holds no font setting.
    EXPECT_EQ(empty.fontRebuilds, 1);
  }
  for (const Row& row : Rows()) {
    std::vector<Stored> cases = row.stored;
    // The text "7" and the four bytes of a little-endian 7 would both pass for a number if the
    // type were ignored; POINT_len would then read 7 instead of its default 8.
    cases.push_back({S("7"), row.byDefault});
    cases.push_back({RegValue::Binary({7, 0, 0, 0}), row.byDefault});
    for (const Stored& c : cases) {
      // One value is in the key at a time. It is removed right after loading, so a later row
      // cannot be affected by it, and the comparison works on the loaded state alone.
      store.Set(row.name(), c.value);
      Loaded l(store.key);
      store.Remove(row.name());
      EXPECT_EQ(l.Number(row.name()), c.reads) << row.name() << " stored " << c.value.number << " type "
                                             << static_cast<int>(c.value.type);
    }
  }
}

TEST(MeasureSettings, EverySettingIsInTheTable) {
  // The table above names every value the writer writes, apart from the face name and the
  // column layout, which have tests of their own.
  measuretest::SettingsStore store;
  // The styles are not reset here because only the names of the written values matter to this
  // test.
  MeasureState state;
  std::vector<std::string> written;
  for (const auto& [name, v] : StyleDefaultValues(state.styles, state, std::nullopt)) written.push_back(name);
  for (const Row& row : Rows()) {
    // A name can be missing from the list for two good reasons: an earlier row with the same name
    // has already struck it out, or the setting is read but not written here, as HideMoving is.
    auto it = std::find(written.begin(), written.end(), row.name());
    if (it != written.end()) written.erase(it);
  }
  // Erasing keeps the order, so what is left must also appear in writing order. A newly written
  // setting without a row in Rows() shows up here.
  EXPECT_EQ(written, (std::vector<std::string>{"TEXT_logfont.lfFaceName", "MeasureListOrder", "MeasureListVisible",
                                               "MeasureListWidth"}));
}

TEST(MeasureSettings, MenuFontDefaultsAndFaceName) {
  measuretest::SettingsStore store;
  // The first case is 12 pixels at 96 dpi, 12 * 72 / 96 = 9 points, and 125 % of that is 11.25,
  // kept as 11. The third is 12 points, giving 15. The text height is doubled with its sign, so a
  // menu font of +15 gives +30.
  struct Case {
    ScreenMetrics screen;
    std::int32_t labelFontSize;
    std::int32_t textHeight;
  };
  // 125 % of the menu font's size in points, twice its height for the text.
  for (const Case& c : {Case{{96, 96, -12, "A"}, 11, -24}, Case{{144, 144, -18, "B"}, 11, -36},
                        Case{{96, 96, -16, "C"}, 15, -32}, Case{{120, 120, 15, "D"}, 11, 30}}) {
    MeasureState state;
    ResetStyleDefaults(state.styles, c.screen);
    EXPECT_EQ(state.styles.labelFontSize, c.labelFontSize) << c.screen.menuFace;
    EXPECT_EQ(state.styles.text.height, c.textHeight) << c.screen.menuFace;
    EXPECT_EQ(state.styles.text.face, c.screen.menuFace);
  }
  // An empty optional means the value is absent from the key, which is a different case from an
  // empty string; both end with the menu face.
  struct FaceCase {
    std::optional<RegValue> stored;
    std::string reads;
  };
  // A Windows LOGFONT face name has 32 places including the terminator, so 40 characters are cut
  // to 31.
  const std::string longName(40, 'x');
  for (const FaceCase& c : {FaceCase{std::nullopt, "Menu Face"}, FaceCase{S(""), "Menu Face"},
                            FaceCase{D(5), "Menu Face"}, FaceCase{S("Serif"), "Serif"},
                            FaceCase{S(longName.c_str()), std::string(31, 'x')}}) {
    // Clearing first matters for the case without a value, which would otherwise read the face
    // stored by the case before.
    store.Clear();
    if (c.stored) store.Set("TEXT_logfont.lfFaceName", *c.stored);
    Loaded l(store.key);
    EXPECT_EQ(l.state.styles.text.face, c.reads);
  }
}

TEST(MeasureSettings, OlderTickStyleAndNamesWithoutCase) {
  measuretest::SettingsStore store;
  // The older value has the opposite sense: nohstyle 1 reads as tick style 0, and 0 as 1. It
  // counts only when hstyle is absent, so 2 and 1 stored together read as 2. With neither stored
  // the default 1 remains.
  struct Case {
    std::optional<std::uint32_t> hstyle, nohstyle;
    std::int32_t reads;
  };
  for (const Case& c : {Case{std::nullopt, 1u, 0}, Case{std::nullopt, 0u, 1}, Case{std::nullopt, std::nullopt, 1},
                        Case{2u, 1u, 2}}) {
    store.Clear();
    // The name is stored in lower case, while the settings table spells it SCALEBAR_hstyle. If
    // case counted, the last case would find only nohstyle and read 0 instead of 2.
    if (c.hstyle) store.Set("scalebar_hstyle", D(*c.hstyle));  // the writer's spelling
    if (c.nohstyle) store.Set("SCALEBAR_nohstyle", D(*c.nohstyle));
    Loaded l(store.key);
    EXPECT_EQ(l.state.styles.scaleBar.tickStyle, c.reads);
  }
}

TEST(MeasureSettings, WriterLayoutIsPinned) {
  MeasureState state;
  ResetStyleDefaults(state.styles, Screen());
  const auto values = StyleDefaultValues(state.styles, state, std::nullopt);
  std::vector<std::string> names;
  for (const auto& v : values) names.push_back(v.first);
  // The first groups, value by value, in writing order.
  const std::vector<std::string> head = {
      "POINT_logpen.lopnColor", "POINT_len", "POINT_labelMix", "ANGLE_logpen.lopnColor", "ANGLE_logpen.lopnStyle",
      "ANGLE_logpen.lopnWidth.x", "ANGLE_labelMix", "ANGLE_Marker", "ANGLE4P_logpen.lopnColor",
      "ANGLE4P_logpen.lopnStyle", "ANGLE4P_logpen.lopnWidth.x", "ANGLE4P_labelMix", "ANGLE4P_arrow",
      "ANGLE4P_Marker"};
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
  // Gives the position of a name in writing order, or names.size() when it is not there.
  const auto at = [&](const std::string& n) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), n) - names.begin());
  };
  // Second pens come first in their groups; the later groups write style, width, colour.
  EXPECT_LT(at("PARALLELANY_cumulative"), at("PARALLELANY_blogpenx"));
  // The distance of four leaves room for blogpenx and the three logpenx values, with the main
  // pen's colour directly behind them.
  EXPECT_EQ(at("PARALLEL_blogpenx") + 4, at("PARALLEL_logpen.lopnColor"));
  EXPECT_EQ(at("RECTANGLE_logpen.lopnStyle") + 2, at("RECTANGLE_logpen.lopnColor"));
  EXPECT_EQ(at("CIRCLE_bDiameter") + 1, at("CIRCLE_bCenterCross"));
  EXPECT_EQ(at("POLY_Random_Connection") + 1, at("POLY_logpen.lopnStyle"));
  EXPECT_EQ(at("ARROW_logpen.lopnWidth.x") + 1, at("ARROW_logpen.lopnColor"));
  // The tail: scale bar, text, globals in their writing order, the column layout.
  const std::vector<std::string> tail = {"TEXT_color", "TEXT_format", "Decimal", "ShowAllAngle", "DrawSize_Unit",
                                         "DrawSize_Space", "Label_FontSize", "Label_Color", "Auto_Name", "Cursor",
                                         "MeasureListOrder", "MeasureListVisible", "MeasureListWidth"};
  EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(tail.size()), names.end()), tail);
  // Ten scale bar values, from the pen percentage to the rotation, stand between these two
  // positions.
  EXPECT_EQ(at("SCALEBAR_logpen.lopnWidth.x.Percent") + 10, at("TEXT_bPen"));
  EXPECT_EQ(std::count(names.begin(), names.end(), "HideMoving"), 0) << "written at once, not at exit";
  // Types: masks as QWORDs, the face as text, the layout as 512-byte blobs, the rest DWORDs.
  for (const auto& [name, v] : values) {
    if (name.ends_with("_labelMix")) {
      EXPECT_EQ(v.type, RegType::Qword) << name;
    } else if (name == "TEXT_logfont.lfFaceName") {
      EXPECT_EQ(v, S("Menu Face"));
    } else if (name.starts_with("MeasureList")) {
      EXPECT_EQ(v.type, RegType::Binary);
      EXPECT_EQ(v.bytes.size(), 512u);
    } else {
      EXPECT_EQ(v.type, RegType::Dword) << name;
    }
  }
  // A new or dropped setting changes this count, and then the table in Rows() needs the same
  // change.
  EXPECT_EQ(names.size(), 196u);
}

TEST(MeasureSettings, SavedSettingsReadBackAndTheFlagsStaySeparate) {
  measuretest::SettingsStore store;
  MeasureState a;
  ResetStyleDefaults(a.styles, Screen());
  // Every field a value other than its default that its rule keeps.
  StyleGroup& circle = a.styles.groups[kStyleCircle];
  // The two circle flags get opposite values, each the reverse of its default, so that mixing them
  // up would show.
  circle.diameter = false;
  circle.centreCross = true;
  circle.labelPos = 1;
  // Colour, style, width. The order matters because 7 is a valid width but not a valid style,
  // which ends at 4.
  circle.pen = Pen{0x112233, 3, 7};
  a.styles.groups[kStyleLine].arrow1 = 4;
  a.styles.groups[kStyleLine].arrow2 = 5;
  // Bits 21 and 11, both allowed for this group. A disallowed bit would be dropped on loading and
  // the comparison would fail.
  a.styles.groups[kStyleParallelAny].labelMix = 0x200800;
  a.styles.groups[kStyleParallel].auxPen = Pen{0x445566, 4, 2};
  a.styles.groups[kStylePoly].randomConnection = 9;
  a.styles.scaleBar.tickStyle = 2;
  a.styles.text.face = "Serif";
  a.styles.text.height = -30;
  a.styles.text.weight = 700;
  a.styles.showAllAngle = true;
  a.styles.drawSizeSpace = true;
  a.styles.autoName = false;
  a.styles.labelFontSize = 144;
  a.lengthDecimals = 5;
  a.session.labelColor = 0x00ABCDEF;
  std::int32_t hair = 2;
  // Passing a pointer sets the cursor style; the null pointer further down only asks for the
  // current one.
  a.ExchangeCursorStyle(&hair);
  ASSERT_TRUE(SaveStyleDefaults(&store.key, a.styles, a, std::nullopt));
  // Looks at the stored values by name. A writer and a reader that swapped the two flags in the
  // same way would still pass the round trip below.
  EXPECT_EQ(store.Get("CIRCLE_bDiameter"), D(0));
  EXPECT_EQ(store.Get("CIRCLE_bCenterCross"), D(1));

  // Loading starts from fresh defaults, so the changed values can reach this state only through
  // the key. Comparing the whole styles object also covers the settings left alone.
  Loaded b(store.key);
  EXPECT_EQ(b.state.styles, a.styles);
  EXPECT_EQ(b.state.lengthDecimals, 5);
  EXPECT_EQ(b.state.session.labelColor, 0x00ABCDEFu);
  EXPECT_EQ(b.state.ExchangeCursorStyle(nullptr), 2);

  // Without a key nothing is written.
  EXPECT_FALSE(SaveStyleDefaults(nullptr, a.styles, a, std::nullopt));
}

TEST(MeasureSettings, DecimalFormatsByDecimals) {
  using F = std::array<std::string, 4>;
  // The four formats are one number, a pair in brackets, a bare pair, and one number followed by a
  // comma and a space.
  EXPECT_EQ(DecimalFormats(0), (F{"%.0f", "(%.0f, %.0f)", "%.0f, %.0f", "%.0f, "}));
  EXPECT_EQ(DecimalFormats(2), (F{"%.2f", "(%.2f, %.2f)", "%.2f, %.2f", "%.2f, "}));
  EXPECT_EQ(DecimalFormats(6), (F{"%.6f", "(%.6f, %.6f)", "%.6f, %.6f", "%.6f, "}));
}

// The property grid's default colours of the line kinds: the main pen from each subtype's
// family, the auxiliary pen from the family's auxiliary pen (the ratio subtypes from the
// parallel pair's).
TEST(MeasureSettings, LineKindRowDefaultColours) {
  StyleDefaults styles;
  ResetStyleDefaults(styles, Screen());
  // Four different colours, so a colour taken from the wrong family or the wrong pen cannot match
  // by chance.
  styles.groups[kStyleVertical].pen.color = 0x000101;
  styles.groups[kStyleVertical].auxPen.color = 0x000202;
  styles.groups[kStyleParallel].auxPen.color = 0x000303;
  styles.groups[kStyleVerticalAny].auxPen.color = 0x000404;
  // Kinds 11 and 18 take the vertical family's auxiliary pen, 10 and 35 the parallel one, and 41
  // that of the vertical-any family.
  const struct {
    std::int32_t kind, row;
    std::uint32_t colour;
  } table[] = {{11, kRowPenColour, 0x000101}, {11, kRowAuxPenColour, 0x000202}, {18, kRowAuxPenColour, 0x000202},
               {10, kRowAuxPenColour, 0x000303}, {35, kRowAuxPenColour, 0x000303}, {41, kRowAuxPenColour, 0x000404}};
  for (const auto& c : table) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(KindRowDefaultColour(styles, c.kind, c.row), std::optional<std::uint32_t>(c.colour));
  }
}
