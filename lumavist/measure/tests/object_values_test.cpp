// The object base's value texts by decimals and angle unit, the default handle, hit, move
// and pen bodies, and the hit and angle helpers.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "measure/hit_geometry.h"
#include "measure_fixtures.h"

namespace measuretest {
// Named apart: the tests of one program share a unity batch.
namespace object_values_test {
namespace {

// Checks how a measured object turns its values into text and how it answers to editing: hits,
// handles, moves and pens under a zoom. Most tests walk a table of cases and give each row a
// ValueFixture, which puts one ValueKind into the first layer of a set. The row sets optional
// values, decimals, an angle unit or the zoom, and the call under test reads them through the
// object's getters or the session's callbacks. The last test calls free geometry helpers on points
// alone, and the user measurement line test needs only a session.
constexpr double kPi = std::numbers::pi;

// Converts each UTF-16 unit to one char, so the result is right for ASCII only; the texts expected
// here hold nothing else.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// An object whose measured values are whatever the test sets; unset values are missing.
class ValueKind : public Mobj {
 public:
  // Marked finished at once, as no drawing gesture completes it; category 3 is one of those that
  // print a perimeter.
  explicit ValueKind(std::int32_t cat = 3) : Mobj(cat) { finished = true; }
  std::int32_t GetMeasureKind() const override { return kind; }
  bool IsComplete() const override { return true; }
  void DrawD2D(DrawTarget& t, bool nf) override { DrawLabelD2D(t, nf); }
  void DrawGdi(DrawTarget& t, bool nf) override { DrawLabelGdi(t, nf); }
  bool GetAreaPair(double& a, double& b) const override { return Two(areaPair, a, b); }
  bool GetArea(double& v) const override { return One(area, v); }
  bool GetLength(double& v) const override { return One(length, v); }
  bool GetSecondLength(double& v) const override { return One(length2, v); }
  bool GetAngle(double& v) const override { return One(angle, v); }
  bool GetSecondAngle(double& v) const override { return One(angle2, v); }
  bool GetRadius(double& v) const override { return One(radius, v); }
  bool GetRadiusPair(double& a, double& b) const override { return Two(radiusPair, a, b); }
  bool GetCenter(DPoint& p) const override {
    if (!centre) return false;
    p = *centre;
    return true;
  }
  std::uint32_t GetSegmentCount() const override { return static_cast<std::uint32_t>(segments.size()); }
  bool GetSegmentLength(std::int32_t i, double& v) const override {
    // A NaN entry stands for a segment whose length is missing, so a test can keep the segment
    // count while one length fails. The index is signed here, hence the check below zero.
    if (i < 0 || i >= std::int32_t(segments.size()) || std::isnan(segments[std::size_t(i)])) return false;
    v = segments[std::size_t(i)];
    return true;
  }
  std::uint32_t GetVertexAngleCount() const override { return static_cast<std::uint32_t>(vertexAngles.size()); }
  bool GetVertexAngle(std::uint32_t i, double& v) const override {
    if (i >= vertexAngles.size()) return false;
    v = vertexAngles[i];
    return true;
  }
  bool GetMeanIntensity(IntensityStats& r) override {
    // Counted before the missing check, so failed runs show up as well as successful ones; the
    // cache test relies on that.
    ++intensityRuns;
    if (!mean) return false;
    r.mean = *mean;
    return true;
  }

  std::int32_t kind = 5;
  std::optional<std::pair<double, double>> areaPair, radiusPair;
  std::optional<double> area, length, length2, angle, angle2, radius, mean;
  std::optional<DPoint> centre;
  std::vector<double> segments, vertexAngles;
  int intensityRuns = 0;

