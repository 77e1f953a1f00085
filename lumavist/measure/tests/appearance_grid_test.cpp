// The default-appearance grid: what it shows of the stores, what Defaults puts in it, and
// what Apply writes back (clamps, refused prefixes, label choices of user measurements and
// object types, the refresh after a prefix change).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "measure/appearance_grid.h"
#include "measure/label_items.h"
#include "measure/measurement.h"
#include "measure/measurement_set.h"

using namespace lumavist::measure;
using Kind = AppearanceItemKind;

namespace {

// Stands in for the translation lookup. The brackets show in an expected caption which part went
// through the lookup and which was added as plain text, as in "<ids_arrow>1".
std::string Key(std::string_view key) { return "<" + std::string(key) + ">"; }

// Each test starts from a default state. The save callback writes no file: it only notes which
// definition file was requested, so tests can check both the set and the order of the writes.
struct AppearanceGridTest : ::testing::Test {
  MeasureState state;
  std::vector<DefinitionFile> written;
  AppearanceGridTest() {
    // The name carries the index of the label item, which lets a test read from an option's text
    // which bit of the label mask it stands for.
    for (std::int32_t i = 0; i < kLabelItemCount; ++i) state.labelItemNames[static_cast<std::size_t>(i)] = wxString::Format("item%d", i);
    state.saveDefinitionFile = [this](DefinitionFile f) { written.push_back(f); };
  }
  AppearanceGrid Grid() { return BuildAppearanceGrid(state, Key); }
  // Section numbers count from 1 while the grid counts from 0, so section 30 is g[29] and the
  // first object type is g[30]. The number is not checked against the size.
  static AppearanceSection& Section(AppearanceGrid& g, std::int32_t number) { return g[static_cast<std::size_t>(number - 1)]; }
};

// Counts repaint requests so that a test can tell one repaint from none or several.
struct CountingView : ViewHandle {
  int invalidated = 0;
  void Invalidate(bool) override { ++invalidated; }
};

}  // namespace

