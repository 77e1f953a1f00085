// The measurements that relate two objects: the table walk in both orders and every kind of
// relation, over pairs whose values are worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "measure/relations/object_relations.h"
#include "measure/result_sheet.h"
#include "measure_fixtures.h"

namespace measuretest {
// Named apart: the tests of one program share a unity batch.
namespace object_relations_test {
namespace {

// The geometry of a test object: its category and whichever values the test sets.
struct Geo {
  explicit Geo(std::int32_t c) : cat(c) {}
  std::int32_t cat;
  std::optional<DPoint> centre;
  std::optional<std::pair<DPoint, DPoint>> centres;
  std::vector<DPoint> points;
  std::optional<double> angle, area, length;
  std::optional<std::pair<double, double>> areas;
};

// An object of any category that answers from its geometry; unset values are missing.
class Shape : public Mobj {
 public:
  // The category goes to the base constructor, while GetMeasureKind answers 2 for every Shape, so
  // two test objects differ by category and geometry and not by kind. Setting finished marks the
  // object as complete from the start, without placing its points one after another.
  explicit Shape(const Geo& geo) : Mobj(geo.cat), g(geo) { finished = true; }
  std::int32_t GetMeasureKind() const override { return 2; }
  void DrawD2D(DrawTarget&, bool) override {}
  void DrawGdi(DrawTarget&, bool) override {}
  bool GetCenter(DPoint& p) const override { return Get(g.centre, p); }
  bool GetCenterPair(DPoint& a, DPoint& b) const override {
    if (!g.centres) return false;
    std::tie(a, b) = *g.centres;
    return true;
  }
  // Writes at most room points but returns the full count, so a result above room tells the caller
  // that points were left out: two points with room 1 write one and return 2. Without points it
  // returns 0 and leaves out untouched.
  std::int32_t GetDefiningPoints(DPoint* out, std::int32_t room) const override {
    for (std::size_t i = 0; i < g.points.size() && std::int32_t(i) < room; ++i) out[i] = g.points[i];
    return std::int32_t(g.points.size());
  }
  bool GetAngle(double& v) const override { return Get(g.angle, v); }
  bool GetArea(double& v) const override { return Get(g.area, v); }
  bool GetLength(double& v) const override { return Get(g.length, v); }
  bool GetAreaPair(double& a, double& b) const override {
    if (!g.areas) return false;
    std::tie(a, b) = *g.areas;
    return true;
  }

