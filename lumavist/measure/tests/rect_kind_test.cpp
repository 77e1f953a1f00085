// The rectangle kind: values computed by hand, hit tests, edits while drawing and by
// handles, the record tail byte for byte with the older layouts and damaged tails, label
// texts and drawings recorded on both paths.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "image/packed_dib.h"
#include "measure/label_items.h"
#include "measure/object_record.h"
#include "measure/rect_kind.h"
#include "measure/result_sheet.h"
#include "measure_fixtures.h"

namespace measuretest {
// Named apart: the tests of one program share a unity batch.
namespace rect_kind_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Serialises into a buffer of exactly RecordSize bytes. WriteRecord advances the cursor, and
// comparing its end with the buffer size catches a RecordSize that disagrees with the bytes
// written.
Bytes Write(const Mobj& o) {
  Bytes b(o.RecordSize());
  std::uint8_t* c = b.data();
  EXPECT_TRUE(o.WriteRecord(c, 0, 0));
  EXPECT_EQ(static_cast<std::size_t>(c - b.data()), b.size());
  return b;
}

// Overwrites four bytes, low byte first, without growing the buffer; at + 4 must not exceed its
// size.
void Le32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Grows the buffer first, because Le32 only writes into existing bytes.
void Push32(Bytes& b, std::uint32_t v) {
  b.resize(b.size() + 4);
  Le32(b, b.size() - 4, v);
}
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  // The top byte is widened to unsigned before the shift, since a value of 0x80 or more shifted by
  // 24 would not fit a signed int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

// The common head of a blob version: 60 bytes up to version 3, 197 from 4, 198 from 11
// (label position), 206 from 15 (label mix), 207 from 20 (no label items), 211 from 21.
Bytes Head(std::int32_t version) {
  // The additions accumulate in record order, so the tests must stay in ascending order. Version
  // 16, for example, passes the first three: 60 + 137 + 1 + 8 = 206 bytes.
  Bytes b;
  // Placeholder for the record length, which Read fills in once the tail is attached.
  Push32(b, 0);
  Push32(b, 3);
  // The first four words are the rectangle {10, 20, 40, 60} that OlderRecordLayouts expects back.
  // Thirteen words after the two above make up the 60 bytes.
  for (std::uint32_t v : {10u, 20u, 40u, 60u, 1u, 0u, 2u, 0u, 0xFFu, 0u, 0u, 0xC0C0C0u, 0u}) Push32(b, v);
  if (version >= 4) b.resize(b.size() + 1 + 8 + 128);
  if (version >= 11) b.push_back(0);
  if (version >= 15) b.resize(b.size() + 8);
  if (version >= 20) b.push_back(0);
  if (version >= 21) Push32(b, 255);
  return b;
}

// A set with a 200 x 100 image and the rectangle kind registered with the session, plus helpers
// that place objects in the bottom layer and read records back.
struct RectFixture : SetFixture {
  RectFixture() {
    RegisterRectKind(session);
    set->SetImageBounds({0, 0, 200, 100});
    // Drops the events raised by the setup, so Events shows only what a test causes.
    Forget();
  }
  CLayer* Layer() const { return set->Layers()[0].get(); }
  // Puts a finished object straight into the layer without going through the drawing tool. The
  // layer takes ownership; the returned pointer is only borrowed.
  Rect* Add(std::int32_t subtype, IRect r, RectDefaults d = {}) {
    auto o = std::make_unique<Rect>(subtype, r, d);
    // Constructed objects count as still being drawn, and GetMeanIntensity, for one, refuses
    // those.
    o->finished = true;
    Rect* raw = o.get();
    Layer()->AddObject(std::move(o));
    Forget();
    return raw;
  }
  // The rectangle gives the base line; the third point then fixes where the dimension line runs.
  Rect* AddDimension(std::int32_t subtype, IRect r, IPoint t) {
    Rect* o = Add(subtype, r);
    o->AddPoint(t, 0);
    return o;
  }
  // Takes the bytes by value, so patching the length leaves the caller's copy intact. Returns null
  // when the record is refused.
  std::unique_ptr<Mobj> Read(Bytes b, std::int32_t version = kNewestBlobVersion) {
    // The length word always matches the actual size, so a cut or extended record is judged by its
    // tail and not by a wrong length.
    Le32(b, 0, static_cast<std::uint32_t>(b.size()));
    std::size_t offset = 0;
    auto o = CreateObjectFromRecord(b, offset, version, Layer());
    if (o) {
      // A record that is accepted must also be consumed to its last byte.
      EXPECT_EQ(offset, b.size());
    }
    return o;
  }
};

// Results of the getters for one object. An empty optional means the getter returned false, which
// keeps "has no area" apart from "area 0".
struct Values {
  std::optional<double> area, length, angle, width, height, eccentricity;
  std::optional<DPoint> start, end, centre;
  std::optional<std::pair<double, double>> radii;
};

// The output variables are shared between the getters, so each is copied only when its getter
// returned true.
Values Measure(const Rect& o) {
  Values v;
  double d = 0, e = 0;
  DPoint p;
  if (o.GetArea(d)) v.area = d;
  if (o.GetLength(d)) v.length = d;
  if (o.GetAngle(d)) v.angle = d;
  if (o.GetWidth(d)) v.width = d;
  if (o.GetHeight(d)) v.height = d;
  if (o.GetEccentricity(d)) v.eccentricity = d;
  if (o.GetStartPoint(p)) v.start = p;
  if (o.GetEndPoint(p)) v.end = p;
  if (o.GetCenter(p)) v.centre = p;
  if (o.GetRadiusPair(d, e)) v.radii = {d, e};
  return v;
}

void ExpectNear(const std::optional<double>& got, const std::optional<double>& want, const std::string& what) {
  // ASSERT leaves only this helper, not the calling test, and it keeps the dereference below from
  // reaching an empty optional.
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (want) {
    EXPECT_NEAR(*got, *want, 1e-9) << what;
  }
}
void ExpectNear(const std::optional<DPoint>& got, const std::optional<DPoint>& want, const std::string& what) {
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (want) {
    EXPECT_NEAR(got->x, want->x, 1e-9) << what;
    EXPECT_NEAR(got->y, want->y, 1e-9) << what;
  }
}

// Pins the mapping between measure kinds and stored subtypes in both directions. The numbers are
// not consecutive: subtype 1 does not occur.
TEST(RectKind, KindsCategoriesAndSubtypes) {
  const struct {
    std::int32_t kind, subtype, category, handles;
  } table[] = {{6, 0, 3, 8}, {7, 2, 5, 8}, {5, 3, 2, 2}, {19, 4, 2, 2}, {20, 5, 2, 2},
               {26, 6, 18, 2}, {27, 7, 2, 2}, {28, 8, 2, 2}, {29, 9, 2, 2}};
  for (const auto& c : table) {
    EXPECT_EQ(RectSubtypeForKind(c.kind), c.subtype);
    Rect o(c.subtype, {1, 2, 1, 2}, {});
    EXPECT_EQ(o.GetMeasureKind(), c.kind);
    // The reported category depends on the subtype, while the stored field does not: kind 26
    // reports 18 but keeps 3.
    EXPECT_EQ(o.GetCategory(), c.category);
    EXPECT_EQ(o.category, 3) << "every record stores the construction category";
    EXPECT_EQ(o.GetHandleCount(), c.handles) << c.kind;
    EXPECT_EQ(o.IsComplete(), c.kind != 26) << "the arrow is never complete";
  }
  // -1 marks a kind that does not belong to this family.
  EXPECT_EQ(RectSubtypeForKind(8), -1);
}

// One set of defaults feeds four subtypes; each must take only the settings that apply to it and
// bring the terminators into its own range.
TEST(RectKind, ConstructionTakesTheFamilyDefaults) {
  RectDefaults d;
  d.labelMix = 0x204;
  d.pen = {kPenDash, 3, 0x123456};
  d.fill = true;
  d.fillColour = 0x00FF00;
  d.cross = true;
  d.labelpos = 1;
  // Both terminator values are chosen above the limits of the arrow and the dimension lines, and 7
  // also exceeds the limit of 5 for plain lines, so the clamping shows.
  d.arrow1 = 7;
  d.arrow2 = 4;
  d.midpoint = d.auxiliary = true;
  const Rect box(kRectBox, {}, d), line(kRectLine, {}, d), arrow(kRectArrow, {}, d), dim(kRectVLine3p, {}, d);
  EXPECT_EQ(box.bBrush, 1);
  EXPECT_EQ(box.logbrush.color, 0x00FF00u);
  // Midpoint and auxiliary are set in the defaults as well, but a box keeps only the cross; the
  // line below keeps the other two and not the cross.
  EXPECT_EQ(box.shapeFlags, kShapeCentreCross);
  EXPECT_EQ(box.arrow1, 0);
  EXPECT_EQ(line.arrow1, 5) << "clamped to 0..5";
  EXPECT_EQ(line.arrow2, 4);
  EXPECT_EQ(line.shapeFlags, kShapeMidpoint | kShapeAuxiliary);
  EXPECT_EQ(line.labelpos, 1);
  EXPECT_EQ(line.bBrush, 0);
  EXPECT_EQ(arrow.labelMix, 11u) << "fixed";
  EXPECT_EQ(arrow.logpen, (LogPen{kPenSolid, 3, 0x123456})) << "always solid";
  EXPECT_EQ(arrow.arrow2, 1) << "the one terminator value, 0..1";
  EXPECT_EQ(arrow.arrow1, 0);
  EXPECT_EQ(dim.arrow1, 2);
  EXPECT_EQ(dim.arrow2, 2) << "both ends share one value, 0..2";
  // Two points means that the third one, which places the dimension line, is still to come.
  EXPECT_EQ(dim.pointCount, 2);
}

// Checks each getter against hand-worked values, including which getters must refuse for a
// subtype, and then repeats the box with a calibrated resolution.
TEST(RectKind, ValuesByHand) {
  RectFixture f;
  const double pi = std::numbers::pi;
  const struct {
    const char* what;
    std::int32_t subtype;
    IRect r;
    // The fields follow the order of Values, and {} means the getter must return false. Worked
    // rows: the box is 30 x 40, so 1200 and 2 * 70 = 140. The ellipse has half-axes 20 and 10, so
    // the eccentricity is sqrt(1 - 100 / 400). The line's angle is pi - atan(40 / 30), because y
    // counts upwards there. A flat ellipse still has perimeter 4 * 15 = 60 but no eccentricity.
    Values want;
  } table[] = {
      {"box", kRectBox, {10, 20, 40, 60},
       {1200, 140, {}, 30, 40, {}, DPoint{40, 60}, DPoint{10, 20}, DPoint{25, 40}, {}}},
      {"box drawn backwards: same values, start where the drag ended", kRectBox, {40, 60, 10, 20},
       {1200, 140, {}, 30, 40, {}, DPoint{10, 20}, DPoint{40, 60}, DPoint{25, 40}, {}}},
      {"ellipse 40 x 20", kRectEllipse, {0, 0, 40, 20},
       {200 * pi, 96.88448216130084, {}, {}, {}, std::sqrt(0.75), {}, {}, DPoint{20, 10}, std::pair{20.0, 10.0}}},
      {"ellipse of zero height", kRectEllipse, {0, 5, 30, 5},
       {0, 60, {}, {}, {}, {}, {}, {}, DPoint{15, 5}, std::pair{15.0, 0.0}}},
      {"line drawn from (0, 0) to (30, 40): it starts where it was drawn from", kRectLine, {0, 0, 30, 40},
       {{}, 50, 2.214297435588181, {}, {}, {}, DPoint{0, 0}, DPoint{30, 40}, DPoint{15, 20}, {}}},
      {"line of length 0", kRectLine, {5, 5, 5, 5},
       {{}, 0, pi / 2, {}, {}, {}, DPoint{5, 5}, DPoint{5, 5}, DPoint{5, 5}, {}}},
      {"horizontal line", kRectHLine, {0, 10, 20, 10},
       {{}, 20, 0, {}, {}, {}, DPoint{0, 10}, DPoint{20, 10}, DPoint{10, 10}, {}}},
      {"arrow", kRectArrow, {0, 0, 30, 40},
       {{}, {}, {}, {}, {}, {}, DPoint{0, 0}, DPoint{30, 40}, DPoint{15, 20}, {}}},
  };
  for (const auto& c : table) {
    const Values got = Measure(*f.Add(c.subtype, c.r));
    ExpectNear(got.area, c.want.area, std::string(c.what) + " area");
    ExpectNear(got.length, c.want.length, std::string(c.what) + " length");
    ExpectNear(got.angle, c.want.angle, std::string(c.what) + " angle");
    ExpectNear(got.width, c.want.width, std::string(c.what) + " width");
    ExpectNear(got.height, c.want.height, std::string(c.what) + " height");
    ExpectNear(got.eccentricity, c.want.eccentricity, std::string(c.what) + " eccentricity");
    ExpectNear(got.start, c.want.start, std::string(c.what) + " start");
    ExpectNear(got.end, c.want.end, std::string(c.what) + " end");
    ExpectNear(got.centre, c.want.centre, std::string(c.what) + " centre");
    // Pairs have no ExpectNear overload, so presence is asserted here before the values are read.
    ASSERT_EQ(got.radii.has_value(), c.want.radii.has_value()) << c.what;
    if (c.want.radii) {
      EXPECT_DOUBLE_EQ(got.radii->first, c.want.radii->first) << c.what;
      EXPECT_DOUBLE_EQ(got.radii->second, c.want.radii->second) << c.what;
    }
  }
  // The arguments are half-axes: 10 and 5 give half the perimeter of the 40 x 20 ellipse in the
  // table, whose half-axes are 20 and 10.
  EXPECT_NEAR(EllipsePerimeter(10, 5), 48.44224108065042, 1e-9);
  EXPECT_DOUBLE_EQ(EllipsePerimeter(7, 7), 14 * pi) << "a circle";

  // Two pixels per unit: lengths halve, areas quarter.
  FixedUnits units;
  units.ratios = {-1, 1};
  units.current = 1;
  f.session.units = &units;
  // The box of 1200 square pixels becomes 1200 / 4 = 300, its perimeter 140 / 2 = 70, and its
  // centre (25, 40) becomes (12.5, 20).
  f.set->SetResolution(2);
  const Values cal = Measure(*f.Add(kRectBox, {10, 20, 40, 60}));
  ExpectNear(cal.area, 300.0, "calibrated area");
  ExpectNear(cal.length, 70.0, "calibrated perimeter");
  ExpectNear(cal.centre, DPoint{12.5, 20}, "calibrated centre");
}

// The measured ends are the base line's ends shifted along its normal until the line passes
// through the third point. Only the distance from the base counts, not the position along it.
TEST(RectKind, DimensionLinesMeasureTheirDerivedEnds) {
  RectFixture f;
  const struct {
    const char* what;
    std::int32_t subtype;
    IRect r;
    IPoint t;
    // For the base (0, 0) to (30, 40) the unit normal is (0.8, -0.6). The point (40, 0) lies 32
    // along it, so both ends shift by (25.6, -19.2). The vertical dimension gives the same result
    // once oblique: the base's direction decides, not the subtype.
    DPoint d1, d2;
    double length;
  } table[] = {
      {"horizontal base", kRectLine3p, {0, 0, 40, 0}, {10, 30}, {0, 30}, {40, 30}, 40},
      {"vertical base", kRectVLine3p, {5, 0, 5, 30}, {-20, 99}, {-20, 0}, {-20, 30}, 30},
      {"oblique base", kRectLine3p, {0, 0, 30, 40}, {40, 0}, {25.6, -19.2}, {55.6, 20.8}, 50},
      {"third point on the base", kRectLine3p, {0, 0, 30, 40}, {15, 20}, {0, 0}, {30, 40}, 50},
      {"vertical dimension dragged oblique", kRectVLine3p, {0, 0, 30, 40}, {40, 0}, {25.6, -19.2}, {55.6, 20.8}, 50},
  };
  for (const auto& c : table) {
    Rect* o = f.Add(c.subtype, c.r);
    DPoint p;
    // With only two points placed, the object has a base but no dimension line to report.
    EXPECT_FALSE(o->GetStartPoint(p)) << c.what << ": no ends before the third point";
    EXPECT_FALSE(o->GetCenter(p)) << c.what;
    EXPECT_EQ(o->GetDefiningPoints(nullptr, 0), 0) << c.what;
    ASSERT_TRUE(o->AddPoint(c.t, 0)) << c.what;
    EXPECT_FALSE(o->AddPoint(c.t, 0)) << c.what << ": a fourth point is refused";
    // The third point gains a handle of its own as soon as it is placed.
    EXPECT_EQ(o->GetHandleCount(), 3);
    const Values v = Measure(*o);
    ExpectNear(v.start, c.d1, std::string(c.what) + " D1");
    ExpectNear(v.end, c.d2, std::string(c.what) + " D2");
    ExpectNear(v.centre, DPoint{(c.d1.x + c.d2.x) / 2, (c.d1.y + c.d2.y) / 2}, c.what);
    ExpectNear(v.length, c.length, c.what);
    // The shift is parallel, so the distance between the derived ends must equal the length of the
    // base.
    EXPECT_NEAR(std::hypot(c.d2.x - c.d1.x, c.d2.y - c.d1.y), c.length, 1e-9) << c.what;
  }
}

// Each object is asked directly, so the overlapping positions in the layer do not matter. The
// table covers unfilled shapes; the checks after it change the fill, the pen and the third point.
TEST(RectKind, HitTests) {
  RectFixture f;
  // Drawn backwards: its edges are at x = 10 and 50 and y = 10 and 40, so the hit test has to
  // normalise the rectangle first.
  Rect* box = f.Add(kRectBox, {50, 40, 10, 10});
  Rect* ellipse = f.Add(kRectEllipse, {0, 0, 40, 20});
  Rect* thin = f.Add(kRectEllipse, {0, 0, 40, 4});
  Rect* line = f.Add(kRectLine, {0, 0, 100, 0});
  Rect* dim = f.Add(kRectLine3p, {0, 0, 40, 0});
  const struct {
    const char* what;
    Rect* o;
    IPoint p;
    bool hit;
  } open[] = {
      {"box edge", box, {10, 25}, true},       {"box outside, within 3.2", box, {7, 25}, true},
      {"box too far out", box, {6, 25}, false}, {"box inside, near the edge", box, {13, 25}, true},
      {"box inside", box, {14, 25}, false},    {"box middle", box, {30, 25}, false},
      {"ellipse left end", ellipse, {0, 10}, true}, {"ellipse top", ellipse, {20, 0}, true},
      {"ellipse centre", ellipse, {20, 10}, false}, {"ellipse beyond the tolerance", ellipse, {20, -4}, false},
      {"thin ellipse hit anywhere inside", thin, {20, 2}, true},
      {"thin ellipse outside", thin, {20, 8}, false},
      {"line: a flat segment's box is as wide as the tolerance", line, {50, 1}, true},
      {"line too far", line, {50, 2}, false},
      {"dimension before its third point", dim, {20, 0}, false},
  };
  for (const auto& c : open) EXPECT_EQ(c.o->HitTest(c.p), c.hit) << c.what;

  // Filling changes the rule from a band around the outline to the whole interior.
  box->bBrush = ellipse->bBrush = 1;
  EXPECT_TRUE(box->HitTest({30, 25})) << "a filled box anywhere inside";
  EXPECT_FALSE(box->HitTest({9, 25})) << "no tolerance outside a filled box";
  // Half of 4 moves the limit 2 pixels outwards, from x = 10 to x = 8.
  box->logpen.width = 4;
  EXPECT_TRUE(box->HitTest({8, 25})) << "half the pen width";
  EXPECT_TRUE(ellipse->HitTest({20, 10}));
  // Relative to the centre (20, 10), the point gives (19 / 20)^2 + (9 / 10)^2 = 1.71, which is
  // above 1.
  EXPECT_FALSE(ellipse->HitTest({1, 1})) << "a corner of the box lies outside the ellipse";

  // The dimension line now runs at y = 30, with extension lines at x = 0 and x = 40.
  dim->AddPoint({10, 30}, 0);
  // The extension lines run a little past the dimension line, so (40, 36) hits and (40, 41) does
  // not. The base line itself is not drawn, so (20, 1) misses.
  const struct {
    IPoint p;
    bool hit;
  } dims[] = {{{20, 30}, true}, {{0, 15}, true}, {{40, 36}, true}, {{40, 41}, false}, {{20, 1}, false}};
  for (const auto& c : dims) EXPECT_EQ(dim->HitTest(c.p), c.hit) << c.p.x << "," << c.p.y;
  // On the base line it is hit like a plain line.
  Rect* flat = f.AddDimension(kRectLine3p, {0, 0, 30, 40}, {15, 20});
  // With the third point on the base, the dimension line coincides with it; (16, 21) is only 0.2
  // pixels away.
  EXPECT_TRUE(flat->HitTest({16, 21}));

  // The third point counts for the rubber band.
  EXPECT_TRUE(dim->IsInRect({0, 0, 40, 30}));
  EXPECT_FALSE(dim->IsInRect({0, 0, 40, 29}));
}

// Covers the ways a shape changes after construction: the rubber band while drawing, handle drags,
// typed coordinates, and moves of the whole object.
TEST(RectKind, TrackingAndHandleDrags) {
  RectFixture f;
  // Control flattens to zero height, Shift to zero width, on every subtype.
  const struct {
    std::int32_t subtype;
    std::uint32_t flags;
    // Horizontal and vertical subtypes flatten themselves without any flag, the dimension lines
    // included.
    IRect want;
  } track[] = {
      {kRectBox, 0, {10, 10, 50, 40}},     {kRectBox, 8, {10, 10, 50, 10}},   {kRectEllipse, 4, {10, 10, 10, 40}},
      {kRectHLine, 0, {10, 10, 50, 10}},   {kRectVLine, 0, {10, 10, 10, 40}}, {kRectLine, 0, {10, 10, 50, 40}},
      {kRectHLine3p, 0, {10, 10, 50, 10}}, {kRectVLine3p, 0, {10, 10, 10, 40}},
  };
  for (const auto& c : track) {
    // Starts with zero size at (10, 10), as after the first press; tracking moves only the second
    // corner.
    Rect* o = f.Add(c.subtype, {10, 10, 10, 10});
    o->TrackCreate({50, 40}, c.flags);
    EXPECT_EQ(o->rect, c.want) << c.subtype << " flags " << c.flags;
  }
  // The third point follows without constraint once placed.
  Rect* dim = f.AddDimension(kRectVLine3p, {10, 10, 10, 40}, {30, 30});
  // With three points placed, tracking moves the third one and must leave the base rectangle
  // alone.
  dim->TrackCreate({70, 5}, 0);
  EXPECT_EQ(dim->thirdPoint, (IPoint{70, 5}));
  EXPECT_EQ(dim->rect, (IRect{10, 10, 10, 40}));

  // Vertical and horizontal lines keep their direction; with Ctrl the other end follows.
  const struct {
    std::int32_t subtype;
    std::int32_t handle;
    IPoint to;
    std::uint32_t flags;
    // The vertical line dragged to (30, 60) keeps x = 10 and takes only y; with flag 8 both ends
    // move to x = 30. A plain line dragged to x = 500 stops at the image edge, 200. The vertical
    // dimension is not held to its direction and turns oblique.
    IRect want;
  } drags[] = {
      {kRectVLine, 2, {30, 60}, 0, {10, 10, 10, 60}},   {kRectVLine, 2, {30, 60}, 8, {30, 10, 30, 60}},
      {kRectVLine, 1, {-5, 0}, 0, {10, 0, 10, 50}},     {kRectHLine, 1, {0, 30}, 0, {0, 10, 50, 10}},
      {kRectHLine, 1, {0, 30}, 8, {0, 30, 50, 30}},     {kRectLine, 2, {500, 70}, 0, {10, 10, 200, 70}},
      {kRectVLine3p, 2, {30, 60}, 0, {10, 10, 30, 60}},
  };
  for (const auto& c : drags) {
    // Every subtype in the table except the horizontal line starts from the vertical segment.
    const IRect start = c.subtype == kRectHLine ? IRect{10, 10, 50, 10} : IRect{10, 10, 10, 50};
    Rect* o = f.Add(c.subtype, start);
    // Handles count from 1, while the point indexes of ApplyPointEdit below count from 0.
    o->MoveHandle(c.handle, c.to, c.flags);
    EXPECT_EQ(o->rect, c.want) << c.subtype << " handle " << c.handle << " flags " << c.flags;
  }

  // Typed points: a horizontal line takes x only, a vertical line y only.
  Rect* h = f.Add(kRectHLine, {10, 10, 50, 10});
  EXPECT_TRUE(h->ApplyPointEdit(0, {5, 99}));
  EXPECT_EQ(h->rect, (IRect{5, 10, 50, 10}));
  // The typed x equals the current 50 and the typed y is ignored for a horizontal line, so nothing
  // changes and the edit reports false.
  EXPECT_FALSE(h->ApplyPointEdit(1, {50, 99}));
  Rect* v = f.Add(kRectVLine, {10, 10, 10, 50});
  EXPECT_TRUE(v->ApplyPointEdit(1, {99, 70}));
  EXPECT_EQ(v->rect, (IRect{10, 10, 10, 70}));
  // Index 2 addresses the third point, which is free in both coordinates.
  EXPECT_TRUE(dim->ApplyPointEdit(2, {1, 2}));
  EXPECT_FALSE(dim->ApplyPointEdit(2, {1, 2})) << "unchanged";

  // A move keeps the third point on the image and takes it along.
  Rect* moved = f.AddDimension(kRectLine3p, {10, 10, 50, 10}, {190, 50});
  // The third point at x = 190 can move only 10 before the image edge at 200, so the requested 30
  // is cut to 10 for the whole object and its shape is kept.
  moved->Offset({30, 0}, 0);
  EXPECT_EQ(moved->thirdPoint, (IPoint{200, 50}));
  EXPECT_EQ(moved->rect, (IRect{20, 10, 60, 10}));
  // Translate subtracts its arguments: (200, 50) becomes (195, 45).
  moved->Translate(5, 5);
  EXPECT_EQ(moved->thirdPoint, (IPoint{195, 45}));
}

// Fixes the layout of the tail in bytes, then checks that reading and writing again reproduces it,
// and that damaged tails are refused.
TEST(RectKind, RecordTailByteForByteAndBack) {
  RectFixture f;
  Rect* line = f.Add(kRectLine, {30, 60, 10, 20});
  line->arrow1 = 2;
  line->arrow2 = 5;
  line->shapeFlags = kShapeMidpoint | kShapeAuxiliary;
  // The coordinates are chosen to show the sign and the byte order: -7 is stored as F9 FF FF FF
  // and 0x12345 as 45 23 01 00.
  Rect* dim = f.AddDimension(kRectHLine3p, {1, 2, 3, 2}, {-7, 0x12345});
  dim->arrow1 = dim->arrow2 = 2;
  const std::uint32_t head = kBaseRecordSize;
  // The tail is four words: subtype, both terminators and the shape flags. A dimension line puts
  // the two words of its third point before the flags, which makes 24 bytes.
  EXPECT_EQ(line->RecordSize(), head + 16);
  EXPECT_EQ(dim->RecordSize(), head + 24);
  const Bytes a = Write(*line);
  EXPECT_EQ(Get32(a, 4), 3u) << "the construction category";
  EXPECT_EQ(Bytes(a.begin() + head, a.end()), (Bytes{3, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0}));
  const Bytes b = Write(*dim);
  EXPECT_EQ(Bytes(b.begin() + head, b.end()),
            (Bytes{9, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0xF9, 0xFF, 0xFF, 0xFF, 0x45, 0x23, 0x01, 0, 0, 0, 0, 0}));
  for (const Bytes& bytes : {a, b}) {
    auto back = f.Read(bytes);
    ASSERT_TRUE(back);
    auto* r = dynamic_cast<Rect*>(back.get());
    ASSERT_NE(r, nullptr);
    // Comparing the rewritten bytes covers the whole record, common head included, without naming
    // each field.
    EXPECT_EQ(Write(*r), bytes);
  }
  auto back = f.Read(b);
  EXPECT_EQ(static_cast<Rect*>(back.get())->pointCount, 3);
  EXPECT_EQ(static_cast<Rect*>(back.get())->thirdPoint, (IPoint{-7, 0x12345}));

  // Damaged tails: short, long, or a subtype the kind never wrote.
  for (std::size_t cut : {1u, 4u, 15u}) EXPECT_FALSE(f.Read(Bytes(a.begin(), a.end() - cut))) << cut;
  Bytes longer = a;
  // The four added zero bytes count in the length word that Read patches, so only the size of the
  // tail gives them away.
  longer.resize(a.size() + 4);
  EXPECT_FALSE(f.Read(longer));
  // 1 is the gap between the box and the ellipse, 10 is one past the last subtype, and the last
  // value is -1 when read as signed.
  for (std::uint32_t subtype : {1u, 10u, 0xFFFFFFFFu}) {
    Bytes bad = a;
    Le32(bad, head, subtype);
    EXPECT_FALSE(f.Read(bad)) << subtype;
  }
  // A short dimension line (the tail of a plain line) is refused too.
  Bytes shortDim = a;
  // The subtype now calls for 24 tail bytes while only 16 are there, so the third point cannot be
  // read.
  Le32(shortDim, head, kRectLine3p);
  EXPECT_FALSE(f.Read(shortDim));
}

// Builds records as earlier versions laid them out and checks that the values arrive in today's
// fields, limited to the range of their subtype.
TEST(RectKind, OlderRecordLayouts) {
  RectFixture f;
  const struct {
    std::int32_t version;
    std::int32_t subtype;
    std::vector<std::uint32_t> tail;
    // Expected values after limiting. In dimension lines the first stored terminator serves both
    // ends: 9 and 1 give 2 and 2, while 1 and 0 give 1 and 1. The arrow clears its first value and
    // cuts the second from 7 to 2. A box drops both, and the line's 0xFFFFFFFF, read as -1,
    // becomes 0.
    std::int32_t arrow1, arrow2;
    IPoint third;
    std::uint32_t flags;
  } table[] = {
      // Up to version 3: 8 bytes after the subtype are skipped, there are no flags.
      {3, kRectLine, {3, 0xAA, 0xBB, 4, 1}, 4, 1, {}, 0},
      {3, kRectLine3p, {7, 0xAA, 0xBB, 9, 1, 11, 12}, 2, 2, {11, 12}, 0},
      // Versions 4 to 14: 16 bytes after the terminators are skipped.
      {4, kRectArrow, {6, 3, 7, 1, 2, 3, 4}, 0, 2, {}, 0},
      {14, kRectVLine3p, {8, 1, 0, 1, 2, 3, 4, 21, 22}, 1, 1, {21, 22}, 0},
      // Version 15: nothing skipped, no flags yet.
      {15, kRectBox, {0, 4, 4}, 0, 0, {}, 0},
      // From version 16 the flags word.
      {16, kRectEllipse, {2, 0, 0, 4}, 0, 0, {}, 4},
      {19, kRectLine, {3, 0xFFFFFFFF, 9, 1}, 0, 5, {}, 1},
  };
  for (const auto& c : table) {
    // The tail has to follow a head of the same version, because the head's length changes between
    // versions.
    Bytes b = Head(c.version);
    for (std::uint32_t v : c.tail) Push32(b, v);
    auto o = f.Read(b, c.version);
    ASSERT_TRUE(o) << "version " << c.version;
    auto* r = dynamic_cast<Rect*>(o.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->subtype, c.subtype) << c.version;
    EXPECT_EQ(r->arrow1, c.arrow1) << c.version;
    EXPECT_EQ(r->arrow2, c.arrow2) << c.version;
    EXPECT_EQ(r->thirdPoint, c.third) << c.version;
    EXPECT_EQ(r->shapeFlags, c.flags) << c.version;
    // The rectangle comes from the words Head writes and shows that the head was read at the right
    // offsets.
    EXPECT_EQ(r->rect, (IRect{10, 20, 40, 60}));
    // The same bytes one word short are refused.
    Bytes cut(b.begin(), b.end() - 4);
    EXPECT_FALSE(f.Read(cut, c.version)) << c.version;
  }
}

// The image is a ramp in which each sample equals its column, so the count, mean and extremes tell
// exactly which columns were included.
TEST(RectKind, MeanIntensityOfBoxesAndEllipses) {
  RectFixture f;
  lumavist::image::BitmapInfoHeader h;
  h.biWidth = 10;
  h.biHeight = 6;
  h.biBitCount = 16;
  lumavist::image::PackedDib image = lumavist::image::NewPackedDib(h);
  // Every sample holds its column number (rows are stored bottom-up, which a column ramp ignores).
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      // Samples are two bytes wide, low byte first, and rows are Stride bytes apart, which may
      // include padding.
      std::uint8_t* p = image.Pixels() + image.Stride() * static_cast<std::size_t>(y) + 2 * x;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = 0;
    }
  f.set->SetImage(&image);
  const struct {
    std::int32_t subtype;
    IRect r;
    // The right and bottom edges are excluded: the box covers columns 2 to 5, and (2 + 3 + 4 + 5)
    // / 4 = 3.5. In the ellipse, row 0 holds only column 4 and rows 1 to 3 sum to 28 each, so the
    // total is 4 + 84 = 88 over 23 pixels.
    std::int32_t count;
    double mean;
    std::uint32_t minimum, maximum;
  } table[] = {
      // Columns 2..5 of rows 1..2, drawn backwards.
      {kRectBox, {6, 3, 2, 1}, 8, 3.5, 2, 5},
      // Rows 0..3: 1, 7, 8 and 7 pixels of the ellipse centred at (4, 2) with half-axes 4 and 2.
      {kRectEllipse, {0, 0, 8, 4}, 23, 88.0 / 23, 0, 7},
  };
  for (const auto& c : table) {
    Rect* o = f.Add(c.subtype, c.r);
    IntensityStats s;
    ASSERT_TRUE(o->GetMeanIntensity(s)) << c.subtype;
    EXPECT_EQ(s.count, c.count) << c.subtype;
    EXPECT_NEAR(s.mean, c.mean, 1e-12) << c.subtype;
    EXPECT_EQ(s.minimum, c.minimum) << c.subtype;
    EXPECT_EQ(s.maximum, c.maximum) << c.subtype;
  }
  IntensityStats s;
  // Left equals right, so no column is inside and there is nothing to average.
  EXPECT_FALSE(f.Add(kRectBox, {3, 3, 3, 9})->GetMeanIntensity(s)) << "an empty box";
  EXPECT_FALSE(f.Add(kRectLine, {0, 0, 9, 5})->GetMeanIntensity(s)) << "lines have no region";
  Rect* unfinished = f.Add(kRectBox, {0, 0, 4, 4});
  // The same region would be valid once finished; only the flag makes the call refuse.
  unfinished->finished = false;
  EXPECT_FALSE(unfinished->GetMeanIntensity(s)) << "not while it is being drawn";
}

