// The angle kind: values of both subtypes worked by hand, creation with the modifier snaps,
// hits, handles and moves kept in the image, label anchors and texts, the record tail byte
// for byte and the layouts before the subtype byte, and the marker drawn on the screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "measure/angle.h"
#include "measure/circle.h"
#include "measure/measurement_blob.h"
#include "measure/point.h"
#include "measure/rect_kind.h"
#include "measure/relations/object_relations.h"
#include "measure/label_items.h"
#include "measure/object_record.h"
#include "measure/result_sheet.h"
#include "measure_fixtures.h"

namespace measuretest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Pushes the lowest byte first, so 0x00FFFF goes in as FF FF 00 00. A negative coordinate
// converted to unsigned keeps its two's complement bytes.
void Push32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Every test builds its own fixture, so objects added in one test never show up in another. The
// image spans 200 by 100 pixels, and the clamping tests depend on both edges counting as inside: a
// point may rest at x 200 or y 100.
struct AngleFixture : SetFixture {
  AngleFixture() {
    RegisterAngleKind(session, nullptr);
    set->SetImageBounds({0, 0, 200, 100});
    Forget();
  }
  // Borrowed pointer to the first layer, which the set keeps owning. The index is unchecked, so
  // the set must already have a layer.
  CLayer* Layer() const { return set->Layers()[0].get(); }
  // A finished angle with the points given (count = their number).
  Angle* Add(std::vector<IPoint> points, bool four = false) {
    // The points are written straight into the object, without TrackCreate or AddPoint, so no snap
    // or clamp alters the coordinates a test asks for. The constructor needs a start point, hence
    // at(0), which throws on an empty list.
    auto o = std::make_unique<Angle>(points.at(0), four, AngleDefaults{});
    for (std::size_t i = 0; i < points.size(); ++i) o->pts[i] = points[i];
    // The count may be lower than the subtype needs. Tests use this to get an incomplete angle
    // that is nevertheless marked finished, such as an ANGLE4 with three points.
    o->count = static_cast<std::int32_t>(points.size());
    o->finished = true;
    // The raw pointer has to be taken before the move, which empties the unique_ptr. The layer
    // owns the angle from then on, so the returned pointer is valid only while the layer keeps the
    // object.
    Angle* raw = o.get();
    Layer()->AddObject(std::move(o));
    Forget();
    return raw;
  }
  // Takes the bytes by value because it overwrites the first four with the real length, low byte
  // first. Callers can therefore leave the size word at zero or change the length of a record, and
  // the size word still matches the buffer. The buffer must hold at least four bytes.
  std::unique_ptr<Mobj> Read(Bytes b, std::int32_t version) {
    const auto size = static_cast<std::uint32_t>(b.size());
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    std::size_t offset = 0;
    return CreateObjectFromRecord(b, offset, version, Layer());
  }
};

