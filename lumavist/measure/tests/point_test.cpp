// The point kind: hit area at its edges whatever the zoom, moves kept in the image and
// silent when nothing moves, the label's text and anchor, the cross on both paths, and
// its record.
#include <gtest/gtest.h>

#include <vector>

#include "measure/label_items.h"
#include "measure/object_record.h"
#include "measure/point.h"
#include "measure_fixtures.h"

namespace measuretest {
namespace {

struct PointFixture : SetFixture {
  PointFixture() {
    auto p = std::make_unique<Point>(IPoint{12, 7}, 2);
    point = p.get();
    set->Layers()[0]->AddObject(std::move(p));
    set->SetImageBounds({0, 0, 100, 80});
    Forget();
    changes = 0;
  }
  Point* point = nullptr;
};

TEST(PointKind, HitAreaEndsAtItsSizeWhateverTheZoom) {
  PointFixture f;
  struct Case {
    IPoint at;
    bool hit;
  } cases[] = {{{12, 7}, true},  {{14, 7}, true},  {{10, 5}, true},  {{14, 9}, true},
               {{15, 7}, false}, {{12, 10}, false}, {{9, 7}, false}, {{12, 4}, false}};
  for (auto [n, d] : {std::pair{1, 1}, std::pair{1, 10}, std::pair{8, 1}}) {
    f.set->Selection().zoomNumerator = n;
    f.set->Selection().zoomDenominator = d;
    for (const Case& c : cases) {
      EXPECT_EQ(f.point->HitTest(c.at), c.hit) << c.at.x << "," << c.at.y << " zoom " << n << "/" << d;
      EXPECT_EQ(f.point->HitPart(c.at), c.hit ? 1 : -1);
    }
  }
  // Inside a rectangle only with its whole hit square; edges may touch.
  EXPECT_TRUE(f.point->IsInRect({10, 5, 14, 9}));
  EXPECT_FALSE(f.point->IsInRect({11, 5, 14, 9}));
  DPoint tl, br;
  ASSERT_TRUE(f.point->GetHandleRect(1, tl, br));
  EXPECT_EQ(tl, (DPoint{10, 5}));
  EXPECT_EQ(br, (DPoint{14, 9}));
  EXPECT_FALSE(f.point->GetHandleRect(2, tl, br));
  EXPECT_EQ(f.point->GetHandleCount(), 1);
  EXPECT_EQ(f.point->GetHandleCursor(1), kPointCursorSlot) << "the four-way cursor, not a sizing one";
}

TEST(PointKind, MovesStayInTheImageAndSameSpotIsSilent) {
  PointFixture f;
  EXPECT_FALSE(f.point->MoveHandle(1, {12, 7}, 0));
  EXPECT_EQ(f.changes, 0);
  EXPECT_TRUE(f.Events().empty());
  ASSERT_TRUE(f.point->MoveHandle(1, {150, -20}, 0));
  EXPECT_EQ(f.point->Position(), (IPoint{100, 0}));
  EXPECT_EQ(f.point->rect, (IRect{100, 0, 100, 0}));
  EXPECT_GT(f.changes, 0);
  // Beyond the edge again: it already is there.
  f.changes = 0;
  EXPECT_FALSE(f.point->MoveHandle(1, {300, -1}, 0));
  EXPECT_EQ(f.changes, 0);
  // A typed position.
  EXPECT_FALSE(f.point->ApplyPointEdit(0, {100, 0}));
  EXPECT_TRUE(f.point->ApplyPointEdit(0, {3, 4}));
  EXPECT_EQ(f.point->Position(), (IPoint{3, 4}));
}

TEST(PointKind, LabelShowsCoordinatesAboveTheCross) {
  PointFixture f;
  f.point->labelMix = std::uint64_t{1} << kLabelCoordinates;
  std::u16string text;
  ASSERT_TRUE(f.point->FormatLabelText(text));
  EXPECT_EQ(text, u"(12.00, 7.00)");
  // With the unit text and one decimal.
  f.session.decimals = [] { return 1; };
  f.session.appendLengthUnit = [](std::u16string& t, bool current) { t += current ? u" um" : u" px"; };
  text.clear();
  f.point->FormatLabelText(text);
  EXPECT_EQ(text, u"(12.0, 7.0) px");
  // Nothing without the item.
  f.point->labelMix = 0;
  text.clear();
  EXPECT_FALSE(f.point->FormatLabelText(text));

  IPoint anchor;
  f.point->labelOffset = {5, -3};
  EXPECT_EQ(f.point->GetLabelAnchorView(anchor), 4);
  EXPECT_EQ(anchor, (IPoint{17, 2}));  // (12 + 5, 7 - 3 - 2)
  f.set->Selection().zoomNumerator = 2;
  f.point->GetLabelAnchorView(anchor);
  EXPECT_EQ(anchor, (IPoint{34, 4}));
  EXPECT_EQ(f.point->GetLabelAnchor(), (IPoint{12, 7}));

  ShapeInfo shape;
  f.point->GetShapeInfo(shape);
  EXPECT_EQ(shape.code, 0);
  EXPECT_EQ(shape.pointCount, 1);
  EXPECT_EQ(shape.points[0], (IPoint{12, 7}));
}

TEST(PointKind, CrossOnBothPathsFollowsZoomAndPen) {
  PointFixture f;
  f.point->size = 4;
  f.point->logpen = {kPenDash, 0, 0x123456};
  f.set->Selection().zoomNumerator = 3;
  f.set->Selection().zoomDenominator = 2;
  RecordingTarget gdi, d2d;
  f.point->DrawGdi(gdi, false);
  f.point->DrawD2D(d2d, false);
  // MulDiv rounds halves away from zero: left 12, right 24, top 5, bottom 17; vertical arm first. The thinnest pen is
  // width 0 on the device context and 1 on the graphics context.
  ASSERT_GE(gdi.calls.size(), 2u);
  ASSERT_GE(d2d.calls.size(), 2u);
  EXPECT_EQ(gdi.calls[0], "line 18,5-18,17 #1193046 s1 w0");
  EXPECT_EQ(gdi.calls[1], "line 12,11-24,11 #1193046 s1 w0");
  EXPECT_EQ(d2d.calls[0], "line 18,5-18,17 #1193046 s1 w1");
  EXPECT_EQ(d2d.calls[1], "line 12,11-24,11 #1193046 s1 w1");
  // A pen of width 2 at zoom 3/2: 3 on both paths.
  f.point->logpen.width = 2;
  RecordingTarget wide;
  f.point->DrawD2D(wide, false);
  EXPECT_EQ(wide.calls[0], "line 18,5-18,17 #1193046 s1 w3");
}

TEST(PointKind, RecordRoundTrip) {
  PointFixture f;
  f.point->size = 11;
  f.point->logpen = {kPenDot, 2, 0x00FF00};
  f.point->labelMix = 0x802;
  f.point->labelColor = 0x0000AA;
  EXPECT_EQ(f.point->RecordSize(), 215u);
  std::vector<std::uint8_t> bytes(f.point->RecordSize());
  std::uint8_t* c = bytes.data();
  ASSERT_TRUE(f.point->WriteRecord(c, 2, 3));
  EXPECT_EQ(static_cast<std::size_t>(c - bytes.data()), bytes.size());
  // The tail is the size, little-endian, in the last four bytes.
  EXPECT_EQ(bytes[211], 11);
  EXPECT_EQ(bytes[212] | bytes[213] | bytes[214], 0);

  Point back;
  RecordReader in(bytes.data() + 8, bytes.data() + bytes.size());
  ASSERT_TRUE(back.ReadRecord(in, static_cast<std::uint32_t>(bytes.size()), kNewestBlobVersion));
  EXPECT_EQ(back.size, 11);
  EXPECT_EQ(back.rect, (IRect{10, 4, 10, 4}));
  EXPECT_EQ(back.logpen, f.point->logpen);
  EXPECT_EQ(back.labelMix, 0x802u);
  // A record cut before its tail fails.
  Point cut;
  RecordReader shortIn(bytes.data() + 8, bytes.data() + bytes.size() - 2);
  EXPECT_FALSE(cut.ReadRecord(shortIn, static_cast<std::uint32_t>(bytes.size() - 2), kNewestBlobVersion));
}

}  // namespace
}  // namespace measuretest