// The label mix is a bit set indexed by label item; the text holds one line for each value, and
// only items that suit the subtype appear.
TEST(RectKind, LabelLinesBySubtype) {
  RectFixture f;
  // The one is 64 bits wide because the mix is, so shifting by a high item number stays defined.
  auto bit = [](std::int32_t item) { return std::uint64_t{1} << item; };
  Rect* box = f.Add(kRectBox, {10, 20, 40, 60});
  box->labelMix = bit(kLabelArea) | bit(kLabelPerimeter) | bit(kLabelWidthHeight);
  Rect* ellipse = f.Add(kRectEllipse, {0, 0, 40, 20});
  // The axes are shown at full length, 40 and 20, although GetRadiusPair returns the halves 20 and
  // 10. The eccentricity sqrt(0.75) = 0.866 rounds to 0.87.
  ellipse->labelMix = bit(kLabelAxes) | bit(kLabelEccentricity);
  Rect* line = f.Add(kRectLine, {0, 0, 30, 40});
  line->labelMix = bit(kLabelLength);
  Rect* arrow = f.Add(kRectArrow, {0, 0, 30, 40});
  // The arrow is given a length item on purpose; its text must stay empty all the same.
  arrow->labelMix = bit(kLabelLength);
  const struct {
    Rect* o;
    const char16_t* want;
  } table[] = {
      {box, u"ids_sheet4: 1200.00\nids_perimeter: 140.00\nids_width: 30.00\nids_height: 40.00"},
      {ellipse, u"ids_labelaxis: 40.00, 20.00\nids_ecce: 0.87"},
      {line, u"50.00"},
      {arrow, u""},
  };
  for (const auto& c : table) {
    std::u16string text;
    c.o->FormatLabelText(text);
    EXPECT_EQ(text, c.want);
  }
  EXPECT_FALSE(arrow->HasValueLabel());
  IPoint at;
  EXPECT_EQ(box->GetLabelAnchorView(at), 4);
  EXPECT_EQ(at, (IPoint{10, 20})) << "top-left corner of the normalised box";
}

