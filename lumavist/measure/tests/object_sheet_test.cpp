// Property rows of the object base and the point, the edit handlers, the user-measurement
// rows and label defaults, the label-id filters, the guide line, view points in image
// pixels, and the cells of a measurement-list row.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "measure/list_row_texts.h"
#include "measure/object_helpers.h"
#include "measure/point.h"
#include "measure/result_sheet.h"
#include "measure_fixtures.h"

namespace measuretest {
// Named apart: the tests of one program share a unity batch.
namespace object_sheet_test {
namespace {

// Cuts each UTF-16 unit to a char, so it suits the ASCII texts compared here and would mangle
// others.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// A box with an angle and segments the test sets.
class SheetKind : public CrossKind {
 public:
  // The 5 is the kind that the user-measure entries, the label defaults and kindDisplayName below
  // are matched against. It stays fixed, while the category can be changed through cat.
  explicit SheetKind(const IRect& r) : CrossKind(r, 5) {}
  bool GetAngle(double& v) const override {
    if (!angle) return false;
    v = *angle;
    return true;
  }
  bool GetSecondAngle(double& v) const override {
    if (!angle2) return false;
    v = *angle2;
    return true;
  }
  std::uint32_t GetSegmentCount() const override { return static_cast<std::uint32_t>(segments.size()); }
  // A NaN marks a segment that counts in GetSegmentCount but has no length. The index is tested
  // before the element is read, so -1 and an index past the end are refused as well.
  bool GetSegmentLength(std::int32_t i, double& v) const override {
    if (i < 0 || i >= std::int32_t(segments.size()) || std::isnan(segments[std::size_t(i)])) return false;
    v = segments[std::size_t(i)];
    return true;
  }
  // Divides the pixel width by the resolution: 10 pixels at 2 pixels per unit are 5.
  bool GetWidth(double& v) const override {
    v = std::abs(rect.right - rect.left) / PixelsPerUnit();
    return true;
  }
  std::int32_t GetCategory() const override { return cat; }
  std::optional<double> angle, angle2;
  std::vector<double> segments;
  std::int32_t cat = 3;
};

// Puts one SheetKind, 10 by 4 pixels, on the first layer of the set. Sizes read as whole pixels
// until Calibrate selects the second unit entry and gives a resolution.
struct SheetFixture : SetFixture {
  SheetFixture() {
    session.units = &units;
    units.ratios = {-1, 1.0};
    // Captures this and reads decimals at the time of the call, so a test may change the number of
    // places after construction. The fixture has to stay where it was built for the pointer to
    // hold.
    session.decimals = [this] { return decimals; };
    auto o = std::make_unique<SheetKind>(IRect{10, 20, 20, 24});
    // The plain pointer is taken before the move hands the object to the layer. The layer owns the
    // object from then on, and obj is good as long as the object stays there.
    obj = o.get();
    set->Layers()[0]->AddObject(std::move(o));
    set->SetImageBounds({0, 0, 100, 80});
    // Drops the events raised while setting up, so that a test sees those of its own actions.
    Forget();
  }
  void Calibrate(double pixelsPerUnit) {
    units.current = 1;
    set->SetResolution(pixelsPerUnit);
    Forget();
  }
  FixedUnits units;
  std::int32_t decimals = 2;
  SheetKind* obj = nullptr;
};

// Joins caption and value as "caption=value" in row order. Type and object of a row are not
// included, so tests that care about them look at textRows directly.
std::vector<std::string> Values(const ResultSheet& s) {
  std::vector<std::string> out;
  for (const TextRow& r : s.textRows) out.push_back(Narrow(r.caption) + "=" + Narrow(r.value));
  return out;
}

TEST(ResultSheetRows, WidthAndHeightInPixelsOrUnits) {
  SheetFixture f;
  ResultSheet s(kSheetValues);
  f.obj->AddWidthRow(s);
  f.obj->AddHeightRow(s);
  EXPECT_EQ(Values(s), (std::vector<std::string>{"ids_width=10", "ids_height=4"}));
  // At 2 pixels per unit the width 10 becomes 5.00 and the point (12, 7) becomes (6.00, 3.50). A
  // second sheet is used because rows add up in the sheet they are written to.
  f.Calibrate(2);
  ResultSheet c(kSheetValues);
  f.obj->AddWidthRow(c);
  f.obj->AddHeightRow(c);
  f.obj->AddCoordinateRow(c, u"at", {12, 7});
  f.obj->AddPointPairRow(c, u"pair", {3, 5});
  EXPECT_EQ(Values(c), (std::vector<std::string>{"ids_width=5.00", "ids_height=2.00", "at=(6.00, 3.50)",
                                                 "pair=(1.50, 2.50)"}));
  EXPECT_EQ(c.textRows[0].type, kTextWidth);
  // The row keeps the integer point type although its text now shows fractions.
  EXPECT_EQ(c.textRows[2].type, kTextIntPoint);
}

TEST(ResultSheetRows, SlopesAnglesAndMissingValues) {
  SheetFixture f;
  ResultSheet s(kSheetValues);
  // The slope is -y / x, as y grows downwards in the image: {2, -3} rises and gives 1.50, {4, 2}
  // falls and gives -0.50. With x at 0 there is no slope, and a level line has to read 0.00
  // without the minus sign that negating a floating zero would bring.
  struct Slope {
    IPoint v;
    const char* text;
  } const slopes[] = {{{5, 0}, "0.00"}, {{0, 5}, "ids_na"}, {{2, -3}, "1.50"}, {{4, 2}, "-0.50"}};
  for (const Slope& c : slopes) f.obj->AddSlopeRow(s, c.v);
  for (std::size_t i = 0; i < std::size(slopes); ++i) {
    EXPECT_EQ(Narrow(s.textRows[i].value), slopes[i].text);
    EXPECT_EQ(s.textRows[i].type, kTextSlope);
  }

  ResultSheet one(kSheetValues);
  f.obj->angle = std::numbers::pi / 2;
  f.obj->AddAngleValueRows(one);
  EXPECT_EQ(Values(one), (std::vector<std::string>{"ids_angle=90.00"}));

  // One row for each unit follows: radians, degrees and multiples of pi.
  f.session.showAllAngle = true;
  f.session.angleUnit = [] { return 2; };  // does not matter then
  ResultSheet all(kSheetValues);
  f.obj->AddAngleValueRows(all);
  EXPECT_EQ(Values(all), (std::vector<std::string>{"ids_angle (ids_angle0)=1.57", "ids_angle (ids_angle1)=90.00",
                                                   "ids_angle (ids_angle2)=0.50"}));
  // A second angle adds no rows of its own; both values share the text of each unit's row,
  // separated by a comma.
  f.obj->angle2 = std::numbers::pi;
  ResultSheet pair(kSheetValues);
  f.obj->AddAngleValueRows(pair);
  EXPECT_EQ(Narrow(pair.textRows[1].value), "90.00, 180.00");

  // The object offers none of these values, and each call still adds its row, with ids_na in place
  // of the number.
  ResultSheet missing(kSheetValues);
  f.obj->AddRadiusRow(missing);
  f.obj->AddDistanceRow(missing, u"gap");
  f.obj->AddHollownessRow(missing);
  EXPECT_EQ(Values(missing), (std::vector<std::string>{"ids_radius=ids_na", "gap=ids_na", "ids_hollowness=ids_na"}));
  // This row refers to the object itself through a pointer, so it must not be used after the
  // object is gone.
  f.obj->AddAngleObjectRow(missing);
  EXPECT_EQ(missing.textRows.back().object, f.obj);
  EXPECT_EQ(missing.textRows.back().type, kTextObjectAngle);
}

TEST(ResultSheetRows, SegmentAndVertexRows) {
  SheetFixture f;
  // The mean is 7.5 / 3 = 2.5. The deviation divides by the count less one: (2.25 + 0.25 + 4) / 2
  // = 3.25, whose root is 1.80; dividing by 3 would give 1.47.
  f.obj->segments = {1, 2, 4.5};
  struct Case {
    std::int32_t category;
    std::vector<std::string> rows;
  } const cases[] = {
      {17, {"n=3", "last=ids_na", "ids_avglength=2.50", "ids_starddev=1.80"}},
      {6, {"last=ids_na", "ids_avglength=2.50", "ids_starddev=1.80"}},  // no count row
  };
  for (const Case& c : cases) {
    f.obj->cat = c.category;
    ResultSheet s(kSheetValues);
    f.obj->AddSegmentCountRow(s, u"n");
    f.obj->AddLastSegmentRow(s, u"last");  // the test kind has no segment -1
    f.obj->AddMeanSegmentLengthRow(s, u"ids_avglength");
    f.obj->AddSegmentLengthStdDevRow(s);
    EXPECT_EQ(Values(s), c.rows) << c.category;
  }
  // The object has segments but no vertex angles, so both rows are present and read ids_na.
  ResultSheet angles(kSheetValues);
  f.obj->AddMeanAngleRow(angles);
  f.obj->AddAngleStdDevRow(angles);
  EXPECT_EQ(Values(angles), (std::vector<std::string>{"ids_avgang=ids_na", "ids_starddev=ids_na"}));
  EXPECT_EQ(angles.textRows[0].type, kTextMeanVertexAngle);
}

// Texts that are too long are shortened, not refused. The limits count UTF-16 units, and captions,
// values and typed rows each have their own.
TEST(ResultSheetRows, TextsAreCutToTheirRoom) {
  ResultSheet s(kSheetValues);
  s.AddTextRow(std::u16string(80, u'c'), std::u16string(200, u'v'), 0);
  EXPECT_EQ(s.textRows[0].caption.size(), kRowCaptionUnits);
  EXPECT_EQ(s.textRows[0].value.size(), kRowValueUnits);
  s.AddStringRow(kRowName, std::u16string(60, u'n'));
  EXPECT_EQ(s.typedRows[0].text.size(), kRowTextUnits);
}

TEST(ResultSheetRows, AppearanceRowsAndEditHandlers) {
  SheetFixture f;
  // The pen is given as style, width and colour, while the rows come as width, colour and style,
  // so value 2 belongs to the width row and 1 to the style row.
  f.obj->logpen = {1, 2, 0x112233};
  f.obj->bBrush = 1;
  f.obj->logbrush.color = 0x445566;
  ResultSheet s(kSheetAppearance);
  f.obj->AddNameRow(s);
  f.obj->AddStyleRows(s, 0xFF);
  f.obj->AddFillRows(s, 0xC0C0C0);
  ASSERT_EQ(s.typedRows.size(), 6u);
  EXPECT_EQ(Narrow(s.typedRows[0].text), "...");  // an empty name
  EXPECT_EQ(s.typedRows[1], (ResultRow{kRowPenWidth, 2, 8, 0, 0, {}, {}}));
  EXPECT_EQ(s.typedRows[2].value, 0x112233);
  // The second value carries the colour passed as argument to AddStyleRows, next to the object's
  // current colour.
  EXPECT_EQ(s.typedRows[2].second, 0xFF);
  EXPECT_EQ(s.typedRows[3], (ResultRow{kRowPenStyle, 1, 4, 0, 0, {}, {}}));
  EXPECT_EQ(s.typedRows[4].value, 1);
  EXPECT_EQ(s.typedRows[5].value, 0x445566);

  // The edits run in order on one object, and each starts from what the earlier ones left: "same
  // label position" is unchanged just because the row before it set 1. A handler's result says
  // whether the row type is its own, not whether something changed; the event tells that. Fill
  // value 2 counts as on, so it changes nothing while the fill is on.
  struct Edit {
    const char* what;
    ResultRow row;
    bool (Mobj::*handler)(const ResultRow&);
    bool mine;
    bool notifies;
  } const edits[] = {
      {"fill 2 while on", {kRowFillOn, 2}, &Mobj::ApplyFillProperty, true, false},
      {"fill off", {kRowFillOn, 0}, &Mobj::ApplyFillProperty, true, true},
      {"same fill colour", {kRowFillColour, 0x445566}, &Mobj::ApplyFillProperty, true, false},
      {"pen width", {kRowPenWidth, 5}, &Mobj::ApplyPenProperty, true, true},
      {"same pen style", {kRowPenStyle, 1}, &Mobj::ApplyPenProperty, true, false},
      {"not a pen row", {kRowFillOn, 1}, &Mobj::ApplyPenProperty, false, false},
      {"label position", {kRowLabelPos, 1}, &Mobj::ApplyLabelPos, true, true},
      {"same label position", {kRowLabelPos, 1}, &Mobj::ApplyLabelPos, true, false},
      {"label items", {kRowLabelItems, 0, 0, 0x802, 0, {}, {"m1"}}, &Mobj::ApplyLabelItems, true, true},
      {"same label items", {kRowLabelItems, 0, 0, 0x802, 0, {}, {"m1"}}, &Mobj::ApplyLabelItems, true, false},
  };
  for (const Edit& e : edits) {
    // Clears the events of the previous edit, so each expected list covers a single call.
    f.Forget();
    EXPECT_EQ((f.obj->*e.handler)(e.row), e.mine) << e.what;
    EXPECT_EQ(f.Events(), e.notifies ? std::vector<std::int32_t>{kEventAppearance} : std::vector<std::int32_t>{})
        << e.what;
  }
  // Still 0 although a later edit passed a fill row with value 1: that one went to
  // ApplyPenProperty, which has to leave foreign rows alone.
  EXPECT_EQ(f.obj->bBrush, 0);
  EXPECT_EQ(f.obj->logpen.width, 5);
  EXPECT_EQ(f.obj->labelpos, 1);
  EXPECT_EQ(f.obj->labelMix, 0x802u);
  EXPECT_EQ(f.obj->labelItems, (std::vector<std::string>{"m1"}));
  ResultSheet items(kSheetAppearance);
  f.obj->AddLabelItemsRow(items);
  // The 5 and 3 match the kind and the category of the test object; the mix and the ids are those
  // the edits stored.
  EXPECT_EQ(items.typedRows[0], (ResultRow{kRowLabelItems, 5, 3, 0x802, 0, {}, {"m1"}}));
}

// Adds a point at (12, 7) with size 4 beside the box. The label colour and the point's pen colour
// set in the session differ, so a test can tell which default reached which row.
struct PointSheetFixture : SheetFixture {
  PointSheetFixture() {
    session.labelColor = 0x00FF00;
    session.defaultPenColour = [](std::int32_t kind) { return kind == kKindPoint ? 0x0000FFu : 0u; };
    auto p = std::make_unique<Point>(IPoint{12, 7}, 4);
    point = p.get();
    set->Layers()[0]->AddObject(std::move(p));
    Forget();
  }
  Point* point = nullptr;
};

TEST(PointSheet, RowsByMask) {
  PointSheetFixture f;
  // The mask decides which lists are filled: appearance gives the typed rows, points gives the
  // editable point row, values gives the text row. With values alone, further down, the other two
  // lists stay empty.
  ResultSheet s(kSheetAppearance | kSheetPoints | kSheetValues);
  EXPECT_TRUE(f.point->FillProperties(s, true));
  ASSERT_EQ(s.typedRows.size(), 5u);
  EXPECT_EQ(s.typedRows[0].type, kRowName);
  EXPECT_EQ(s.typedRows[1].type, kRowLabelItems);
  EXPECT_EQ(s.typedRows[2].type, kRowLabelColour);
  EXPECT_EQ(s.typedRows[2].second, 0x00FF00);
  // The size row also carries its allowed range, the largest size in the second value and the
  // smallest in the last number.
  EXPECT_EQ(s.typedRows[3], (ResultRow{kRowPointSize, 4, kMaxPointSize, 0, kMinPointSize, {}, {}}));
  EXPECT_EQ(s.typedRows[4].type, kRowPenColour);
  EXPECT_EQ(s.typedRows[4].second, 0x0000FF);
  EXPECT_EQ(Values(s), (std::vector<std::string>{"ids_position=(12, 7)"}));
  EXPECT_EQ(s.pointRows, (std::vector<PointRow>{{u"", {12, 7}}}));

  ResultSheet values(kSheetValues);
  f.point->FillProperties(values, true);
  EXPECT_TRUE(values.typedRows.empty());
  EXPECT_TRUE(values.pointRows.empty());
  DPoint c;
  ASSERT_TRUE(f.point->GetCenter(c));
  EXPECT_EQ(c, (DPoint{12, 7}));
  DPoint pts[1];
  EXPECT_EQ(f.point->GetDefiningPoints(pts, 1), 1);
  // Defining points come in units once the set is calibrated: (12, 7) at 2 pixels per unit is (6,
  // 3.5).
  f.Calibrate(2);
  EXPECT_EQ(f.point->GetDefiningPoints(pts, 1), 1);
  EXPECT_EQ(pts[0], (DPoint{6, 3.5}));
}

TEST(PointSheet, EditedRows) {
  PointSheetFixture f;
  // As with the handlers of the object base, a row of the point's own is answered with true even
  // when its value is the same, and the event is raised on a change. A pen width row is not
  // accepted by a point.
  struct Edit {
    ResultRow row;
    bool mine, notifies;
  } const edits[] = {
      {{kRowPointSize, 9}, true, true},       {{kRowPointSize, 9}, true, false},
      {{kRowPointSize, 40}, true, true},      {{kRowLabelColour, 0x123}, true, true},
      {{kRowPenColour, 0x456}, true, true},   {{kRowPenWidth, 3}, false, false},
  };
  for (const Edit& e : edits) {
    f.Forget();
    EXPECT_EQ(f.point->ApplyProperty(e.row), e.mine) << e.row.type;
    EXPECT_EQ(f.Events(), e.notifies ? std::vector<std::int32_t>{kEventAppearance} : std::vector<std::int32_t>{});
  }
  EXPECT_EQ(f.point->size, kMaxPointSize);  // kept to the grid's range
  EXPECT_EQ(f.point->labelColor, 0x123u);
  EXPECT_EQ(f.point->logpen.color, 0x456u);
  f.Forget();
  // False means here that the position is the same, unlike ApplyProperty, where an unchanged value
  // still returns true.
  EXPECT_FALSE(f.point->ApplyPointEdit(0, {12, 7}));
  EXPECT_TRUE(f.Events().empty());
  EXPECT_TRUE(f.point->ApplyPointEdit(5, {20, 30}));  // the index is not looked at
  EXPECT_EQ(f.point->Position(), (IPoint{20, 30}));
  // Moving a point raises the event for changed objects, not the one for appearance.
  EXPECT_EQ(f.Events(), (std::vector<std::int32_t>{kEventObjectsChanged}));
}

// The entries differ in what decides whether they are shown: mb has no name and appears under
// ids_sheet4, mo belongs to kind 2, mt names the type cell, and mn has an empty key. The test
// object has kind 5.
struct RegistryFixture : SheetFixture {
  RegistryFixture() {
    UserMeasureEntry a{"ma", "ka", u"Alpha", 0, 5, 1, std::nullopt};
    UserMeasureEntry b{"mb", "kb", u"", 9, 5, 0, std::nullopt};
    UserMeasureEntry other{"mo", "ko", u"Other", 0, 2, 0, std::nullopt};
    UserMeasureEntry typed{"mt", "kt", u"Typed", 0, 5, 0, std::string("cell")};
    UserMeasureEntry nokey{"mn", "", u"NoKey", 0, 5, 0, std::nullopt};
    session.userMeasures = std::vector<UserMeasureEntry>{a, b, other, typed, nokey};
    // Records each key it is asked for, so a test can tell an evaluated value from a cached one.
    // For kb it returns nothing, which stands for a measurement that fails.
    session.evaluateMeasure = [this](Mobj&, const std::string& key) -> std::optional<std::string> {
      evaluated.push_back(key);
      if (key == "kb") return std::nullopt;
      return "v-" + key;
    };
  }
  std::vector<std::string> evaluated;
};

TEST(UserMeasureRows, RowsOfTheKindCachedOrEvaluated) {
  RegistryFixture f;
  // An unfinished object gets its rows with ids_na and no evaluation at all. The entry mt has no
  // property row here, although it does get a label line in the next test.
  f.obj->finished = false;
  ResultSheet unfinished(kSheetValues);
  f.obj->FillProperties(unfinished, true);
  EXPECT_EQ(Values(unfinished), (std::vector<std::string>{"Alpha=ids_na", "ids_sheet4=ids_na"}));
  EXPECT_TRUE(f.evaluated.empty());
  EXPECT_EQ(unfinished.textRows[0].type, kTextUserMeasure);

  f.obj->finished = true;
  // With true as the second argument the value stored under the key ka is used, and just kb, which
  // has none, is evaluated.
  f.obj->attributes["ka"] = "cached";
  ResultSheet cached(kSheetValues);
  f.obj->FillProperties(cached, true);
  EXPECT_EQ(Values(cached), (std::vector<std::string>{"Alpha=cached", "ids_sheet4=ids_na"}));
  EXPECT_EQ(f.evaluated, (std::vector<std::string>{"kb"}));
  ResultSheet fresh(kSheetValues);
  // With false the stored value is passed over and ka is evaluated again, giving v-ka instead of
  // cached.
  f.obj->FillProperties(fresh, false);
  EXPECT_EQ(Values(fresh), (std::vector<std::string>{"Alpha=v-ka", "ids_sheet4=ids_na"}));

  ResultSheet appearance(kSheetAppearance);
  f.obj->FillProperties(appearance, true);
  EXPECT_TRUE(appearance.textRows.empty());
}

TEST(UserMeasureRows, LabelLinesFollowTheRegistryOrder) {
  RegistryFixture f;
  f.session.drawSizeUnit = true;
  // The unit is appended to the value of ma alone, the one entry whose sixth field is 1; the lines
  // of mt and mb stay without it.
  f.session.appendLengthUnit = [](std::u16string& t, bool) { t += u" px"; };
  // With the mix at 0 the expected text consists of user-measure lines alone.
  f.obj->labelMix = 0;
  f.obj->labelItems = {"ma"};
  std::u16string out;
  // The qualified name calls the base version directly, past any override in a derived class.
  EXPECT_TRUE(f.obj->Mobj::FormatLabelText(out));
  EXPECT_EQ(Narrow(out), "v-ka px");  // one item: no caption
  // The ids are listed with mt before ma, yet Alpha comes first, because the lines are taken in
  // the order of the registry.
  f.obj->labelItems = {"mo", "mn", "mt", "ma"};  // another kind's and a keyless one are left out
  out.clear();
  f.obj->Mobj::FormatLabelText(out);
  EXPECT_EQ(Narrow(out), "Alpha: v-ka px\nTyped: v-kt");
  f.obj->labelItems = {"mb", "ma"};
  // Evaluation gives nothing for kb, so the 3 in the text can come from the stored attribute
  // alone.
  f.obj->attributes["kb"] = "3";
  out.clear();
  f.obj->Mobj::FormatLabelText(out);
  EXPECT_EQ(Narrow(out), "Alpha: v-ka px\nids_sheet4: 3");
}

TEST(UserMeasureRows, DefaultLabelMeasuresOfTheKind) {
  RegistryFixture f;
  // An entry lists its kinds and then ids with an on flag. The first does not name kind 5; the
  // second does and contributes mb and mt, as ma is flagged 0. The third would add ma but is not
  // reached.
  f.session.labelDefaults = std::vector<LabelDefaultEntry>{
      {{2}, {{"mo", 1}}},
      {{4, 5}, {{"mb", 1}, {"ma", 0}, {"mt", 1}}},
      {{5}, {{"ma", 1}}},
  };
  SheetKind o({0, 0, 1, 1});
  o.AddDefaultLabelMeasures(f.session);
  EXPECT_EQ(o.labelItems, (std::vector<std::string>{"mb", "mt"}));  // the first matching entry decides
  SheetKind none({0, 0, 1, 1});
  // Without a table of defaults the object keeps an empty label list.
  f.session.labelDefaults.reset();
  none.AddDefaultLabelMeasures(f.session);
  EXPECT_TRUE(none.labelItems.empty());
}

TEST(LabelIdFilters, KeepRegisteredAndGroupIds) {
  // One entry has no type and the other the type cell, which is what tells the two filters apart
  // below.
  std::optional<std::vector<UserMeasureEntry>> registry = std::vector<UserMeasureEntry>{
      {"b", "kb", u"", 0, 5, 0, std::nullopt}, {"g", "kg", u"", 0, 0, 0, std::string("cell")}};
  struct Case {
    std::vector<std::string> ids;
    bool withRegistry;
    std::vector<std::string> kept;
  } const cases[] = {
      {{"a", "", "b"}, true, {"b"}},
      {{"a", "", "b"}, false, {}},
      {{"name", "b"}, true, {"b"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ids = c.ids;
    const auto none = std::optional<std::vector<UserMeasureEntry>>{};
    // The filter moves the kept ids to the front and returns the new end, as std::remove does, so
    // the erase is needed to drop the rest. Without a registry nothing is kept, and "name" does
    // not count as registered.
    ids.erase(KeepRegisteredLabelIds(ids.begin(), ids.end(), c.withRegistry ? registry : none), ids.end());
    EXPECT_EQ(ids, c.kept);
  }
  ObjectGroup untyped;
  std::vector<std::string> ids{"name", "x", "g"};
  // This filter keeps "name" in any case and other ids by type: the untyped group loses g, which
  // belongs to cell.
  ids.erase(RemoveUnknownLabelIds(ids.begin(), ids.end(), untyped, registry), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"name"}));
  ObjectGroup cell;
  cell.type = "cell";
  // In a group of type cell, b goes because its entry has no type, although it is registered. Both
  // copies of g stay: duplicates are not merged.
  ids = {"g", "name", "b", "", "g"};
  ids.erase(RemoveUnknownLabelIds(ids.begin(), ids.end(), cell, registry), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"g", "name", "g"}));
}

TEST(GuideLines, PerpendicularAcrossTheRectangle) {
  // The guide stands at right angles to the line from (10, 10) to (20, 20). The last argument
  // selects the end it passes through; with 0 it follows x + y = 20, which leaves the rectangle at
  // (0, 20) and (20, 0).
  const GuideLine gdi = ClippedGuideGdi({0, 0, 100, 100}, {10, 10}, {20, 20}, 0);
  EXPECT_EQ(gdi.end1, (DPoint{0, 20}));
  EXPECT_EQ(gdi.anchor, (DPoint{10, 10}));
  EXPECT_EQ(gdi.end2, (DPoint{20, 0}));
  const GuideLine d2d = ClippedGuideD2D({0, 0, 100, 100}, {10, 10}, {20, 20}, 0);
  EXPECT_EQ(d2d.end1, (DPoint{0, 20}));
  EXPECT_EQ(d2d.end2, (DPoint{20, 0}));
  // Through the second end of a falling line: left pairs with top, right with bottom.
  const GuideLine other = ClippedGuideGdi({0, 0, 100, 100}, {10, 60}, {30, 40}, 1);
  EXPECT_EQ(other.anchor, (DPoint{30, 40}));
  // The line runs along (20, -20), so the guide through (30, 40) is y = x + 10. It meets the left
  // side at (0, 10) and the bottom at (90, 100).
  EXPECT_EQ(other.end1, (DPoint{0, 10}));
  EXPECT_EQ(other.end2, (DPoint{90, 100}));
  RecordingTarget t;
  DrawClippedLineD2D(t, 0xFF, {0, 0, 100, 100}, {10, 10}, {20, 20}, 0);
  EXPECT_EQ(t.calls.size(), 2u);
  DrawClippedLineGdi(t, StrokePen{0xFF, kPenDot, 0}, {0, 0, 100, 100}, {10, 10}, {10, 20}, 0);
  EXPECT_EQ(t.calls.size(), 2u);  // vertical lines are the caller's
}

// Arrowheads 16 pixels long: open wings, a filled triangle, bars through the tips, both
// ends in the order b then a, nothing for a line of no length.
TEST(ArrowLines, HeadsSitSixteenPixelsInsideTheirEnds) {
  // As the expected calls show, a belongs to p1 and b to p2. Value 0 draws no head, 2 a filled
  // triangle, 3 a bar and 4 open wings with a bar. For the first case the tip is (32, 0) and the
  // base lies 16 back with 8 to either side.
  const StrokePen pen{0xFF, kPenSolid, 1};
  struct Case {
    IPoint p1, p2;
    std::int32_t a, b;
    std::vector<std::string> calls;
  } cases[] = {
      {{0, 0}, {32, 0}, 0, 2, {"line 0,0-32,0 #255 s0 w1", "fill 32,0 16,8 16,-8 #7"}},
      {{0, 0}, {0, 40}, 4, 3,
       {"line 0,0-0,40 #255 s0 w1", "line -8,40-8,40 #255 s0 w1", "line -8,16-0,0 #255 s0 w1",
        "line 8,16-0,0 #255 s0 w1", "line -8,0-8,0 #255 s0 w1"}},
      {{5, 5}, {30, 5}, 0, 0, {"line 5,5-30,5 #255 s0 w1"}},
      {{5, 5}, {5, 5}, 1, 1, {}},
  };
  for (const Case& c : cases) {
    RecordingTarget t;
    DrawArrowLineD2D(t, c.p1, c.p2, pen, 7, c.a, c.b);
    EXPECT_EQ(t.calls, c.calls) << c.p1.x << "," << c.p1.y << " a" << c.a << " b" << c.b;
  }
  // Doubles: the squared length is cut to an integer and the base moves by whole pixels.
  RecordingTarget t;
  // The squared length 420.25 is cut to 420, so the wings come out slightly wider than 8, about
  // 8.002. The checks below compare just the start of the text for that reason.
  DrawArrowLineD2Df(t, {0, 0}, {20.5, 0}, pen, 7, 1);
  ASSERT_EQ(t.calls.size(), 3u);
  EXPECT_EQ(t.calls[0], "line 0,0-20.5,0 #255 s0 w1");
  EXPECT_EQ(t.calls[1].rfind("line 4.5,8.00", 0), 0u) << t.calls[1];
  EXPECT_EQ(t.calls[2].rfind("line 4.5,-8.00", 0), 0u) << t.calls[2];
}

TEST(ViewPoints, ToImagePixelsThroughTheViewsSet) {
  SheetFixture f;
  // The scroll offset is taken off before the zoom is divided out: (50 - 10) / 2 = 20 and (60 -
  // 20) / 2 = 20.
  f.set->Selection().zoomNumerator = 2;
  f.set->Selection().scrollX = 10;
  f.set->Selection().scrollY = 20;
  IPoint p{50, 60};
  ViewPointToImage(p, &f.view, f.session);
  EXPECT_EQ(p, (IPoint{20, 20}));
  // A view that does not belong to the set, or a null one, leaves the point as it was.
  CountingView stranger;
  IPoint q{50, 60};
  ViewPointToImage(q, &stranger, f.session);
  ViewPointToImage(q, nullptr, f.session);
  EXPECT_EQ(q, (IPoint{50, 60}));
}

struct ListFixture : SheetFixture {
  ListFixture() {
    // Echoes both parts of the column id, so a cell shows that the user formatter was called and
    // with what.
    session.formatUserColumn = [](Mobj&, std::int32_t builtin, const std::string& user) {
      return Utf16FromUtf8("user:" + std::to_string(builtin) + ":" + user);
    };
    session.kindDisplayName = [](std::int32_t kind) { return kind == 5 ? std::u16string(u"Line") : std::u16string(); };
  }
  ListRowTexts Row(std::int32_t rowIndex) {
    ListRowTexts row;
    EXPECT_TRUE(BuildListRowTexts(*obj, rowIndex, enabled, ids, row));
    return row;
  }
  // Sets the flag and the id together; an id without its flag leaves the cell empty, as slot 8
  // shows below.
  void Slot(std::size_t i, std::int32_t builtin, std::string user = {}) {
    enabled[i] = 1;
    ids[i] = ColumnId{builtin, std::move(user)};
  }
  std::array<std::int32_t, kColumnSlots> enabled{};
  std::array<ColumnId, kColumnSlots> ids{};
};

TEST(ListRowCells, ColumnsInSlotOrder) {
  ListFixture f;
  f.Slot(0, 0);
  // The row index counts from 0 and the cell from 1, so index 4 shows 5.
  ListRowTexts row = f.Row(4);
  EXPECT_EQ(Narrow(row.cells[0]), "5");
  for (std::size_t i = 1; i < kColumnSlots; ++i) EXPECT_TRUE(row.cells[i].empty()) << i;

  f.Slot(1, 0);          // the row number only in the first slot
  f.Slot(2, 10);         // width
  f.Slot(3, 23);         // edges: not for this category
  f.Slot(4, 26);         // kind name
  f.Slot(5, 40);         // no built-in meaning
  f.Slot(6, 0, "col-a");  // a user column
  f.Slot(7, 16);         // radius: missing, so the user column
  f.ids[8] = ColumnId{11, {}};  // not enabled
  row = f.Row(0);
  EXPECT_EQ(Narrow(row.cells[0]), "1");
  EXPECT_EQ(Narrow(row.cells[1]), "");
  EXPECT_EQ(Narrow(row.cells[2]), "10.00");
  // A built-in column that has no value for this object falls back to the user formatter, even
  // with an empty user id.
  EXPECT_EQ(Narrow(row.cells[3]), "user:23:");
  EXPECT_EQ(Narrow(row.cells[4]), "Line");
  EXPECT_EQ(Narrow(row.cells[5]), "user:40:");
  EXPECT_EQ(Narrow(row.cells[6]), "user:0:col-a");
  EXPECT_EQ(Narrow(row.cells[7]), "user:16:");
  EXPECT_EQ(Narrow(row.cells[8]), "");
  EXPECT_TRUE(row.segments.empty());
}

TEST(ListRowCells, SegmentCellForPolygonsAndLines) {
  struct Case {
    std::int32_t category;
    std::vector<double> segments;
    const char* cell;
  } const cases[] = {
      {6, {1.5, 2.25}, "1.50;2.25"},
      {17, {1, NAN, 3}, "1.00"},  // a segment without a length ends the cell
      {19, {4}, "4.00"},
      {3, {1.5, 2.25}, ""},
  };
  for (const Case& c : cases) {
    ListFixture f;
    // The category alone decides whether the segment text is made: category 3 has the same lengths
    // as the first case and gets an empty cell.
    f.obj->cat = c.category;
    f.obj->segments = c.segments;
    EXPECT_EQ(Narrow(f.Row(0).segments), c.cell) << c.category;
  }
  ListFixture f;
  f.obj->cat = 6;
  f.decimals = 6;
  f.obj->segments.assign(200, 12345.123456);  // 12 units each, 13 with the separator
  const std::u16string cell = f.Row(0).segments;
  EXPECT_LT(cell.size(), 1024u);
  // The cell holds whole values and stops before the limit: 78 values take 12 + 77 * 13 = 1013
  // units, and one more would make 1026.
  EXPECT_EQ(cell.size(), 12u + 77u * 13u);
  // The edge column counts all 200 segments, not the 78 that fit into the segment cell.
  f.Slot(0, 23);
  EXPECT_EQ(Narrow(f.Row(0).cells[0]), "200");
}

}  // namespace
}  // namespace object_sheet_test
}  // namespace measuretest