TEST_F(AppearanceGridTest, SectionsAndSubItemsFollowTheTable) {
  AppearanceGrid g = Grid();
  // The 30 fixed sections are always there, and each object type adds one more after them. The
  // default state has none.
  ASSERT_EQ(g.size(), 30u) << "no object types";
  const struct {
    std::int32_t number;
    const char* caption;
    std::vector<Kind> kinds;
  } cases[] = {
      {1, "<ids_point>", {Kind::Label, Kind::Number, Kind::Colour, Kind::NamePrefix}},
      {2, "<ids_line>", {Kind::Label, Kind::LabelPosition, Kind::Number, Kind::Colour, Kind::LineStyle, Kind::Arrow,
                         Kind::Arrow, Kind::Switch, Kind::Switch, Kind::NamePrefix}},
      {4, "<ids_line> (<ids_multicon>)", {Kind::Label, Kind::LabelPosition, Kind::Number, Kind::Colour, Kind::LineStyle,
                                          Kind::NamePrefix}},
      {8, "<ids_linea>", {Kind::Label, Kind::Number, Kind::Colour, Kind::LineStyle, Kind::Switch, Kind::Number,
                          Kind::Colour, Kind::LineStyle, Kind::Switch, Kind::NamePrefix}},
      {14, "<ids_circle>", {Kind::Label, Kind::LabelPosition, Kind::Number, Kind::Colour, Kind::LineStyle, Kind::Switch,
                            Kind::Colour, Kind::Switch, Kind::Switch, Kind::NamePrefix}},
      {20, "<ids_polygon> (<ids_randomcon>)", {Kind::Label, Kind::Number, Kind::Colour, Kind::LineStyle, Kind::NamePrefix}},
      {23, "<ids_scalebar>", {Kind::Number, Kind::Colour, Kind::Number, Kind::Choice, Kind::Colour, Kind::Switch,
                              Kind::Colour, Kind::Switch, Kind::Choice, Kind::Choice}},
      {24, "<ids_text>", {Kind::Switch, Kind::Number, Kind::Colour, Kind::LineStyle, Kind::Switch, Kind::Colour,
                          Kind::Font, Kind::Colour, Kind::Choice}},
      {25, "<ids_arrow>", {Kind::Number, Kind::Colour, Kind::Arrow}},
      {30, "<ids_phollowness>", {Kind::Label, Kind::Number, Kind::Colour, Kind::LineStyle, Kind::NamePrefix}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const AppearanceSection& s = Section(g, c.number);
    EXPECT_EQ(s.caption, c.caption);
    // Asserted before the loop, which reads both lists by the same index.
    ASSERT_EQ(s.items.size(), c.kinds.size());
    for (std::size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(s.items[i].kind, c.kinds[i]) << i;
  }
  // Captions of the row types, with the completed ones.
  EXPECT_EQ(Section(g, 2).items[5].caption, "<ids_arrow>1");
  // A section may hold the same row type twice. The captions then get a running number, so the two
  // arrow rows of a line can be told apart.
  EXPECT_EQ(Section(g, 2).items[6].caption, "<ids_arrow>2");
  EXPECT_EQ(Section(g, 23).items[0].caption, "<ids_linewidth>(%)");
  EXPECT_EQ(Section(g, 23).items[2].caption, "<ids_fontsize>(%)");
  // The choices for the scale bar rotation combine a plain number with the translated degree
  // symbol, so only the symbol is inside the brackets.
  EXPECT_EQ(Section(g, 23).items[8].options.front(), "0<ids_anglesym1>");
  EXPECT_EQ(Section(g, 1).items[3].caption, "<ids_namepre>");
  EXPECT_EQ(Section(g, 1).items[3].text, "Pt");
  // The label item offers the category's contents, ticked from the stored mask.
  const AppearanceItem& label = Section(g, 18).items[0];  // ellipse
  ASSERT_EQ(label.labelOptions.size(), 6u);
  // The options keep the order of their category and not the order of the bits: item 11 comes
  // before item 9. Code that turns an option into a mask bit must not use its position.
  EXPECT_EQ(label.labelOptions[0].text, "item11");
  EXPECT_EQ(label.labelOptions[1].text, "item9");
}

TEST_F(AppearanceGridTest, DefaultsThenApplyStoresEveryDefault) {
  // Every group first gets values that differ from the defaults. Otherwise a default that was
  // never stored would pass unnoticed, because the state already held it.
  for (StyleGroup& grp : state.styles.groups) {
    grp.pen = Pen{0x123456, 3, 5};
    grp.labelMix = 0;
    grp.auxPen = Pen{0x111111, 4, 6};
    grp.brushOn = true;
    grp.connectionPoints = false;
  }
  state.styles.scaleBar.rotate = 2;
  state.styles.scaleBar.tickStyle = 0;
  state.styles.text.format = 0;
  // The default text height and face are taken from the state and are not constants, so
  // recognisable values are set here and expected again at the end.
  state.screen.menuFontHeight = -13;
  state.styles.defaultFace = "Menu Face";
  // Replaces the default prefix "C". Resetting it is a real change, and this is why prefixChanged
  // is expected to be true below.
  ASSERT_TRUE(state.namePrefixes.SetNamePrefix(9, "Circ"));
  AppearanceGrid g = Grid();
  // Resetting fills the grid with the defaults, and the stores take them over only with the Apply
  // that follows. The grid is built after the state was altered, so it starts out showing the
  // altered values.
  ResetAppearanceGrid(g, state);
  const AppearanceApplyResult r = ApplyAppearanceGrid(g, state);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.prefixChanged);
  const StyleGroup& ellipse = state.styles.groups[kStyleEllipse];
  // The label mask has one bit for each item number. Bit 9 belongs to "item9", the second option
  // of the ellipse in the test above.
  EXPECT_EQ(ellipse.labelMix, std::uint64_t{1} << 9);
  EXPECT_EQ(ellipse.pen, (Pen{0x0042FF, 0, 0}));
  EXPECT_FALSE(ellipse.brushOn);
  EXPECT_EQ(ellipse.brushColor, 0xC0C0C0u);
  EXPECT_EQ(state.styles.groups[kStyleParallelAny].labelMix, (std::uint64_t{1} << 20) | (std::uint64_t{1} << 21));
  EXPECT_EQ(state.styles.groups[kStyleParallel].auxPen, (Pen{0xC000FF, 2, 0})) << "middle line dotted, kind colour";
  EXPECT_TRUE(state.styles.groups[kStyleParallel].auxPenOn);
  // Defaults differ between groups: connection points are on for this curve and off for the
  // polygon style, although both were switched off beforehand.
  EXPECT_TRUE(state.styles.groups[kStyleCurve1].connectionPoints);
  EXPECT_FALSE(state.styles.groups[kStylePoly].connectionPoints);
  EXPECT_EQ(state.styles.groups[kStylePoint].pointSize, 8u);
  EXPECT_EQ(state.styles.scaleBar.rotate, 0);
  EXPECT_EQ(state.styles.scaleBar.tickStyle, 1);
  EXPECT_EQ(state.styles.text.format, 1);
  EXPECT_EQ(state.styles.text.pen.color, 0x800000u);
  EXPECT_EQ(state.styles.text.height, -13);
  EXPECT_EQ(state.styles.text.weight, 400);
  EXPECT_EQ(state.styles.text.face, "Menu Face");
  EXPECT_EQ(state.namePrefixes.GetNamePrefix(9), "C");
  // Comparing the whole list also shows that nothing was saved twice. The object type file is
  // written only when there are object types.
  EXPECT_EQ(written, (std::vector<DefinitionFile>{DefinitionFile::LabelDefaults})) << "no object types: one file";
}

TEST_F(AppearanceGridTest, ValuesAreClampedAsTheyAreStored) {
  AppearanceGrid g = Grid();
  // Items count from 0 within a section. The values go into the grid unchecked, and the limits
  // take effect only in Apply. This first one is in range and must be stored unchanged.
  Section(g, 6).items[5].value = 7;     // PARALLEL middle-line width
  Section(g, 2).items[2].value = 12;    // LINE width, above 8
  Section(g, 23).items[8].value = 3;    // rotation 270
  Section(g, 23).items[9].value = 2;    // head style "half"
  // Seen as an unsigned number, -1 is larger than any option, so it ends at the highest one, 2,
  // and not at 0. The arrow value -4 below is treated as signed and ends at 0.
  Section(g, 23).items[3].value = -1;   // font weight: no option, compared unsigned
  Section(g, 24).items[8].value = 7;    // alignment above 2
  Section(g, 2).items[5].value = 9;     // line arrow 0..5
  // Only the low byte counts: 0x103 becomes 3, which is then limited to 2. Limiting the full
  // number would give the same result here, so the byte step shows only for values such as 0x100.
  Section(g, 12).items[4].value = 0x103;  // angle4p arrow: low byte, at most 2
  Section(g, 25).items[2].value = -4;   // arrow 0..1
  Section(g, 2).items[4].value = 6;     // line style 0..4
  Section(g, 2).items[1].value = 5;     // label position: only 1 counts
  ASSERT_TRUE(ApplyAppearanceGrid(g, state).ok);
  EXPECT_EQ(state.styles.groups[kStyleParallel].auxPen.width, 7);
  EXPECT_EQ(state.styles.groups[kStyleLine].pen.width, 8);
  // Apply also writes the limited value back into the grid, so the grid and the store agree
  // afterwards and a second Apply starts from the corrected number.
  EXPECT_EQ(Section(g, 2).items[2].value, 8) << "the item shows the stored value";
  EXPECT_EQ(state.styles.scaleBar.rotate, 3);
  EXPECT_EQ(state.styles.scaleBar.tickStyle, 2);
  EXPECT_EQ(state.styles.scaleBar.weight, 2u);
  EXPECT_EQ(state.styles.text.format, 2);
  EXPECT_EQ(state.styles.groups[kStyleLine].arrow1, 5);
  EXPECT_EQ(state.styles.groups[kStyleAngle4p].arrow1, 2);
  EXPECT_EQ(state.styles.groups[kStyleArrow].arrow1, 0);
  EXPECT_EQ(state.styles.groups[kStyleLine].pen.style, 4);
  EXPECT_EQ(state.styles.groups[kStyleLine].labelPos, 0);
  // Applying the same grid again is harmless: the prefixes match the stored ones, so no change is
  // reported.
  EXPECT_FALSE(ApplyAppearanceGrid(g, state).prefixChanged) << "no prefix changed";
}

// The limit is eight characters after trimming spaces at both ends. It counts characters and not
// bytes: the umlaut name is accepted although each of its letters takes two bytes in UTF-8. A name
// of spaces only is trimmed to nothing and refused like an empty one.
TEST_F(AppearanceGridTest, RefusedPrefixStopsWithEarlierSectionsApplied) {
  const struct {
    const char* text;
    bool ok;
    const char* refusal;
  } cases[] = {{"EightChr", true, ""}, {"  Vv  ", true, ""}, {"NineChars", false, "ids_nametolong"},
               {"   ", false, "ids_errnullname"}, {"", false, "ids_errnullname"}, {"Ääääääää", true, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A new state for each case, because a width or prefix stored by one case would hide what the
    // next one does.
    MeasureState fresh;
    fresh.labelItemNames = state.labelItemNames;
    AppearanceGrid g = BuildAppearanceGrid(fresh, Key);
    Section(g, 2).items[2].value = 3;   // LINE width, before
    // The prefix is the last item of its section. Section 10 is filed under prefix index 26, so
    // section numbers and prefix indices must not be mixed up.
    Section(g, 10).items.back().text = c.text;
    Section(g, 15).items[1].value = 6;  // ARC width, after
    const AppearanceApplyResult r = ApplyAppearanceGrid(g, fresh);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.refusalKey, c.refusal);
    // Sections are applied in order and a refusal does not undo the earlier ones, so the line
    // width is 3 in every case. The arc section comes after the refused one and keeps its old
    // width of 0.
    EXPECT_EQ(fresh.styles.groups[kStyleLine].pen.width, 3);
    EXPECT_EQ(fresh.styles.groups[kStyleArc].pen.width, c.ok ? 6 : 0);
    // What is stored is the trimmed text, so "  Vv  " becomes "Vv". The input is decoded as UTF-8
    // to compare the umlauts correctly.
    if (c.ok) EXPECT_EQ(fresh.namePrefixes.GetNamePrefix(26), wxString::FromUTF8(c.text).Strip(wxString::both));
    else EXPECT_EQ(r.section, 10);
  }
}

TEST_F(AppearanceGridTest, UserMeasurementsInLabelItemsAndObjectTypes) {
  // A reference into the state, so the checks after Apply read the stored definitions through the
  // same name.
  MeasureDefinitions& d = state.definitions;
  // The line setting covers the kinds 5 and 20. This is why g-col with kind 5 and g-user with kind
  // 20 are offered under one label item, while g-rect with kind 6 is not. The two entries also
  // hold the initial ticks.
  d.labelDefaults = std::vector<LabelSetting>{{"line", {5, 20}, {{"g-col", false}, {"g-user", true}}}};
  d.columns = std::vector<UserColumn>{{"uc-1", "Roughness", true}};
  d.measures = {
      {"g-col", 0, 5, false, "", 3, "", "", ""},          // filed under built-in column 3
      {"g-user", 0, 20, true, "", 0, "uc-1", "", ""},     // a user column
      {"g-none", 0, 5, false, "", 0, "", "", ""},         // no column at all: never offered
      {"g-rect", 0, 6, false, "", 3, "", "", ""},         // drawn for another kind
      {"g-type", 0, 0, false, "t-1", 4, "", "", ""},      // belongs to the object type
  };
  d.objectTypes = std::vector<ObjectType>{{"t-1", {{"name", 0}, {"g-type", 1}}, "Cell", {}, false}};
  AppearanceGrid g = Grid();
  ASSERT_EQ(g.size(), 31u);
  AppearanceItem& line = Section(g, 2).items[0];
  // The built-in contents come first and the user measurements follow, so options 2 and 3 are
  // g-col and g-user. The size is asserted before they are indexed.
  ASSERT_EQ(line.labelOptions.size(), 4u) << "two built-in contents and two user measurements";
  EXPECT_EQ(line.labelOptions[2].key, "g-col");
  // A measurement filed under a built-in column shows that column's translated title. One filed
  // under a user column shows the name the user gave it, without translation.
  EXPECT_EQ(line.labelOptions[2].text, "<" + std::string(BuiltinColumnTitleKey(3)) + ">");
  EXPECT_FALSE(line.labelOptions[2].ticked);
  EXPECT_EQ(line.labelOptions[3].text, "Roughness");
  EXPECT_TRUE(line.labelOptions[3].ticked);
  // The first index after the 30 fixed sections. Its caption is the object type's own name, its
  // first item offers the measures the type refers to, and its second is the switch for the
  // sub-label.
  AppearanceSection& type = g[30];
  EXPECT_EQ(type.caption, "Cell");
  ASSERT_EQ(type.items[0].labelOptions.size(), 2u);
  EXPECT_FALSE(type.items[0].labelOptions[0].ticked);
  EXPECT_TRUE(type.items[0].labelOptions[1].ticked);
  EXPECT_EQ(type.items[1].value, 0);

  // Every choice is set to the opposite of what is stored, except the type's own measurement,
  // which stays ticked. A value that was not written back would thus be noticed.
  line.labelOptions[2].ticked = true;
  line.labelOptions[3].ticked = false;
  type.items[0].labelOptions[0].ticked = true;
  type.items[1].value = 1;
  ASSERT_TRUE(ApplyAppearanceGrid(g, state).ok);
  // The entries keep their order and keys, and only the flags change.
  EXPECT_EQ((*d.labelDefaults)[0].entries, (std::vector<LabelEntry>{{"g-col", true}, {"g-user", false}}));
  const ObjectType& t = (*d.objectTypes)[0];
  EXPECT_EQ(t.measures, (std::vector<MeasureReference>{{"name", 1}, {"g-type", 1}}));
  EXPECT_TRUE(t.showSubLabel);
  // With an object type present both files are saved, the object types first.
  EXPECT_EQ(written, (std::vector<DefinitionFile>{DefinitionFile::ObjectTypes, DefinitionFile::LabelDefaults}));

  // Defaults tick every user measurement and every type option.
  ResetAppearanceGrid(g, state);
  EXPECT_TRUE(Section(g, 2).items[0].labelOptions[3].ticked);
  EXPECT_FALSE(Section(g, 2).items[0].labelOptions[0].ticked) << "the name is not a line default";
  EXPECT_TRUE(Section(g, 2).items[0].labelOptions[1].ticked);
  EXPECT_TRUE(g[30].items[0].labelOptions[0].ticked);
}

TEST_F(AppearanceGridTest, AChangedPrefixRepaintsEveryViewAndNothingElseDoes) {
  CountingView view;
  // The set attaches itself to the session when it is built. Apply receives only the state and
  // reaches the set and its view through that session.
  MeasurementSet set(state.session, &view, nullptr);
  // Cleared by hand so that a later true can only come from Apply.
  set.labelsDirty = false;
  AppearanceGrid g = Grid();
  // Applying an unchanged grid still stores every value, but without a new prefix it must cause
  // neither a repaint nor a rebuild of the labels.
  ASSERT_TRUE(ApplyAppearanceGrid(g, state).ok);
  EXPECT_EQ(view.invalidated, 0);
  EXPECT_FALSE(set.labelsDirty);
  // A prefix is part of the names shown in the image, so changing one marks the labels as outdated
  // and repaints the view exactly once.
  Section(g, 3).items.back().text = "Ln";
  ASSERT_TRUE(ApplyAppearanceGrid(g, state).prefixChanged);
  EXPECT_EQ(view.invalidated, 1);
  EXPECT_TRUE(set.labelsDirty);
}