// Checks which rows a line offers and in what order, then sends edited rows back through
// ApplyProperty. True means the row belongs to the subtype, even when the value does not change.
TEST(RectKind, PropertyRowsAndEdits) {
  RectFixture f;
  Rect* line = f.Add(kRectLine, {0, 0, 30, 40});
  ResultSheet sheet(kSheetAppearance | kSheetValues | kSheetPoints);
  line->FillProperties(sheet, true);
  std::vector<std::int32_t> types;
  for (const ResultRow& r : sheet.typedRows) types.push_back(r.type);
  // The whole list is compared, so an added, missing or reordered row fails here.
  EXPECT_EQ(types, (std::vector<std::int32_t>{23, 17, 38, 28, 1, 2, 3, 6, 7, 33, 12}));
  ASSERT_EQ(sheet.pointRows.size(), 2u);
  EXPECT_EQ(sheet.pointRows[1].point, (IPoint{30, 40}));
  // The slope of P1 - P2 = (-30, -40) shown with y upwards.
  bool slope = false;
  // In image coordinates the slope is -40 / -30 = 1.33; turning y upwards flips the sign.
  for (const TextRow& r : sheet.textRows) slope = slope || (r.type == 3 && r.value == u"-1.33");
  EXPECT_TRUE(slope);

  ResultRow row;
  row.type = kRowArrowSecond;
  // Above the limit of 5, so the edit is clamped instead of being refused.
  row.value = 9;
  EXPECT_TRUE(line->ApplyProperty(row));
  EXPECT_EQ(line->arrow2, 5);
  EXPECT_EQ(f.Events(), (std::vector<std::int32_t>{kEventAppearance}));
  f.Forget();
  // The row still holds 9, which clamps to the 5 already stored; the comparison must use the
  // clamped value, or this would announce a change.
  EXPECT_TRUE(line->ApplyProperty(row)) << "unchanged: handled, nothing announced";
  EXPECT_TRUE(f.Events().empty());
  row.type = kRowAuxiliary;
  row.value = 1;
  EXPECT_TRUE(line->ApplyProperty(row));
  EXPECT_EQ(line->shapeFlags, kShapeAuxiliary);

  Rect* box = f.Add(kRectBox, {0, 0, 10, 10});
  // The value is still 1 from the auxiliary row above, so this switches the cross on.
  row.type = kRowCentreCross;
  EXPECT_TRUE(box->ApplyProperty(row));
  EXPECT_EQ(box->shapeFlags, kShapeCentreCross);
  row.type = kRowArrowFirst;
  EXPECT_FALSE(box->ApplyProperty(row)) << "not a row of boxes";

  Rect* dim = f.AddDimension(kRectLine3p, {0, 0, 10, 0}, {5, 5});
  row.type = kRowDimensionEnds;
  // One row drives both ends of a dimension line, so the two fields cannot drift apart.
  row.value = 2;
  EXPECT_TRUE(dim->ApplyProperty(row));
  EXPECT_EQ(dim->arrow1, 2);
  EXPECT_EQ(dim->arrow2, 2);
  ResultSheet points(kSheetPoints);
  dim->FillProperties(points, true);
  // The two ends of the base and the third point.
  EXPECT_EQ(points.pointRows.size(), 3u);
}

