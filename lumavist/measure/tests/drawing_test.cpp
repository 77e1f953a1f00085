// Labels and drawing without windows: box placement and offset limits, label texts and
// names, label rectangles and hit tests, what both drawing paths draw and in which order,
// group labels, the current shape and the scale-bar command.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "measure/label_items.h"
#include "measure/label_layout.h"
#include "measure/rect_labels.h"
#include "measure_fixtures.h"

namespace measuretest {
// Named apart: the tests of one program share a unity batch.
namespace drawing_test {
namespace {

// The one is widened to 64 bits before the shift, so items above 31 get their own bit. The item
// must lie in 0 to 63; shifting by more is undefined.
constexpr std::uint64_t Bit(std::int32_t item) { return std::uint64_t{1} << item; }

// Writes straight into the object's fixed-size name array. Clearing it first matters when a
// shorter name replaces a longer one, since the old tail would otherwise stay. The copy has no
// bounds check, so the caller must pass a name that fits.
void SetName(Mobj& o, std::u16string_view n) {
  o.name.fill(0);
  std::copy(n.begin(), n.end(), o.name.begin());
}

// Makes label text comparable with plain literals: line breaks become '|' and every other unit is
// cut to one char. That is exact for ASCII text, so expected strings here should stay within it.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (const char16_t c : s) out += c == u'\n' ? '|' : static_cast<char>(c);
  return out;
}

// The code says which point of the left edge sits on the anchor. The box is 21 x 13 at (10, 20):
// with the bottom-left code its bottom goes to 20 and its top to 20 - 13 = 7; with the middle code
// its top goes to 20 - 6 = 14.
TEST(LabelLayout, BoxPlacedByCode) {
  struct Case {
    std::int32_t code;
    IRect expected;
    std::uint32_t flag;
  } const cases[] = {
      {kAnchorTopLeft, {10, 20, 31, 33}, kTextTop},
      {kAnchorBottomLeft, {10, 7, 31, 20}, kTextBottom},
      {kAnchorMiddleLeft, {10, 14, 31, 27}, kTextVCenter},  // half of 13 is 6
      {kAnchorNone, {10, 20, 31, 33}, kTextTop},
  };
  for (const Case& c : cases) {
    // A fresh box for each case, because PlaceLabelBox shifts its argument in place.
    IRect box{10, 20, 31, 33};
    EXPECT_EQ(PlaceLabelBox(box, c.code), c.flag) << c.code;
    EXPECT_EQ(box, c.expected) << c.code;
    // The same rectangle must come out when it is built from the anchor and the size instead of
    // being shifted.
    EXPECT_EQ(LabelBoxAt({10, 20}, {21, 13}, c.code), c.expected) << c.code;
  }
}

// Each axis is limited on its own so that the shifted rectangle stays within the bounds: a right
// edge at 20 may travel 80 before it meets 100, so 200 becomes 80. A rectangle that is already
// outside keeps its place and may move back in, but not further out.
TEST(LabelLayout, OffsetKeptAgainstTheLimit) {
  struct Case {
    const char* what;
    IPoint offset;
    IRect r, bounds;
    IPoint expected;
    bool moves;
  } const cases[] = {
      {"free move inside", {5, -5}, {10, 10, 20, 20}, {0, 0, 100, 100}, {5, -5}, true},
      {"stopped at the right and bottom edges", {200, 300}, {10, 10, 20, 20}, {0, 0, 100, 100}, {80, 80}, true},
      {"stopped at the left and top edges", {-50, -50}, {10, 10, 20, 20}, {0, 0, 100, 100}, {-10, -10}, true},
      {"reversed rectangle", {200, 0}, {20, 20, 10, 10}, {0, 0, 100, 100}, {80, 0}, true},
      {"outside may stay", {0, 0}, {120, 10, 130, 20}, {0, 0, 100, 100}, {0, 0}, false},
      {"outside cannot go further", {10, 0}, {120, 10, 130, 20}, {0, 0, 100, 100}, {0, 0}, false},
      {"outside may come back", {-30, 0}, {120, 10, 130, 20}, {0, 0, 100, 100}, {-30, 0}, true},
      {"wider than the bounds: the lower bound wins", {5, 0}, {-10, 0, 200, 10}, {0, 0, 100, 100}, {0, 0}, false},
  };
  for (const Case& c : cases) {
    IPoint offset = c.offset;
    // In these cases the result is true exactly where the offset left after limiting is not zero,
    // so a caller can tell a real move from one that was stopped altogether.
    EXPECT_EQ(ClampLabelOffset(offset, c.r, c.bounds), c.moves) << c.what;
    EXPECT_EQ(offset, c.expected) << c.what;
  }
}

// Coordinates read from files may lie at the ends of the range: boxes and offsets stop
// there instead of wrapping round.
TEST(LabelLayout, ExtremeCoordinatesSaturate) {
  // Only two edges leave the range: the right one, INT32_MAX - 5 + 20, stops at INT32_MAX, and the
  // top one, INT32_MIN + 2 - 13, stops at INT32_MIN. The left and bottom edges keep their exact
  // values.
  EXPECT_EQ(LabelBoxAt({INT32_MAX - 5, INT32_MIN + 2}, {20, 13}, kAnchorBottomLeft),
            (IRect{INT32_MAX - 5, INT32_MIN, INT32_MAX, INT32_MIN + 2}));
  // Across, the room between the rectangle and the right bound is larger than an int32 holds, so
  // the full offset stands. Upwards, the rectangle is already above the bounds and may not go
  // further, so y becomes 0.
  IPoint offset{INT32_MAX, INT32_MIN};
  EXPECT_TRUE(ClampLabelOffset(offset, {INT32_MIN, INT32_MIN, INT32_MIN + 10, INT32_MIN + 10}, {0, 0, INT32_MAX, 100}));
  EXPECT_EQ(offset, (IPoint{INT32_MAX, 0}));
  // The sum is formed in 64 bits; in 32 bits it would overflow before Saturate could see it.
  EXPECT_EQ(Saturate(std::int64_t{INT32_MAX} + 1), INT32_MAX);
  EXPECT_EQ(SaturateDouble(-1e300), INT32_MIN);
  // NaN compares false with both limits and converting it to an integer is undefined, so it needs
  // a result of its own.
  EXPECT_EQ(SaturateDouble(std::numeric_limits<double>::quiet_NaN()), 0);
}

// The height is points x dpi / 72 with a minus sign: 12 x 96 / 72 = 16 gives -16, and 10 x 144 /
// 72 = 20 gives -20. Styles 0, 1 and 2 map to weights 400, 700 and 900; the unknown style 7 falls
// back to 400.
TEST(LabelLayout, ExportFontFromPointsAndWeightStyle) {
  EXPECT_EQ(MakeExportLabelFont(12, 96, 0), (ExportLabelFont{-16, 400}));
  EXPECT_EQ(MakeExportLabelFont(10, 144, 1), (ExportLabelFont{-20, 700}));
  EXPECT_EQ(MakeExportLabelFont(9, 96, 2), (ExportLabelFont{-12, 900}));
  EXPECT_EQ(MakeExportLabelFont(9, 96, 7), (ExportLabelFont{-12, 400}));
}

// Two bytes give one unit here and the four-byte sequence gives a surrogate pair. Malformed input
// yields one U+FFFD for each bad byte, so the three bytes of an encoded surrogate give three of
// them.
TEST(LabelLayout, Utf8TextBecomesUtf16) {
  EXPECT_EQ(Utf16FromUtf8("a\xC3\xA9"), (std::u16string{u'a', 0xE9}));
  EXPECT_EQ(Utf16FromUtf8("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16FromUtf8("\xC3"), (std::u16string{0xFFFD}));             // cut short
  EXPECT_EQ(Utf16FromUtf8("\xC0\xAF"), (std::u16string{0xFFFD, 0xFFFD}));  // overlong
  EXPECT_EQ(Utf16FromUtf8("\xED\xA0\x80"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD}));  // a surrogate
}

// Holds a set whose layer 0 receives the test objects, with automatic-name prefixes for two kinds:
// 2 gives "Pt" and 3 gives "L". Any other kind gets an empty prefix, which the naming tests rely
// on to mean that there is no automatic name.
class LabelTest : public ::testing::Test, public SetFixture {
 protected:
  LabelTest() : SetFixture(1, 0) {
    session.namePrefix = [](std::int32_t kind) -> std::u16string {
      return kind == 2 ? u"Pt" : kind == 3 ? u"L" : u"";
    };
  }
  CLayer& L() { return *set->Layers()[0]; }
  // The layer takes ownership and the raw pointer is for the test's use while the layer holds the
  // object. The events raised by adding are dropped, so a test sees just those it causes itself.
  CrossKind* Add(const IRect& r, std::uint64_t mix, std::int32_t kind = 2) {
    auto o = std::make_unique<CrossKind>(r, kind);
    o->labelMix = mix;
    CrossKind* raw = o.get();
    L().AddObject(std::move(o));
    Forget();
    return raw;
  }
  // The result of BuildLabelText is ignored, so an object without label text reads as an empty
  // string.
  std::string Label(Mobj* o) {
    std::u16string text;
    o->BuildLabelText(text);
    return Narrow(text);
  }
};

// The layout depends on how many values there are. One value follows the name after '=' or stands
// alone when no name is asked for; with two or more, each goes on its own line with a caption.
TEST_F(LabelTest, LabelTextJoinsNameAndValues) {
  CrossKind* o = Add({10, 20, 30, 40}, Bit(kLabelName));
  SetName(*o, u"Cell");
  EXPECT_EQ(Label(o), "Cell");
  o->labelMix = Bit(kLabelName) | Bit(kLabelArea);
  EXPECT_EQ(Label(o), "Cell=12");
  o->labelMix = Bit(kLabelName) | Bit(kLabelArea) | Bit(kLabelPerimeter);
  EXPECT_EQ(Label(o), "Cell|Area: 12|Perimeter: 5");
  o->labelMix = Bit(kLabelArea);
  EXPECT_EQ(Label(o), "12");
  // A user measurement shown in the label: the cached text, else the evaluated one.
  session.userMeasureKeys = {"roundness", "other"};
  // The measurement counts as a second value, which is why the area gains its caption. The key
  // "other" is known to the session but not listed by the object, so it does not appear.
  o->labelItems = {"roundness"};
  o->attributes["roundness"] = "0.9";
  EXPECT_EQ(Label(o), "Area: 12|roundness: 0.9");
  o->attributes.clear();
  EXPECT_EQ(Label(o), "Area: 12");  // nothing to evaluate with
  // The evaluated text is written back to the object's attributes, so a later label finds it
  // there. Clearing the attributes is what forces an evaluation.
  session.evaluateMeasure = [](Mobj&, const std::string& key) { return std::optional<std::string>(key + "!"); };
  EXPECT_EQ(Label(o), "Area: 12|roundness: roundness!");
  EXPECT_EQ(o->attributes.at("roundness"), "roundness!");
  // Long labels stop at 255 units.
  SetName(*o, std::u16string(63, u'n'));
  o->labelItems.clear();
  o->attributes.clear();
  session.userMeasureKeys.clear();
  o->labelMix = Bit(kLabelName);
  EXPECT_EQ(Label(o).size(), 63u);
}

// The number is not stored with the object. It is counted through the layer among objects of the
// same prefix, so the "L" object between the two points does not disturb them.
TEST_F(LabelTest, AutomaticNamesCountTheKindsPrefixInLayerOrder) {
  CrossKind* p1 = Add({1, 1, 2, 2}, Bit(kLabelName), 2);
  CrossKind* l1 = Add({1, 1, 2, 2}, Bit(kLabelName), 3);
  CrossKind* p2 = Add({1, 1, 2, 2}, Bit(kLabelName), 2);
  CrossKind* unnamed = Add({1, 1, 2, 2}, Bit(kLabelName), 9);
  std::u16string n;
  EXPECT_FALSE(p2->FormatName(n));  // automatic naming off
  EXPECT_EQ(Label(p2), "");
  session.autoName = true;
  EXPECT_EQ(Label(p1), "Pt1");
  EXPECT_EQ(Label(l1), "L1");
  EXPECT_EQ(Label(p2), "Pt2");
  EXPECT_FALSE(unnamed->FormatName(n));  // a kind without a prefix
  // With the first point gone the second one counts as number 1, so an automatic name can change
  // when another object is removed.
  L().RemoveObject(p1);
  EXPECT_EQ(Label(p2), "Pt1");
  // A name set on the object takes precedence over the automatic one.
  SetName(*p2, u"Mine");
  EXPECT_EQ(Label(p2), "Mine");
  ShapeInfo shape;
  // The shape data carries the same automatic name as the label, although the object's own name is
  // empty.
  l1->GetShapeInfo(shape);
  EXPECT_EQ(shape.name, u"L1");
}

// Goes through the conditions that suppress a label one at a time, starting from an object that
// shows its area. The steps share the session and the object, so a switch that was turned on stays
// on until it is put back.
TEST_F(LabelTest, WhenALabelIsShown) {
  CrossKind* o = Add({1, 1, 5, 5}, Bit(kLabelArea));
  EXPECT_TRUE(o->IsLabelShown());
  // A text object draws its own text.
  TailKind text(7);
  text.labelMix = Bit(kLabelArea);
  EXPECT_FALSE(text.IsLabelShown());
  // Values need a complete object.
  TailKind incomplete(3);
  incomplete.labelMix = Bit(kLabelArea);
  EXPECT_FALSE(incomplete.IsLabelShown());
  // The name item alone needs a name or automatic naming.
  o->labelMix = Bit(kLabelName);
  EXPECT_FALSE(o->IsLabelShown());
  session.autoName = true;
  EXPECT_TRUE(o->IsLabelShown());
  // Hidden while a tool moves it, when "HideMoving" is on.
  session.isBeingEdited = [o](const Mobj* m) { return m == o; };
  // Being edited is not enough to hide the label; the session's hideMoving switch must be on as
  // well.
  EXPECT_TRUE(o->IsLabelShown());
  session.hideMoving = true;
  EXPECT_FALSE(o->IsLabelShown());
  // Must be off again before the group checks, since the object still counts as being edited and
  // would stay hidden for that reason.
  session.hideMoving = false;
  // A group that takes its members' labels.
  CrossKind* other = Add({8, 8, 9, 9}, Bit(kLabelArea));
  auto g = std::make_unique<ObjectGroup>();
  g->members = {o, other};
  ObjectGroup* group = L().AddGroup(std::move(g));
  EXPECT_TRUE(o->IsLabelShown());
  // The members' labels were still shown right after the group was added; clearing this flag is
  // what hides them, for both members at once.
  group->switchFlag = 0;
  EXPECT_FALSE(o->IsLabelShown());
  EXPECT_FALSE(other->IsLabelShown());
}

// The layout order is zoom, then placement, then scroll. The top-left corner (10, 20) doubles to
// (20, 40), the 14 x 13 box above it is (20, 27, 34, 40), and the scroll (5, 7) moves it to (25,
// 34, 39, 47).
TEST_F(LabelTest, LabelRectanglesAndHitTestsFollowZoomAndScroll) {
  CrossKind* a = Add({10, 20, 30, 40}, Bit(kLabelArea));
  CrossKind* b = Add({10, 20, 50, 60}, Bit(kLabelArea));
  set->Selection().zoomNumerator = 2;
  set->Selection().scrollX = 5;
  set->Selection().scrollY = 7;
  RecordingTarget measure;
  set->labelsDirty = true;
  set->UpdateLabelRectsD2D(measure);
  // "12" is 14 x 13; the anchor (20, 40) is the box's bottom-left corner; then the scroll.
  EXPECT_EQ(a->labelRect, (IRect{25, 34, 39, 47}));
  EXPECT_EQ(b->labelRect, a->labelRect);
  EXPECT_FALSE(set->labelsDirty);
  // Not laid out again until marked dirty.
  a->labelMix = Bit(kLabelArea) | Bit(kLabelPerimeter);
  // The mix has changed but the dirty flag has not been set, so this call keeps the old rectangle.
  // Code that changes a label must set the flag for the graphics-context path to notice.
  set->UpdateLabelRectsD2D(measure);
  EXPECT_EQ(a->labelRect, (IRect{25, 34, 39, 47}));
  L().UpdateLabelRectsGdi(measure);  // the device-context path lays out at once
  // The longer line, "Perimeter: 5", has 12 characters of 7 pixels, giving a width of 84. Two
  // lines of 13 give 26, and the box grows upwards because its bottom-left corner stays fixed.
  EXPECT_EQ(a->labelRect, (IRect{25, 21, 109, 47}));  // two lines with captions
  // Starts at -1 so that the 0 checked below must have been written by the hit test.
  std::int32_t part = -1;
  EXPECT_EQ(L().HitTestLabel({25, 34}, part), b);  // the last drawn wins
  EXPECT_EQ(part, 0);
  // This point lies in the first object's widened rectangle but outside the second one's, so the
  // first is found although it is drawn earlier.
  EXPECT_EQ(L().HitTestLabel({60, 30}, part), a);
  EXPECT_EQ(L().HitTestLabel({109, 47}, part), nullptr);  // right and bottom excluded
  EXPECT_EQ(L().HitTestLabel({24, 40}, part), nullptr);
  L().visible = false;
  EXPECT_EQ(L().HitTestLabel({60, 30}, part), nullptr);
  L().visible = true;
  // A label that is no longer shown has no rectangle and is never hit.
  a->labelMix = 0;
  L().UpdateLabelRectsGdi(measure);
  EXPECT_TRUE(a->labelRect.IsEmpty());
  EXPECT_EQ(L().HitTestLabel({60, 30}, part), nullptr);
}

// The label box (10, -3, 24, 10) starts partly above the image. Its right edge at 24 may travel 76
// to reach 100, so a drag of 500 is stored as 76.
TEST_F(LabelTest, DraggingALabelStaysOnTheImage) {
  CrossKind* o = Add({10, 10, 20, 20}, Bit(kLabelArea));
  set->SetImageBounds({0, 0, 100, 100});
  RecordingTarget measure;
  L().UpdateLabelRectsGdi(measure);
  ASSERT_EQ(o->labelRect, (IRect{10, -3, 24, 10}));
  // Counting starts here, after the setup. A drag that is cut down to nothing must not announce a
  // change, which the unchanged count at the end confirms.
  changes = 0;
  o->MoveLabel({500, 0}, 1);  // only the main label is the base's
  EXPECT_EQ(o->labelOffset, (IPoint{0, 0}));
  o->MoveLabel({500, 0}, 0);
  EXPECT_EQ(o->labelOffset, (IPoint{76, 0}));
  EXPECT_EQ(changes, 1);
  o->MoveLabel({0, -5}, 0);  // already above the image: it may not go further out
  EXPECT_EQ(o->labelOffset, (IPoint{76, 0}));
  EXPECT_EQ(changes, 1);
}

// Compares the recorded calls as text: end points, the colour as a decimal number, the pen style
// and the width. For example 0x00FF00 appears as 65280 and the frame's 0xFF0000 as 16711680.
TEST_F(LabelTest, BothPathsDrawTheObjectThenItsLabelFramedWhenSelected) {
  CrossKind* o = Add({10, 20, 30, 40}, Bit(kLabelArea));
  o->logpen = {kPenSolid, 0, 0x0000FF};
  o->labelColor = 0x00FF00;
  RecordingTarget d2d, gdi;
  o->DrawD2D(d2d, false);
  o->DrawGdi(gdi, false);
  const std::vector<std::string> plain = {"line 20,20-20,40 #255 s0 w1", "line 10,30-30,30 #255 s0 w1",
                                          "text 12 10,7,24,20 #65280"};
  EXPECT_EQ(d2d.calls, plain);
  // Only the text call is compared between the paths. The arms differ in the recorded width, since
  // a pen width of 0 is raised to 1 on the graphics-context path and passed on as 0 to the device
  // context.
  EXPECT_EQ(gdi.calls[2], plain[2]);
  set->Selection().SelectObject(o, false, false, false);
  // Both recorders must be emptied here, because the frame is looked up by position: two arms and
  // the text take indices 0 to 2, and the four edges follow.
  d2d.calls.clear();
  gdi.calls.clear();
  o->DrawD2D(d2d, false);
  o->DrawGdi(gdi, false);
  // Graphics context: the four edges dashed, width 1; device context: a dotted round trip.
  EXPECT_EQ(std::vector<std::string>(d2d.calls.begin() + 3, d2d.calls.end()),
            (std::vector<std::string>{"line 10,7-24,7 #16711680 s1 w1", "line 24,7-24,20 #16711680 s1 w1",
                                      "line 10,20-24,20 #16711680 s1 w1", "line 10,7-10,20 #16711680 s1 w1"}));
  EXPECT_EQ(std::vector<std::string>(gdi.calls.begin() + 3, gdi.calls.end()),
            (std::vector<std::string>{"line 10,7-24,7 #16711680 s2 w0", "line 24,7-24,20 #16711680 s2 w0",
                                      "line 24,20-10,20 #16711680 s2 w0", "line 10,20-10,7 #16711680 s2 w0"}));
  // An export asks for no frame; a device context without a label font draws no label.
  gdi.calls.clear();
  o->DrawGdi(gdi, true);
  EXPECT_EQ(gdi.calls.size(), 3u);
  gdi.calls.clear();
  // The frame disappears together with the text, leaving the two arms of the cross.
  gdi.hasFont = false;
  o->DrawGdi(gdi, false);
  EXPECT_EQ(gdi.calls.size(), 2u);
}

// Handles run clockwise from the top-left corner. At zoom 1/2 the right edge 31 becomes 15.5: the
// graphics path keeps the fraction, so the top middle is (5 + 15.5) / 2 = 10.25, while the device
// context gets whole pixels, 15 and 10.
TEST_F(LabelTest, HandlesAtTheEightPlacesSkippingRepeats) {
  CrossKind* o = Add({10, 20, 31, 40}, 0);
  o->logpen.color = 0x123456;
  set->Selection().zoomNumerator = 1;
  set->Selection().zoomDenominator = 2;
  RecordingTarget d2d, gdi;
  o->DrawHandlesD2D(d2d);
  o->DrawHandlesGdi(gdi);
  ASSERT_EQ(d2d.calls.size(), 32u);  // eight squares of four edges
  EXPECT_EQ(d2d.calls[0], "line 2,7-9,7 #1193046 s0 w1");  // handle 1 at (5, 10), half-size 3
  EXPECT_EQ(d2d.calls[4], "line 7.25,7-14.25,7 #1193046 s0 w1");  // handle 2 at (10.25, 10)
  EXPECT_EQ(gdi.calls, (std::vector<std::string>{
                           "handle 2,7-9,14 #1193046", "handle 7,7-14,14 #1193046", "handle 12,7-19,14 #1193046",
                           "handle 12,12-19,19 #1193046", "handle 12,17-19,24 #1193046", "handle 7,17-14,24 #1193046",
                           "handle 2,17-9,24 #1193046", "handle 2,12-9,19 #1193046"}));
  // A collapsed rectangle has one place.
  o->rect = {4, 4, 4, 4};
  gdi.calls.clear();
  // All eight places fall on (4, 4), which is (2, 2) in the view, so a single square from -1 to 6
  // is drawn.
  o->DrawHandlesGdi(gdi);
  EXPECT_EQ(gdi.calls, (std::vector<std::string>{"handle -1,-1-6,6 #1193046"}));
}

// Layer 0 holds a labelled object, an unlabelled one and a labelled group of both; layer 1 holds a
// lone cross. This is the smallest arrangement that shows the drawing order within a layer and
// between layers. The pointers do not own anything; the set does.
class SetDrawingTest : public LabelTest {
 protected:
  SetDrawingTest() {
    a = Add({0, 0, 10, 10}, Bit(kLabelArea));
    b = Add({20, 20, 30, 30}, 0);
    set->AddLayer(u"top");
    set->SetCurrentLayer(0);
    c = Add2({40, 40, 50, 50});
    session.userMeasureKeys = {"n"};
    auto g = std::make_unique<ObjectGroup>();
    g->labelled = 1;
    g->colour = 0x0000AA;
    g->members = {a, b};
    g->labelIds = {"name", "n"};
    g->name = u"G";
    // A cached value lets the group label read "G=2" without any evaluator being set.
    g->valueCache["n"] = "2";
    group = L().AddGroup(std::move(g));
    // Drops the events of the whole setup, including those of the object that Add2 put on layer 1.
    Forget();
  }
  CrossKind* Add2(const IRect& r) {
    auto o = std::make_unique<CrossKind>(r);
    CrossKind* raw = o.get();
    set->Layers()[1]->AddObject(std::move(o));
    return raw;
  }
  CrossKind *a, *b, *c;
  ObjectGroup* group;
};

// The indices below follow from the call counts: two arms, one text and four frame edges take 0 to
// 6, eight handles of four edges take 7 to 38, the second cross takes 39 and 40, the group label
// 41, and layer 1 the last two.
TEST_F(SetDrawingTest, LayersInOrderHandlesAfterTheirObjectGroupLabelsLast) {
  set->Selection().SelectObject(a, false, false, false);
  RecordingTarget t;
  set->DrawD2D(&t);
  const std::vector<std::string> screen = {
      "line 5,0-5,10 #0 s0 w1", "line 0,5-10,5 #0 s0 w1", "text 12 0,-13,14,0 #255",  // object a
      "line 0,-13-14,-13 #16711680 s1 w1",                                            // its label's frame
  };
  ASSERT_GE(t.calls.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(t.calls.begin(), t.calls.begin() + 4), screen);
  EXPECT_EQ(t.calls[7], "line -3,-3-4,-3 #0 s0 w1");  // then its handles
  // a's 32 handle edges, b's cross, the group label at the mean anchor (10, 10), then layer 1.
  EXPECT_EQ(t.calls[39], "line 25,20-25,30 #0 s0 w1");
  // The label has no frame here because just one of the two members is selected.
  EXPECT_EQ(t.calls[41], "text G=2 10,10,31,23 #170");
  EXPECT_EQ(t.calls[42], "line 45,40-45,50 #0 s0 w1");
  EXPECT_EQ(t.calls.size(), 44u);
  // A hidden layer is not drawn on screen.
  set->Layers()[1]->visible = false;
  t.calls.clear();
  set->DrawD2D(&t);
  EXPECT_EQ(t.calls.size(), 42u);
  // A null target must be accepted and ignored.
  set->DrawD2D(nullptr);
}

// Passing an export font is what turns the screen drawing into an export: handles and frames go,
// and the hidden layer's cross appears. The point size 10 at 96 dpi is 13.3 and becomes a height
// of -13.
TEST_F(SetDrawingTest, ExportsDrawHiddenLayersWithoutHandlesOrFrames) {
  set->Selection().SelectObject(a, false, false, false);
  set->Selection().SelectObject(b, false, true, false);  // every member: the group label is framed on screen
  set->Layers()[1]->visible = false;
  RecordingTarget screen, exported;
  set->DrawGdi(&screen, std::nullopt);
  set->DrawGdi(&exported, MakeExportLabelFont(10, 96, 1));
  EXPECT_EQ(screen.calls.front(), "font screen");
  // Two selected objects with eight handles each.
  EXPECT_EQ(std::count_if(screen.calls.begin(), screen.calls.end(),
                          [](const std::string& s) { return s.rfind("handle", 0) == 0; }),
            16);
  // Counted from the end: the text, its four frame edges, then the restored font. Layer 1 is
  // hidden and so adds nothing after them.
  EXPECT_EQ(screen.calls[screen.calls.size() - 6], "text G=2 10,10,31,23 #170");
  EXPECT_EQ(screen.calls[screen.calls.size() - 5], "line 10,10-31,10 #16711680 s2 w0");
  EXPECT_EQ(screen.calls.back(), "font screen");
  // The export font is set first and the screen font put back last, so an export does not leave
  // its font behind in the target.
  EXPECT_EQ(exported.calls, (std::vector<std::string>{
                                "font -13 700",  "line 5,0-5,10 #0 s0 w0", "line 0,5-10,5 #0 s0 w0",
                                "text 12 0,-13,14,0 #255", "line 25,20-25,30 #0 s0 w0", "line 20,25-30,25 #0 s0 w0",
                                "text G=2 10,10,31,23 #170", "line 45,40-45,50 #0 s0 w0",
                                "line 40,45-50,45 #0 s0 w0", "font screen"}));
  set->DrawGdi(nullptr, std::nullopt);
}

// The steps change the one group and the session in turn, so their order matters: each resets what
// the next must not see, such as the registry and the type before the name-only checks.
TEST_F(SetDrawingTest, GroupLabelsTextPlaceAndHits) {
  std::u16string text;
  EXPECT_TRUE(L().FormatGroupLabel(text, *group));
  EXPECT_EQ(Narrow(text), "G=2");
  group->labelIds = {"name", "n", "m"};
  // The order of the values comes from this list and not from the group's labelIds, so "m" is
  // printed before "n" although the group lists them the other way round.
  session.userMeasureKeys = {"m", "n"};
  group->valueCache["m"] = "7";
  EXPECT_TRUE(L().FormatGroupLabel(text, *group));
  EXPECT_EQ(Narrow(text), "G|m: 7|n: 2");  // definition order, captions when several
  // With the registry: only the measurements of the group's type, their own captions.
  session.userMeasures = std::vector<UserMeasureEntry>{{"m", "m", u"Mass", 0, 0, 0, std::string("cell")},
                                                       {"n", "n", u"Count", 0, 0, 0, std::string("other")}};
  group->type = "cell";
  EXPECT_TRUE(L().FormatGroupLabel(text, *group));
  EXPECT_EQ(Narrow(text), "G|Mass: 7");
  session.userMeasures.reset();
  group->type.reset();
  group->labelIds = {"name"};
  group->name.clear();
  EXPECT_FALSE(L().FormatGroupLabel(text, *group));
  EXPECT_FALSE(group->HasLabel(*set));
  session.autoName = true;
  // HasLabel accepts a name-only label as soon as automatic naming is on, while building the text
  // can still fail. A caller must therefore check the result of FormatGroupLabel too.
  EXPECT_TRUE(group->HasLabel(*set));
  EXPECT_FALSE(L().FormatGroupLabel(text, *group));  // no type to name it by
  group->labelIds = {"name", "n"};
  group->name = u"G";
  // Hidden while every member moves, when "HideMoving" is on.
  session.hideMoving = true;
  session.moveInProgress = true;
  // Three things are needed to hide the label: the switch, a move in progress and every member
  // selected. Ending the move brings it back.
  set->Selection().SelectGroupMembers(*group);
  EXPECT_FALSE(group->HasLabel(*set));
  session.moveInProgress = false;
  EXPECT_TRUE(group->HasLabel(*set));
  group->labelled = 0;
  EXPECT_FALSE(group->HasLabel(*set));
  group->labelled = 1;
  // Position: the mean of the anchors (0,0) and (20,20), plus the offset, zoomed.
  group->labelOffset = {3, 1};
  set->Selection().zoomNumerator = 2;
  // The mean anchor (10, 10) plus the offset (3, 1) is (13, 11), and zoom 2 gives (26, 22). The
  // scroll is not part of this position; it is added when the rectangle is laid out, which turns
  // 26 into 126.
  IPoint at;
  ASSERT_TRUE(L().GroupLabelPosition(*group, at));
  EXPECT_EQ(at, (IPoint{26, 22}));
  set->Selection().scrollX = 100;
  set->labelsDirty = true;
  RecordingTarget measure;
  set->UpdateLabelRectsD2D(measure);
  EXPECT_EQ(group->labelRect, (IRect{126, 22, 147, 35}));
  EXPECT_EQ(L().HitTestGroupLabel({126, 22}), group);
  EXPECT_EQ(L().HitTestGroupLabel({147, 22}), nullptr);
  // Dragging it: kept touching the image in view pixels.
  set->SetImageBounds({0, 0, 100, 100});  // (100, 0, 300, 200) in the view
  // The last argument of MoveGroupLabel is an index into the selected objects, and the group is
  // reached through the object found there. Index 0 is this object; an index past the selection
  // changes nothing.
  set->Selection().SelectObject(b, false, false, false);
  set->Selection().MoveGroupLabel({-100, 0}, 0);
  EXPECT_EQ(group->labelOffset, (IPoint{-23, 1}));
  set->Selection().MoveGroupLabel({0, 0}, 5);  // no selected object there
  EXPECT_EQ(group->labelOffset, (IPoint{-23, 1}));
  // Without members there are no anchors to average, so no position can be given.
  ObjectGroup empty;
  EXPECT_FALSE(L().GroupLabelPosition(empty, at));
}

// The generated name is the type's prefix and the group's number among groups of that type. The
// "Nucleus" group sits between the two "Cell" groups without using up one of their numbers.
TEST_F(SetDrawingTest, GroupNamesFromTheirTypes) {
  session.rowTypes = {{"Cell", u"C"}, {"Nucleus", u"N"}};
  // The match must be exact: a different case or a mere beginning of the name finds nothing. The
  // result points into the session's list, so it is valid only until that list is changed.
  EXPECT_EQ(FindRowTypeByName(session, "Cell"), &session.rowTypes[0]);
  EXPECT_EQ(FindRowTypeByName(session, "cell"), nullptr);
  EXPECT_EQ(FindRowTypeByName(session, "Cel"), nullptr);
  auto typed = [&](Mobj* m, const char* type) {
    auto g = std::make_unique<ObjectGroup>();
    g->type = type;
    g->members = {m};
    return L().AddGroup(std::move(g));
  };
  CrossKind* d = Add({1, 1, 2, 2}, 0);
  CrossKind* e = Add({1, 1, 2, 2}, 0);
  ObjectGroup* first = typed(d, "Cell");
  ObjectGroup* nucleus = typed(e, "Nucleus");
  ObjectGroup* second = typed(a, "Cell");
  std::u16string n;
  EXPECT_FALSE(second->FormatName(n, session));  // automatic naming off
  session.autoName = true;
  EXPECT_TRUE(first->FormatName(n, session));
  EXPECT_EQ(n, u"C1");
  EXPECT_TRUE(nucleus->FormatName(n, session));
  EXPECT_EQ(n, u"N1");
  EXPECT_TRUE(second->FormatName(n, session));
  EXPECT_EQ(n, u"C2");
  second->name = u"Mine";
  EXPECT_TRUE(second->FormatName(n, session));
  EXPECT_EQ(n, u"Mine");
  // Passes both when the group gives no name and when it gives its own name "G"; a generated name
  // would fail.
  EXPECT_FALSE(group->FormatName(n, session) && n != u"G");
  ObjectGroup untyped;
  untyped.type = "Unknown";
  untyped.members = {a};
  EXPECT_FALSE(untyped.FormatName(n, session));
}

// The shape is filled with leftovers first, to show that a failed query resets it and does not
// leave old data for the caller.
TEST_F(SetDrawingTest, CurrentShapeOfTheSelectedObject) {
  ShapeInfo shape;
  shape.code = 6;
  shape.outer = {{1, 2}};
  shape.last = 9;
  EXPECT_EQ(set->GetCurrentShape(shape), -1);  // nothing selected
  EXPECT_EQ(shape.code, -1);
  EXPECT_TRUE(shape.outer.empty());
  EXPECT_EQ(shape.last, 0);
  set->Selection().SelectObject(b, false, false, false);
  EXPECT_EQ(set->GetCurrentShape(shape), -1);  // the current index is -1
  // One object is selected, so index 1 is just past the end and must be refused like -1.
  set->Selection().currentIndex = 1;
  EXPECT_EQ(set->GetCurrentShape(shape), -1);
  set->Selection().currentIndex = 0;
  SetName(*b, u"Bee");
  EXPECT_EQ(set->GetCurrentShape(shape), 0);
  EXPECT_EQ(shape.name, u"Bee");
  set->SetCurrentLayer(-1);
  // Selected and indexed again so that the missing current layer is the one reason left for the
  // refusal.
  set->Selection().SelectObject(b, false, false, false);
  set->Selection().currentIndex = 0;
  EXPECT_EQ(set->GetCurrentShape(shape), -1);  // no current layer
}

// Replaces the two questions and the builder with functions that record their use and return
// prepared answers. The order of calls is visible in `asked`, the arguments in `built`, and the
// change notifications are counted. The defaults are answers that succeed; a test overrides what
// it needs.
class ScaleBarTest : public ::testing::Test, public SessionFixture {
 protected:
  ScaleBarTest() {
    set = std::make_unique<MeasurementSet>(session, &view, [this](ViewHandle*) { return ++changes; });
    session.scaleBar.askPixels = [this] {
      asked.push_back("pixels");
      return pixelsAnswer;
    };
    session.scaleBar.askLength = [this] {
      asked.push_back("length");
      return lengthAnswer;
    };
    session.scaleBar.build = [this](const IPoint& anchor, double metres, std::int32_t pixels) {
      built.push_back({anchor, metres, pixels});
      // A collapsed rectangle at the anchor is enough here, since the tests look at the arguments
      // and at where the object ends up.
      return std::make_unique<CrossKind>(IRect{anchor.x, anchor.y, anchor.x, anchor.y}, 45);
    };
    Forget();
  }
  struct Built {
    IPoint anchor;
    double metres;
    std::int32_t pixels;
  };
  FixedUnits units;  // before the set, which may read it while it goes
  CountingView view;
  int changes = 0;
  std::unique_ptr<MeasurementSet> set;
  std::optional<std::int32_t> pixelsAnswer = 100;
  std::optional<double> lengthAnswer = 0.001;
  std::vector<std::string> asked;
  std::vector<Built> built;
};

// Without a calibration the length is unknown, so the bar is sized in pixels and 0 metres is
// passed on. The set starts with no layers, and the command must create one to hold the bar.
TEST_F(ScaleBarTest, UncalibratedImageAsksForPixelsAndMakesALayer) {
  ASSERT_TRUE(set->AddScaleBar({40, 30}));
  EXPECT_EQ(asked, (std::vector<std::string>{"pixels"}));
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(built[0].anchor, (IPoint{40, 30}));
  EXPECT_EQ(built[0].metres, 0);
  EXPECT_EQ(built[0].pixels, 100);
  ASSERT_EQ(set->Layers().size(), 1u);
  EXPECT_EQ(set->CurrentLayer()->Objects().size(), 1u);
  EXPECT_EQ(set->Selection().Selected(), (std::vector<Mobj*>{set->CurrentLayer()->Objects()[0].get()}));
  EXPECT_EQ(Events(), (std::vector<std::int32_t>{5, 8, 10, 14, 15}));
  EXPECT_EQ(changes, 2);  // the new current layer's and the command's
}

// The opposite case: the length is passed on and -1 stands in for the pixel count. Layers exist
// but none is current, so the command makes the first one current and uses it.
TEST_F(ScaleBarTest, CalibratedImageAsksForALength) {
  units.ratios = {-1, 1000};
  units.current = 1;
  session.units = &units;
  set->SetResolution(1e6);
  set->AddLayer(nullptr);
  set->AddLayer(nullptr);
  set->SetCurrentLayer(-1);
  ASSERT_TRUE(set->AddScaleBar({1, 2}));
  EXPECT_EQ(asked, (std::vector<std::string>{"length"}));
  EXPECT_EQ(built.at(0).metres, 0.001);
  EXPECT_EQ(built.at(0).pixels, -1);
  EXPECT_EQ(set->CurrentIndex(), 0);  // the first layer became current
  EXPECT_EQ(set->Layers()[0]->Objects().size(), 1u);
}

// A refusal must come before anything is built or any layer is added. A positive length can be
// refused as well, as the last case shows.
TEST_F(ScaleBarTest, CancelledOrEmptyAnswersChangeNothing) {
  struct Case {
    const char* what;
    bool calibrated;
    std::optional<std::int32_t> pixels;
    std::optional<double> length;
  } const cases[] = {
      {"pixels cancelled", false, std::nullopt, 1.0},
      {"zero pixels", false, 0, 1.0},
      {"negative pixels", false, -5, 1.0},
      {"length cancelled", true, 10, std::nullopt},
      {"length below the resolution floor", true, 10, 1e-17},
  };
  units.ratios = {-1, 1000};
  units.current = 1;
  session.units = &units;
  for (const Case& c : cases) {
    // The units stay set in every case, so the resolution alone switches between the two
    // questions. It is set before the counters are cleared, so that nothing it triggers is blamed
    // on the command.
    set->SetResolution(c.calibrated ? 1e6 : 0);
    pixelsAnswer = c.pixels;
    lengthAnswer = c.length;
    Forget();
    changes = 0;
    EXPECT_FALSE(set->AddScaleBar({0, 0})) << c.what;
    EXPECT_TRUE(built.empty()) << c.what;
    EXPECT_TRUE(set->Layers().empty()) << c.what;
    EXPECT_TRUE(heard.empty()) << c.what;
    EXPECT_EQ(changes, 0) << c.what;
  }
  // Without a scale-bar kind nothing is asked at all.
  asked.clear();
  session.scaleBar.build = nullptr;
  EXPECT_FALSE(set->AddScaleBar({0, 0}));
  EXPECT_TRUE(asked.empty());
}

// An unnamed layer keeps an empty name and the substitute text is made up for display, so the
// translated text does not end up as the stored name.
TEST(LayerNames, FallbackAndBackgroundTextsComeFromTranslations) {
  MeasureSession session;
  int lookups = 0;
  session.translate = [&](std::string_view key) -> std::u16string {
    ++lookups;
    return key == "ids_noname" ? u"(unnamed)" : key == "ids_layerbackground" ? u"Background" : u"?";
  };
  MeasurementSet set(session, nullptr, nullptr);
  CLayer* named = set.AddLayer(u"Cells");
  CLayer* unnamed = set.AddLayer(nullptr);
  EXPECT_EQ(named->DisplayName(), u"Cells");
  EXPECT_EQ(unnamed->Name(), u"");
  EXPECT_EQ(unnamed->DisplayName(), u"(unnamed)");
  EXPECT_EQ(unnamed->FallbackName(), u"(unnamed)");
  // The display names above have already used the translator, so the count is taken relative to
  // this point.
  const int before = lookups;
  EXPECT_EQ(session.LayerBackgroundText(), u"Background");
  EXPECT_EQ(session.LayerBackgroundText(), u"Background");
  EXPECT_EQ(lookups, before + 1);  // looked up once
  MeasureSession plain;
  MeasurementSet other(plain, nullptr, nullptr);
  // Without a translator the key itself is shown.
  EXPECT_EQ(other.AddLayer(nullptr)->DisplayName(), u"ids_noname");
}

}  // namespace
}  // namespace drawing_test
}  // namespace measuretest