 private:
  // Leaves the output alone when the value is unset, so a formatter can't mistake a default number
  // for a measured one.
  static bool One(const std::optional<double>& o, double& v) {
    if (!o) return false;
    v = *o;
    return true;
  }
  static bool Two(const std::optional<std::pair<double, double>>& o, double& a, double& b) {
    if (!o) return false;
    a = o->first;
    b = o->second;
    return true;
  }
};

// One object in layer 0 of a set with an image of 100 by 80. The session callbacks capture `this`
// and read the two members at call time, so a test may change decimals or unit after construction.
struct ValueFixture : SetFixture {
  ValueFixture() {
    session.decimals = [this] { return decimals; };
    session.angleUnit = [this] { return angleUnit; };
    auto o = std::make_unique<ValueKind>();
    // Taken before the move: the layer owns the object from the next line on, and `obj` stays a
    // plain pointer that is valid as long as the set keeps it.
    obj = o.get();
    set->Layers()[0]->AddObject(std::move(o));
    set->SetImageBounds({0, 0, 100, 80});
    // Drops what the setup itself recorded, so that a test sees only the events it causes.
    Forget();
    changes = 0;
  }
  std::int32_t decimals = 2;
  std::int32_t angleUnit = 1;
  ValueKind* obj = nullptr;
};

using Formatter = bool (Mobj::*)(std::u16string&) const;

TEST(ObjectValueTexts, FormattersByDecimalsAndAngleUnit) {
  // The deviations divide by n - 1: segments 1, 2, 3 give the root of 2 / 2 = 1.00, and a single
  // segment gives nothing. Angles are converted before printing, so 0 and pi in multiples of pi
  // become 0 and 1, with a deviation of the root of 0.5 = 0.71. The centre's 7.25 is an exact tie
  // and prints as 7.2, rounded to the even digit.
  struct Case {
    const char* what;
    Formatter format;
    std::int32_t decimals;
    std::int32_t angleUnit;
    void (*setUp)(ValueKind&);
    const char* expected;  // null: missing, empty text and false
  } const cases[] = {
      {"area pair at 0 decimals", &Mobj::FormatArea, 0, 1, [](ValueKind& o) { o.areaPair = {{12.4, 3.6}}; }, "12, 4"},
      {"area pair wins over the area", &Mobj::FormatArea, 2, 1,
       [](ValueKind& o) { o.areaPair = {{12.4, 3.6}}; o.area = 9; }, "12.40, 3.60"},
      {"single area", &Mobj::FormatArea, 3, 1, [](ValueKind& o) { o.area = 5.5; }, "5.500"},
      {"no area", &Mobj::FormatArea, 2, 1, [](ValueKind&) {}, nullptr},
      {"first of the pair", &Mobj::FormatFirstArea, 1, 1, [](ValueKind& o) { o.areaPair = {{12.44, 3.6}}; }, "12.4"},
      {"first falls back to the area", &Mobj::FormatFirstArea, 1, 1, [](ValueKind& o) { o.area = 7; }, "7.0"},
      {"second needs the pair", &Mobj::FormatSecondArea, 1, 1, [](ValueKind& o) { o.area = 7; }, nullptr},
      {"length", &Mobj::FormatLength, 4, 1, [](ValueKind& o) { o.length = 2.5; }, "2.5000"},
      {"two lengths", &Mobj::FormatLength, 1, 1, [](ValueKind& o) { o.length = 2.5; o.length2 = 4; }, "2.5, 4.0"},
      {"a second length without a first", &Mobj::FormatLength, 1, 1, [](ValueKind& o) { o.length2 = 4; }, nullptr},
      {"right angle in degrees", &Mobj::FormatAngle, 2, 1, [](ValueKind& o) { o.angle = kPi / 2; }, "90.00"},
      {"right angle in multiples of pi", &Mobj::FormatAngle, 2, 2, [](ValueKind& o) { o.angle = kPi / 2; }, "0.50"},
      {"right angle in radians", &Mobj::FormatAngle, 2, 0, [](ValueKind& o) { o.angle = kPi / 2; }, "1.57"},
      {"unknown unit is radians", &Mobj::FormatAngle, 3, 7, [](ValueKind& o) { o.angle = 1; }, "1.000"},
      {"two angles", &Mobj::FormatAngle, 0, 1, [](ValueKind& o) { o.angle = kPi; o.angle2 = kPi / 4; }, "180, 45"},
      {"centre", &Mobj::FormatCentre, 1, 1, [](ValueKind& o) { o.centre = DPoint{12, 7.25}; }, "(12.0, 7.2)"},
      {"radius pair", &Mobj::FormatRadius, 2, 1, [](ValueKind& o) { o.radiusPair = {{3, 1.5}}; }, "3.00, 1.50"},
      {"diameter doubles both", &Mobj::FormatDiameter, 2, 1, [](ValueKind& o) { o.radiusPair = {{3, 1.5}}; }, "6.00, 3.00"},
      {"diameter of a radius", &Mobj::FormatDiameter, 0, 1, [](ValueKind& o) { o.radius = 2.5; }, "5"},
      {"first diameter", &Mobj::FormatFirstDiameter, 1, 1, [](ValueKind& o) { o.radiusPair = {{3, 1.5}}; }, "6.0"},
      {"second radius", &Mobj::FormatSecondRadius, 1, 1, [](ValueKind& o) { o.radiusPair = {{3, 1.5}}; }, "1.5"},
      {"second radius without a pair", &Mobj::FormatSecondRadius, 1, 1, [](ValueKind& o) { o.radius = 3; }, nullptr},
      {"hollowness", &Mobj::FormatHollowness, 2, 1, [](ValueKind& o) { o.areaPair = {{4, 1}}; }, "25.00"},
      {"hollowness of two empty areas", &Mobj::FormatHollowness, 2, 1, [](ValueKind& o) { o.areaPair = {{0, 0}}; }, nullptr},
      {"ratio of equal areas", &Mobj::FormatNcr, 2, 1, [](ValueKind& o) { o.areaPair = {{3, 3}}; }, nullptr},
      {"ratio", &Mobj::FormatNcr, 2, 1, [](ValueKind& o) { o.areaPair = {{4, 1}}; }, "0.33"},
      {"profile degree", &Mobj::FormatProfileDegree, 2, 1, [](ValueKind& o) { o.length = 8; o.length2 = 10; }, "20.00"},
      {"profile degree with one length", &Mobj::FormatProfileDegree, 2, 1, [](ValueKind& o) { o.length = 8; }, nullptr},
      {"flatness ratio", &Mobj::FormatFlatnessRatio, 2, 1, [](ValueKind& o) { o.length = 10; o.length2 = 8; }, "1.25"},
      {"flatness over zero", &Mobj::FormatFlatnessRatio, 2, 1, [](ValueKind& o) { o.length = 1; o.length2 = 0; }, nullptr},
      {"mean segment", &Mobj::FormatMeanSegmentLength, 2, 1, [](ValueKind& o) { o.segments = {1, 2, 3}; }, "2.00"},
      {"sample deviation", &Mobj::FormatSegmentLengthStdDev, 2, 1, [](ValueKind& o) { o.segments = {1, 2, 3}; }, "1.00"},
      {"deviation of one segment", &Mobj::FormatSegmentLengthStdDev, 2, 1, [](ValueKind& o) { o.segments = {1}; }, nullptr},
      {"mean vertex angle in degrees", &Mobj::FormatMeanSegmentAngle, 1, 1,
       [](ValueKind& o) { o.vertexAngles = {kPi / 2, kPi / 4}; }, "67.5"},
      {"angle deviation in multiples of pi", &Mobj::FormatSegmentAngleStdDev, 2, 2,
       [](ValueKind& o) { o.vertexAngles = {0, kPi}; }, "0.71"},
      {"not finite never prints", &Mobj::FormatLength, 2, 1, [](ValueKind& o) { o.length = INFINITY; }, nullptr},
  };
  for (const Case& c : cases) {
    // A new fixture for each row, since the optional values of one row would otherwise stay set in
    // the next; a leftover area pair would win over a single area.
    ValueFixture f;
    f.decimals = c.decimals;
    f.angleUnit = c.angleUnit;
    c.setUp(*f.obj);
    // Filled beforehand so that a formatter which fails without clearing its output is caught: a
    // missing value must leave an empty text.
    std::u16string out = u"stale";
    const bool ok = (f.obj->*c.format)(out);
    EXPECT_EQ(ok, c.expected != nullptr) << c.what;
    EXPECT_EQ(Narrow(out), c.expected ? c.expected : "") << c.what;
  }
}

// The same three segments and length are set for each row, so only the category decides whether a
// text comes out. Counts print without decimals, "3", while lengths follow the setting, "4.50".
TEST(ObjectValueTexts, CountsAndLengthsOnlyForTheirCategories) {
  struct Case {
    Formatter format;
    std::int32_t category;
    const char* expected;
  } const cases[] = {
      {&Mobj::FormatEdgeCount, 6, "3"},       {&Mobj::FormatEdgeCount, 17, nullptr},
      {&Mobj::FormatSegmentCount, 17, "3"},   {&Mobj::FormatSegmentCount, 19, "3"},
      {&Mobj::FormatSegmentCount, 25, "3"},   {&Mobj::FormatSegmentCount, 28, "3"},
      {&Mobj::FormatSegmentCount, 6, nullptr}, {&Mobj::FormatTotalLength, 16, "4.50"},
      {&Mobj::FormatTotalLength, 3, nullptr}, {&Mobj::FormatPerimeter, 3, "4.50"},
      {&Mobj::FormatPerimeter, 30, "4.50"},   {&Mobj::FormatPerimeter, 16, nullptr},
  };
  for (const Case& c : cases) {
    ValueFixture f;
    f.obj->category = c.category;
    f.obj->segments = {1, 2, 3};
    f.obj->length = 4.5;
    std::u16string out;
    EXPECT_EQ((f.obj->*c.format)(out), c.expected != nullptr) << c.category;
    EXPECT_EQ(Narrow(out), c.expected ? c.expected : "") << c.category;
  }
}

// Unlike the other formatters, this one leaves the caller's text as it was when it fails. Its
// second argument allows the cached result: true serves 101.26 again after the mean has changed to
// 5, false measures anew.
TEST(ObjectValueTexts, MeanIntensityFromTheCacheAndKeepsTheBufferOnFailure) {
  ValueFixture f;
  std::u16string out = u"as prepared";
  EXPECT_FALSE(f.obj->FormatMeanIntensity(out, true));
  EXPECT_EQ(Narrow(out), "as prepared");
  f.obj->mean = 101.256;
  EXPECT_TRUE(f.obj->FormatMeanIntensity(out, true));
  EXPECT_EQ(Narrow(out), "101.26");
  f.obj->mean = 5;
  EXPECT_TRUE(f.obj->FormatMeanIntensity(out, true));  // cached
  EXPECT_EQ(Narrow(out), "101.26");
  EXPECT_TRUE(f.obj->FormatMeanIntensity(out, false));
  EXPECT_EQ(Narrow(out), "5.00");
  // Four successful or failed calls, three runs: the failed first call cached nothing, so the
  // second measured again, the third came from the cache and the last was told not to use it.
  EXPECT_EQ(f.obj->intensityRuns, 3);
}

TEST(ObjectValueTexts, SameTextUnderADecimalCommaLocale) {
  ValueFixture f;
  f.obj->areaPair = {{12.4, 3.6}};
  f.obj->angle = kPi / 2;
  // Switched on only after the values are set and in force to the end of the test. It guards
  // against formatting through the C locale, which would give "12,40", where the comma is also the
  // separator of a pair.
  DecimalCommaLocale comma;
  if (!comma.ok()) GTEST_SKIP() << "no locale with a decimal comma could be made";
  std::u16string area, angle;
  f.obj->FormatArea(area);
  f.obj->FormatAngle(angle);
  EXPECT_EQ(Narrow(area), "12.40, 3.60");
  EXPECT_EQ(Narrow(angle), "90.00");
}

TEST(ObjectLabelLines, ValueLinesCaptionedOnlyWithSeveralItems) {
  ValueFixture f;
  f.session.translate = [](std::string_view key) { return key == "ids_sheet4" ? std::u16string(u"Area") : std::u16string(); };
  std::u16string label;
  // One item bit set, so the line needs no caption to be told apart and the number stands alone.
  f.obj->labelMix = std::uint64_t{1} << 9;
  f.obj->AppendLabelValue(label, u"12.00", "ids_sheet4");
  EXPECT_EQ(Narrow(label), "12.00");
  label.clear();
  f.obj->labelMix = std::uint64_t{1} << 10;  // width and height alone count as several
  f.obj->AppendLabelValue(label, u"12.00", "ids_sheet4");
  // A null key asks for a line without a caption; the line break comes from the label already
  // holding text.
  f.obj->AppendLabelValue(label, u"3.00", nullptr);
  EXPECT_EQ(Narrow(label), "Area: 12.00\n3.00");
}

TEST(ObjectLabelLines, UserMeasurementLinesGetTheirUnitAndCaption) {
  MeasureSession s;
  // The unit callbacks bring their own leading space, or none as with "deg", so the line code must
  // append them as they come.
  s.appendLengthUnit = [](std::u16string& t, bool cal) { t += cal ? u" mm" : u" px"; };
  s.appendAreaUnit = [](std::u16string& t, bool cal) { t += cal ? u" mm2" : u" px2"; };
  s.appendAngleUnit = [](std::u16string& t) { t += u"deg"; };
  s.translate = [](std::string_view key) { return key == "ids_sheet5" ? std::u16string(u"Length") : std::u16string(); };
  struct Case {
    std::int32_t unitKind;
    bool drawSizeUnit, calibrated, caption;
    // The entry's own caption wins over the translated one; when it is empty, label item 2 gives
    // "Length". Unit kinds 1, 2 and 3 pick the length, angle and area callbacks, 4 adds a percent
    // sign and 5 adds nothing. With drawSizeUnit off the unit is left out even for a calibrated
    // image.
    std::u16string ownCaption;
    const char* expected;
  } const cases[] = {
      {1, true, true, true, u"Span", "x\nSpan: 2 mm"},   {1, true, false, false, u"", "x\n2 px"},
      {2, true, false, false, u"", "x\n2deg"},           {3, true, true, false, u"", "x\n2 mm2"},
      {4, true, false, false, u"", "x\n2%"},             {5, true, false, false, u"", "x\n2"},
      {1, false, true, true, u"", "x\nLength: 2"},
  };
  for (const Case& c : cases) {
    s.drawSizeUnit = c.drawSizeUnit;
    UserMeasureEntry e;
    e.unitKind = c.unitKind;
    e.caption = c.ownCaption;
    e.labelItem = 2;
    std::u16string label = u"x";
    AppendLabelLine(label, u"2", e, s, c.caption, c.calibrated);
    EXPECT_EQ(Narrow(label), c.expected) << c.unitKind;
  }
}

TEST(ObjectEditing, HandlesAtTheirEdgesFollowTheZoom) {
  ValueFixture f;
  // Handles run clockwise from the top left, with the middles at x 30 and y 40. Each reaches 3
  // screen pixels divided by the zoom and cut to whole image pixels: 3 at 1/1, so x 7 answers and
  // 6 doesn't; 1 at 2/1; 6 at 1/2.
  f.obj->rect = {10, 20, 50, 60};
  struct Case {
    std::int32_t n, d;
    IPoint at;
    std::int32_t handle;
  } const cases[] = {
      {1, 1, {7, 17}, 1},  {1, 1, {13, 23}, 1},  {1, 1, {6, 20}, 0},  {1, 1, {30, 17}, 2},
      {1, 1, {53, 40}, 4}, {1, 1, {54, 40}, 0},  {1, 1, {10, 40}, 8}, {1, 1, {30, 40}, 0},
      {2, 1, {9, 20}, 1},  {2, 1, {8, 20}, 0},   {1, 2, {4, 20}, 1},  {1, 2, {3, 20}, 0},
  };
  for (const Case& c : cases) {
    f.set->Selection().zoomNumerator = c.n;
    f.set->Selection().zoomDenominator = c.d;
    EXPECT_EQ(f.obj->HandleAt(c.at), c.handle) << c.at.x << "," << c.at.y << " zoom " << c.n << "/" << c.d;
  }
  // A rectangle of no size: eight handles at one place, the first answers and one is drawn.
  f.set->Selection().zoomNumerator = 1;
  f.set->Selection().zoomDenominator = 1;
  f.obj->rect = {5, 5, 5, 5};
  EXPECT_EQ(f.obj->HandleAt({5, 5}), 1);
  RecordingTarget t;
  f.obj->DrawHandlesGdi(t);
  EXPECT_EQ(t.calls.size(), 1u);
}

TEST(ObjectEditing, HitsWithToleranceAndPenWidth) {
  ValueFixture f;
  // The rows fit a reach of half the tolerance or half the pen width, whichever is more: 3.2 / 2 =
  // 1.6 takes y 11 but not 12, zoom 1/4 widens it to 6.4 and takes 16 but not 17, and a pen of 9
  // gives 4.5. Adding the two would wrongly take y 15.
  f.obj->rect = {0, 10, 100, 10};  // a horizontal segment of no height
  struct Case {
    std::int32_t n, d, penWidth;
    double tolerance;
    std::int32_t y;
    bool hit;
  } const cases[] = {
      {1, 1, 0, 3.2, 11, true},  {1, 1, 0, 3.2, 12, false}, {1, 1, 0, 3.2, 8, false}, {1, 4, 0, 3.2, 16, true},
      {1, 4, 0, 3.2, 17, false}, {1, 1, 9, 3.2, 14, true},  {1, 1, 9, 3.2, 15, false}, {1, 1, 0, 4.0, 12, true},
  };
  for (const Case& c : cases) {
    f.set->Selection().zoomNumerator = c.n;
    f.set->Selection().zoomDenominator = c.d;
    f.session.hitTolerance = c.tolerance;
    f.obj->logpen.width = c.penWidth;
    EXPECT_EQ(f.obj->HitTest({50, c.y}), c.hit) << "y " << c.y << " zoom " << c.n << "/" << c.d << " pen " << c.penWidth;
  }
  // Near a segment: the distance to the line counts, not only the box.
  struct Seg {
    IPoint a, b, p;
    std::int32_t pen;
    double t;
    bool hit;
  } const segs[] = {
      {{0, 0}, {100, 0}, {50, 1}, 0, 3.2, true},    {{0, 0}, {100, 0}, {50, 2}, 0, 3.2, false},
      {{0, 0}, {100, 0}, {50, 4}, 9, 3.2, true},    {{0, 0}, {100, 0}, {50, 5}, 9, 3.2, false},
      {{0, 0}, {100, 100}, {60, 40}, 0, 3.2, false}, {{0, 0}, {100, 100}, {51, 49}, 0, 3.2, true},
      {{5, 5}, {5, 5}, {5, 5}, 0, 3.2, false},
  };
  for (const Seg& s : segs) {
    EXPECT_EQ(PointNearSegment(s.a, s.b, s.p, s.pen, s.t), s.hit) << s.p.x << "," << s.p.y;
    // The version with double coordinates must agree with the integer one on each row.
    EXPECT_EQ(PointNearSegmentD({double(s.a.x), double(s.a.y)}, {double(s.b.x), double(s.b.y)}, s.p, s.pen, s.t), s.hit);
  }
  EXPECT_TRUE(PointNearRect({10, 10, 10, 10}, {11, 11}, 3.2));
  EXPECT_FALSE(PointNearRect({10, 10, 10, 10}, {12, 10}, 3.2));
}

TEST(ObjectEditing, HandleMovesOffsetsAndPointEdits) {
  ValueFixture f;
  f.obj->rect = {10, 20, 50, 60};
  // Handle 2 is the top middle, so the x of 99 is ignored. Both moves raise one event each.
  EXPECT_TRUE(f.obj->MoveHandle(2, {99, 5}, 0));
  EXPECT_EQ(f.obj->rect, (IRect{10, 5, 50, 60}));  // only the top
  EXPECT_TRUE(f.obj->MoveHandle(5, {500, 500}, 0));
  EXPECT_EQ(f.obj->rect, (IRect{10, 5, 100, 80}));  // stops at the image edge
  EXPECT_EQ(f.Events(), (std::vector<std::int32_t>{12, 12}));
  f.Forget();

  // Dragged back in but not further out.
  f.obj->rect = {90, 10, 120, 20};
  f.obj->Offset({5, 0}, 0);
  EXPECT_EQ(f.obj->rect, (IRect{90, 10, 120, 20}));
  EXPECT_TRUE(f.Events().empty());
  f.obj->Offset({-10, 3}, 0);
  EXPECT_EQ(f.obj->rect, (IRect{80, 13, 110, 23}));
  EXPECT_EQ(f.Events(), (std::vector<std::int32_t>{12}));
  f.obj->attributes["a"] = "1";
  f.obj->Offset({-1, 0}, kEditKeyboardNudge);  // a complete change drops the values
  EXPECT_TRUE(f.obj->attributes.empty());
  f.Forget();

  // The first corner is already at (79,13), so this changes nothing and reports false; index 2 is
  // refused because only the two corners can be edited.
  EXPECT_FALSE(f.obj->ApplyPointEdit(0, {79, 13}));
  EXPECT_FALSE(f.obj->ApplyPointEdit(2, {1, 1}));
  EXPECT_TRUE(f.Events().empty());
  EXPECT_TRUE(f.obj->ApplyPointEdit(1, {60, 70}));
  // The corners are stored as given, with right below left: a point edit doesn't put the rectangle
  // in order.
  EXPECT_EQ(f.obj->rect, (IRect{79, 13, 60, 70}));
  EXPECT_EQ(f.Events(), (std::vector<std::int32_t>{12}));

  // Translate subtracts its arguments, the reverse of Offset: 79 - 5 = 74 and 13 + 5 = 18.
  f.obj->Translate(5, -5);
  EXPECT_EQ(f.obj->rect, (IRect{74, 18, 55, 75}));
}

// The zoomed width is width times n / d, rounded and, for Direct2D, at least 1. The last flag of
// the GDI pen is set only when the zoomed width is above 1, so 3 at zoom 1/4 is a thin line and 3
// at zoom 2/1 is a wide one of 6.
TEST(ObjectEditing, PensFollowTheZoom) {
  struct Case {
    LogPen pen;
    std::int32_t n, d;
    StrokePen gdi;
    float d2d;
  } const cases[] = {
      {{0, 0, 0xFF}, 1, 1, {0xFF, 0, 0, false}, 1.0f},
      {{2, 1, 0xFF}, 4, 1, {0xFF, 2, 4, true}, 4.0f},
      {{1, 9, 0x00FF00}, 1, 1, {0x00FF00, 1, 9, true}, 9.0f},
      {{0, 3, 0}, 1, 4, {0, 0, 1, false}, 1.0f},  // 3/4 rounds to 1: the thinnest line
      {{0, 3, 0}, 2, 1, {0, 0, 6, true}, 6.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZoomedPen(c.pen, c.n, c.d), c.gdi) << c.pen.width << " " << c.n << "/" << c.d;
    EXPECT_FLOAT_EQ(LineWidthD2D(c.pen.width, c.n, c.d), c.d2d);
  }
  // The dot style replaces the pen's own style, which is 0 here.
  EXPECT_EQ(ZoomedDotPen({0, 4, 7}, 1, 1).style, std::uint32_t{kPenDot});
  ValueFixture f;
  f.obj->logpen = {1, 3, 0x123456};
  f.set->Selection().zoomNumerator = 3;
  EXPECT_EQ(f.obj->CreatePen(), (StrokePen{0x123456, 1, 9, true}));
  EXPECT_EQ(f.obj->logpen.width, 3);  // the stored pen stays
  EXPECT_DOUBLE_EQ(f.obj->GetLineWidthD2D(), 9.0);
}

TEST(ObjectGeometry, DistancesAndAngles) {
  EXPECT_DOUBLE_EQ(PointDistance({0, 0}, {3, 4}), 5.0);
  // Image y grows downwards, so a line to (1,-1) rises and inclines by 45 degrees, while one to
  // (1,1) gives 135. Swapping the ends changes nothing, as the last row shows: the result lies
  // between 0 and pi.
  struct Incl {
    IPoint a, b;
    double expected;
  } const incl[] = {
      {{0, 0}, {1, -1}, kPi / 4}, {{0, 0}, {1, 1}, 3 * kPi / 4}, {{5, 0}, {5, 9}, kPi / 2},
      {{0, 3}, {9, 3}, 0},        {{1, -1}, {0, 0}, kPi / 4},
  };
  for (const Incl& c : incl) EXPECT_NEAR(LineInclination(c.a, c.b), c.expected, 1e-12) << c.b.x << "," << c.b.y;
  // The angle between two lines is the smaller one, so up-right and down-right both make 45
  // degrees with a vertical. Vertical lines have no slope and perpendicular ones no finite
  // tangent, hence rows for each; slopes 0 and 1/2 give the arc tangent of 0.5.
  struct Between {
    DPoint a1, a2, b1, b2;
    double expected;
  } const between[] = {
      {{0, 0}, {0, 5}, {0, 0}, {1, -1}, kPi / 4},  // vertical against up-right
      {{0, 0}, {0, 5}, {0, 0}, {1, 1}, kPi / 4},   // and down-right
      {{0, 0}, {0, 5}, {3, 0}, {3, 9}, 0},         // both vertical
      {{0, 0}, {1, 1}, {0, 0}, {1, -1}, kPi / 2},  // perpendicular slopes
      {{0, 0}, {1, 0}, {0, 0}, {2, 1}, std::atan(0.5)},
  };
  for (const Between& c : between) EXPECT_NEAR(AngleBetweenLines(c.a1, c.a2, c.b1, c.b2), c.expected, 1e-12);
}

}  // namespace
}  // namespace object_values_test
}  // namespace measuretest