// --- drawing ----------------------------------------------------------------------------

std::vector<std::string> Lines(const RecordingTarget& t) {
  // Keeps only the line and fill calls, in the order they were drawn, so the expected lists need
  // not mention other calls on the target.
  std::vector<std::string> out;
  for (const std::string& c : t.calls)
    if (c.rfind("line", 0) == 0 || c.rfind("fill", 0) == 0) out.push_back(c);
  return out;
}

// Widening a hit area or shortening a shaft near the limits of 32 bits must not wrap round to the
// other end of the range.
TEST(RectKind, CoordinatesAtTheEndsOfTheIntRangeDoNotWrap) {
  RectFixture f;
  // Half the pen width, 4, added to the right edge goes past INT32_MAX; in 32-bit arithmetic the
  // edge would turn negative and the first check would fail.
  Rect* box = f.Add(kRectBox, {INT32_MAX - 2, 0, INT32_MAX, 10});
  box->bBrush = 1;
  box->logpen.width = 8;
  EXPECT_TRUE(box->HitTest({INT32_MAX, 5}));
  EXPECT_FALSE(box->HitTest({INT32_MIN, 5}));
  const StrokePen pen{0xFF, kPenSolid, 1};
  RecordingTarget t;
  DrawArrowLineGdi(t, {INT32_MIN, 0}, {INT32_MAX, 0}, pen, pen, 0xFF, 1, 1);
  ASSERT_FALSE(Lines(t).empty());
  // Each head takes 16 pixels off the shaft: -2147483648 + 16 and 2147483647 - 16.
  EXPECT_EQ(Lines(t)[0], "line -2147483632,0-2147483631,0 #255 s0 w1");
}