namespace measuretest {
namespace drawing_test {
namespace {

// The rectangle keeps its corners as drawn, from (40, 10) to (20, 40), so its first point is the
// top-right one. Lines use the middle (30, 25) plus a gap of 4 to the right, or the first point.
// The box sorts its corners first and gets (20, 10).
TEST(RectLabels, AnchorBySubtypeAndLabelPosition) {
  struct Case {
    const char* what;
    std::int32_t subtype;
    std::uint8_t labelpos;
    std::int32_t placed;
    DPoint middle;
    IPoint expected;
    std::int32_t code;
  } const cases[] = {
      {"line: right of the middle", kRectLine, 0, 2, {}, {34, 25}, kAnchorMiddleLeft},
      {"line at its first point", kRectLine, 1, 2, {}, {40, 10}, kAnchorBottomLeft},
      {"vertical line", kRectVLine, 0, 2, {}, {34, 25}, kAnchorMiddleLeft},
      {"arrow", kRectArrow, 1, 2, {}, {40, 10}, kAnchorBottomLeft},
      {"horizontal line: above the middle", kRectHLine, 0, 2, {}, {30, 25}, kAnchorBottomLeft},
      {"horizontal line at its first point", kRectHLine, 1, 2, {}, {40, 10}, kAnchorBottomLeft},
      {"ellipse ignores the position", kRectEllipse, 1, 2, {}, {20, 25}, kAnchorBottomLeft},
      {"ellipse", kRectEllipse, 0, 2, {}, {20, 25}, kAnchorBottomLeft},
      {"three-point line with one point", kRectLine3p, 0, 1, {}, {}, kAnchorNone},
      {"three-point line with two", kRectVLine3p, 1, 2, {}, {34, 25}, kAnchorMiddleLeft},
      {"three-point line: its segment's middle", kRectHLine3p, 0, 3, {10.5, 7.49}, {15, 7}, kAnchorMiddleLeft},
      {"box: above its top-left", kRectBox, 1, 2, {}, {20, 10}, kAnchorBottomLeft},
      {"subtype 1", kRectBox3, 0, 2, {}, {20, 10}, kAnchorBottomLeft},
  };
  for (const Case& c : cases) {
    RectLabelInput in;
    in.subtype = c.subtype;
    in.rect = {40, 10, 20, 40};  // reversed corners
    in.labelpos = c.labelpos;
    in.placedPoints = c.placed;
    in.segmentMiddle = c.middle;
    IPoint at{-1, -1};
    EXPECT_EQ(RectLabelAnchorView(in, at), c.code) << c.what;
    // No position is checked for a three-point line with a single point, because no label is
    // placed there.
    if (c.code != kAnchorNone) {
      EXPECT_EQ(at, c.expected) << c.what;
    }
  }
  // The gap follows the screen; the offset and the zoom apply last.
  RectLabelInput in;
  in.subtype = kRectLine;
  in.rect = {40, 10, 20, 40};
  // At 144 dpi the gap of 4 grows to 4 x 144 / 96 = 6.
  in.dpi = 144;
  in.labelOffset = {1, -5};
  in.numerator = 2;
  IPoint at;
  EXPECT_EQ(RectLabelAnchorView(in, at), kAnchorMiddleLeft);
  EXPECT_EQ(at, (IPoint{74, 40}));  // (30 + 6 + 1) x 2, (25 - 5) x 2
  EXPECT_TRUE(RectHasValueLabel(kRectBox));
  EXPECT_TRUE(RectHasValueLabel(kRectHLine3p));
  EXPECT_FALSE(RectHasValueLabel(kRectBox3));
  EXPECT_FALSE(RectHasValueLabel(kRectArrow));
}

}  // namespace
}  // namespace drawing_test
}  // namespace measuretest