 private:
  // An unset value returns false and leaves v as it was, so a value of 0 and a missing one stay
  // different answers. The second circle in PairsByHand, with its area of 0, depends on that.
  template <typename T>
  static bool Get(const std::optional<T>& o, T& v) {
    if (!o) return false;
    v = *o;
    return true;
  }
  Geo g;
};

Geo Centre(std::int32_t cat, double x, double y) {
  Geo s(cat);
  s.centre = DPoint{x, y};
  return s;
}
// The points run flat, two for each line: points 0 and 1 make the first line, 2 and 3 the second.
// A shorter list stands for an object that is not completely placed.
Geo Lines(std::int32_t cat, std::vector<DPoint> points) {
  Geo s(cat);
  s.points = std::move(points);
  return s;
}

using Row = std::tuple<std::string, std::string, std::int32_t>;
constexpr std::int32_t kDistance = kTextDistance, kAngle = kTextAngle, kRatio = kTextRatio;

// Runs the relation on a fresh sheet and returns the text rows in sheet order, so comparing the
// result also catches extra, missing or reordered rows. The rows come back even when the relation
// fails. Each UTF-16 unit is cut to a char, which loses nothing for the ASCII texts used here.
std::vector<Row> Relate(Mobj& a, Mobj& b, const MeasureSession& session, bool* ok = nullptr) {
  ResultSheet sheet(kSheetValues);
  const bool related = RelateObjects(sheet, a, b, session);
  if (ok) *ok = related;
  std::vector<Row> rows;
  for (const TextRow& r : sheet.textRows)
    rows.emplace_back(std::string(r.caption.begin(), r.caption.end()), std::string(r.value.begin(), r.value.end()),
                      r.type);
  return rows;
}

// Makes the expected texts independent of language and settings: translate hands back the key, so
// captions and the missing-value text read as ids, and angle unit 1 prints pi / 2 as 90.00.
struct RelationSession {
  RelationSession() {
    session.translate = [](std::string_view key) { return std::u16string(key.begin(), key.end()); };
    session.decimals = [] { return 2; };
    session.angleUnit = [] { return 1; };
  }
  MeasureSession session;
};

TEST(ObjectRelations, TableRowsAreDistinctPairs) {
  std::set<std::pair<std::int32_t, std::int32_t>> pairs;
  // The key is the ordered pair, so (3, 6) and (6, 3) count as two rows; an exact repeat makes
  // insert report false.
  for (const RelationRow& r : RelationTable) {
    EXPECT_TRUE(pairs.insert({r.a, r.b}).second) << r.a << "," << r.b;
  }
  EXPECT_EQ(pairs.size(), 89u);
  // Rows 55 and 56 come after the rows that catch the same pairs the other way round.
  EXPECT_EQ(RelationTable[27].relation, Relation::CentresAndAreas);
  // The position of this row matters: PairsByHand passes the polygon before the rectangle and
  // still expects the rectangle's values first. Were this row found before its counterpart, the
  // numbered captions could change places.
  EXPECT_EQ(RelationTable[56].a, 6);
  EXPECT_EQ(RelationTable[56].b, 3);
}

TEST(ObjectRelations, PairsByHand) {
  RelationSession f;
  const double pi = std::numbers::pi;
  struct Case {
    const char* what;
    Geo a, b;
    std::vector<Row> rows;
  };
  // The centres (0, 0) and (6, 8) lie 10 apart. Areas 10 and 5 average 7.5 with ratio 2;
  // perimeters 12 and 4 average 8 with ratio 3.
  Geo rect = Centre(3, 0, 0), poly = Centre(6, 6, 8);
  rect.area = 10, rect.length = 12, poly.area = 5, poly.length = 4;
  const std::vector<Row> rectPoly = {
      {"ids_sheet9", "10.00", kDistance},   {"ids_sheet4.1", "10.00", kTextArea},
      {"ids_sheet4.2", "5.00", kTextArea},  {"ids_avg", "7.50", kTextAverageArea},
      {"ids_ratio", "2.00", kRatio},        {"ids_perimeter.1", "12.00", kTextLength},
      {"ids_perimeter.2", "4.00", kTextLength}, {"ids_avg", "8.00", kTextMeanSegmentLength},
      {"ids_ratio", "3.00", kRatio}};
  Geo angle1(1), angle2(1);
  angle1.angle = pi / 2, angle2.angle = pi / 4;
  // The lengths 4 and 2 differ from the distance between the end points, about 5.66 for both
  // lines, so the length rows show that GetLength is asked and the points are not measured. The
  // line cases that set no length expect just the angle and intersection rows.
  Geo cross1 = Lines(2, {{0, 0}, {4, 4}}), cross2 = Lines(2, {{0, 4}, {4, 0}});
  cross1.length = 4, cross2.length = 2;
  // The centres lie 5 and 10 from the origin. Against the two axes the rows go centre by centre
  // and, within a centre, line by line: 4 and 3 for the first, then 8 and 6 for the second.
  Geo pairOfCentres(13);
  pairOfCentres.centres = std::pair{DPoint{3, 4}, DPoint{6, 8}};
  Geo circle1 = Centre(10, 0, 0), circle2 = Centre(10, 0, 3);
  circle1.area = 2, circle2.area = 0;
  // Both ratios are the smaller area over the difference of the two, whichever comes first: 1 / (3
  // - 1) and 2 / (6 - 2) are both 0.5. That gives the average 0.50 and the ratio 1.00.
  Geo ncr1(29), ncr2(30);
  ncr1.areas = std::pair{1.0, 3.0}, ncr2.areas = std::pair{6.0, 2.0};
  // The curve has no centre and neither object has an area, so the distance and area rows are left
  // out and the relation still succeeds on the perimeters.
  Geo onlyPerimeter = Centre(3, 0, 0), curve(26);
  onlyPerimeter.length = 3, curve.length = 6;

  // Distances to a line are perpendicular: (0, 5) to the line through (3, 4) is |4 * 0 - 3 * 5| /
  // 5 = 3. An intersection has to lie on both segments: the lines that meet at (1.5, 1.5) show
  // ids_na because the first segment stops at (1, 1), while meeting exactly at an end point
  // counts.
  const Case cases[] = {
      {"two points", Centre(0, 0, 0), Centre(0, 3, 4), {{"ids_sheet9", "5.00", kDistance}}},
      {"point to line", Centre(0, 2, 5), Lines(2, {{0, 0}, {10, 0}}), {{"ids_sheet9", "5.00", kDistance}}},
      {"line to point", Lines(2, {{0, 0}, {10, 0}}), Centre(0, 2, 5), {{"ids_sheet9", "5.00", kDistance}}},
      {"point to a vertical line", Centre(0, 7, 1), Lines(2, {{3, 0}, {3, 9}}), {{"ids_sheet9", "4.00", kDistance}}},
      {"ellipse to a slanted line", Centre(5, 0, 5), Lines(2, {{0, 0}, {3, 4}}), {{"ids_sheet9", "3.00", kDistance}}},
      {"point to two parallels",
       Centre(0, 3, 4),
       Lines(8, {{0, 0}, {10, 0}, {0, 10}, {10, 10}}),
       {{"ids_sheet9.1", "4.00", kDistance}, {"ids_sheet9.2", "6.00", kDistance}}},
      {"point to two centres",
       Centre(0, 0, 0),
       pairOfCentres,
       {{"ids_sheet9.1", "5.00", kDistance}, {"ids_sheet9.2", "10.00", kDistance}}},
      {"two angles",
       angle1,
       angle2,
       {{"ids_angle.1", "90.00", kAngle},
        {"ids_angle.2", "45.00", kAngle},
        {"ids_avg", "67.50", kAngle},
        {"ids_ratio", "2.00", kRatio}}},
      {"crossing lines",
       cross1,
       cross2,
       {{"ids_angle", "90.00", kAngle},
        {"ids_sheet5.1", "4.00", kTextLength},
        {"ids_sheet5.2", "2.00", kTextLength},
        {"ids_avg", "3.00", kTextMeanSegmentLength},
        {"ids_ratio", "2.00", kRatio},
        {"ids_intersection", "(2.00, 2.00)", kTextDoublePoint}}},
      {"parallel lines",
       Lines(2, {{0, 0}, {4, 0}}),
       Lines(2, {{0, 1}, {4, 1}}),
       {{"ids_angle", "0.00", kAngle}, {"ids_intersection", "ids_na", kTextDoublePoint}}},
      {"lines meeting beyond a segment",
       Lines(2, {{0, 0}, {1, 1}}),
       Lines(2, {{3, 0}, {4, -1}}),
       {{"ids_angle", "90.00", kAngle}, {"ids_intersection", "ids_na", kTextDoublePoint}}},
      {"lines meeting at a vertical segment's end",
       Lines(2, {{2, 0}, {2, 2}}),
       Lines(2, {{0, 2}, {4, 2}}),
       {{"ids_angle", "90.00", kAngle}, {"ids_intersection", "(2.00, 2.00)", kTextDoublePoint}}},
      {"line to a line pair",
       Lines(2, {{0, 0}, {1, 0}}),
       Lines(9, {{0, 0}, {0, 1}, {0, 0}, {1, 1}}),
       {{"ids_angle.1", "90.00", kAngle}, {"ids_angle.2", "45.00", kAngle}}},
      {"line to the first line of a pair",
       Lines(2, {{0, 0}, {1, 0}}),
       Lines(14, {{0, 0}, {1, 1}, {0, 0}, {0, 1}}),
       {{"ids_angle", "45.00", kAngle}}},
      {"rectangle and polygon", rect, poly, rectPoly},
      {"polygon and rectangle", poly, rect, rectPoly},
      {"line pair to centre pair",
       Lines(8, {{0, 0}, {10, 0}, {0, 0}, {0, 10}}),
       pairOfCentres,
       {{"ids_sheet9.1", "4.00", kDistance},
        {"ids_sheet9.2", "3.00", kDistance},
        {"ids_sheet9.3", "8.00", kDistance},
        {"ids_sheet9.4", "6.00", kDistance}}},
      {"centre pair to line pair",
       pairOfCentres,
       Lines(14, {{0, 0}, {10, 0}, {0, 0}, {0, 10}}),
       {{"ids_sheet9.1", "4.00", kDistance},
        {"ids_sheet9.2", "3.00", kDistance},
        {"ids_sheet9.3", "8.00", kDistance},
        {"ids_sheet9.4", "6.00", kDistance}}},
      {"two centre pairs",
       pairOfCentres,
       [] {
         Geo s(13);
         // Centres are paired by position, not crosswise: (3, 4) to (0, 0) is 5 and (6, 8) to (6,
         // 0) is 8.
         s.centres = std::pair{DPoint{0, 0}, DPoint{6, 0}};
         return s;
       }(),
       {{"ids_sheet9.1", "5.00", kDistance}, {"ids_sheet9.2", "8.00", kDistance}}},
      // A ratio over zero is "not available", as every value that is not finite.
      {"two circles",
       circle1,
       circle2,
       {{"ids_sheet9", "3.00", kDistance},
        {"ids_sheet4.1", "2.00", kTextArea},
        {"ids_sheet4.2", "0.00", kTextArea},
        {"ids_avg", "1.00", kTextAverageArea},
        {"ids_ratio", "ids_na", kRatio}}},
      {"two nucleus ratios", ncr1, ncr2, {{"ids_avg", "0.50", kTextAverageArea}, {"ids_ratio", "1.00", kRatio}}},
      {"perimeters only",
       onlyPerimeter,
       curve,
       {{"ids_perimeter.1", "3.00", kTextLength},
        {"ids_perimeter.2", "6.00", kTextLength},
        {"ids_avg", "4.50", kTextMeanSegmentLength},
        {"ids_ratio", "0.50", kRatio}}},
  };
  for (const Case& c : cases) {
    Shape a(c.a), b(c.b);
    // Starts as the opposite of the expected result, so a Relate that left it unwritten would fail
    // the check; PairsWithoutRelation starts with true for the same reason.
    bool ok = false;
    EXPECT_EQ(Relate(a, b, f.session, &ok), c.rows) << c.what;
    EXPECT_TRUE(ok) << c.what;
  }
}

TEST(ObjectRelations, PairsWithoutRelation) {
  RelationSession f;
  // The centres of the two circles are known but the first area is not, so the relation fails
  // after one row. A false result therefore does not promise an empty sheet.
  Geo equalNcr(29), ncr(30), circleWithoutArea = Centre(10, 0, 0), circle = Centre(10, 0, 4);
  // Equal areas leave a difference of 0 to divide by. Here the whole relation fails, unlike the
  // ratio of the two circles in PairsByHand, which becomes an ids_na row.
  equalNcr.areas = std::pair{2.0, 2.0};
  ncr.areas = std::pair{1.0, 3.0};
  circle.area = 1;
  struct Case {
    const char* what;
    Geo a, b;
    std::size_t rowsLeft;  // rows a failing relation may have added before it failed
  };
  // A line needs two defining points and a line pair four, so 0, 1 and 3 points are refused before
  // a row is added. The last case uses a pair of categories that succeeds in PairsByHand, so it
  // fails for want of values alone.
  const Case cases[] = {
      {"two perpendicular pairs", Lines(9, {{0, 0}, {1, 0}, {0, 0}, {0, 1}}), Lines(9, {{0, 0}, {1, 0}, {0, 0}, {0, 1}}), 0},
      {"a text and a point", Geo(7), Centre(0, 1, 1), 0},
      {"a point and a line not placed yet", Centre(0, 1, 1), Lines(2, {}), 0},
      {"a point and a line of one point", Centre(0, 1, 1), Lines(2, {{0, 0}}), 0},
      {"a line and half a line pair", Lines(2, {{0, 0}, {1, 0}}), Lines(8, {{0, 0}, {1, 0}, {0, 1}}), 0},
      {"a nucleus ratio over equal areas", equalNcr, ncr, 0},
      {"a circle without area", circleWithoutArea, circle, 1},
      {"a rectangle without centre", Geo(3), Centre(6, 0, 0), 0},
      {"no areas and no perimeters", Geo(3), Geo(26), 0},
  };
  for (const Case& c : cases) {
    Shape a(c.a), b(c.b);
    bool ok = true;
    EXPECT_EQ(Relate(a, b, f.session, &ok).size(), c.rowsLeft) << c.what;
    EXPECT_FALSE(ok) << c.what;
  }
}

TEST(ObjectRelations, AngleRowsFollowTheAngleUnitOrShowAll) {
  RelationSession f;
  Geo arc(11), angle(1);
  arc.angle = std::numbers::pi;
  angle.angle = std::numbers::pi / 2;
  Shape a(arc), b(angle);
  // Unit 2 prints multiples of pi: pi / 2 is 0.50, pi is 1.00 and their average 0.75.
  f.session.angleUnit = [] { return 2; };
  EXPECT_EQ(Relate(a, b, f.session),
            (std::vector<Row>{{"ids_angle.1", "0.50", kAngle},
                              {"ids_angle.2", "1.00", kAngle},
                              {"ids_avg", "0.75", kAngle},
                              {"ids_ratio", "0.50", kRatio}}))
      << "row (1, 11) makes the angle the first object though the arc was selected first";
  // Each angle, and the average, now takes three rows, one for each unit, whatever angleUnit
  // returns. The ratio has no unit and stays a single row: 3 * 3 + 1 = 10. Index 7 is the average
  // in degrees, (90 + 180) / 2.
  f.session.showAllAngle = true;
  const auto rows = Relate(a, b, f.session);
  // An assertion that stops the test, because the lines below index into rows.
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0], Row("ids_angle.1 (ids_angle0)", "1.57", kAngle));
  EXPECT_EQ(rows[1], Row("ids_angle.1 (ids_angle1)", "90.00", kAngle));
  EXPECT_EQ(rows[2], Row("ids_angle.1 (ids_angle2)", "0.50", kAngle));
  EXPECT_EQ(rows[7], Row("ids_avg (ids_angle1)", "135.00", kAngle));
  EXPECT_EQ(rows[9], Row("ids_ratio", "0.50", kRatio));
}

}  // namespace
}  // namespace object_relations_test
}  // namespace measuretest