// Heads are 16 pixels long and reach 8 to each side, and the shaft ends at the base of the head.
// The recorded order is part of the check: shaft first, then the terminators, with a filled head's
// area before its outline.
TEST(RectKind, TerminatorsOnTheDeviceContextPath) {
  const StrokePen pen{0xFF, kPenSolid, 1};
  const struct {
    const char* what;
    IPoint a, b;
    // Terminators at a and b, with 0 for none. A shaft from 0 to 10 with two heads is cut to 0 +
    // 16 = 16 and 10 - 16 = -6, so it is drawn from 16 back to -6.
    std::int32_t first, second;
    std::vector<std::string> want;
  } table[] = {
      {"open head at the end", {0, 0}, {100, 0}, 0, 1,
       {"line 0,0-84,0 #255 s0 w1", "line 84,8-100,0 #255 s0 w1", "line 84,-8-100,0 #255 s0 w1"}},
      {"filled head", {0, 0}, {100, 0}, 0, 2,
       {"line 0,0-84,0 #255 s0 w1", "fill 100,0 84,8 84,-8 #255", "line 100,0-84,8 #255 s0 w1",
        "line 84,8-84,-8 #255 s0 w1", "line 84,-8-100,0 #255 s0 w1"}},
      {"a bar alone stands 16 pixels beyond the shaft", {0, 0}, {100, 0}, 0, 3,
       {"line 0,0-84,0 #255 s0 w1", "line 100,8-100,-8 #255 s0 w1"}},
      {"vertical, open head and bar at the start", {0, 100}, {0, 0}, 4, 0,
       {"line 0,84-0,0 #255 s0 w1", "line 8,84-0,100 #255 s0 w1", "line -8,84-0,100 #255 s0 w1",
        "line 8,100--8,100 #255 s0 w1"}},
      {"a 10-pixel shaft with two heads runs backwards", {0, 0}, {10, 0}, 1, 1,
       {"line 16,0--6,0 #255 s0 w1", "line -6,8-10,0 #255 s0 w1", "line -6,-8-10,0 #255 s0 w1",
        "line 16,8-0,0 #255 s0 w1", "line 16,-8-0,0 #255 s0 w1"}},
      {"nothing at all for length 0", {5, 5}, {5, 5}, 1, 2, {}},
  };
  for (const auto& c : table) {
    RecordingTarget t;
    DrawArrowLineGdi(t, c.a, c.b, pen, pen, 0xFF, c.first, c.second);
    EXPECT_EQ(Lines(t), c.want) << c.what;
  }
}