// For three points the vertex is the second one. In the 45 degree case the vertex is (10, 50),
// with arms (40, 0) and (30, -30). For four points the angle lies between the directions p1 to p2
// and p3 to p4, so swapping the ends of one line turns a into pi - a. An arm or line without
// length gives 0 and still counts as a valid angle.
TEST(AngleKind, ValuesByHand) {
  AngleFixture f;
  struct Case {
    const char* name;
    std::vector<IPoint> points;
    bool four;
    bool ok;
    double radians;
  } cases[] = {
      {"right angle at the vertex", {{10, 50}, {40, 50}, {40, 10}}, false, true, std::numbers::pi / 2},
      {"45 degrees", {{50, 50}, {10, 50}, {40, 20}}, false, true, std::numbers::pi / 4},
      {"3-4-5 triangle at the vertex", {{0, 0}, {4, 0}, {4, 3}}, false, true, std::numbers::pi / 2},
      {"straight: vertex in the middle", {{0, 10}, {20, 10}, {40, 10}}, false, true, std::numbers::pi},
      {"folded back along the first arm", {{0, 10}, {20, 10}, {10, 10}}, false, true, 0},
      {"first two clicks coincide", {{5, 5}, {5, 5}, {30, 40}}, false, true, 0},
      {"third point on the vertex", {{5, 5}, {30, 40}, {30, 40}}, false, true, 0},
      {"ANGLE3 without its third point", {{5, 5}, {30, 40}}, false, false, 0},
      {"ANGLE4 crossing at 60 degrees", {{0, 0}, {20, 0}, {0, 0}, {10, -17}}, true, true, std::acos(10 / std::hypot(10.0, 17.0))},
      {"ANGLE4 perpendicular lines apart", {{0, 50}, {30, 50}, {60, 0}, {60, 20}}, true, true, std::numbers::pi / 2},
      {"ANGLE4 second line reversed: pi - a", {{0, 0}, {20, 0}, {10, -17}, {0, 0}}, true, true, std::numbers::pi - std::acos(10 / std::hypot(10.0, 17.0))},
      {"ANGLE4 parallel, same way", {{0, 0}, {20, 0}, {0, 10}, {30, 10}}, true, true, 0},
      {"ANGLE4 parallel, opposite ways", {{0, 0}, {20, 0}, {30, 10}, {0, 10}}, true, true, std::numbers::pi},
      {"ANGLE4 zero-length line", {{7, 7}, {7, 7}, {0, 10}, {30, 10}}, true, true, 0},
      {"ANGLE4 with three points", {{0, 0}, {20, 0}, {0, 10}}, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Angle* a = f.Add(c.points, c.four);
    // No angle is negative, so -1 shows up in the comparison if GetAngle reports success without
    // writing a value.
    double got = -1;
    ASSERT_EQ(a->GetAngle(got), c.ok);
    // GetAngle succeeds exactly when the angle is complete. Completeness depends on the number of
    // points and not on their positions, so coinciding points still pass.
    EXPECT_EQ(a->IsComplete(), c.ok);
    if (c.ok) {
      EXPECT_NEAR(got, c.radians, 1e-12);
    }
    // The measure kind follows the subtype even while points are missing. Both subtypes share
    // category 1, the value that the record test finds in byte 4.
    EXPECT_EQ(a->GetMeasureKind(), c.four ? kKindAngle4 : kKindAngle3);
    EXPECT_EQ(a->GetCategory(), 1);
  }
}

TEST(AngleKind, PointsInTheCalibratedUnitAndTheAngleInEachUnit) {
  AngleFixture f;
  FixedUnits units;
  // The current unit has ratio 1e6 and the resolution set below is 4e6, which gives 4 pixels per
  // unit. Pixel x 10 thus becomes 2.5.
  units.ratios = {-1, 1e6};
  units.current = 1;
  f.session.units = &units;
  f.set->SetResolution(1e6 * 4);  // 4 pixels per unit
  Angle* a = f.Add({{10, 50}, {40, 50}, {40, 10}});
  DPoint pts[4];
  // The return value is the number of points the angle has, here 3, although the array has room
  // for 4. The fourth element is not looked at.
  ASSERT_EQ(a->GetDefiningPoints(pts, 4), 3);
  EXPECT_DOUBLE_EQ(pts[0].x, 2.5);
  EXPECT_DOUBLE_EQ(pts[2].y, 2.5);
  DPoint p;
  // The centre is the mean of the three points, divided by the scale. It is not the vertex, which
  // would give x 10 here.
  ASSERT_TRUE(a->GetCenter(p));
  EXPECT_DOUBLE_EQ(p.x, 7.5);  // (10 + 40 + 40) / 3 / 4
  EXPECT_DOUBLE_EQ(p.y, 110.0 / 12);  // (50 + 50 + 10) / 3 / 4
  ASSERT_TRUE(a->GetStartPoint(p));
  EXPECT_DOUBLE_EQ(p.x, 2.5);
  ASSERT_TRUE(a->GetEndPoint(p));
  EXPECT_DOUBLE_EQ(p.x, 10);
  Angle* four = f.Add({{0, 0}, {20, 0}, {0, 10}, {30, 10}}, true);
  // A complete ANGLE4 has no centre. The call returns false, and p is not read afterwards.
  EXPECT_FALSE(four->GetCenter(p));
  // A null buffer with capacity 0 is a valid way to ask only for the number of points.
  EXPECT_EQ(four->GetDefiningPoints(nullptr, 0), 4);

  // The label shows the angle in the session's unit with its symbol.
  std::int32_t unit = 1;
  // Both callbacks capture unit by reference, so the loop below switches the unit by assigning the
  // variable and need not install them again.
  f.session.angleUnit = [&unit] { return unit; };
  f.session.appendAngleUnit = [&unit](std::u16string& t) { t += unit == 1 ? u"°" : unit == 2 ? u"π" : u" rad"; };
  const struct {
    std::int32_t unit;
    std::u16string text;
  } texts[] = {{0, u"1.57 rad"}, {1, u"90.00°"}, {2, u"0.50π"}};
  // The same right angle is 1.5708 radians, 90 degrees or half of pi, each rounded to two
  // decimals. The symbol comes from the callback and is appended to the number.
  for (const auto& t : texts) {
    unit = t.unit;
    std::u16string label;
    ASSERT_TRUE(a->FormatLabelText(label));
    EXPECT_EQ(label, t.text) << t.unit;
  }
  // With no label content chosen the text stays empty, even though the angle itself is complete
  // and has a value.
  a->labelMix = 0;
  std::u16string none;
  a->FormatLabelText(none);
  EXPECT_EQ(none, u"");
}

// The number beside each tracked point is the modifier mask: 4 is Shift, 8 is Ctrl and 12 is both.
// The snap applies to the point being dragged, and which rule is used depends on the subtype and
// on how many points are already placed.
TEST(AngleKind, CreationSnapsByModifier) {
  AngleFixture f;
  struct Case {
    const char* name;
    bool four;
    std::vector<std::pair<IPoint, std::uint32_t>> tracks;  // a move after each placed point
    std::vector<IPoint> want;
  } cases[] = {
      // Shift: the second point keeps the x of the first; Ctrl its y.
      {"ANGLE3 Shift upright first arm", false, {{{30, 60}, 4}, {{80, 90}, 0}}, {{10, 10}, {10, 60}, {80, 90}}},
      {"ANGLE3 Ctrl level first arm", false, {{{30, 60}, 8}, {{80, 90}, 0}}, {{10, 10}, {30, 10}, {80, 90}}},
      // The end of the second arm: Ctrl on the first arm's line, Shift on its perpendicular.
      {"ANGLE3 Ctrl along the first arm", false, {{{30, 10}, 0}, {{55, 40}, 8}}, {{10, 10}, {30, 10}, {55, 10}}},
      {"ANGLE3 Shift perpendicular", false, {{{30, 10}, 0}, {{55, 40}, 4}}, {{10, 10}, {30, 10}, {30, 40}}},
      // ANGLE4: no constraint on the start of the second line; Ctrl first at its end.
      {"ANGLE4 free start of the second line", true, {{{50, 10}, 0}, {{20, 80}, 12}, {{70, 30}, 0}},
       {{10, 10}, {50, 10}, {20, 80}, {70, 30}}},
      {"ANGLE4 Ctrl and Shift: Ctrl levels the end", true, {{{50, 10}, 0}, {{20, 80}, 0}, {{70, 30}, 12}},
       {{10, 10}, {50, 10}, {20, 80}, {70, 80}}},
      {"ANGLE4 Shift uprights the end", true, {{{50, 10}, 0}, {{20, 80}, 0}, {{70, 30}, 4}},
       {{10, 10}, {50, 10}, {20, 80}, {20, 30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Angle a({10, 10}, c.four, AngleDefaults{});
    // A new angle already holds two points: the start and the one that follows the pointer.
    // Tracking therefore works before the first AddPoint.
    EXPECT_EQ(a.count, 2);
    for (std::size_t i = 0; i < c.tracks.size(); ++i) {
      // Tracking rewrites the last point in place and leaves the count alone. For example, with
      // the first arm from (10, 10) to (30, 10), dragging to (55, 40) gives (55, 10) with Ctrl,
      // and (30, 40) with Shift, on the perpendicular through the vertex.
      a.TrackCreate(c.tracks[i].first, c.tracks[i].second);
      if (i + 1 < c.tracks.size()) {
        // AddPoint fixes the tracked point and appends the next one without modifiers. The
        // following TrackCreate then replaces that raw position with the snapped one.
        ASSERT_TRUE(a.AddPoint(c.tracks[i + 1].first, 0));
      }
    }
    // Once the subtype has all its points, AddPoint returns false and stores nothing: the count
    // and the points checked below are unchanged by (1, 1).
    EXPECT_FALSE(a.AddPoint({1, 1}, 0)) << "the finishing press is refused";
    ASSERT_EQ(a.count, static_cast<std::int32_t>(c.want.size()));
    for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(a.pts[i], c.want[i]) << i;
    EXPECT_TRUE(a.IsComplete());
  }
  // AddPoint of the ANGLE4 end: Shift before Ctrl.
  Angle four({10, 10}, true, AngleDefaults{});
  four.AddPoint({20, 80}, 0);
  // With both modifiers held, tracking and placing differ. TrackCreate lets Ctrl win and would
  // give (70, 80), while AddPoint lets Shift win and takes x from the third point, giving (20,
  // 30).
  four.AddPoint({70, 30}, 12);
  EXPECT_EQ(four.pts[3], (IPoint{20, 30}));
}

// The test runs as one sequence on the same two angles, so later expectations start from the
// positions that earlier moves left behind.
TEST(AngleKind, HitsHandlesAndMovesKeptInTheImage) {
  AngleFixture f;
  Angle* three = f.Add({{10, 50}, {40, 50}, {40, 10}});
  // The first arm runs along y 50 and the second along x 40. Both hits are one pixel off an arm,
  // while (25, 30) is 15 pixels from the nearest one and misses.
  EXPECT_TRUE(three->HitTest({25, 51}));
  EXPECT_TRUE(three->HitTest({41, 30}));
  EXPECT_FALSE(three->HitTest({25, 30}));
  EXPECT_EQ(three->HitPart({25, 51}), -1) << "an ANGLE3 has no parts";
  Angle* open = f.Add({{10, 50}, {40, 50}});
  EXPECT_FALSE(open->HitTest({25, 50})) << "incomplete angles are never hit";
  Angle* four = f.Add({{100, 10}, {150, 10}, {100, 60}, {150, 90}}, true);
  // Part 0 is the line p1 to p2 and part 1 the line p3 to p4. The point (125, 75) is the middle of
  // the second line, and (125, 40) lies between the two, so it gives -1.
  EXPECT_EQ(four->HitPart({120, 11}), 0);
  EXPECT_EQ(four->HitPart({125, 75}), 1);
  EXPECT_EQ(four->HitPart({125, 40}), -1);

  EXPECT_EQ(three->GetHandleCount(), 3);
  DPoint h;
  // Handles are numbered from 1, so handle 2 is the vertex in pts[1]. Asking an ANGLE3 for handle
  // 4 fails.
  ASSERT_TRUE(three->GetHandlePos(2, h));
  EXPECT_EQ(h, (DPoint{40, 50}));
  EXPECT_FALSE(three->GetHandlePos(4, h));
  // The rectangle equals the bounding box of the angle, so points on the edge count as inside.
  // Moving the left edge to 11 leaves p1 at x 10 outside, and one such point is enough to fail.
  EXPECT_TRUE(three->IsInRect({10, 10, 40, 50}));
  EXPECT_FALSE(three->IsInRect({11, 10, 40, 50}));

  // A handle dragged past the edge stops there; the same point again is no change.
  EXPECT_TRUE(three->MoveHandle(3, {250, -20}, 0));
  EXPECT_EQ(three->pts[2], (IPoint{200, 0}));
  EXPECT_FALSE(three->MoveHandle(3, {260, -5}, 0));
  EXPECT_TRUE(four->MoveHandle(7, {120, 95}, 0)) << "handles above 3 move p4";
  EXPECT_EQ(four->pts[3], (IPoint{120, 95}));

  // The whole angle moves only as far as the image lets every point.
  three->Offset({-30, 70}, 0);
  EXPECT_EQ(three->pts[0], (IPoint{0, 100}));
  EXPECT_EQ(three->pts[1], (IPoint{30, 100}));
  EXPECT_EQ(three->pts[2], (IPoint{190, 50}));
  // Moving one ANGLE4 line is not limited.
  four->MovePart({0, 200}, 1, 0);
  EXPECT_EQ(four->pts[2], (IPoint{100, 260}));
  EXPECT_EQ(four->pts[0], (IPoint{100, 10}));
  three->MovePart({5, 5}, 0, 0);
  EXPECT_EQ(three->pts[0], (IPoint{0, 100})) << "an ANGLE3 has no parts to move";
}

TEST(AngleKind, LabelAnchorsAndTheIntersectionRow) {
  AngleFixture f;
  // Anchors are returned in view coordinates, so at zoom 2 every expected position is twice the
  // image position.
  f.set->Selection().zoomNumerator = 2;
  Angle* three = f.Add({{10, 50}, {40, 50}, {40, 10}});
  three->labelOffset = {3, -4};
  IPoint at;
  // The anchor of an ANGLE3 is its vertex plus the label offset, and the zoom scales both: (40 +
  // 3) * 2 = 86 and (50 - 4) * 2 = 92.
  EXPECT_EQ(three->GetLabelAnchorView(at), 1);
  EXPECT_EQ(at, (IPoint{86, 92}));
  struct Case {
    const char* name;
    std::vector<IPoint> points;
    IPoint anchor;
    bool crossingRow;
  } cases[] = {
      {"crossing inside the image", {{0, 50}, {30, 50}, {60, 0}, {60, 20}}, {120, 100}, true},
      {"crossing outside: the nearer end of the first line", {{100, 10}, {150, 10}, {0, 20}, {40, 30}}, {200, 20}, false},
      {"parallel: p1", {{10, 10}, {50, 10}, {10, 30}, {60, 30}}, {20, 20}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Angle* a = f.Add(c.points, true);
    // The first case crosses at (60, 50), shown at (120, 100). In the second, the lines meet at
    // (-40, 10), left of the image, so the anchor falls back to p1 at (100, 10), which is nearer
    // than p2 at (150, 10). Parallel lines have no crossing and also use p1.
    EXPECT_EQ(a->GetLabelAnchorView(at), 4);
    EXPECT_EQ(at, c.anchor);
    // A new sheet for each angle keeps the rows of the previous one out of the search.
    ResultSheet sheet(kSheetValues);
    a->FillProperties(sheet, false);
    bool found = false;
    for (const TextRow& r : sheet.textRows) {
      // The intersection row is present for every complete ANGLE4. When the crossing is missing or
      // outside the image its value is the "not available" text, so the test checks both that the
      // row exists and what it says.
      if (r.caption != u"ids_intersection") continue;
      found = true;
      EXPECT_EQ(r.value == u"ids_na", !c.crossingRow) << std::string(r.value.begin(), r.value.end());
      EXPECT_EQ(r.type, 13);
    }
    EXPECT_TRUE(found);
  }
  Angle* open = f.Add({{10, 10}, {50, 10}, {10, 30}}, true);
  // With only three of its four points the angle has no anchor and the call returns 0. The
  // contents of at are then not checked.
  EXPECT_EQ(open->GetLabelAnchorView(at), 0);
}

TEST(AngleKind, PropertyRowsAndEdits) {
  AngleFixture f;
  Angle* four = f.Add({{0, 50}, {30, 50}, {60, 0}, {60, 20}}, true);
  ResultSheet points(kSheetPoints);
  four->FillProperties(points, false);
  // The size is asserted first because row 3 is read right after it. The points sheet has one row
  // for each defining point, in the order they were placed.
  ASSERT_EQ(points.pointRows.size(), 4u);
  EXPECT_EQ(points.pointRows[3], (PointRow{u"ids_pointname4", {60, 20}}));
  ResultSheet look(kSheetAppearance);
  four->FillProperties(look, false);
  std::vector<std::int32_t> types;
  for (const ResultRow& r : look.typedRows) types.push_back(r.type);
  // Only the presence of the two row types matters here; their position among the appearance rows
  // is left open.
  EXPECT_NE(std::find(types.begin(), types.end(), kRowAngleArrow), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), kRowAngleMarker), types.end());
  ResultRow marker;
  marker.type = kRowAngleMarker;
  marker.value = 1;
  EXPECT_TRUE(four->ApplyProperty(marker));
  EXPECT_EQ(four->markerFlags, kAngleMarker);
  ResultRow arrow;
  arrow.type = kRowAngleArrow;
  arrow.value = 9;
  // An arrow value above the range is accepted and limited: 9 is stored as 2, and the call still
  // reports a change.
  EXPECT_TRUE(four->ApplyProperty(arrow));
  EXPECT_EQ(four->arrow, 2);
  // Point edits count from 0, unlike the handles, so index 3 is p4. Repeating the same edit
  // returns false because nothing changes.
  EXPECT_TRUE(four->ApplyPointEdit(3, {70, 20}));
  EXPECT_FALSE(four->ApplyPointEdit(3, {70, 20}));
  EXPECT_EQ(four->pts[3], (IPoint{70, 20}));
  Angle* three = f.Add({{10, 50}, {40, 50}, {40, 10}});
  EXPECT_FALSE(three->ApplyProperty(arrow)) << "no terminator row on an ANGLE3";
  // An ANGLE3 has points 0 to 2 only, so editing index 3 is refused.
  EXPECT_FALSE(three->ApplyPointEdit(3, {1, 1}));
}

// The tail written by an angle at (dx, dy) = (5, -7).
TEST(AngleRecord, TailByteForByteAndBack) {
  AngleFixture f;
  Angle* three = f.Add({{10, 50}, {40, 50}, {40, 10}});
  // The two angles store different optional values: the first has the marker set and no arrow
  // field in its record, the second has arrow 2 and a marker word of zero.
  three->markerFlags = kAngleMarker;
  Angle* four = f.Add({{1, 2}, {3, 4}, {5, 6}, {7, 8}}, true);
  four->arrow = 2;
  // WriteRecord subtracts the offset from every point. For p1 of the first angle, 10 - 5 = 5 and
  // 50 + 7 = 57. For the second, 1 - 5 = -4 is written as FC FF FF FF. The tail is 29 bytes for
  // three points and 38 for four, which add p4 and the arrow byte.
  struct Case {
    Angle* object;
    Bytes tail;
  } cases[] = {
      {three, {0,                                                  // subtype
               5, 0, 0, 0, 57, 0, 0, 0, 35, 0, 0, 0, 57, 0, 0, 0,  // p1, p2 minus (5, -7)
               35, 0, 0, 0, 17, 0, 0, 0,                            // p3
               1, 0, 0, 0}},                                        // marker word
      {four, {1,
              0xFC, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 11, 0, 0, 0,
              0, 0, 0, 0, 13, 0, 0, 0,
              2, 0, 0, 0, 15, 0, 0, 0,  // p4
              2,                        // arrow
              0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object->IsFourPoint() ? "ANGLE4" : "ANGLE3");
    ASSERT_EQ(c.object->RecordSize(), kBaseRecordSize + c.tail.size());
    // The buffer is exactly as long as RecordSize says. WriteRecord advances the cursor it is
    // given, so finding it at the end shows that the announced size and the written size agree.
    Bytes bytes(c.object->RecordSize());
    std::uint8_t* cursor = bytes.data();
    ASSERT_TRUE(c.object->WriteRecord(cursor, 5, -7));
    ASSERT_EQ(cursor, bytes.data() + bytes.size());
    // The record begins with the four-byte size word, so byte 4 is the low byte of the category
    // word.
    EXPECT_EQ(bytes[4], 1) << "category";
    EXPECT_EQ(Bytes(bytes.end() - static_cast<std::ptrdiff_t>(c.tail.size()), bytes.end()), c.tail);

    // Written without offset and read back: the same angle.
    cursor = bytes.data();
    // The cursor had to be set back to the start first, as the earlier write left it at the end of
    // the buffer. This write replaces every byte of the shifted version.
    c.object->WriteRecord(cursor, 0, 0);
    const auto back = f.Read(bytes, kNewestBlobVersion);
    ASSERT_NE(back, nullptr);
    // The cast to a reference throws if the record came back as another kind, so a wrong type
    // cannot slip through to the comparisons.
    const auto& r = dynamic_cast<const Angle&>(*back);
    EXPECT_EQ(r.subtype, c.object->subtype);
    EXPECT_EQ(r.count, c.object->count);
    EXPECT_EQ(r.pts, c.object->pts);
    EXPECT_EQ(r.arrow, c.object->arrow);
    EXPECT_EQ(r.markerFlags, c.object->markerFlags);
    EXPECT_EQ(r.logpen, c.object->logpen);
    // The same bytes again.
    Bytes again(r.RecordSize());
    // Writing the object that was read must give the whole record again, base part included. This
    // also covers fields that are not compared one by one above.
    cursor = again.data();
    r.WriteRecord(cursor, 0, 0);
    EXPECT_EQ(again, bytes);

    // One byte short or one too many is not an angle record.
    Bytes shorter(bytes.begin(), bytes.end() - 1), longer = bytes;
    longer.push_back(0);
    // Read puts the true length into the size word, so the refusal comes from a length that fits
    // no angle layout and not from a size word that disagrees with the buffer.
    EXPECT_EQ(f.Read(shorter, kNewestBlobVersion), nullptr);
    EXPECT_EQ(f.Read(longer, kNewestBlobVersion), nullptr);
  }
  // A subtype no angle has.
  Bytes bytes(three->RecordSize());
  std::uint8_t* cursor = bytes.data();
  three->WriteRecord(cursor, 0, 0);
  // The first byte after the base is the subtype, 0 for three points and 1 for four. Any length
  // check still passes here, so only the value 2 can cause the refusal.
  bytes[kBaseRecordSize] = 2;
  EXPECT_EQ(f.Read(bytes, kNewestBlobVersion), nullptr);
}

// Records before the subtype byte: the base of the version, the three points, then what the
// version stores of the second line and the marker.
TEST(AngleRecord, LayoutsBeforeTheSubtypeByte) {
  // Without a subtype byte, the two subtypes differ only in length within one version. The version
  // is needed too: 230 bytes is an ANGLE3 in version 15 but an ANGLE4 in version 11.
  AngleFixture f;
  auto base = [](std::int32_t version) {
    Bytes b;
    Push32(b, 0);
    Push32(b, 1);
    // Two leading words and these thirteen make the 60 bytes of the oldest base. The growth below
    // brings it to 197 bytes from version 4, 198 from version 11 and 206 from version 15, with the
    // added bytes zero.
    for (int i = 0; i < 13; ++i) Push32(b, i == 8 ? 0x00FFFF : 0);
    if (version >= 4) b.resize(b.size() + 1 + 8 + 128);
    if (version >= 11) b.push_back(0);
    if (version >= 15) b.resize(b.size() + 8);
    return b;
  };
  struct Case {
    std::int32_t version;
    bool four;
    std::size_t size;
    std::int32_t arrow;
    std::uint32_t marker;
  } cases[] = {
      {19, false, 234, 0, 1}, {19, true, 243, 2, 1}, {15, false, 230, 0, 0}, {12, true, 231, 1, 0},
      {12, false, 222, 0, 0}, {11, true, 230, 0, 0}, {3, false, 84, 0, 0},   {3, true, 92, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + (c.four ? " ANGLE4" : " ANGLE3"));
    Bytes b = base(c.version);
    // Three points take 24 bytes, so a version 19 ANGLE3 has 206 + 24 + 4 = 234 bytes with its
    // marker word. An ANGLE4 adds 8 for p4 and 1 for the arrow, giving 243.
    for (std::uint32_t v : {10u, 50u, 40u, 50u, 40u, 10u}) Push32(b, v);
    if (c.four) {
      Push32(b, 90);
      Push32(b, 20);
      // The arrow byte exists from version 12 on. An older ANGLE4 has none, and its arrow must
      // read as 0.
      if (c.version >= 12) b.push_back(static_cast<std::uint8_t>(c.arrow));
    }
    // The marker word exists from version 19 on, and for both subtypes. Angles from earlier
    // records come back without a marker.
    if (c.version >= 19) Push32(b, c.marker);
    ASSERT_EQ(b.size(), c.size);
    const auto back = f.Read(b, c.version);
    ASSERT_NE(back, nullptr);
    const auto& a = dynamic_cast<const Angle&>(*back);
    EXPECT_EQ(a.IsFourPoint(), c.four);
    EXPECT_EQ(a.count, c.four ? 4 : 3);
    EXPECT_EQ(a.pts[2], (IPoint{40, 10}));
    // The unused fourth point of an ANGLE3 must stay at its zero value and not pick up bytes that
    // belong to another field.
    EXPECT_EQ(a.pts[3], (c.four ? IPoint{90, 20} : IPoint{}));
    EXPECT_EQ(a.arrow, c.arrow);
    EXPECT_EQ(a.markerFlags, c.marker);
  }
}

// Adds arcs to the calls that the base class records, as text in the same list, so the order of
// lines and arcs is preserved.
class ArcRecorder : public RecordingTarget {
 public:
  void StrokeArc(const DPoint& c, double r, double start, double sweep, const StrokePen& p) override {
    char buf[160];
    // Angles are turned into degrees with one decimal, which hides rounding noise in the radians.
    // Style is recorded but colour and width are not, so the arc expectations say nothing about
    // those two.
    std::snprintf(buf, sizeof buf, "arc %g,%g r%g %.1f+%.1f s%u", c.x, c.y, r, start * 180 / std::numbers::pi, sweep * 180 / std::numbers::pi,
                  p.style);
    calls.push_back(buf);
  }
};

std::vector<std::string> Shapes(const RecordingTarget& t) {
  std::vector<std::string> out;
  // rfind with position 0 matches only at the start of the string, so this keeps the calls that
  // begin with "line" or "arc", in drawing order, and drops all others.
  for (const std::string& c : t.calls)
    if (c.rfind("line", 0) == 0 || c.rfind("arc", 0) == 0) out.push_back(c);
  return out;
}

// Arc angles are measured with y pointing down. In the first case the second arm (40, -40) lies at
// -45 degrees, which is -180 + 135. In the last, p3 lies at 153.4 and p1 at 225, a sweep of 71.6.
// The square of a right angle uses the same 14 pixels as its side: from the vertex (60, 80) its
// far corner is (46, 66).
TEST(AngleDrawing, ArmsAndMarkers) {
  AngleFixture f;
  struct Case {
    const char* name;
    std::vector<IPoint> points;
    bool four;
    std::vector<std::string> shapes;
  } cases[] = {
      // 45 degrees: an arc of radius 13 + pen width 1 from the second arm (45 degrees up) to
      // the first (180 degrees), 135 degrees anticlockwise.
      {"ANGLE3 arc", {{10, 80}, {60, 80}, {100, 40}}, false,
       {"line 10,80-60,80 #65535 s0 w1", "line 60,80-100,40 #65535 s0 w1", "arc 60,80 r14 -180.0+135.0 s0"}},
      {"ANGLE3 right angle: a square", {{10, 80}, {60, 80}, {60, 20}}, false,
       {"line 10,80-60,80 #65535 s0 w1", "line 60,80-60,20 #65535 s0 w1", "line 46,66-46,80 #65535 s0 w1",
        "line 46,66-60,66 #65535 s0 w1"}},
      {"ANGLE3 below 10 degrees: no marker", {{10, 80}, {100, 80}, {10, 70}}, false,
       {"line 10,80-100,80 #65535 s0 w1", "line 100,80-10,70 #65535 s0 w1"}},
      {"ANGLE3 arms too short: no marker", {{40, 80}, {60, 80}, {60, 60}}, false,
       {"line 40,80-60,80 #65535 s0 w1", "line 60,80-60,60 #65535 s0 w1"}},
      // The crossing (100, 50) lies beyond the second ends of both lines: dotted extensions
      // and a dotted square for the right angle.
      {"ANGLE4 extended to its crossing", {{10, 50}, {60, 50}, {100, 95}, {100, 70}}, true,
       {"line 10,50-60,50 #65535 s0 w1", "line 100,95-100,70 #65535 s0 w1", "line 60,50-100,50 #65535 s2 w1",
        "line 100,70-100,50 #65535 s2 w1", "line 86,64-86,50 #65535 s2 w1", "line 86,64-100,64 #65535 s2 w1"}},
      {"ANGLE4 parallel: no extension, no marker", {{10, 10}, {50, 10}, {10, 30}, {60, 30}}, true,
       {"line 10,10-50,10 #65535 s0 w1", "line 10,30-60,30 #65535 s0 w1"}},
      // Crossing at (50, 50) inside both lines, nearer to p3 and p4 alike: the arc between
      // the rays towards p1 and p3 (71.6 degrees), in the object's own pen.
      {"ANGLE4 crossing inside both lines", {{10, 10}, {90, 90}, {10, 70}, {90, 30}}, true,
       {"line 10,10-90,90 #65535 s0 w1", "line 10,70-90,30 #65535 s0 w1", "arc 50,50 r14 153.4+71.6 s0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Angle* a = f.Add(c.points, c.four);
    // Pen width 1 enters the marker size, and the colour 0x00FFFF appears in the expected strings
    // as #65535. Changing either changes the shapes.
    a->logpen = {kPenSolid, 1, 0x00FFFF};
    // The marker is drawn only when its flag is set. The cases named "no marker" therefore show
    // that the geometry suppresses it, for instance at 6.3 degrees, below the limit of 10.
    a->markerFlags = kAngleMarker;
    a->labelMix = 0;
    ArcRecorder t;
    // Draws this one object and not the layer, so angles added by earlier cases leave nothing in
    // the recorder.
    a->DrawGdi(t, true);
    EXPECT_EQ(Shapes(t), c.shapes);
  }
}

// Two angles selected together: both angles and their mean in degrees, then their ratio.
TEST(AngleKind, TwoAnglesRelateByTheirValues) {
  AngleFixture f;
  Angle* right = f.Add({{10, 50}, {40, 50}, {40, 10}});
  Angle* flat = f.Add({{0, 50}, {30, 50}, {60, 20}, {90, 50}}, true);  // 45 degrees between the lines
  ResultSheet sheet(kSheetValues);
  ASSERT_TRUE(RelateObjects(sheet, *right, *flat, f.session));
  std::vector<std::u16string> values;
  for (const TextRow& r : sheet.textRows) values.push_back(r.value);
  // The rows come in a fixed order: the two angles as passed in, their mean (90 + 45) / 2 = 67.5,
  // then the first divided by the second, 90 / 45 = 2.
  EXPECT_EQ(values, (std::vector<std::u16string>{u"90.00", u"45.00", u"67.50", u"2.00"}));
}

// Layer > Export and Import of a layer holding angles beside other kinds: every object
// comes back, the angles as they were, and the file written again is the same.
TEST(AngleFile, AnglesAmongOtherKindsSurviveExportAndImport) {
  AngleFixture f;
  // The fixture registers only angles. The other kinds in the file are registered in the same
  // session, which the importing set below shares.
  RegisterPointKind(f.session);
  RegisterRectKind(f.session);
  RegisterCircleKind(f.session, nullptr);
  f.Layer()->AddObject(std::make_unique<Point>(IPoint{5, 6}, 8));
  Angle* three = f.Add({{10, 50}, {40, 50}, {40, 10}});
  three->markerFlags = kAngleMarker;
  // A line is a Rect object of the line kind, so it reports kKindLine in the list of kinds further
  // down.
  auto line = std::make_unique<Rect>(kRectLine, IRect{1, 2, 30, 40}, RectDefaults{});
  line->finished = true;
  f.Layer()->AddObject(std::move(line));
  Angle* four = f.Add({{0, 50}, {30, 50}, {60, 0}, {60, 20}}, true);
  four->arrow = 1;
  auto circle = std::make_unique<Circle>(IPoint{50, 50}, kCircle3, InitialCircleStyle(kCircle3));
  // The constructor places only the first point. The other two, the count and the finished flag
  // are set by hand to make a complete three-point circle.
  circle->pts[1] = {60, 50};
  circle->pts[2] = {50, 60};
  circle->count = 3;
  circle->finished = true;
  f.Layer()->AddObject(std::move(circle));

  // The process id in the name keeps test processes running at the same time from sharing a
  // directory.
  const auto dir = std::filesystem::temp_directory_path() / ("angle_msm_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "angles.msm";
  ASSERT_TRUE(ExportMeasurementFile(*f.set, path));
  MeasurementSet other(f.session, nullptr, nullptr);
  ASSERT_TRUE(ImportMeasurementFile(other, path));
  ASSERT_EQ(other.Layers().size(), 1u);
  const auto& objects = other.Layers()[0]->Objects();
  // The size is asserted before objects 1 and 3 are accessed by index. The kinds are then compared
  // as a list, because the import must keep the order in which the objects were added.
  ASSERT_EQ(objects.size(), 5u);
  std::vector<std::int32_t> kinds;
  for (const auto& o : objects) kinds.push_back(o->GetMeasureKind());
  EXPECT_EQ(kinds, (std::vector<std::int32_t>{kKindPoint, kKindAngle3, kKindLine, kKindAngle4, CircleMeasureKind(kCircle3)}));
  const auto& a3 = dynamic_cast<const Angle&>(*objects[1]);
  const auto& a4 = dynamic_cast<const Angle&>(*objects[3]);
  EXPECT_EQ(a3.pts, three->pts);
  EXPECT_EQ(a3.markerFlags, kAngleMarker);
  EXPECT_EQ(a4.pts, four->pts);
  EXPECT_EQ(a4.arrow, 1);
  double radians = 0;
  // The angle is computed from the points that were read: a level line at y 50 and an upright one
  // at x 60, which are perpendicular although they do not touch.
  ASSERT_TRUE(a4.GetAngle(radians));
  EXPECT_NEAR(radians, std::numbers::pi / 2, 1e-12);
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), {});
  // The blob is made from the imported set and compared with the file from the original one, so
  // anything lost or changed on the way in shows as a difference. The file is read in binary mode
  // to keep its bytes unaltered.
  EXPECT_EQ(MeasurementBlob(other, true), file);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace measuretest
