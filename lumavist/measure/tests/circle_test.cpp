// The circle kind: the three-point fit, the values of every subtype computed by hand (also
// in a calibrated unit), creation press by press with the modifier snaps, handles, hit
// tests, moves kept in the image, the record tail byte for byte and by version, drawing on
// both paths, label lines, result-sheet rows, edited rows, mean intensity over a small
// image, and a relation with a point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "image/packed_dib.h"
#include "measure/circle.h"
#include "measure/label_items.h"
#include "measure/list_row_texts.h"
#include "measure/lua_table.h"
#include "measure/object_record.h"
#include "measure/point.h"
#include "measure/relations/object_relations.h"
#include "measure/result_sheet.h"
#include "measure_fixtures.h"

namespace measuretest {
namespace {

constexpr double kPi = std::numbers::pi;

// Fixture with an image of 100 x 100 and the circle kind registered. It clears the recorded events
// and the change count at the end of setup, so a test sees only what it causes itself.
struct CircleSet : SetFixture {
  CircleSet() {
    set->SetImageBounds({0, 0, 100, 100});
    RegisterCircleKind(session, nullptr);
    Forget();
    changes = 0;
  }
  // A finished circle of `subtype` with raw points p0.. and `count`.
  Circle* Add(std::int32_t subtype, std::vector<IPoint> points, std::int32_t count = -1, bool fill = false) {
    // The constructor needs a first point, so an empty list throws from at(). The remaining points
    // are written directly and thus skip the snapping and clamping of normal creation.
    auto c = std::make_unique<Circle>(points.at(0), subtype, InitialCircleStyle(subtype));
    for (std::size_t i = 0; i < points.size(); ++i) c->pts[i] = points[i];
    // A negative count keeps the constructor's own, which is 0 for the two plain circles and 2 for
    // the subtypes that count their points.
    if (count >= 0) c->count = count;
    // Set after construction, so the fill does not pass through the style handling of the
    // constructor.
    c->bBrush = fill ? 1 : 0;
    c->finished = true;
    // The layer takes ownership on the next line; the raw pointer taken here lets the test go on
    // using the circle.
    Circle* raw = c.get();
    set->Layers()[0]->AddObject(std::move(c));
    // Adding the object may itself be recorded, so events and changes start from zero again for
    // the caller.
    Forget();
    changes = 0;
    return raw;
  }
  // A unit of `pixelsPerUnit` image pixels.
  void Calibrate(double pixelsPerUnit) {
    // Entry 1 has 1e6 units per metre. With a resolution of 2e6 pixels per metre for an argument
    // of 2, one unit is 2 pixels, so a length of 10 pixels reads 5 and an area of 100 reads 25.
    units.ratios = {-1, 1e6};
    units.current = 1;
    // The session keeps a pointer to the fixture's own member, so the units live as long as the
    // tests use them.
    session.units = &units;
    set->SetResolution(1e6 * pixelsPerUnit);
  }
  FixedUnits units;
};

// A right angle puts the centre in the middle of the opposite side: (10, 0) and (0, 10) give (5,
// 5) and a radius of sqrt(50). The far case is a 6-8-10 triangle, hence the offset (3, 4) and the
// radius 5.
TEST(CircleFit, ThreePointsByHand) {
  struct Case {
    IPoint a, b, c;
    bool ok;
    DPoint centre;
    double radius;
  } cases[] = {
      {{0, 0}, {10, 0}, {0, 10}, true, {5, 5}, 7.0710678118654755},
      {{0, 0}, {10, 10}, {20, 20}, false, {}, 0},   // collinear
      {{3, 3}, {3, 3}, {9, 1}, false, {}, 0},       // two equal points
      {{4, 4}, {4, 4}, {4, 4}, false, {}, 0},       // one point
      {{-10, 0}, {0, 10}, {10, 0}, true, {0, 0}, 10},
      // Far from the origin the squares stay exact in doubles.
      {{100000, 100000}, {100006, 100000}, {100000, 100008}, true, {100003, 100004}, 5},
  };
  for (const Case& c : cases) {
    DPoint centre{-1, -1};
    double r = -1;
    EXPECT_EQ(CircleFrom3Points(c.a, c.b, c.c, centre, r), c.ok) << c.a.x << "," << c.a.y;
    // After a refusal the outputs are not looked at; just the returned false counts.
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(centre.x, c.centre.x);
    EXPECT_DOUBLE_EQ(centre.y, c.centre.y);
    EXPECT_DOUBLE_EQ(r, c.radius);
  }
}

TEST(CircleFit, SnapsOntoTheArmAndItsPerpendicular) {
  // The line through (50, 50) and (70, 60): x from the mouse, y computed and rounded.
  EXPECT_EQ(SnapToArmLine({50, 50}, {70, 60}, {40, 80}), (IPoint{40, 45}));
  EXPECT_EQ(SnapToArmLine({0, 0}, {2, 10}, {7, 5}), (IPoint{1, 5}));  // steep: x from y (0.5 + 0.5)
  // A level arm fixes y, and an upright one, as in the next check, fixes x; in both the free
  // coordinate comes from the mouse.
  EXPECT_EQ(SnapToArmLine({0, 5}, {9, 5}, {3, 8}), (IPoint{3, 5}));
  EXPECT_EQ(SnapToArmLine({4, 0}, {4, 9}, {3, 8}), (IPoint{4, 8}));
  // The perpendicular through the second point.
  EXPECT_EQ(SnapToArmPerpendicular({50, 50}, {70, 60}, {40, 80}), (IPoint{60, 80}));
  // The arm has slope 1, so its perpendicular through (10, 10) has slope -1: the mouse x of 15
  // gives y = 10 - 5 = 5.
  EXPECT_EQ(SnapToArmPerpendicular({0, 0}, {10, 10}, {15, 0}), (IPoint{15, 5}));
  // The perpendicular of an upright arm is level through the second point, so y is 9 and x comes
  // from the mouse.
  EXPECT_EQ(SnapToArmPerpendicular({4, 0}, {4, 9}, {1, 2}), (IPoint{1, 9}));
  EXPECT_EQ(SnapToArmPerpendicular({0, 5}, {9, 5}, {1, 2}), (IPoint{9, 2}));
}

using Opt = std::optional<double>;
using OptPair = std::optional<std::pair<double, double>>;
using OptPoint = std::optional<DPoint>;
using OptPoints = std::optional<std::pair<DPoint, DPoint>>;

// One circle with the result wanted from each getter, in pixels. An empty optional means that the
// getter must return false, so a case pins which values a subtype does not have as well as those
// it has.
struct ValueCase {
  const char* what;
  std::int32_t subtype;
  std::vector<IPoint> points;
  std::int32_t count;
  // Matters for rings: an open ring reports two areas, a filled one just the area between its
  // circles.
  bool fill;
  Opt area;
  OptPair areaPair;
  Opt length, secondLength, radius;
  OptPair radiusPair;
  OptPoint centre;
  OptPoints centrePair;
  Opt distance;
  OptPoint start, end;
  Opt angle;  // radians: the same in every unit
};

// The numbers follow from the points. For the ring with radii 20 and 10 the areas are 400 pi and
// 100 pi, and filled it gives the difference 300 pi. For the ring with a fitted inner circle, (5,
// 5) to (5, 25) is 20, so filled it gives 400 pi - 50 pi = 350 pi.
std::vector<ValueCase> ValueCases() {
  // The radius of the circle through (0, 0), (10, 0) and (0, 10), shared by the cases that use
  // these points.
  const double r50 = std::sqrt(50.0);
  return {
      {"CIRCLE1", kCircleCentre, {{0, 0}, {3, 4}}, -1, false, 25 * kPi, {}, 10 * kPi, {}, 5, {}, DPoint{0, 0}, {}, {},
       {}, {}, {}},
      {"CIRCLE2", kCircleDiameter, {{0, 0}, {3, 4}}, -1, false, 6.25 * kPi, {}, 5 * kPi, {}, 2.5, {}, DPoint{1.5, 2},
       {}, {}, {}, {}, {}},
      {"CIRCLE3", kCircle3, {{0, 0}, {10, 0}, {0, 10}}, 3, false, 50 * kPi, {}, 2 * kPi * r50, {}, r50, {},
       DPoint{5, 5}, {}, {}, {}, {}, {}},
      {"CIRCLE3 collinear", kCircle3, {{0, 0}, {10, 10}, {20, 20}}, 3, false, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
       {}, {}},
      {"CIRCLE3 still drawn", kCircle3, {{0, 0}, {10, 0}, {0, 10}}, 2, false, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
       {}, {}},
      // a1 = pi/2 lies between 0 and pi: from (10, 0) to (-10, 0) through the bottom.
      {"ARC through pi/2", kCircleArc, {{10, 0}, {0, 10}, {-10, 0}}, 3, true, {}, {}, 10 * kPi, {}, 10, {},
       DPoint{0, 0}, {}, {}, DPoint{10, 0}, DPoint{-10, 0}, kPi},
      // a1 = -pi/2 is outside [0, pi]: from pi through +-pi to 0.
      {"ARC through -pi/2", kCircleArc, {{10, 0}, {0, -10}, {-10, 0}}, 3, false, {}, {}, 10 * kPi, {}, 10, {},
       DPoint{0, 0}, {}, {}, DPoint{-10, 0}, DPoint{10, 0}, kPi},
      {"ARC of 1.5 pi", kCircleArc, {{10, 0}, {0, -10}, {0, 10}}, 3, false, {}, {}, 15 * kPi, {}, 10, {},
       DPoint{0, 0}, {}, {}, DPoint{0, 10}, DPoint{10, 0}, 1.5 * kPi},
      {"ARC collinear", kCircleArc, {{0, 0}, {1, 1}, {2, 2}}, 3, false, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
       {}},
      // p1 farther than p2: the first ring is the larger one, in click order.
      {"ANNULUS open", kAnnulus, {{50, 50}, {70, 50}, {50, 60}}, 3, false, 400 * kPi,
       std::pair{400 * kPi, 100 * kPi}, 40 * kPi, 20 * kPi, 20, std::pair{20.0, 10.0}, DPoint{50, 50}, {}, {}, {}, {},
       {}},
      {"ANNULUS filled", kAnnulus, {{50, 50}, {70, 50}, {50, 60}}, 3, true, 300 * kPi, {}, 40 * kPi, 20 * kPi, 20,
       std::pair{20.0, 10.0}, DPoint{50, 50}, {}, {}, {}, {}, {}},
      {"ANNULUS two points", kAnnulus, {{50, 50}, {70, 50}}, 2, true, 400 * kPi, {}, 40 * kPi, {}, 20, {},
       DPoint{50, 50}, {}, {}, {}, {}, {}},
      {"ANNULUS3", kAnnulus3, {{0, 0}, {10, 0}, {0, 10}, {5, 25}}, 4, false, 50 * kPi, std::pair{50 * kPi, 400 * kPi},
       2 * kPi * r50, 40 * kPi, r50, std::pair{r50, 20.0}, DPoint{5, 5}, {}, {}, {}, {}, {}},
      {"ANNULUS3 filled", kAnnulus3, {{0, 0}, {10, 0}, {0, 10}, {5, 25}}, 4, true, 350 * kPi, {}, 2 * kPi * r50,
       40 * kPi, r50, std::pair{r50, 20.0}, DPoint{5, 5}, {}, {}, {}, {}, {}},
      // The line of centres rises to the right on screen: pi / 4.
      {"TWOCIRCLE1", kTwoCircle1, {{0, 0}, {3, 4}, {}, {10, -10}, {10, -4}}, 4, false, 25 * kPi,
       std::pair{25 * kPi, 36 * kPi}, 10 * kPi, 12 * kPi, 5, std::pair{5.0, 6.0}, {},
       std::pair{DPoint{0, 0}, DPoint{10, -10}}, std::sqrt(200.0), DPoint{0, 0}, DPoint{10, -10}, kPi / 4},
      {"TWOCIRCLE1 falling", kTwoCircle1, {{0, 0}, {3, 4}, {}, {10, 10}, {10, 16}}, 4, false, 25 * kPi,
       std::pair{25 * kPi, 36 * kPi}, 10 * kPi, 12 * kPi, 5, std::pair{5.0, 6.0}, {},
       std::pair{DPoint{0, 0}, DPoint{10, 10}}, std::sqrt(200.0), DPoint{0, 0}, DPoint{10, 10}, 3 * kPi / 4},
      {"TWOCIRCLE1 vertical", kTwoCircle1, {{0, 0}, {3, 4}, {}, {0, 20}, {0, 26}}, 4, false, 25 * kPi,
       std::pair{25 * kPi, 36 * kPi}, 10 * kPi, 12 * kPi, 5, std::pair{5.0, 6.0}, {},
       std::pair{DPoint{0, 0}, DPoint{0, 20}}, 20, DPoint{0, 0}, DPoint{0, 20}, kPi / 2},
      {"TWOCIRCLE3 five points", kTwoCircle3, {{0, 0}, {10, 0}, {0, 10}, {40, 40}, {50, 40}}, 5, false, 50 * kPi, {},
       2 * kPi * r50, {}, r50, {}, {}, {}, {}, DPoint{5, 5}, {}, {}},
      {"CIRCLEHOLLOWNESS", kCircleHollowness, {{0, 0}, {10, 0}, {0, 10}, {0, 0}, {20, 0}, {0, 20}}, 6, false,
       50 * kPi, std::pair{50 * kPi, 200 * kPi}, 2 * kPi * r50, 2 * kPi * std::sqrt(200.0), r50,
       std::pair{r50, std::sqrt(200.0)}, {}, std::pair{DPoint{5, 5}, DPoint{10, 10}}, {}, {}, {}, {}},
  };
}

// Compares presence first and the number afterwards, and the number only when both sides have one,
// so a missing value is reported once and not as a wrong number too.
void ExpectNear(const Opt& expected, bool ok, double got, const char* name) {
  EXPECT_EQ(ok, expected.has_value()) << name;
  if (ok && expected) {
    EXPECT_NEAR(got, *expected, 1e-9) << name;
  }
}

TEST(CircleValues, EverySubtypeByHandInPixelsAndInACalibratedUnit) {
  // The first pass leaves the set without calibration, so results are in pixels; the second uses 2
  // pixels per unit.
  for (const double u : {1.0, 2.0}) {
    for (const ValueCase& c : ValueCases()) {
      SCOPED_TRACE(std::string(c.what) + " u " + std::to_string(u));
      // A new fixture for each case keeps calibration and objects from leaking into the next one.
      CircleSet f;
      if (u != 1) f.Calibrate(u);
      const Circle* o = f.Add(c.subtype, c.points, c.count, c.fill);
      // Lengths shrink by u and areas by u squared: with u = 2 a radius of 5 becomes 2.5 and an
      // area of 25 pi becomes 6.25 pi. An absent value stays absent.
      auto len = [u](Opt v) { return v ? Opt(*v / u) : v; };
      auto area = [u](Opt v) { return v ? Opt(*v / (u * u)) : v; };
      double a = 0, b = 0;
      // The result is taken into ok before the comparison, because a and b are reused by the calls
      // that follow and are meaningful only after a true return.
      bool ok = o->GetArea(a);
      ExpectNear(area(c.area), ok, a, "area");
      ok = o->GetAreaPair(a, b);
      ExpectNear(c.areaPair ? area(c.areaPair->first) : Opt{}, ok, a, "area pair 1");
      ExpectNear(c.areaPair ? area(c.areaPair->second) : Opt{}, ok, b, "area pair 2");
      ok = o->GetLength(a);
      ExpectNear(len(c.length), ok, a, "length");
      ok = o->GetSecondLength(a);
      ExpectNear(len(c.secondLength), ok, a, "second length");
      ok = o->GetRadius(a);
      ExpectNear(len(c.radius), ok, a, "radius");
      ok = o->GetRadiusPair(a, b);
      ExpectNear(c.radiusPair ? len(c.radiusPair->first) : Opt{}, ok, a, "radius pair 1");
      ExpectNear(c.radiusPair ? len(c.radiusPair->second) : Opt{}, ok, b, "radius pair 2");
      ok = o->GetDistance(a);
      ExpectNear(len(c.distance), ok, a, "distance");
      ok = o->GetAngle(a);
      // The angle is compared without scaling, since it does not depend on the length unit.
      ExpectNear(c.angle, ok, a, "angle");
      DPoint p, q;
      ok = o->GetCenter(p);
      ExpectNear(c.centre ? len(c.centre->x) : Opt{}, ok, p.x, "centre x");
      ExpectNear(c.centre ? len(c.centre->y) : Opt{}, ok, p.y, "centre y");
      ok = o->GetCenterPair(p, q);
      // One coordinate from each centre is enough to notice swapped centres or axes.
      ExpectNear(c.centrePair ? len(c.centrePair->first.x) : Opt{}, ok, p.x, "centre 1 x");
      ExpectNear(c.centrePair ? len(c.centrePair->second.y) : Opt{}, ok, q.y, "centre 2 y");
      ok = o->GetStartPoint(p);
      ExpectNear(c.start ? len(c.start->x) : Opt{}, ok, p.x, "start x");
      ExpectNear(c.start ? len(c.start->y) : Opt{}, ok, p.y, "start y");
      ok = o->GetEndPoint(p);
      ExpectNear(c.end ? len(c.end->x) : Opt{}, ok, p.x, "end x");
      ExpectNear(c.end ? len(c.end->y) : Opt{}, ok, p.y, "end y");
    }
  }
}

// Three separate rules: the mapping between subtype and kind works in both directions,
// completeness depends on the point count, and the constructor drops style bits that a subtype
// does not support.
TEST(CircleValues, KindsCategoriesAndCompleteness) {
  const struct {
    std::int32_t subtype, kind, category;
  } table[] = {{0, 13, 10}, {1, 14, 10}, {2, 15, 10}, {3, 12, 11}, {4, 16, 12},
               {5, 22, 13}, {6, 21, 13}, {7, 36, 21}, {8, 17, 12}};
  for (const auto& t : table) {
    Circle c({1, 1}, t.subtype, InitialCircleStyle(t.subtype));
    EXPECT_EQ(c.GetMeasureKind(), t.kind);
    EXPECT_EQ(c.GetCategory(), t.category);
    EXPECT_EQ(c.category, kCategoryCircle) << "the stored category is always 10";
    EXPECT_EQ(CircleSubtypeForKind(t.kind), t.subtype);
    // The first point twice; the subtypes that count their points start at 2.
    EXPECT_EQ(c.pts[0], (IPoint{1, 1}));
    EXPECT_EQ(c.pts[1], (IPoint{1, 1}));
    EXPECT_EQ(c.count, t.subtype >= 2 ? 2 : 0);
  }
  // A kind that belongs to no circle subtype gives an empty result.
  EXPECT_FALSE(CircleSubtypeForKind(2));
  // Completeness by count.
  const struct {
    std::int32_t subtype, count;
    bool complete;
  } done[] = {{kCircleCentre, 0, true}, {kCircleArc, 2, true},  {kCircle3, 2, false},   {kCircle3, 3, true},
              {kAnnulus, 2, true},      {kAnnulus3, 2, false}, {kAnnulus3, 3, true},   {kTwoCircle1, 3, false},
              {kTwoCircle1, 4, true},   {kTwoCircle3, 3, true}, {kCircleHollowness, 2, false}};
  for (const auto& d : done) {
    Circle c({0, 0}, d.subtype, InitialCircleStyle(d.subtype));
    // The count is set by hand, so completeness is tested without going through the presses. Two
    // centre-and-radius circles need 4 points, while the pair of fitted circles is already
    // complete with 3, its first circle.
    c.count = d.count;
    EXPECT_EQ(c.IsComplete(), d.complete) << d.subtype << " count " << d.count;
  }
  // Style: the arc and the hollowness never fill; only plain circles take the flags.
  CircleStyle s;
  // Asks for fill, diameter line and centre mark at once, so what is missing afterwards was
  // removed by the constructor.
  s.fill = true;
  s.diameterLine = true;
  s.centreMark = true;
  EXPECT_EQ(Circle({0, 0}, kCircleArc, s).bBrush, 0);
  EXPECT_EQ(Circle({0, 0}, kCircleHollowness, s).bBrush, 0);
  EXPECT_EQ(Circle({0, 0}, kAnnulus, s).bBrush, 1);
  EXPECT_EQ(Circle({0, 0}, kCircle3, s).circleFlags, kCircleDiameterLine | kCircleCentreMark);
  EXPECT_EQ(Circle({0, 0}, kAnnulus, s).circleFlags, 0u);
  EXPECT_EQ(InitialCircleStyle(kCircleArc).labelMix, 0x4u);
  EXPECT_EQ(InitialCircleStyle(kTwoCircle1).labelMix, 0x10u);
  EXPECT_EQ(InitialCircleStyle(kCircleHollowness).labelMix, 0x20000u);
}

// One step of a creation: a move or a press at an image point with the button flags.
struct Input {
  bool press;
  IPoint at;
  std::uint32_t flags = 0;
};

// Ctrl on a first arm keeps y, and Shift keeps x. Once an arm exists, Ctrl projects onto its line
// and Shift onto the perpendicular at its end: with the arm (50, 50) to (70, 60), the mouse at
// (40, 80) gives (40, 45) or (60, 80). Ctrl wins in the first situation and Shift in the second.
TEST(CircleCreation, PressesAndSnapsPlacePointsByHand) {
  // The flag bits for Shift and Ctrl as the creation calls receive them.
  constexpr std::uint32_t S = 0x4, C = 0x8;
  struct Case {
    const char* what;
    std::int32_t subtype;
    IPoint first;
    std::vector<Input> inputs;
    // One result for each press and none for moves: true asks for another point, and false ends
    // the creation.
    std::vector<bool> pressResults;
    std::array<IPoint, 6> points;
    std::int32_t count;
  } cases[] = {
      {"CIRCLE1: Ctrl wins over Shift on the tracked point",
       kCircleCentre, {10, 10}, {{false, {20, 15}}, {false, {25, 18}, S | C}, {true, {25, 18}, S | C}}, {false},
       {IPoint{10, 10}, {25, 10}}, 0},
      {"CIRCLE2: Shift keeps the first point's x", kCircleDiameter, {10, 10},
       {{false, {14, 30}, S}, {true, {14, 30}, S}}, {false}, {IPoint{10, 10}, {10, 30}}, 0},
      // The angle at p1 is right, so p0 and p2 are the ends of a diameter.
      {"CIRCLE3 with Shift at the third press", kCircle3, {0, 0},
       {{false, {10, 10}}, {true, {10, 10}}, {false, {15, 0}}, {true, {15, 0}, S}}, {true, false},
       {IPoint{0, 0}, {10, 10}, {15, 5}}, 3},
      {"ARC: second point axis-snapped with Ctrl", kCircleArc, {0, 0},
       {{true, {10, 4}, C}, {true, {5, 9}}}, {true, false}, {IPoint{0, 0}, {10, 0}, {5, 9}}, 3},
      {"ANNULUS with Ctrl: second ring on the line through the centre", kAnnulus, {50, 50},
       {{true, {70, 60}}, {false, {40, 80}, C}, {true, {40, 80}, C}}, {true, false},
       {IPoint{50, 50}, {70, 60}, {40, 45}}, 3},
      {"ANNULUS with Shift and Ctrl: the perpendicular wins", kAnnulus, {50, 50},
       {{true, {70, 60}}, {true, {40, 80}, S | C}}, {true, false}, {IPoint{50, 50}, {70, 60}, {60, 80}}, 3},
      {"ANNULUS3: the last press does not move p3", kAnnulus3, {0, 0},
       {{true, {10, 0}}, {true, {0, 10}}, {false, {5, 25}}, {true, {99, 99}}}, {true, true, false},
       {IPoint{0, 0}, {10, 0}, {0, 10}, {5, 25}}, 4},
      {"TWOCIRCLE1: p0, p1, then p3 and p4", kTwoCircle1, {10, 10},
       {{true, {15, 12}, S}, {false, {60, 60}}, {true, {60, 60}}, {false, {70, 66}, C}, {true, {70, 66}, C}},
       {true, true, false}, {IPoint{10, 10}, {10, 12}, {}, {60, 60}, {70, 60}}, 4},
      {"TWOCIRCLE3: six presses, the last with the perpendicular", kTwoCircle3, {0, 0},
       {{true, {10, 10}}, {true, {20, 0}}, {true, {50, 50}}, {true, {60, 53}, S}, {true, {75, 0}, S}},
       {true, true, true, true, false}, {IPoint{0, 0}, {10, 10}, {20, 0}, {50, 50}, {50, 53}, {75, 53}}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CircleSet f;
    // A new circle holds its first point twice, so the second point already has a value before the
    // first move.
    auto owned = std::make_unique<Circle>(c.first, c.subtype, InitialCircleStyle(c.subtype));
    Circle* o = owned.get();
    f.set->Layers()[0]->AddObject(std::move(owned));
    std::vector<bool> results;
    for (const Input& in : c.inputs) {
      if (in.press) {
        results.push_back(o->AddPoint(in.at, in.flags));
      } else {
        o->TrackCreate(in.at, in.flags);
      }
    }
    EXPECT_EQ(results, c.pressResults);
    EXPECT_EQ(o->count, c.count);
    // All six slots are compared, which also shows that unused ones stay (0, 0), such as p2 of two
    // circles given by centre and radius.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(o->pts[i], c.points[i]) << "p" << i;
  }
}

// Covers which inputs count as a change. An equal point is silent unless the create flag is set,
// and that exception holds for the two-point circle but not for the arc.
TEST(CircleCreation, TrackingNotifiesOnlyOnChangeExceptTheForcedPoint) {
  CircleSet f;
  Circle* o = f.Add(kCircleCentre, {{10, 10}, {20, 10}});
  o->TrackCreate({20, 10}, 0);
  EXPECT_EQ(f.changes, 0) << "an unchanged point does nothing";
  o->TrackCreate({20, 10}, kEditCreatePoint);
  EXPECT_GT(f.changes, 0) << "the forced point notifies anyway";
  Circle* arc = f.Add(kCircleArc, {{0, 0}, {5, 5}}, 2);
  arc->TrackCreate({5, 5}, kEditCreatePoint);
  EXPECT_EQ(f.changes, 0) << "only the two-point circles force it";
  // Beyond the last step nothing moves and no point is added.
  // The completing press fixes its point; beyond the last step nothing moves.
  Circle* done = f.Add(kCircle3, {{0, 0}, {5, 5}, {9, 0}}, 3);
  // With count 3 the third point is still open: the press places it at (1, 1) and returns false
  // because no further point is wanted.
  EXPECT_FALSE(done->AddPoint({1, 1}, 0));
  EXPECT_EQ(done->pts[2], (IPoint{1, 1}));
  // With count 4 the circle is past its last step, so neither a press nor a move changes p2 or the
  // count.
  done->count = 4;
  EXPECT_FALSE(done->AddPoint({2, 2}, 0));
  done->TrackCreate({3, 3}, 0);
  EXPECT_EQ(done->pts[2], (IPoint{1, 1}));
  EXPECT_EQ(done->count, 4);
}

// Handles are numbered from 1. A fitted centre comes right after the three points it is fitted
// from, so for two complete fitted circles the centres are 4 and 8, and the points of the second
// circle are 5 to 7.
TEST(CircleHandles, CountsPositionsAndCursors) {
  struct Handle {
    std::int32_t number;
    DPoint at;
    bool centre;
  };
  struct Case {
    const char* what;
    std::int32_t subtype;
    std::vector<IPoint> points;
    std::int32_t count;
    // A handle for a fitted centre exists only when the fit succeeds: three points in a row leave
    // 3 handles instead of 4, and the later numbers move down by one.
    std::int32_t handles;
    std::vector<Handle> expected;
  } cases[] = {
      {"CIRCLE1", kCircleCentre, {{10, 10}, {13, 14}}, -1, 2, {{1, {10, 10}, true}, {2, {13, 14}, false}}},
      {"CIRCLE2", kCircleDiameter, {{10, 10}, {15, 10}}, -1, 3, {{2, {15, 10}, false}, {3, {12.5, 10}, true}}},
      {"CIRCLE3", kCircle3, {{0, 0}, {10, 0}, {0, 10}}, 3, 4, {{3, {0, 10}, false}, {4, {5, 5}, true}}},
      {"CIRCLE3 collinear", kCircle3, {{0, 0}, {1, 1}, {2, 2}}, 3, 3, {{3, {2, 2}, false}}},
      {"ARC while drawn", kCircleArc, {{0, 0}, {1, 1}}, 2, 2, {{2, {1, 1}, false}}},
      {"ANNULUS", kAnnulus, {{50, 50}, {60, 50}, {50, 70}}, 3, 3, {{1, {50, 50}, true}, {3, {50, 70}, false}}},
      {"ANNULUS3", kAnnulus3, {{0, 0}, {10, 0}, {0, 10}, {5, 25}}, 4, 5,
       {{4, {5, 25}, false}, {5, {5, 5}, true}}},
      {"TWOCIRCLE1", kTwoCircle1, {{0, 0}, {3, 4}, {}, {20, 20}, {20, 26}}, 4, 4,
       {{1, {0, 0}, true}, {2, {3, 4}, false}, {3, {20, 20}, true}, {4, {20, 26}, false}}},
      // First three collinear, five points: no centre handle at all.
      {"TWOCIRCLE3 degenerate", kTwoCircle3, {{0, 0}, {1, 1}, {2, 2}, {40, 40}, {50, 40}}, 5, 5,
       {{3, {2, 2}, false}, {4, {40, 40}, false}, {5, {50, 40}, false}}},
      {"TWOCIRCLE3", kTwoCircle3, {{0, 0}, {10, 0}, {0, 10}, {0, 0}, {20, 0}, {0, 20}}, 6, 8,
       {{4, {5, 5}, true}, {5, {0, 0}, false}, {8, {10, 10}, true}}},
      {"CIRCLEHOLLOWNESS, only the second defined", kCircleHollowness,
       {{0, 0}, {1, 1}, {2, 2}, {0, 0}, {20, 0}, {0, 20}}, 6, 7, {{4, {0, 0}, false}, {7, {10, 10}, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CircleSet f;
    const Circle* o = f.Add(c.subtype, c.points, c.count);
    EXPECT_EQ(o->GetHandleCount(), c.handles);
    for (const Handle& h : c.expected) {
      DPoint at;
      ASSERT_TRUE(o->GetHandlePos(h.number, at)) << h.number;
      EXPECT_EQ(at, h.at) << h.number;
      // Centre handles move a whole circle and get the move cursor; a handle on a single point
      // gets the point cursor.
      EXPECT_EQ(o->GetHandleCursor(h.number), h.centre ? kMoveCursorSlot : kPointCursorSlot) << h.number;
    }
    DPoint none;
    // One past the end and zero are both refused, so valid numbers run from 1 to the handle count.
    EXPECT_FALSE(o->GetHandlePos(c.handles + 1, none));
    EXPECT_FALSE(o->GetHandlePos(0, none));
  }
}

// A filled disc is tested by its area without tolerance: (64, 64) is 19.8 from the centre and hits
// a radius of 20, while (65, 65) at 21.2 misses although it is within 4 pixels of the outline.
// Open shapes are tested by distance to the outline, so the centre of an open circle misses.
TEST(CircleHit, DiscsArcsRingsAndTheLineOfCentres) {
  struct Case {
    const char* what;
    std::int32_t subtype;
    std::vector<IPoint> points;
    std::int32_t count;
    bool fill;
    std::vector<std::pair<IPoint, bool>> probes;
  } cases[] = {
      {"filled disc: anywhere inside", kCircleCentre, {{50, 50}, {70, 50}}, -1, true,
       {{{50, 50}, true}, {{60, 60}, true}, {{64, 64}, true}, {{65, 65}, false}}},
      // Tolerance 4 image pixels at zoom 1 and 96 dpi, strictly less.
      {"open circle: only near the outline", kCircleCentre, {{50, 50}, {70, 50}}, -1, false,
       {{{50, 50}, false}, {{70, 50}, true}, {{73, 50}, true}, {{74, 50}, false}, {{50, 33}, true}}},
      {"arc from 0 to pi misses at -pi/2", kCircleArc, {{60, 50}, {50, 60}, {40, 50}}, 3, false,
       {{{50, 40}, false}, {{50, 60}, true}, {{60, 50}, true}}},
      {"arc across +-pi is hit at -pi/2", kCircleArc, {{60, 50}, {50, 40}, {40, 50}}, 3, false,
       {{{50, 40}, true}, {{50, 60}, false}, {{40, 50}, true}}},
      {"degenerate arc: its polyline", kCircleArc, {{10, 10}, {20, 20}, {30, 30}}, 3, false,
       {{{25, 25}, true}, {{25, 10}, false}}},
      {"filled ring: between the circles", kAnnulus, {{50, 50}, {70, 50}, {60, 50}}, 3, true,
       {{{65, 50}, true}, {{55, 50}, false}, {{50, 50}, false}, {{72, 50}, false}}},
      {"open ring: on either circle", kAnnulus, {{50, 50}, {70, 50}, {60, 50}}, 3, false,
       {{{65, 50}, false}, {{61, 50}, true}, {{71, 50}, true}}},
      {"two circles: the line between the centres", kTwoCircle1, {{20, 50}, {25, 50}, {}, {80, 50}, {85, 50}}, 4,
       false, {{{50, 50}, true}, {{50, 58}, false}, {{40, 60}, false}, {{20, 56}, true}}},
      {"outside the image: never", kCircleCentre, {{0, 0}, {10, 0}}, -1, true, {{{-1, 0}, false}, {{1, 0}, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CircleSet f;
    const Circle* o = f.Add(c.subtype, c.points, c.count, c.fill);
    for (const auto& [p, hit] : c.probes) EXPECT_EQ(o->HitTest(p), hit) << p.x << "," << p.y;
  }
  // The tolerance grows as the view zooms out: 8 image pixels at 1/2.
  CircleSet f;
  const Circle* o = f.Add(kCircleCentre, {{50, 50}, {70, 50}});
  // The point is 7 pixels from the outline: too far for the tolerance of 4 at full size, near
  // enough for 8 at half size.
  EXPECT_FALSE(o->HitTest({77, 50}));
  f.set->Selection().zoomDenominator = 2;
  EXPECT_TRUE(o->HitTest({77, 50}));
  // A wide pen widens it to half its width.
  f.set->Selection().zoomDenominator = 1;
  Circle* wide = f.Add(kCircleCentre, {{50, 50}, {70, 50}});
  // Half of 12 is 6, so a point 5 pixels outside the outline now hits.
  wide->logpen.width = 12;
  EXPECT_TRUE(wide->HitTest({75, 50}));
  // The parts of two circles: 0 and 1, -1 between them.
  Circle* two = f.Add(kTwoCircle3, {{10, 50}, {20, 40}, {30, 50}, {70, 50}, {80, 40}, {90, 50}}, 6);
  // Both circles have radius 10, around (20, 50) and (80, 50), so each probe lies on the outline
  // of one of them. The midpoint belongs to neither part, yet HitTest accepts it below.
  EXPECT_EQ(two->HitPart({20, 60}), 0);
  EXPECT_EQ(two->HitPart({80, 60}), 1);
  EXPECT_EQ(two->HitPart({50, 50}), -1);
  EXPECT_TRUE(two->HitTest({50, 50})) << "the line of the fitted centres";
}

// Covers the ways of changing points and their limits: whole moves, handles and part moves keep
// points in the image, while point edits and Translate take values as they are.
TEST(CircleMove, ClampedInTheImageUnlessAlreadyOutside) {
  CircleSet f;
  // The right-most point lies 5 pixels inside: +20 moves by +5.
  Circle* o = f.Add(kCircleCentre, {{90, 50}, {95, 50}});
  // The far edge counts as inside: 100 is a valid coordinate in an image of 100, so the move stops
  // there and not at 99.
  o->Offset({20, 0}, 0);
  EXPECT_EQ(o->pts[0], (IPoint{95, 50}));
  EXPECT_EQ(o->pts[1], (IPoint{100, 50}));
  EXPECT_GT(f.changes, 0);
  // At the edge nothing moves and nobody hears of it.
  f.changes = 0;
  o->Offset({3, 0}, 0);
  EXPECT_EQ(o->pts[1], (IPoint{100, 50}));
  EXPECT_EQ(f.changes, 0);
  // A point already outside: the delta is not clamped.
  Circle* outside = f.Add(kCircleCentre, {{90, 50}, {105, 50}});
  // One point already lies at x = 105, so the full +20 and -3 are applied to both.
  outside->Offset({20, -3}, 0);
  EXPECT_EQ(outside->pts[0], (IPoint{110, 47}));

  // A handle point is clamped to the image; a centre handle moves the whole circle.
  Circle* c = f.Add(kCircleCentre, {{50, 50}, {60, 50}});
  EXPECT_TRUE(c->MoveHandle(2, {130, 40}, 0));
  EXPECT_EQ(c->pts[1], (IPoint{100, 40}));
  EXPECT_FALSE(c->MoveHandle(2, {100, 40}, 0)) << "unchanged";
  // The centre goes from (50, 50) to (40, 45), and the outline point moves by the same (-10, -5),
  // from (100, 40) to (90, 35). The radius therefore stays the same.
  c->MoveHandle(1, {40, 45}, 0);
  EXPECT_EQ(c->pts[0], (IPoint{40, 45}));
  EXPECT_EQ(c->pts[1], (IPoint{90, 35}));

  // The second centre of two circles drags p3 and p4 only.
  Circle* two = f.Add(kTwoCircle1, {{10, 10}, {15, 10}, {}, {50, 50}, {55, 50}}, 4);
  // Handle 3 is the second centre here, because the unused p2 has no handle. The move by (10, 5)
  // takes p4 from (55, 50) to (65, 55).
  two->MoveHandle(3, {60, 55}, 0);
  EXPECT_EQ(two->pts[0], (IPoint{10, 10}));
  EXPECT_EQ(two->pts[1], (IPoint{15, 10}));
  EXPECT_EQ(two->pts[3], (IPoint{60, 55}));
  EXPECT_EQ(two->pts[4], (IPoint{65, 55}));
  // A part drag clamps on the moved circle only.
  two->MovePart({50, 0}, 1, 0);
  EXPECT_EQ(two->pts[4], (IPoint{100, 55}));
  EXPECT_EQ(two->pts[3], (IPoint{95, 55}));
  // The first circle has 10 pixels of room on the left, so -20 becomes -10.
  two->MovePart({-20, 0}, 0, 0);
  EXPECT_EQ(two->pts[0], (IPoint{0, 10}));

  // Point edits: unclamped, numbered as the sheet lists them.
  Circle* ring = f.Add(kAnnulus3, {{0, 0}, {10, 0}, {0, 10}, {5, 25}}, 4);
  // Point edits count from 0, unlike handles. Index 3 is the fourth point, and y = 130 is kept
  // although it lies outside the image.
  EXPECT_TRUE(ring->ApplyPointEdit(3, {7, 130}));
  EXPECT_EQ(ring->pts[3], (IPoint{7, 130}));
  EXPECT_EQ(ring->count, 4);
  // Repeating the same value returns false, as does the next call, whose index lies past the last
  // point.
  EXPECT_FALSE(ring->ApplyPointEdit(3, {7, 130}));
  EXPECT_FALSE(ring->ApplyPointEdit(4, {1, 1}));
  EXPECT_TRUE(two->ApplyPointEdit(2, {33, 33}));
  EXPECT_EQ(two->pts[3], (IPoint{33, 33})) << "TWOCIRCLE1 numbers p0, p1, p3, p4";

  // Translate moves all six points, whatever the count.
  Circle* t = f.Add(kCircle3, {{5, 5}, {6, 6}, {7, 5}, {1, 1}}, 3);
  // The arguments are subtracted: (5, 5) becomes (3, 2). It moves the object into coordinates
  // whose origin is at (2, 3).
  t->Translate(2, 3);
  EXPECT_EQ(t->pts[0], (IPoint{3, 2}));
  EXPECT_EQ(t->pts[3], (IPoint{-1, -2}));

  // Inside a rectangle by its defining points.
  EXPECT_TRUE(ring->IsInRect({0, 0, 10, 130}));
  EXPECT_FALSE(ring->IsInRect({0, 0, 10, 129}));
}

// ---- record

void Le32(std::vector<std::uint8_t>& out, std::int64_t v) {
  // Emits the low byte first. The cast to an unsigned type makes negative numbers come out in
  // two's complement, so -2 becomes FE FF FF FF.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
}

// Builds the expected tail field by field, so a changed order, width or sign breaks the test even
// if writing and reading still agree with each other.
TEST(CircleRecord, TailPinnedByteForByte) {
  CircleSet f;
  Circle* o = f.Add(kTwoCircle3, {{10, 20}, {30, 40}, {50, 60}, {70, 80}, {90, 100}, {-1, -2}}, 6);
  o->extraLabelOffset = {IPoint{1, -2}, IPoint{3, 4}};
  o->circleFlags = 3;
  // 76 bytes: subtype 4, three points 24, count 4, three points 24, two label offsets 16, flags 4.
  ASSERT_EQ(o->RecordSize(), kBaseRecordSize + 76);
  std::vector<std::uint8_t> bytes(o->RecordSize());
  std::uint8_t* c = bytes.data();
  // The writer subtracts the given offset from the points, so (10, 20) with (5, -7) is stored as
  // (5, 27), and it moves the cursor forward.
  ASSERT_TRUE(o->WriteRecord(c, 5, -7));
  // The cursor must end exactly at the size announced by RecordSize, since the caller allocates
  // that much.
  ASSERT_EQ(c, bytes.data() + bytes.size());
  std::vector<std::uint8_t> tail;
  Le32(tail, 6);                                             // 0: subtype
  for (const IPoint p : {IPoint{5, 27}, IPoint{25, 47}, IPoint{45, 67}}) {  // 4: p0..p2 minus (5, -7)
    Le32(tail, p.x);
    Le32(tail, p.y);
  }
  Le32(tail, 6);                                             // 28: count
  for (const IPoint p : {IPoint{65, 87}, IPoint{85, 107}, IPoint{-6, 5}}) {  // 32: p3..p5 minus (5, -7)
    Le32(tail, p.x);
    Le32(tail, p.y);
  }
  for (const std::int64_t v : {1, -2, 3, 4}) Le32(tail, v);  // 56: extra label offsets, not shifted
  Le32(tail, 3);                                             // 72: flags
  ASSERT_EQ(tail.size(), 76u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 76, bytes.end()), tail);
  // Category 10 in the header whatever the subtype.
  EXPECT_EQ(bytes[4], 10);

  // Read back: the same object at the written offset.
  std::size_t offset = 0;
  // The reader advances the offset past the record, which lets records be read one after another.
  const auto back = CreateObjectFromRecord(bytes, offset, kNewestBlobVersion, f.set->Layers()[0].get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(offset, bytes.size());
  const auto* r = dynamic_cast<const Circle*>(back.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->subtype, kTwoCircle3);
  EXPECT_EQ(r->GetCategory(), 13);
  EXPECT_EQ(r->count, 6);
  // The points stay as stored; reading does not add the write offset back.
  EXPECT_EQ(r->pts[0], (IPoint{5, 27}));
  EXPECT_EQ(r->pts[5], (IPoint{-6, 5}));
  EXPECT_EQ(r->extraLabelOffset[0], (IPoint{1, -2}));
  EXPECT_EQ(r->circleFlags, 3u);
}

// A record as version `v` stored it: the base fields of that version, then `tailBytes` of
// the tail of `o` written without offset.
std::vector<std::uint8_t> OldRecord(const Circle& o, std::int32_t v, std::size_t tailBytes) {
  // Takes the tail from the current writer and builds the header by hand, as the fields before the
  // tail depend on the version.
  std::vector<std::uint8_t> newest(o.RecordSize());
  std::uint8_t* c = newest.data();
  o.WriteRecord(c, 0, 0);
  std::vector<std::uint8_t> r;
  // The size covers the whole record, so it can be filled in only after the last byte has been
  // appended.
  Le32(r, 0);   // size, patched below
  Le32(r, 10);  // category
  for (int i = 0; i < 13; ++i) Le32(r, i == 8 ? 0x00C0C0 : 0);  // rect, pen, brush
  // Each step adds the fields that begin with that version, in stored order, so a record of
  // version 12 has the blocks for 4 and 11 but not those for 15, 20 and 21.
  if (v >= 4) {
    r.push_back(7);  // the old single label item
    Le32(r, 0);
    Le32(r, 0);
    r.insert(r.end(), 128, 0);  // name
  }
  if (v >= 11) r.push_back(0);
  if (v >= 15) r.insert(r.end(), 8, 0);
  if (v >= 20) r.push_back(0);
  if (v >= 21) Le32(r, 255);
  // The tail has grown only at its end, so an older one is simply the first bytes of the newest.
  r.insert(r.end(), newest.end() - 76, newest.end() - 76 + static_cast<std::ptrdiff_t>(tailBytes));
  const auto size = static_cast<std::uint32_t>(r.size());
  std::memcpy(r.data(), &size, 4);
  return r;
}

// The tail length has to match the version exactly: 32 bytes hold subtype, p0 to p2 and count, 56
// add p3 to p5, 72 add the label offsets and 76 the flags. Fields that are absent keep their
// defaults.
TEST(CircleRecord, OlderVersionsStoreLessAndDamagedTailsAreRefused) {
  CircleSet f;
  Circle* o = f.Add(kTwoCircle1, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}}, 4);
  o->extraLabelOffset = {IPoint{13, 14}, IPoint{15, 16}};
  o->circleFlags = kCircleCentreMark;
  struct Case {
    std::int32_t version;
    std::size_t tail;
    bool hasP3, hasOffsets, hasFlags;
  } cases[] = {{1, 32, false, false, false}, {2, 56, true, false, false},  {3, 56, true, false, false},
               {4, 72, true, true, false},   {12, 72, true, true, false},  {13, 76, true, true, true},
               {22, 76, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::vector<std::uint8_t> bytes = OldRecord(*o, c.version, c.tail);
    std::size_t offset = 0;
    const auto back = CreateObjectFromRecord(bytes, offset, c.version, f.set->Layers()[0].get());
    ASSERT_NE(back, nullptr);
    const auto& r = dynamic_cast<const Circle&>(*back);
    EXPECT_EQ(r.subtype, kTwoCircle1);
    EXPECT_EQ(r.pts[2], (IPoint{5, 6}));
    EXPECT_EQ(r.count, 4);
    // A record of version 1 still has count 4, but p3 to p5 were not stored and read as (0, 0).
    EXPECT_EQ(r.pts[3], (c.hasP3 ? IPoint{7, 8} : IPoint{}));
    EXPECT_EQ(r.pts[5], (c.hasP3 ? IPoint{11, 12} : IPoint{}));
    EXPECT_EQ(r.extraLabelOffset[1], (c.hasOffsets ? IPoint{15, 16} : IPoint{}));
    // Older records keep the constructor's flags: the diameter line of the initial style.
    EXPECT_EQ(r.circleFlags, c.hasFlags ? kCircleCentreMark : kCircleDiameterLine);
    // One byte too few or too many for the version: not a circle record.
    for (const std::ptrdiff_t delta : {-1, 4}) {
      std::vector<std::uint8_t> wrong = OldRecord(*o, c.version, c.tail);
      if (delta < 0) {
        wrong.pop_back();
      } else {
        wrong.insert(wrong.end(), static_cast<std::size_t>(delta), 0);
      }
      // The size field is written again to agree with the altered length, so the refusal comes
      // from the tail length and not from a size mismatch.
      const auto size = static_cast<std::uint32_t>(wrong.size());
      std::memcpy(wrong.data(), &size, 4);
      std::size_t at = 0;
      EXPECT_EQ(CreateObjectFromRecord(wrong, at, c.version, f.set->Layers()[0].get()), nullptr) << delta;
    }
  }
  // A size that claims more than the data holds, and stored values no circle can have.
  std::vector<std::uint8_t> bytes = OldRecord(*o, 22, 76);
  std::size_t at = 0;
  // The size field still claims the complete record while the data ends 3 bytes early.
  EXPECT_EQ(CreateObjectFromRecord(std::span(bytes).first(bytes.size() - 3), at, 22, f.set->Layers()[0].get()),
            nullptr);
  const std::size_t tail = bytes.size() - 76;
  // Offset 0 is the subtype, valid from 0 to 8, and offset 28 is the count, which cannot exceed
  // the six points.
  for (const auto& [field, value] : {std::pair<std::size_t, std::int32_t>{0, 9}, {0, -1}, {28, 7}, {28, -1}}) {
    std::vector<std::uint8_t> damaged = bytes;
    std::memcpy(damaged.data() + tail + field, &value, 4);
    std::size_t off = 0;
    EXPECT_EQ(CreateObjectFromRecord(damaged, off, 22, f.set->Layers()[0].get()), nullptr)
        << "field " << field << " value " << value;
  }
}

// ---- drawing

class ShapeRecorder : public RecordingTarget {
 public:
  // Turns each drawing call into one line of text, so order, geometry and width can be compared as
  // a list. The outline colour of an ellipse is left out.
  void StrokeEllipse(const DPoint& c, double rx, double ry, const StrokePen& p) override {
    calls.push_back("ellipse " + N(c.x) + "," + N(c.y) + " " + N(rx) + "," + N(ry) + " w" + N(p.width));
  }
  void FillEllipse(const DPoint& c, double rx, double ry, std::uint32_t colour) override {
    calls.push_back("fill " + N(c.x) + "," + N(c.y) + " " + N(rx) + "," + N(ry) + " #" + std::to_string(colour));
  }
  void StrokeArc(const DPoint& c, double r, double start, double sweep, const StrokePen&) override {
    // Angles are written as multiples of pi, which keeps the expected strings short and exact to
    // read.
    calls.push_back("arc " + N(c.x) + "," + N(c.y) + " r" + N(r) + " from " + N(start / kPi) + "pi by " +
                    N(sweep / kPi) + "pi");
  }
  void FillRing(const DPoint& c, double inner, double outer, std::uint32_t colour) override {
    calls.push_back("ring " + N(c.x) + "," + N(c.y) + " " + N(inner) + ".." + N(outer) + " #" +
                    std::to_string(colour));
  }
  static std::string N(double v) {
    // %g drops trailing zeros and keeps six significant digits, so 5.0 is written as 5 and tiny
    // rounding errors vanish.
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
  }
};

// Runs both drawing paths over the same circle. A pen width of 0 arrives as 0 on the device
// context path and as 1 on the graphics path. With a pen of width 2 the centre cross is also drawn
// with 2 on the first path but with 1 on the second.
TEST(CircleDrawing, WhatEachSubtypeDrawsOnBothPaths) {
  struct Case {
    const char* what;
    std::int32_t subtype;
    std::vector<IPoint> points;
    std::int32_t count;
    bool fill;
    std::uint32_t flags;
    std::int32_t penWidth;
    std::vector<std::string> gdi;  // the graphics path alike unless `d2d` says otherwise
    std::vector<std::string> d2d;
  } cases[] = {
      {"CIRCLE3 while its second point follows: one line", kCircle3, {{10, 10}, {20, 30}}, 2, false, 0, 0,
       {"line 10,10-20,30 #49344 s0 w0"}, {"line 10,10-20,30 #49344 s0 w1"}},
      {"CIRCLE3 on a line: two segments", kCircle3, {{10, 10}, {20, 20}, {30, 30}}, 3, false, 0, 0,
       {"line 10,10-20,20 #49344 s0 w0", "line 20,20-30,30 #49344 s0 w0"},
       {"line 10,10-20,20 #49344 s0 w1", "line 20,20-30,30 #49344 s0 w1"}},
      // From (-10, 0) clockwise through the top to (10, 0), around (50, 50).
      {"half arc", kCircleArc, {{60, 50}, {50, 40}, {40, 50}}, 3, false, 0, 0, {"arc 50,50 r10 from 1pi by 1pi"}, {}},
      {"arc of 1.5 pi", kCircleArc, {{60, 50}, {50, 40}, {50, 60}}, 3, false, 0, 0,
       {"arc 50,50 r10 from 0.5pi by 1.5pi"}, {}},
      {"filled ring 10..20: ring, then the second and the first outline", kAnnulus,
       {{50, 50}, {70, 50}, {60, 50}}, 3, true, 0, 0,
       {"ring 50,50 10..20 #12632256", "ellipse 50,50 10,10 w0", "ellipse 50,50 20,20 w0"},
       {"ring 50,50 10..20 #12632256", "ellipse 50,50 10,10 w1", "ellipse 50,50 20,20 w1"}},
      {"open ring: two outlines", kAnnulus, {{50, 50}, {70, 50}, {60, 50}}, 3, false, 0, 0,
       {"ellipse 50,50 10,10 w0", "ellipse 50,50 20,20 w0"}, {"ellipse 50,50 10,10 w1", "ellipse 50,50 20,20 w1"}},
      // Diameter from 2 p0 - p1 to p1, the cross of half-length s + 2 = 5.
      {"CIRCLE1 with both flags and pen 2", kCircleCentre, {{50, 50}, {53, 54}}, -1, false, 3, 2,
       {"ellipse 50,50 5,5 w2", "line 47,46-53,54 #49344 s0 w2", "line 45,50-56,50 #49344 s0 w2",
        "line 50,45-50,56 #49344 s0 w2"},
       {"ellipse 50,50 5,5 w2", "line 47,46-53,54 #49344 s0 w2", "line 45,50-56,50 #49344 s0 w1",
        "line 50,45-50,56 #49344 s0 w1"}},
      {"filled CIRCLE2: fill then outline", kCircleDiameter, {{40, 50}, {60, 50}}, -1, true, 0, 0,
       {"fill 50,50 10,10 #12632256", "ellipse 50,50 10,10 w0"}, {"fill 50,50 10,10 #12632256", "ellipse 50,50 10,10 w1"}},
      {"two circles on one centre: no line between them", kTwoCircle1, {{50, 50}, {55, 50}, {}, {50, 50}, {60, 50}},
       4, false, 0, 0, {"ellipse 50,50 5,5 w0", "ellipse 50,50 10,10 w0"},
       {"ellipse 50,50 5,5 w1", "ellipse 50,50 10,10 w1"}},
      {"two circles apart: the line of centres", kTwoCircle1, {{20, 50}, {25, 50}, {}, {80, 50}, {90, 50}}, 4, false,
       0, 0, {"ellipse 20,50 5,5 w0", "ellipse 80,50 10,10 w0", "line 20,50-80,50 #49190 s0 w0"},
       {"ellipse 20,50 5,5 w1", "ellipse 80,50 10,10 w1", "line 20,50-80,50 #49190 s0 w1"}},
      {"TWOCIRCLE3 with four points: circle, then one segment", kTwoCircle3,
       {{10, 50}, {20, 40}, {30, 50}, {60, 50}, {70, 50}}, 5, false, 0, 0,
       {"ellipse 20,50 10,10 w0", "line 60,50-70,50 #49190 s0 w0"},
       {"ellipse 20,50 10,10 w1", "line 60,50-70,50 #49190 s0 w1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CircleSet f;
    Circle* o = f.Add(c.subtype, c.points, c.count, c.fill);
    o->circleFlags = c.flags;
    o->logpen.width = c.penWidth;
    // Label text would add calls of its own to the recorded list.
    o->labelMix = 0;  // no label lines
    ShapeRecorder gdi, d2d;
    o->DrawGdi(gdi, true);
    o->DrawD2D(d2d, true);
    EXPECT_EQ(gdi.calls, c.gdi);
    // An empty second list means that both paths must draw the same, as with the arcs, whose
    // recorded text has no width.
    EXPECT_EQ(d2d.calls, c.d2d.empty() ? c.gdi : c.d2d);
  }
}

// Shows a rounding difference between the paths: the device context path works with whole pixels,
// while the graphics path keeps the fraction.
TEST(CircleDrawing, DeviceContextTruncatesTheZoomedBox) {
  CircleSet f;
  Circle* o = f.Add(kCircleDiameter, {{0, 0}, {3, 0}});  // centre (1.5, 0), r 1.5
  o->circleFlags = 0;
  o->labelMix = 0;
  f.set->Selection().zoomNumerator = 3;
  ShapeRecorder gdi, d2d;
  o->DrawGdi(gdi, true);
  o->DrawD2D(d2d, true);
  // Box (0, -4.5)-(9, 4.5) truncates to (0, -4)-(9, 4).
  EXPECT_EQ(gdi.calls, (std::vector<std::string>{"ellipse 4.5,0 4.5,4 w0"}));
  EXPECT_EQ(d2d.calls, (std::vector<std::string>{"ellipse 4.5,0 4.5,4.5 w1"}));
  // One pixel lower, the zoomed box runs from -1.5 to 7.5 and truncates toward zero to -1 and 7:
  // centre 3, half height 4. Rounding down instead would give -2 and a different ellipse.
  o->pts = {IPoint{0, 1}, IPoint{3, 1}};
  ShapeRecorder moved;
  o->DrawGdi(moved, true);
  EXPECT_EQ(moved.calls, (std::vector<std::string>{"ellipse 4.5,3 4.5,4 w0"}));
}

// ---- labels, sheet and edits

struct LabelSet : CircleSet {
  // Fixes the formatting that labels and sheets ask the session for: two decimals and plain unit
  // names. The flag passed to the unit callbacks chooses between the calibrated unit and pixels,
  // so a test sees which one was used.
  LabelSet() {
    session.decimals = [] { return 2; };
    session.appendAreaUnit = [](std::u16string& t, bool current) { t += current ? u" um2" : u" px2"; };
    session.appendLengthUnit = [](std::u16string& t, bool current) { t += current ? u" um" : u" px"; };
    session.appendAngleUnit = [](std::u16string& t) { t += u" deg"; };
    // With this setting angles are printed in degrees: the half circle, pi in radians, reads
    // 180.00 below.
    session.angleUnit = [] { return 1; };
  }
  // Replaces the chosen items on each call, so a label never carries items over from an earlier
  // check on the same circle.
  std::u16string Label(Circle* o, std::uint64_t items) {
    o->labelMix = items;
    std::u16string text;
    o->FormatLabelText(text);
    return text;
  }
};

constexpr std::uint64_t Bit(std::int32_t item) { return std::uint64_t{1} << item; }

// With two or more items each line gets a caption, with one item just the value. The lines follow
// a fixed order and not the order in which the bits are named.
TEST(CircleLabels, LinesCaptionsAndUnits) {
  LabelSet f;
  Circle* c1 = f.Add(kCircleCentre, {{0, 0}, {3, 4}});
  EXPECT_EQ(f.Label(c1, Bit(kLabelArea) | Bit(kLabelRadius)), u"ids_sheet4: 78.54 px2\nids_radius: 5.00 px");
  EXPECT_EQ(f.Label(c1, Bit(kLabelDiameter)), u"10.00 px") << "one item: no caption";
  Circle* ring = f.Add(kAnnulus, {{50, 50}, {60, 50}, {50, 70}}, 3);
  // An open ring lists both disc areas, 100 pi and 400 pi; filled, as below, it has the single
  // value 300 pi = 942.48.
  EXPECT_EQ(f.Label(ring, Bit(kLabelArea)), u"314.16, 1256.64 px2");
  ring->bBrush = 1;
  EXPECT_EQ(f.Label(ring, Bit(kLabelArea)), u"942.48 px2");
  EXPECT_EQ(f.Label(ring, Bit(kLabelRadius) | Bit(kLabelPerimeter)),
            u"ids_perimeter: 62.83, 125.66 px\nids_radius: 10.00, 20.00 px");
  Circle* two = f.Add(kAnnulus, {{50, 50}, {60, 50}}, 2);
  // With its second ring still missing, the annulus has one radius and therefore one area.
  EXPECT_EQ(f.Label(two, Bit(kLabelArea)), u"314.16 px2");
  Circle* arc = f.Add(kCircleArc, {{60, 50}, {50, 40}, {40, 50}}, 3);
  EXPECT_EQ(f.Label(arc, Bit(kLabelDiameter) | Bit(kLabelAngle)), u"ids_sheet3: 20.00 px\nids_angle: 180.00 deg");
  EXPECT_EQ(f.Label(arc, Bit(kLabelLength) | Bit(kLabelRadius)), u"ids_sheet5: 31.42 px\nids_radius: 10.00 px");
  Circle* tc = f.Add(kTwoCircle1, {{0, 0}, {3, 4}, {}, {30, 40}, {30, 44}}, 4);
  EXPECT_EQ(f.Label(tc, Bit(kLabelDistance)), u"50.00 px");
  // With count 3 the second circle has no outline point yet, so the distance disappears although
  // both centres are placed.
  tc->count = 3;
  EXPECT_EQ(f.Label(tc, Bit(kLabelDistance)), u"") << "no line without both circles";
  Circle* hollow = f.Add(kCircleHollowness, {{0, 0}, {10, 0}, {0, 10}, {0, 0}, {20, 0}, {0, 20}}, 6);
  // The area of the first circle as a percentage of the second: 50 pi / 200 pi = 25. The percent
  // sign appears only with drawSizeUnit on, as the next check shows.
  EXPECT_EQ(f.Label(hollow, Bit(kLabelHollowness)), u"25.00");
  f.session.drawSizeUnit = true;
  EXPECT_EQ(f.Label(hollow, Bit(kLabelHollowness)), u"25.00%");
  // A calibrated set with a current unit: the unit's symbol.
  f.Calibrate(2);
  // The radius of 5 pixels at 2 pixels per unit; the unit text follows the calibration without a
  // change to the circle.
  EXPECT_EQ(f.Label(c1, Bit(kLabelRadius)), u"2.50 um");
}

// The anchor depends on the subtype, and the returned code on its family. The diameter circle
// halves sums of whole coordinates: (10 - 3) / 2 = 3.5 gives 3 and (20 + 25) / 2 = 22.5 gives 22.
TEST(CircleLabels, AnchorsBySubtype) {
  CircleSet f;
  struct Case {
    const char* what;
    std::int32_t subtype;
    std::vector<IPoint> points;
    std::int32_t count;
    std::uint8_t labelpos;
    IPoint anchor;
    std::int32_t code;
  } cases[] = {
      {"CIRCLE1 at p0", kCircleCentre, {{10, 20}, {13, 24}}, -1, 0, {10, 20}, 4},
      {"CIRCLE2 at the midpoint, toward zero", kCircleDiameter, {{10, 20}, {-3, 25}}, -1, 0, {3, 22}, 4},
      {"CIRCLE2 at p0 with label position 1", kCircleDiameter, {{10, 20}, {-3, 25}}, -1, 1, {10, 20}, 4},
      {"CIRCLE3 at the fitted centre", kCircle3, {{0, 0}, {11, 0}, {0, 11}}, 3, 0, {5, 5}, 4},
      {"CIRCLE3 degenerate: the centroid", kCircle3, {{0, 0}, {10, 10}, {20, 20}}, 3, 0, {10, 10}, 4},
      {"ANNULUS at its centre, top-left", kAnnulus, {{7, 8}, {9, 9}, {10, 10}}, 3, 0, {7, 8}, 1},
      {"ANNULUS3 before its fit: (0, 0)", kAnnulus3, {{7, 8}, {9, 9}}, 2, 0, {0, 0}, 1},
      {"TWOCIRCLE1 between the centres", kTwoCircle1, {{0, 0}, {1, 0}, {}, {21, 11}, {22, 11}}, 4, 0, {10, 5}, 7},
      {"TWOCIRCLE3 without its second circle: (0, 0)", kTwoCircle3,
       {{0, 0}, {10, 0}, {0, 10}, {40, 40}, {50, 40}}, 5, 0, {0, 0}, 7},
      {"hollowness at p0", kCircleHollowness, {{3, 4}, {5, 6}}, 2, 0, {3, 4}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Circle* o = f.Add(c.subtype, c.points, c.count);
    o->labelpos = c.labelpos;
    // A nonzero offset shows that the user's label shift is added to the anchor, also when that
    // falls back to (0, 0).
    o->labelOffset = {2, -1};
    IPoint at;
    EXPECT_EQ(o->GetLabelAnchorView(at), c.code);
    EXPECT_EQ(at, (IPoint{c.anchor.x + 2, c.anchor.y - 1}));
  }
  // The fitted centre is scaled before truncation: (5.5 + 2) * 3 / 2 = 11.25.
  Circle* fit = f.Add(kCircle3, {{0, 0}, {11, 0}, {0, 11}}, 3);
  fit->labelOffset = {2, 2};
  f.set->Selection().zoomNumerator = 3;
  f.set->Selection().zoomDenominator = 2;
  IPoint at;
  fit->GetLabelAnchorView(at);
  // Truncating the centre before scaling would give (5 + 2) * 3 / 2 = 10.5 and so 10, which tells
  // the two orders apart.
  EXPECT_EQ(at, (IPoint{11, 11}));
}

// Reduces the sheet to caption and value, the parts that the expected lists spell out.
std::vector<std::pair<std::u16string, std::u16string>> TextRows(const ResultSheet& s) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  for (const TextRow& r : s.textRows) out.emplace_back(r.caption, r.value);
  return out;
}

using Rows = std::vector<std::pair<std::u16string, std::u16string>>;

// Single circles list plain rows; pairs number their captions .1 and .2 and add an average after
// each pair. If the second circle is undefined its rows stay but read as not available, and the
// averages are left out. An upright line of centres has no slope, a level one has slope 0.
TEST(CircleSheet, ValueRowsOfEveryFamily) {
  LabelSet f;
  struct Case {
    const char* what;
    std::int32_t subtype;
    std::vector<IPoint> points;
    std::int32_t count;
    Rows rows;
  } cases[] = {
      {"CIRCLE1", kCircleCentre, {{0, 0}, {3, 4}}, -1,
       {{u"ids_center", u"(0.00, 0.00)"}, {u"ids_sheet3", u"10.00"}, {u"ids_radius", u"5.00"},
        {u"ids_perimeter", u"31.42"}, {u"ids_sheet4", u"78.54"}}},
      {"ANNULUS with two points: single values", kAnnulus, {{0, 0}, {3, 4}}, 2,
       {{u"ids_center", u"(0.00, 0.00)"}, {u"ids_sheet3", u"10.00"}, {u"ids_radius", u"5.00"},
        {u"ids_perimeter", u"31.42"}, {u"ids_sheet4", u"78.54"}}},
      {"ARC", kCircleArc, {{10, 0}, {0, 10}, {0, 0}}, 3,
       {{u"ids_center", u"(5.00, 5.00)"}, {u"ids_sheet3", u"14.14"}, {u"ids_radius", u"7.07"},
        {u"ids_arclength", u"33.32"}, {u"ids_angle", u"270.00"}}},
      {"TWOCIRCLE1 on a vertical line", kTwoCircle1, {{10, 10}, {13, 14}, {}, {10, 30}, {10, 36}}, 4,
       {{u"ids_center.1", u"(10.00, 10.00)"}, {u"ids_center.2", u"(10.00, 30.00)"}, {u"ids_sheet3.1", u"10.00"},
        {u"ids_sheet3.2", u"12.00"}, {u"ids_avg", u"11.00"}, {u"ids_radius.1", u"5.00"}, {u"ids_radius.2", u"6.00"},
        {u"ids_avg", u"5.50"}, {u"ids_perimeter.1", u"31.42"}, {u"ids_perimeter.2", u"37.70"},
        {u"ids_avg", u"34.56"}, {u"ids_sheet4.1", u"78.54"}, {u"ids_sheet4.2", u"113.10"},
        {u"ids_avg", u"95.82"}, {u"ids_sheet9", u"20.00"}, {u"ids_slope", u"ids_na"}, {u"ids_angle", u"90.00"}}},
      {"TWOCIRCLE1 on a horizontal line: slope 0", kTwoCircle1, {{10, 10}, {13, 14}, {}, {30, 10}, {36, 10}}, 4,
       {{u"ids_center.1", u"(10.00, 10.00)"}, {u"ids_center.2", u"(30.00, 10.00)"}, {u"ids_sheet3.1", u"10.00"},
        {u"ids_sheet3.2", u"12.00"}, {u"ids_avg", u"11.00"}, {u"ids_radius.1", u"5.00"}, {u"ids_radius.2", u"6.00"},
        {u"ids_avg", u"5.50"}, {u"ids_perimeter.1", u"31.42"}, {u"ids_perimeter.2", u"37.70"},
        {u"ids_avg", u"34.56"}, {u"ids_sheet4.1", u"78.54"}, {u"ids_sheet4.2", u"113.10"},
        {u"ids_avg", u"95.82"}, {u"ids_sheet9", u"20.00"}, {u"ids_slope", u"0.00"}, {u"ids_angle", u"0.00"}}},
      {"TWOCIRCLE3 without its second circle", kTwoCircle3, {{0, 0}, {10, 0}, {0, 10}, {40, 40}, {50, 40}}, 5,
       {{u"ids_center.1", u"(5.00, 5.00)"}, {u"ids_center.2", u"ids_na"}, {u"ids_sheet3.1", u"14.14"},
        {u"ids_sheet3.2", u"ids_na"}, {u"ids_radius.1", u"7.07"}, {u"ids_radius.2", u"ids_na"},
        {u"ids_perimeter.1", u"44.43"}, {u"ids_perimeter.2", u"ids_na"}, {u"ids_sheet4.1", u"157.08"},
        {u"ids_sheet4.2", u"ids_na"}, {u"ids_sheet9", u"ids_na"}, {u"ids_slope", u"ids_na"},
        {u"ids_angle", u"ids_na"}}},
      {"CIRCLEHOLLOWNESS", kCircleHollowness, {{0, 0}, {10, 0}, {0, 10}, {0, 0}, {20, 0}, {0, 20}}, 6,
       {{u"ids_sheet3.1", u"14.14"}, {u"ids_sheet3.2", u"28.28"}, {u"ids_radius.1", u"7.07"},
        {u"ids_radius.2", u"14.14"}, {u"ids_sheet4.1", u"157.08"}, {u"ids_sheet4.2", u"628.32"},
        {u"ids_hollowness", u"25.00"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Circle* o = f.Add(c.subtype, c.points, c.count);
    // Only the value group is requested, so appearance and point rows cannot slip into the
    // comparison.
    ResultSheet sheet(kSheetValues);
    o->FillProperties(sheet, false);
    EXPECT_EQ(TextRows(sheet), c.rows);
  }
}

// Pins the order of the rows as well as their presence, because the checks that follow reach rows
// by index.
TEST(CircleSheet, AppearanceAndPointRows) {
  LabelSet f;
  Circle* c = f.Add(kCircleCentre, {{1, 2}, {3, 4}});
  c->circleFlags = kCircleCentreMark;
  ResultSheet sheet(kSheetAppearance | kSheetPoints);
  c->FillProperties(sheet, false);
  std::vector<std::int32_t> types;
  for (const ResultRow& r : sheet.typedRows) types.push_back(r.type);
  EXPECT_EQ(types, (std::vector<std::int32_t>{23, 17, 38, 28, 1, 2, 3, 4, 5, 29, 30}));
  // Rows 9 and 10 are types 29 and 30, the diameter line and the centre mark; only the mark was
  // set above, hence 0 and 1.
  EXPECT_EQ(sheet.typedRows[9].value, 0);
  EXPECT_EQ(sheet.typedRows[10].value, 1);
  EXPECT_EQ(sheet.pointRows, (std::vector<PointRow>{{u"ids_center", {1, 2}}, {u"ids_point", {3, 4}}}));
  // The arc has no fill and no flags; points by "ids_pointname" with their number.
  f.session.translate = [](std::string_view key) {
    // The point caption is a format with a place for the number, while other keys are returned as
    // they are.
    return key == "ids_pointname" ? std::u16string(u"Point %d") : Utf16FromUtf8(key);
  };
  Circle* arc = f.Add(kCircleArc, {{1, 2}, {3, 4}, {5, 1}}, 3);
  ResultSheet arcSheet(kSheetAppearance | kSheetPoints);
  arc->FillProperties(arcSheet, false);
  types.clear();
  for (const ResultRow& r : arcSheet.typedRows) types.push_back(r.type);
  EXPECT_EQ(types, (std::vector<std::int32_t>{23, 17, 38, 1, 2, 3}));
  EXPECT_EQ(arcSheet.pointRows,
            (std::vector<PointRow>{{u"Point 1", {1, 2}}, {u"Point 2", {3, 4}}, {u"Point 3", {5, 1}}}));
  // Count 3 means p0, p1 and p3: the unused p2 is skipped and the numbering runs on without a gap.
  Circle* two = f.Add(kTwoCircle1, {{1, 2}, {3, 4}, {}, {7, 8}}, 3);
  ResultSheet twoSheet(kSheetPoints);
  two->FillProperties(twoSheet, false);
  EXPECT_EQ(twoSheet.pointRows,
            (std::vector<PointRow>{{u"Point 1", {1, 2}}, {u"Point 2", {3, 4}}, {u"Point 3", {7, 8}}}));
}

// An edit comes back as a row with type and value. The result says whether the type belongs to
// this subtype, not whether something changed, so an equal value is still true.
TEST(CircleSheet, EditedRowsRedrawAndAnnulusFillRefreshesItsValues) {
  LabelSet f;
  Circle* c = f.Add(kCircleCentre, {{10, 10}, {20, 10}});
  auto row = [](std::int32_t type, std::int32_t value) {
    ResultRow r;
    r.type = type;
    r.value = value;
    return r;
  };
  // The initial style draws the diameter line, so 0 is a real change here and sends one appearance
  // event.
  EXPECT_TRUE(c->ApplyProperty(row(29, 0)));
  EXPECT_EQ(c->circleFlags & kCircleDiameterLine, 0u);
  EXPECT_EQ(f.Events(), (std::vector<std::int32_t>{kEventAppearance}));
  f.Forget();
  EXPECT_TRUE(c->ApplyProperty(row(29, 0))) << "unchanged: true and silent";
  EXPECT_TRUE(f.Events().empty());
  // A value such as 5 switches the mark on like 1 does, and no other flag bit is set by it.
  EXPECT_TRUE(c->ApplyProperty(row(30, 5)));
  EXPECT_EQ(c->circleFlags, kCircleCentreMark);
  EXPECT_TRUE(c->ApplyProperty(row(28, 1)));
  EXPECT_EQ(c->labelpos, 1);
  EXPECT_FALSE(c->ApplyProperty(row(9, 1))) << "not a circle row";
  // A fill edit on a circle only redraws; on an annulus its values are computed anew.
  f.Forget();
  // A made-up count serves as a marker: if it survives the edit, the cached intensity was not
  // thrown away.
  c->intensityCache.count = 5;
  EXPECT_TRUE(c->ApplyProperty(row(4, 1)));
  EXPECT_EQ(c->bBrush, 1);
  EXPECT_EQ(c->intensityCache.count, 5);
  Circle* ring = f.Add(kAnnulus, {{50, 50}, {60, 50}, {50, 70}}, 3);
  ring->intensityCache.count = 5;
  ring->attributes["a"] = "1";
  double area = 0;
  ring->GetArea(area);
  EXPECT_TRUE(ring->ApplyProperty(row(4, 1)));
  // -1 marks the cache as empty. Filling the ring changes its area from 100 pi to 300 pi, so
  // cached intensity and stored attributes no longer fit and are dropped.
  EXPECT_EQ(ring->intensityCache.count, -1);
  EXPECT_TRUE(ring->attributes.empty());
  double filled = 0;
  ring->GetArea(filled);
  EXPECT_NEAR(filled, 300 * kPi, 1e-9);
  EXPECT_NE(area, filled);
  // Even an unchanged fill colour makes the annulus notify.
  ring->intensityCache.count = 5;
  EXPECT_TRUE(ring->ApplyProperty(row(5, static_cast<std::int32_t>(ring->logbrush.color))));
  EXPECT_EQ(ring->intensityCache.count, -1);
  // The arc takes pen rows only.
  Circle* arc = f.Add(kCircleArc, {{10, 0}, {0, 10}, {-10, 0}}, 3);
  EXPECT_TRUE(arc->ApplyProperty(row(1, 3)));
  EXPECT_EQ(arc->logpen.width, 3);
  // The fill row is refused and the brush flag stays 0, in line with the constructor, which does
  // not let an arc fill.
  EXPECT_FALSE(arc->ApplyProperty(row(4, 1)));
  EXPECT_EQ(arc->bBrush, 0);
  // The label colour for every subtype.
  EXPECT_TRUE(arc->ApplyProperty(row(38, 0x123456)));
  EXPECT_EQ(arc->labelColor, 0x123456u);
}

// ---- intensity

using lumavist::image::BitmapInfoHeader;
using lumavist::image::PackedDib;

// The height is positive, so the rows are stored from the bottom up, which Row relies on.
PackedDib Image(std::int32_t w, std::int32_t h, std::uint16_t bits) {
  BitmapInfoHeader header;
  header.biWidth = w;
  header.biHeight = h;
  header.biBitCount = bits;
  return lumavist::image::NewPackedDib(header);
}

std::uint8_t* Row(PackedDib& d, std::int32_t y) {
  // Turns a row counted from the top into its address: in a bitmap of height 40, row 0 is the last
  // one in memory, 39 strides in.
  return d.Pixels() + d.Stride() * static_cast<std::size_t>(d.Header().biHeight - 1 - y);
}

// With the column as grey value, the mean tells which pixels were counted. A full disc round
// column 10 would give exactly 10; leaving out column 15 lowers the sum of deviations by 5, hence
// 10 - 5 / 79.
TEST(CircleIntensity, DiscsAndRingsCountedByHand) {
  CircleSet f;
  // 16-bit grey, each pixel's value its column.
  PackedDib columns = Image(40, 40, 16);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      // The low byte comes first in a 16-bit pixel, and columns below 40 fit into it.
      Row(columns, y)[2 * x] = static_cast<std::uint8_t>(x);
      Row(columns, y)[2 * x + 1] = 0;
    }
  f.set->SetImage(&columns);
  f.set->SetImageBounds({0, 0, 40, 40});
  struct Case {
    const char* what;
    std::int32_t subtype;
    std::vector<IPoint> points;
    std::int32_t count;
    bool ok;
    std::int32_t pixels;
    double mean;
  } cases[] = {
      // The box leaves out (15, 10) and (10, 15): 79 of the 81 lattice points.
      {"CIRCLE1 radius 5", kCircleCentre, {{10, 10}, {15, 10}}, -1, true, 79, 10 - 5.0 / 79},
      {"CIRCLE2 of the same circle", kCircleDiameter, {{5, 10}, {15, 10}}, -1, true, 79, 10 - 5.0 / 79},
      {"ANNULUS 4 then 2", kAnnulus, {{10, 10}, {14, 10}, {12, 10}}, 3, true, 38, 10 - 4.0 / 38},
      {"ANNULUS 2 then 4", kAnnulus, {{10, 10}, {12, 10}, {14, 10}}, 3, true, 38, 10 - 4.0 / 38},
      {"ANNULUS with one ring", kAnnulus, {{10, 10}, {14, 10}}, 2, false, 0, 0},
      // Three points on the ring of radius 5 round (10, 10), the fourth at distance 2.
      // The ring 2..5: 79 points of the disc less the 9 with d^2 < 4.
      {"ANNULUS3", kAnnulus3, {{15, 10}, {10, 15}, {5, 10}, {12, 10}}, 4, true, 70, 0},
      {"radius 0.5: one pixel, no value", kCircleDiameter, {{10, 10}, {11, 10}}, -1, false, 0, 0},
      // Box columns -3..2, rows 7..12; inside the image columns 0, 1, 2 hold 6, 5 and 5.
      {"partly outside", kCircleCentre, {{0, 10}, {3, 10}}, -1, true, 16, 0},
      {"wholly outside", kCircleCentre, {{-20, -20}, {-17, -20}}, -1, false, 0, 0},
      {"arc: never", kCircleArc, {{15, 10}, {10, 15}, {5, 10}}, 3, false, 0, 0},
      {"two circles: never", kTwoCircle1, {{10, 10}, {15, 10}, {}, {30, 30}, {33, 30}}, 4, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Circle* o = f.Add(c.subtype, c.points, c.count);
    IntensityStats s;
    EXPECT_EQ(o->GetMeanIntensity(s), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(s.count, c.pixels);
    // A mean of 0 in the table says that only the pixel count is checked for that case.
    if (c.mean != 0) {
      EXPECT_NEAR(s.mean, c.mean, 1e-12);
    }
  }
  // Still being drawn: no value.
  Circle* drawing = f.Add(kCircleCentre, {{10, 10}, {15, 10}});
  // Measuring waits until the circle is finished, even when its points already enclose pixels.
  drawing->finished = false;
  IntensityStats s;
  EXPECT_FALSE(drawing->GetMeanIntensity(s));
  // Through the label: the cached mean, no unit.
  LabelSet g;
  g.set->SetImage(&columns);
  g.set->SetImageBounds({0, 0, 40, 40});
  Circle* labelled = g.Add(kCircleCentre, {{10, 10}, {15, 10}});
  // 10 - 5 / 79 = 9.937, rounded to two decimals.
  EXPECT_EQ(g.Label(labelled, Bit(kLabelMeanIntensity)), u"9.94");
  EXPECT_EQ(labelled->intensityCache.count, 79);
  ResultSheet sheet(kSheetValues);
  // Passing true asks for the intensity row as well, which the other sheet tests leave out with
  // false.
  labelled->FillProperties(sheet, true);
  ASSERT_EQ(sheet.intensityRows.size(), 1u);
  EXPECT_EQ(sheet.intensityRows[0].count, 79);
  // The measurement list's mean-intensity cell of a circle and of a ring (sum of the 38
  // columns 376 over 38 pixels).
  std::array<std::int32_t, kColumnSlots> enabled{};
  std::array<ColumnId, kColumnSlots> ids{};
  // Switches on one column and gives it the built-in number of the mean intensity, so the row
  // builder fills just the cell that the lambda returns.
  enabled[1] = 1;
  ids[1].builtin = 24;
  auto cell = [&](Mobj& o) {
    ListRowTexts row;
    BuildListRowTexts(o, 0, enabled, ids, row);
    return row.cells[1];
  };
  Circle* ring = g.Add(kAnnulus, {{10, 10}, {14, 10}, {12, 10}}, 3);
  EXPECT_EQ(cell(*labelled), u"9.94");
  EXPECT_EQ(cell(*ring), u"9.89");
  Circle* arc = g.Add(kCircleArc, {{15, 10}, {10, 15}, {5, 10}}, 3);
  EXPECT_EQ(cell(*arc), u"");
}

// Both formats store an index, so the grey value comes through the palette and not from the stored
// byte. A uniform image must give equal minimum, maximum and mean, and no deviation.
TEST(CircleIntensity, PaletteAndOneBitImages) {
  CircleSet f;
  f.set->SetImageBounds({0, 0, 16, 16});
  // 8 bits with the identity grey ramp: index 128 measures 38 + 75 + 14 = 127.
  PackedDib grey = Image(16, 16, 8);
  for (int y = 0; y < 16; ++y) std::memset(Row(grey, y), 128, 16);
  f.set->SetImage(&grey);
  Circle* o = f.Add(kCircleCentre, {{8, 8}, {11, 8}});
  IntensityStats s;
  ASSERT_TRUE(o->GetMeanIntensity(s));
  EXPECT_EQ(s.minimum, 127u);
  EXPECT_EQ(s.maximum, 127u);
  EXPECT_DOUBLE_EQ(s.mean, 127);
  EXPECT_DOUBLE_EQ(s.deviation, 0);
  // 1 bit: the left half of each row set, palette entry 1 white (254), entry 0 black.
  PackedDib bits = Image(16, 16, 1);
  std::uint8_t* palette = bits.Palette();
  std::memset(palette, 0, 8);
  // A palette entry has four bytes; the three colour bytes of entry 1 become 255 and the reserved
  // one stays 0.
  std::memset(palette + 4, 255, 3);
  for (int y = 0; y < 16; ++y) {
    // The first byte covers columns 0 to 7 and the second 8 to 15, so the edge between white and
    // black runs through the circle.
    Row(bits, y)[0] = 0xFF;
    Row(bits, y)[1] = 0x00;
  }
  f.set->SetImage(&bits);
  // Empties the cache before the new image is measured, so the result for the grey image cannot be
  // reused.
  o->intensityCache.count = -1;
  ASSERT_TRUE(o->GetMeanIntensity(s));
  // Radius 3 round (8, 8), box columns 5..10 and rows 5..10: 27 pixels, of which columns
  // 5, 6 and 7 (1 + 5 + 5) are white.
  EXPECT_EQ(s.minimum, 0u);
  EXPECT_EQ(s.maximum, 254u);
  EXPECT_EQ(s.count, 27);
  EXPECT_NEAR(s.mean, 254.0 * 11 / 27, 1e-12);
}

// ---- relations and the shape record

TEST(CircleRelations, PointToCircleCentreByHand) {
  LabelSet f;
  Circle* c = f.Add(kCircleCentre, {{10, 10}, {13, 14}});
  auto p = std::make_unique<Point>(IPoint{13, 14}, 4);
  Point* point = p.get();
  f.set->Layers()[0]->AddObject(std::move(p));
  ResultSheet sheet(kSheetValues);
  ASSERT_TRUE(RelateObjects(sheet, *point, *c, f.session));
  EXPECT_EQ(TextRows(sheet), (Rows{{u"ids_sheet9", u"5.00"}}));
  // A point and two circles: both centre distances.
  Circle* two = f.Add(kTwoCircle1, {{13, 10}, {14, 10}, {}, {13, 20}, {14, 20}}, 4);
  ResultSheet pair(kSheetValues);
  ASSERT_TRUE(RelateObjects(pair, *point, *two, f.session));
  EXPECT_EQ(TextRows(pair), (Rows{{u"ids_sheet9.1", u"4.00"}, {u"ids_sheet9.2", u"6.00"}}));
  // Two circles: centre distance, then both areas with their mean and ratio.
  Circle* other = f.Add(kCircleCentre, {{10, 40}, {10, 50}});
  ResultSheet circles(kSheetValues);
  ASSERT_TRUE(RelateObjects(circles, *c, *other, f.session));
  // Stops the test before the indexing below if rows are missing.
  ASSERT_GE(circles.textRows.size(), 2u);
  EXPECT_EQ(circles.textRows[0].value, u"30.00");
  EXPECT_EQ(circles.textRows[1].value, u"78.54");
}

// The shape code selects which of values and points are filled, and -1 says that there is no
// shape. One ShapeInfo serves for all the calls, so a code must be written even when the circle is
// undefined.
TEST(CircleShape, RecordsOfEachFamily) {
  CircleSet f;
  ShapeInfo s;
  f.Add(kCircleDiameter, {{0, 0}, {3, 4}})->GetShapeInfo(s);
  EXPECT_EQ(s.code, 10);
  EXPECT_EQ(s.valueCount, 3);
  EXPECT_EQ(s.values, (std::array<double, 3>{1.5, 2, 2.5}));
  f.Add(kCircleArc, {{1, 2}, {3, 4}, {5, 1}}, 3)->GetShapeInfo(s);
  EXPECT_EQ(s.code, 11);
  EXPECT_EQ(s.pointCount, 3);
  EXPECT_EQ(s.points[2], (IPoint{5, 1}));
  f.Add(kAnnulus3, {{0, 0}, {11, 0}, {0, 11}, {5, 25}}, 4)->GetShapeInfo(s);
  EXPECT_EQ(s.code, 12);
  EXPECT_EQ(s.points[0], (IPoint{5, 5})) << "the fitted centre (5.5, 5.5) truncated";
  // The radius is measured from the exact centre (5.5, 5.5) to (5, 25), not from the truncated one
  // stored as a point.
  EXPECT_NEAR(s.values[0], std::hypot(0.5, 19.5), 1e-12);
  f.Add(kCircleHollowness, {{0, 0}, {10, 0}, {0, 10}, {0, 0}, {20, 0}, {0, 20}}, 6)->GetShapeInfo(s);
  EXPECT_EQ(s.code, 21);
  EXPECT_EQ(s.points[1], (IPoint{10, 10}));
  // Five counted points leave the second circle incomplete, and one circle of a pair is not enough
  // for a shape.
  f.Add(kTwoCircle3, {{0, 0}, {10, 0}, {0, 10}}, 5)->GetShapeInfo(s);
  EXPECT_EQ(s.code, -1);
  f.Add(kCircle3, {{0, 0}, {1, 1}, {2, 2}}, 3)->GetShapeInfo(s);
  EXPECT_EQ(s.code, -1);
}


// Runs with 2 pixels per unit, so a length in the table is half its pixel value. The circle with a
// diameter of 10 pixels has a radius of 2.5 units and its centre at (1.5, 2).
TEST(CircleLua, TablesOfEachFamily) {
  CircleSet f;
  f.Calibrate(2);
  LuaTable t;
  ASSERT_TRUE(f.Add(kCircleDiameter, {{0, 0}, {6, 8}})->PushLua(t));
  EXPECT_EQ(*t.Text("type"), "circle");
  EXPECT_DOUBLE_EQ(*t.Number("radius"), 2.5);
  EXPECT_DOUBLE_EQ(*t.Table("center")->Number(1), 1.5);
  EXPECT_DOUBLE_EQ(*t.Table("center")->Number(2), 2);
  EXPECT_DOUBLE_EQ(*t.Number("area"), 6.25 * kPi);
  EXPECT_EQ(t.Table("pt")->Entries().size(), 2u);
  // The annulus centre stays in pixels.
  LuaTable ring;
  ASSERT_TRUE(f.Add(kAnnulus, {{50, 50}, {70, 50}, {50, 60}}, 3)->PushLua(ring));
  EXPECT_EQ(*ring.Text("type"), "annulus");
  EXPECT_DOUBLE_EQ(*ring.Table("center")->Number(1), 50);
  // Unlike the centre, radii and circumferences are converted: 10 pixels are 5 units, and 2 pi x
  // 20 pixels are 20 pi units.
  EXPECT_DOUBLE_EQ(*ring.Table("radius")->Number(2), 5);
  EXPECT_DOUBLE_EQ(*ring.Table("length")->Number(1), 20 * kPi);
  LuaTable two;
  ASSERT_TRUE(f.Add(kTwoCircle1, {{0, 0}, {6, 8}, {}, {20, 0}, {20, 6}}, 4)->PushLua(two));
  EXPECT_EQ(*two.Text("type"), "twocircle");
  // For two circles the centres are in units too: x = 20 pixels reads 10.
  EXPECT_DOUBLE_EQ(*two.Table("center")->Table(2)->Number(1), 10);
  EXPECT_DOUBLE_EQ(*two.Number("distance"), 10);
  // Four points and not five, since the unused p2 is left out.
  EXPECT_EQ(two.Table("pt")->Entries().size(), 4u);
  // Nothing to pass without the circle the column needs.
  LuaTable none;
  EXPECT_FALSE(f.Add(kCircle3, {{0, 0}, {1, 1}, {2, 2}}, 3)->PushLua(none));
  EXPECT_FALSE(f.Add(kAnnulus, {{0, 0}, {1, 1}}, 2)->PushLua(none));
  EXPECT_FALSE(f.Add(kTwoCircle3, {{0, 0}, {10, 0}, {0, 10}}, 5)->PushLua(none));
  // A refused call writes nothing, so a caller never receives a half-filled table.
  EXPECT_TRUE(none.Entries().empty());
}

}  // namespace
}  // namespace measuretest