// Coordinates and pen widths are multiplied by the zoom when drawn, and the fill comes before the
// outline so that it does not cover it.
TEST(RectKind, ShapesDrawnAtTheZoom) {
  RectFixture f;
  f.set->Selection().zoomNumerator = 2;
  // Normalised to (10, 10)-(30, 20) and doubled, this gives edges at 20 and 60 and at 20 and 40.
  // The pen width 2 becomes 4, and the cross runs through (40, 30).
  Rect* box = f.Add(kRectBox, {30, 20, 10, 10});
  box->logpen = {kPenSolid, 2, 0x10};
  box->bBrush = 1;
  box->logbrush.color = 0x20;
  box->shapeFlags = kShapeCentreCross;
  // No label items, so the recording holds the shape alone.
  box->labelMix = 0;
  RecordingTarget gdi;
  box->DrawGdi(gdi, true);
  EXPECT_EQ(Lines(gdi), (std::vector<std::string>{
                            "fill 60,40 20,40 20,20 60,20 #32", "line 60,40-20,40 #16 s0 w4", "line 20,40-20,20 #16 s0 w4",
                            "line 20,20-60,20 #16 s0 w4", "line 60,20-60,40 #16 s0 w4", "line 60,30-20,30 #16 s0 w4",
                            "line 40,40-40,20 #16 s0 w4"}));

  // A horizontal dimension: extension lines 7 pixels past the dimension line, then the
  // dimension line with its terminators.
  f.set->Selection().zoomNumerator = 1;
  Rect* dim = f.AddDimension(kRectLine3p, {0, 0, 40, 0}, {10, 30});
  // Width 0 stays 0 at any zoom. The terminators are 0 by default, so the dimension line keeps its
  // full length, and the extension lines end at 30 + 7 = 37.
  dim->logpen = {kPenSolid, 0, 0x30};
  dim->labelMix = 0;
  RecordingTarget d;
  dim->DrawGdi(d, true);
  EXPECT_EQ(Lines(d), (std::vector<std::string>{"line 0,0-0,37 #48 s0 w0", "line 40,0-40,37 #48 s0 w0",
                                                "line 0,30-40,30 #48 s0 w0"}));
}

// The auxiliary lines are a drawing aid: the flag alone is not enough, the session must also
// report the object as being edited.
TEST(RectKind, AuxiliaryLinesOnlyWhileEdited) {
  RectFixture f;
  Rect* line = f.Add(kRectVLine, {20, 10, 20, 50});
  line->logpen = {kPenSolid, 0, 0x40};
  line->shapeFlags = kShapeAuxiliary;
  line->labelMix = 0;
  RecordingTarget idle;
  line->DrawGdi(idle, true);
  EXPECT_EQ(Lines(idle).size(), 1u);
  const Mobj* edited = line;
  // The lambda holds a reference to edited, so that variable must live as long as the session may
  // ask.
  f.session.isBeingEdited = [&edited](const Mobj* o) { return o == edited; };
  RecordingTarget busy;
  line->DrawGdi(busy, true);
  // For a vertical line the auxiliary lines run horizontally through both ends, across the full
  // image width from 0 to 200, with pen style 2 where the line itself has 0.
  EXPECT_EQ(Lines(busy), (std::vector<std::string>{"line 20,10-20,50 #64 s0 w0", "line 0,10-200,10 #64 s2 w0",
                                                   "line 0,50-200,50 #64 s2 w0"}));
}

}  // namespace
}  // namespace rect_kind_test
}  // namespace measuretest
