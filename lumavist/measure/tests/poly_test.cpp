// The vertex kind: values against hand-computed figures, the ellipse fits, the record's
// exact bytes and its refusals, region intensity over small images counted by hand, and
// hit tests, moves and edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "image/packed_dib.h"
#include "measure/label_items.h"
#include "measure/list_row_texts.h"
#include "measure/lua_table.h"
#include "measure/poly.h"
#include "measure_fixtures.h"

namespace measuretest {
// Named apart: the tests of one program share a unity batch.
namespace poly_test {
namespace {

using lumavist::image::BitmapInfoHeader;
using lumavist::image::PackedDib;
using Points = std::vector<IPoint>;

constexpr double kPi = std::numbers::pi;

class PolyTest : public ::testing::Test, public SetFixture {
 protected:
  PolyTest() : SetFixture(1, 0) {
    RegisterPolyKind(session);
    set->SetImageBounds({0, 0, 100, 80});
    Forget();
  }
  // A finished object of `category` with the given rings, in the current layer.
  Poly* Add(std::int32_t category, Points outer, Points inner = {}, std::int32_t flags = 0) {
    auto p = std::make_unique<Poly>(category);
    p->outer = std::move(outer);
    p->inner = std::move(inner);
    p->polyFlags = flags;
    p->Refit();
    p->UpdateBounds();
    p->finished = true;
    Poly* raw = p.get();
    set->CurrentLayer()->AddObject(std::move(p));
    return raw;
  }
  std::vector<std::uint8_t> Record(const Mobj& o, std::int32_t dx = 0, std::int32_t dy = 0) {
    std::vector<std::uint8_t> bytes(o.RecordSize());
    std::uint8_t* c = bytes.data();
    EXPECT_TRUE(o.WriteRecord(c, dx, dy));
    EXPECT_EQ(static_cast<std::size_t>(c - bytes.data()), bytes.size());
    return bytes;
  }
  std::unique_ptr<Mobj> Read(const std::vector<std::uint8_t>& bytes, std::int32_t version = 22) {
    std::size_t offset = 0;
    return CreateObjectFromRecord(bytes, offset, version, set->CurrentLayer());
  }
};

TEST(PolyGeometry, SharedFunctionsMatchHandFigures) {
  const Points triangle{{0, 0}, {4, 0}, {0, 3}};
  EXPECT_DOUBLE_EQ(PolygonArea(triangle), 6);
  EXPECT_DOUBLE_EQ(PolygonArea(Points{{0, 0}, {0, 3}, {4, 0}}), 6);  // either turning sense
  EXPECT_DOUBLE_EQ(PolygonArea(Points{{0, 0}, {4, 0}}), 0);
  EXPECT_DOUBLE_EQ(PolylineLength(triangle, true), 12);
  EXPECT_DOUBLE_EQ(PolylineLength(triangle, false), 9);
  EXPECT_DOUBLE_EQ(PolylineLength(Points{{1, 1}}, true), 0);
  EXPECT_NEAR(EllipsePerimeter(5, 5), 10 * kPi, 1e-12);
  EXPECT_NEAR(EllipsePerimeter(10, 0), 40, 0.05);  // a flat ellipse runs along its axis twice
  EXPECT_DOUBLE_EQ(VertexAngle({4, 0}, {0, 0}, {0, 3}), kPi / 2);
  EXPECT_NEAR(VertexAngle({-1, 0}, {0, 0}, {1, 1}), 3 * kPi / 4, 1e-12);
  EXPECT_DOUBLE_EQ(VertexAngle({0, 0}, {0, 0}, {1, 1}), 0);

  struct Case {
    IPoint p, a, b, collinear, perpendicular;
  };
  const Case cases[] = {
      {{7, 9}, {0, 5}, {10, 5}, {7, 5}, {10, 9}},       // horizontal segment
      {{7, 9}, {3, 0}, {3, 10}, {3, 9}, {7, 10}},       // vertical segment
      {{6, 1}, {0, 0}, {10, 5}, {6, 3}, {12, 1}},       // shallow: the line keeps x, the perpendicular y
      {{1, 6}, {0, 0}, {5, 10}, {3, 6}, {1, 12}},       // steep: the line keeps y, the perpendicular x
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProjectOnSegmentLine(c.p, c.a, c.b), c.collinear) << c.p.x << "," << c.p.y;
    EXPECT_EQ(ProjectOnPerpendicular(c.p, c.a, c.b), c.perpendicular) << c.p.x << "," << c.p.y;
  }
}

TEST(EllipseFits, FiveAndThreePointCases) {
  EllipseFit f;
  ASSERT_TRUE(FitConic5(Points{{60, 40}, {50, 45}, {40, 40}, {56, 44}, {58, 37}}, f));
  EXPECT_NEAR(f.centre.x, 50, 1e-9);
  EXPECT_NEAR(f.centre.y, 40, 1e-9);
  EXPECT_NEAR(f.a, 10, 1e-9);
  EXPECT_NEAR(f.b, 5, 1e-9);
  EXPECT_NEAR(std::sin(f.angle), 0, 1e-9);
  EXPECT_NEAR(f.focus1.x, 50 + std::sqrt(75.0), 1e-9);
  EXPECT_NEAR(std::fabs(f.focus1.x - f.focus2.x) / 2, std::sqrt(f.a * f.a - f.b * f.b), 1e-9);

  // Exactly on x^2/10000^2 + y^2/6000^2 = 1 about (100000, 100000): squares far beyond 32 bits.
  ASSERT_TRUE(FitConic5(Points{{110000, 100000}, {90000, 100000}, {100000, 106000}, {100000, 94000}, {106000, 104800}}, f));
  EXPECT_NEAR(f.centre.x, 100000, 1e-2);
  EXPECT_NEAR(f.centre.y, 100000, 1e-2);
  EXPECT_NEAR(f.a, 10000, 1e-2);
  EXPECT_NEAR(f.b, 6000, 1e-2);

  const Points refused[] = {
      {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1}},      // four collinear: rank below 5
      {{10, 10}, {20, 5}, {5, 20}, {25, 4}, {4, 25}},  // on x*y = 100, a hyperbola
      {{0, 0}, {10, 0}, {0, 10}, {10, 10}, {5, 12}},  // a point at the origin
      {{10, 0}, {0, 10}, {-10, 0}, {0, -10}, {6, 8}},  // a circle: no axis direction
      {{1, 1}, {2, 2}, {3, 4}, {5, 1}},                // too few
  };
  for (const Points& p : refused) EXPECT_FALSE(FitConic5(p, f)) << p[0].x << "," << p[0].y;

  ASSERT_TRUE(FitEllipse3(Points{{0, 0}, {10, 0}, {10, 4}}, f));
  EXPECT_EQ(f.centre, (DPoint{5, 2}));
  EXPECT_DOUBLE_EQ(f.a, 5);
  EXPECT_DOUBLE_EQ(f.b, 2);
  EXPECT_DOUBLE_EQ(f.angle, 0);
  EXPECT_NEAR(f.focus1.x, 5 + std::sqrt(21.0), 1e-12);
  EXPECT_NEAR(f.focus2.x, 5 - std::sqrt(21.0), 1e-12);
  ASSERT_TRUE(FitEllipse3(Points{{0, 0}, {0, 10}, {4, 10}}, f));
  EXPECT_DOUBLE_EQ(f.angle, kPi / 2);  // q = 2 < p = 5: the major axis stays vertical
  EXPECT_DOUBLE_EQ(f.a, 5);
  EXPECT_NEAR(f.focus1.y, 5 + std::sqrt(21.0), 1e-12);
  ASSERT_TRUE(FitEllipse3(Points{{0, 0}, {4, 0}, {4, 10}}, f));
  EXPECT_DOUBLE_EQ(f.angle, kPi / 2);  // the longer side turns the axis
  EXPECT_FALSE(FitEllipse3(Points{{0, 0}, {0, 0}, {4, 10}}, f));
  EXPECT_FALSE(FitEllipse3(Points{{0, 0}, {4, 0}, {4, 0}}, f));
}

TEST_F(PolyTest, ValuesOfEachCategory) {
  Poly* tri = Add(6, {{0, 0}, {4, 0}, {0, 3}});
  double v = 0;
  ASSERT_TRUE(tri->GetArea(v));
  EXPECT_DOUBLE_EQ(v, 6);
  ASSERT_TRUE(tri->GetLength(v));
  EXPECT_DOUBLE_EQ(v, 12);
  ASSERT_TRUE(tri->GetMeanSegmentLength(v));
  EXPECT_DOUBLE_EQ(v, 4);
  EXPECT_EQ(tri->GetSegmentCount(), 3u);
  const double lengths[] = {4, 5, 3};  // the closing segment last
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(tri->GetSegmentLength(i, v));
    EXPECT_DOUBLE_EQ(v, lengths[i]) << i;
  }
  EXPECT_FALSE(tri->GetSegmentLength(3, v));
  ASSERT_TRUE(tri->GetSegmentLength(-1, v));
  EXPECT_DOUBLE_EQ(v, 5);
  EXPECT_EQ(tri->GetVertexAngleCount(), 3u);
  ASSERT_TRUE(tri->GetVertexAngle(0, v));
  EXPECT_DOUBLE_EQ(v, kPi / 2);
  ASSERT_TRUE(tri->GetMeanSegmentAngle(v));
  EXPECT_NEAR(v, kPi / 3, 1e-12);  // a triangle's angles sum to pi
  EXPECT_FALSE(tri->GetAngle(v));  // only while it is being drawn
  DPoint c;
  ASSERT_TRUE(tri->GetCenter(c));
  EXPECT_NEAR(c.x, 4.0 / 3, 1e-12);
  EXPECT_DOUBLE_EQ(c.y, 1);

  Poly* poly2 = Add(26, {{0, 0}, {4, 0}, {0, 3}});
  ASSERT_TRUE(poly2->GetLength(v));
  EXPECT_DOUBLE_EQ(v, 12);
  EXPECT_EQ(poly2->GetSegmentCount(), 0u);

  Poly* curve = Add(17, {{0, 0}, {3, 4}});
  EXPECT_EQ(curve->GetSegmentCount(), 1u);
  EXPECT_EQ(curve->GetVertexAngleCount(), 0u);
  curve->outer.push_back({3, 10});
  EXPECT_EQ(curve->GetSegmentCount(), 2u);
  EXPECT_EQ(curve->GetVertexAngleCount(), 1u);
  ASSERT_TRUE(curve->GetLength(v));
  EXPECT_DOUBLE_EQ(v, 11);
  ASSERT_TRUE(curve->GetSegmentLengthStdDev(v));
  EXPECT_NEAR(v, std::sqrt(0.5), 1e-12);  // 5 and 6
  EXPECT_FALSE(Add(17, {{1, 1}})->GetSegmentLengthStdDev(v));

  Poly* rect3 = Add(3, {{0, 0}, {10, 0}, {10, 5}});
  double w = 0, h = 0, a = 0, l = 0, angle = 1;
  ASSERT_TRUE(rect3->GetWidth(w) && rect3->GetHeight(h) && rect3->GetArea(a) && rect3->GetLength(l) &&
              rect3->GetAngle(angle) && rect3->GetCenter(c));
  EXPECT_EQ((std::vector<double>{w, h, a, l, angle, c.x, c.y}), (std::vector<double>{10, 5, 50, 30, 0, 5, 2.5}));

  Poly* circle = Add(5, {{0, 0}, {10, 0}, {10, 10}}, {}, kPolyThreePointEllipse);
  ASSERT_TRUE(circle->GetEccentricity(v));
  EXPECT_DOUBLE_EQ(v, 0);
  ASSERT_TRUE(circle->GetArea(v));
  EXPECT_NEAR(v, 25 * kPi, 1e-9);

  Poly* hollow = Add(22, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 2}, {4, 2}});
  double outerArea = 0, innerArea = 0;
  EXPECT_FALSE(hollow->GetAreaPair(outerArea, innerArea));
  std::u16string text;
  EXPECT_FALSE(hollow->FormatHollowness(text));
  hollow->inner.push_back({4, 4});
  ASSERT_TRUE(hollow->GetAreaPair(outerArea, innerArea));
  EXPECT_EQ(outerArea, 100);
  EXPECT_EQ(innerArea, 2);
  EXPECT_FALSE(hollow->GetLength(v));

  // 10,000 pixels per metre in millimetres (1000 per metre): 10 pixels to the unit.
  FixedUnits units;
  units.ratios = {-1, 1000};
  units.current = 1;
  session.units = &units;
  set->SetResolution(10000);
  Poly* line = Add(19, {{0, 0}, {100, 0}});
  ASSERT_TRUE(line->GetLength(v));
  EXPECT_DOUBLE_EQ(v, 10);
  ASSERT_TRUE(tri->GetArea(v));
  EXPECT_DOUBLE_EQ(v, 0.06);
  session.units = nullptr;
}

TEST_F(PolyTest, KindsAndCompleteness) {
  const struct {
    std::int32_t category, flags, kind;
  } kinds[] = {{3, 0, 33}, {5, 0, 31}, {5, 2, 32}, {6, 0, 8}, {16, 0, 24}, {17, 0, 25},
               {19, 0, 30}, {22, 0, 37}, {26, 0, 34}, {29, 0, 42}, {30, 0, 43}};
  for (const auto& k : kinds) {
    Poly p(k.category);
    p.polyFlags = k.flags;
    EXPECT_EQ(p.GetMeasureKind(), k.kind) << k.category;
  }
  EXPECT_FALSE(Add(6, {{0, 0}, {4, 0}})->IsComplete());
  EXPECT_TRUE(Add(6, {{0, 0}, {4, 0}, {0, 3}})->IsComplete());
  EXPECT_TRUE(Add(17, {{0, 0}, {4, 0}})->IsComplete());
  EXPECT_FALSE(Add(29, {{0, 0}, {4, 0}, {0, 3}}, {{1, 1}, {2, 1}})->IsComplete());
  EXPECT_FALSE(Add(5, {{0, 0}, {10, 0}, {10, 10}, {0, 10}})->IsComplete());  // four points fit nothing
}

TEST_F(PolyTest, FreehandSpacingForcedPointsAndGrowth) {
  Poly curve(IRect{0, 0, 0, 0}, 16, 0, PolyDefaults{});
  curve.freehandSpacing = 5;
  EXPECT_TRUE(curve.AddPoint({0, 0}, 0));
  EXPECT_FALSE(curve.AddPoint({4, 0}, 0));  // s - 1
  EXPECT_FALSE(curve.AddPoint({3, 3}, 0));  // 4.24
  EXPECT_TRUE(curve.AddPoint({3, 4}, 0));   // exactly s
  EXPECT_TRUE(curve.AddPoint({3, 5}, kEditCreatePoint));
  EXPECT_EQ(curve.outer, (Points{{0, 0}, {3, 4}, {3, 5}}));
  EXPECT_EQ(curve.rect, (IRect{0, 0, 3, 5}));
  EXPECT_EQ(curve.outer.capacity(), 64u);
  while (curve.outer.size() < 64) curve.AddPoint({3, 5}, kEditCreatePoint);
  curve.AddPoint({3, 5}, kEditCreatePoint);
  EXPECT_EQ(curve.outer.capacity(), 128u);

  // A ring stops at the most vertices a record can hold, so every object stays storable.
  curve.outer.resize(kMaxPolyVertices);
  EXPECT_FALSE(curve.AddPoint({9, 9}, kEditCreatePoint));
  EXPECT_EQ(curve.outer.size(), static_cast<std::size_t>(kMaxPolyVertices));

  Poly polygon(IRect{}, 6, 0, PolyDefaults{});
  for (int i = 0; i < 16; ++i) polygon.AddPoint({i, i}, 0);
  EXPECT_EQ(polygon.outer.capacity(), 16u);
  polygon.AddPoint({20, 20}, 0);
  EXPECT_EQ(polygon.outer.capacity(), 32u);

  // A forced point of a freehand two-ring shape goes to the inner ring while that is drawn.
  Poly ncr(IRect{}, 30, 0, PolyDefaults{});
  ncr.outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  ASSERT_TRUE(ncr.RemoveLastPoint());
  EXPECT_TRUE(ncr.drawingInner);
  EXPECT_TRUE(ncr.AddPoint({5, 5}, kEditCreatePoint));
  EXPECT_TRUE(ncr.AddPoint({5, 6}, kEditCreatePoint));
  EXPECT_EQ(ncr.inner, (Points{{5, 5}, {5, 6}}));
}

TEST_F(PolyTest, LineMultiKeepsPointsOnTheFirstLine) {
  struct Case {
    IPoint v1, click, expected;
  };
  const Case cases[] = {
      {{10, 5}, {37, 60}, {37, 19}},  // shallow line through (0,0),(10,5): y = 18.5 rounded up
      {{0, 9}, {37, 60}, {0, 60}},    // vertical first segment keeps x of the first point
      {{9, 0}, {37, 60}, {37, 0}},    // horizontal keeps y
  };
  for (const Case& c : cases) {
    Poly line(IRect{}, 19, 0, PolyDefaults{});
    line.outer = {{0, 0}, c.v1, {0, 0}};  // two fixed points and the rubber vertex
    EXPECT_FALSE(line.AddPoint(c.click, 0));
    ASSERT_EQ(line.outer.size(), 4u);
    EXPECT_EQ(line.outer[2], c.expected) << c.v1.x << "," << c.v1.y;
    EXPECT_EQ(line.outer[3], c.expected);
  }
}

TEST_F(PolyTest, RemovingPointsAndVertices) {
  Poly* tri = Add(6, {{0, 0}, {4, 0}, {0, 3}});
  EXPECT_FALSE(tri->RemoveVertexAt(1, false));  // a ring keeps 3 vertices
  EXPECT_EQ(tri->outer.size(), 3u);
  Poly* quad = Add(6, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  EXPECT_TRUE(quad->RemoveVertexAt(1, false));
  EXPECT_EQ(quad->outer, (Points{{0, 0}, {4, 4}, {0, 4}}));
  EXPECT_FALSE(quad->RemoveVertexAt(7, false));

  Poly* e3 = Add(5, {{0, 0}, {10, 0}, {10, 4}}, {}, kPolyThreePointEllipse);
  EXPECT_TRUE(e3->RemoveLastPoint());  // a three-point ellipse keeps its points
  EXPECT_EQ(e3->outer.size(), 3u);
  Poly* r3 = Add(3, {{0, 0}, {10, 0}});
  EXPECT_FALSE(r3->RemoveLastPoint());
  Poly* hollow = Add(22, {{0, 0}, {10, 0}, {10, 10}, {5, 5}});
  ASSERT_TRUE(hollow->RemoveLastPoint());  // the outer ring closes, the inner one begins
  EXPECT_TRUE(hollow->drawingInner);
  hollow->inner = {{2, 2}, {4, 2}, {4, 4}};
  EXPECT_FALSE(hollow->RemoveLastPoint());  // too few: the inner ring starts again
  EXPECT_TRUE(hollow->inner.empty());
}

TEST_F(PolyTest, RecordBytesAndRoundTrip) {
  Poly* tri = Add(6, {{10, 20}, {14, 20}, {10, 23}}, {}, kPolyConnectionPoints);
  const std::vector<std::uint8_t> bytes = Record(*tri, 10, 20);
  const std::size_t head = tri->Mobj::RecordSize();
  ASSERT_EQ(bytes.size(), head + 4 + 3 * 8 + 4);
  const std::vector<std::uint8_t> tail(bytes.begin() + static_cast<std::ptrdiff_t>(head), bytes.end());
  EXPECT_EQ(tail, (std::vector<std::uint8_t>{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
                                             0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0}));
  const auto back = Read(Record(*tri));
  ASSERT_TRUE(back);
  const auto& p = dynamic_cast<const Poly&>(*back);
  EXPECT_EQ(p.outer, tri->outer);
  EXPECT_EQ(p.polyFlags, kPolyConnectionPoints);
  EXPECT_TRUE(p.finished);

  // Freehand: 16-bit pairs; a coordinate beyond them is held at the edge, not wrapped.
  Poly* curve = Add(16, {{1, -2}, {40000, 3}});
  const auto curveBytes = Record(*curve);
  EXPECT_EQ(curveBytes.size(), curve->Mobj::RecordSize() + 4 + 8 + 4);
  const auto curveBack = Read(curveBytes);
  ASSERT_TRUE(curveBack);
  EXPECT_EQ(dynamic_cast<const Poly&>(*curveBack).outer, (Points{{1, -2}, {32767, 3}}));

  // Two rings: the inner ring of NCR2 is 16-bit, of NCR1 32-bit; the ellipse is fitted again.
  for (std::int32_t category : {22, 29, 30}) {
    Poly* two = Add(category, {{0, 0}, {10, 0}, {10, 10}}, {{2, 2}, {4, 2}, {4, 4}});
    const auto b = Record(*two);
    EXPECT_EQ(b.size(), two->Mobj::RecordSize() + 4 + 3 * (category == 30 ? 4 : 8) + 4 + 3 * (category == 30 ? 4 : 8) + 4);
    const auto r = Read(b);
    ASSERT_TRUE(r) << category;
    EXPECT_EQ(dynamic_cast<const Poly&>(*r).inner, two->inner);
  }
  Poly* ellipse = Add(5, {{0, 0}, {10, 0}, {10, 4}}, {}, kPolyThreePointEllipse);
  const auto e = Read(Record(*ellipse));
  ASSERT_TRUE(e);
  EXPECT_TRUE(dynamic_cast<const Poly&>(*e).fitValid);
  EXPECT_EQ(e->GetMeasureKind(), kKindEllipse3p);

  // RECT3 ends with the tag; without it the same category is a rectangle's record.
  Poly* r3 = Add(3, {{0, 0}, {10, 0}, {10, 5}});
  auto r3Bytes = Record(*r3);
  EXPECT_EQ(std::string(r3Bytes.end() - 4, r3Bytes.end()), "POLY");
  ASSERT_TRUE(dynamic_cast<Poly*>(Read(r3Bytes).get()));
  session.RegisterKind(KindClass::Rect, [](std::int32_t c, MeasureSession&) { return std::make_unique<TailKind>(c); });
  std::memcpy(r3Bytes.data() + r3Bytes.size() - 4, "RECT", 4);
  EXPECT_FALSE(dynamic_cast<Poly*>(Read(r3Bytes).get()));
}

// Builds a record of `category` from a written head and a hand-made tail.
std::vector<std::uint8_t> WithTail(std::vector<std::uint8_t> head, const std::vector<std::uint8_t>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  if (head.size() < 4) return head;  // too short to hold its size
  const auto size = static_cast<std::uint32_t>(head.size());
  std::memcpy(head.data(), &size, 4);
  return head;
}

std::vector<std::uint8_t> I32s(std::initializer_list<std::int32_t> values) {
  std::vector<std::uint8_t> out;
  for (std::int32_t v : values)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  return out;
}

TEST_F(PolyTest, DamagedRecordsAreRefused) {
  Poly* curve = Add(16, {{1, 2}, {3, 4}});
  const auto full = Record(*curve);
  const std::vector<std::uint8_t> head(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(curve->Mobj::RecordSize()));

  // A version-5 record of a freehand curve holds 32-bit pairs and no flags.
  constexpr std::size_t kV5Head = 8 + 52 + 137;
  const std::vector<std::uint8_t> v5Head(head.begin(), head.begin() + kV5Head);
  const auto v5 = WithTail(v5Head, I32s({2, 1, 2, 3, 4}));
  const auto old = Read(v5, 5);
  ASSERT_TRUE(old);
  EXPECT_EQ(dynamic_cast<const Poly&>(*old).outer, (Points{{1, 2}, {3, 4}}));
  EXPECT_FALSE(Read(v5, 6));  // read as 16-bit pairs, bytes would be left over

  Poly* poly = Add(6, {{1, 2}, {3, 4}, {5, 6}});
  const auto polyFull = Record(*poly);
  const std::vector<std::uint8_t> polyHead(polyFull.begin(),
                                           polyFull.begin() + static_cast<std::ptrdiff_t>(poly->Mobj::RecordSize()));
  // The largest count is read; one more, a negative count, a count larger than the record,
  // and every truncation of a good record fail without a crash.
  std::vector<std::uint8_t> big = I32s({kMaxPolyVertices});
  big.resize(big.size() + 8u * kMaxPolyVertices, 0);
  const auto flags = I32s({0});
  big.insert(big.end(), flags.begin(), flags.end());
  const auto accepted = Read(WithTail(polyHead, big));
  ASSERT_TRUE(accepted);
  EXPECT_EQ(dynamic_cast<const Poly&>(*accepted).outer.size(), static_cast<std::size_t>(kMaxPolyVertices));
  EXPECT_EQ(dynamic_cast<const Poly&>(*accepted).outer.capacity(), static_cast<std::size_t>(kMaxPolyVertices));
  for (const auto& tail : {I32s({kMaxPolyVertices + 1, 0, 0, 0}), I32s({-1, 0}), I32s({1000, 1, 2, 0}),
                           I32s({0x7FFFFFFF, 0})}) {
    EXPECT_FALSE(Read(WithTail(polyHead, tail)));
  }
  for (std::size_t cut = 1; cut < polyFull.size(); cut += 3) {
    std::vector<std::uint8_t> shortRecord(polyFull.begin(), polyFull.end() - static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(Read(shortRecord)) << cut;
    const auto declaredShort = WithTail(shortRecord, {});
    EXPECT_FALSE(Read(declaredShort)) << cut;
  }
}

PackedDib Flat8(std::int32_t width, std::int32_t height, std::uint8_t index) {
  BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = 8;
  PackedDib d = lumavist::image::NewPackedDib(h);
  for (int y = 0; y < height; ++y)
    std::memset(d.Pixels() + d.Stride() * static_cast<std::size_t>(y), index, static_cast<std::size_t>(width));
  return d;
}

TEST_F(PolyTest, IntensityOfRegionsCountedByHand) {
  PackedDib image = Flat8(20, 20, 200);
  set->SetImage(&image);
  struct Case {
    std::int32_t category, flags;
    Points outer;
    std::int32_t count;
  };
  const Case cases[] = {
      {6, 0, {{2, 2}, {6, 2}, {6, 6}, {2, 6}}, 16},   // column 6 and row 6 are not counted
      {26, 0, {{2, 2}, {6, 2}, {6, 6}, {2, 6}}, 16},  // POLY2 as POLY
      {6, 0, {{0, 0}, {4, 0}, {0, 4}}, 10},           // x + y < 4
      {3, 0, {{2, 2}, {8, 2}, {8, 6}}, 15},           // strictly inside: 5 x 3
      {3, 0, {{15, 15}, {25, 15}, {25, 25}}, 16},     // only the part inside the image
      {5, kPolyThreePointEllipse, {{2, 2}, {11, 2}, {11, 8}}, 36},  // 8 + 2 x 8 + 2 x 6 rows
  };
  for (const Case& c : cases) {
    Poly* p = Add(c.category, c.outer, {}, c.flags);
    IntensityStats s;
    ASSERT_TRUE(p->GetMeanIntensity(s)) << c.category << " " << c.count;
    EXPECT_EQ(s.count, c.count) << c.category;
    EXPECT_EQ(s.minimum, 198u);
    EXPECT_EQ(s.maximum, 198u);
    EXPECT_DOUBLE_EQ(s.mean, 198);
    EXPECT_DOUBLE_EQ(s.deviation, 0);
    EXPECT_DOUBLE_EQ(s.sampleDeviation, 0);
  }
  // One pixel gives nothing; nor does a curve, an unfinished object or a set without image.
  IntensityStats s;
  EXPECT_FALSE(Add(6, {{3, 3}, {4, 3}, {4, 4}, {3, 4}})->GetMeanIntensity(s));
  EXPECT_FALSE(Add(17, {{3, 3}, {9, 3}, {9, 9}})->GetMeanIntensity(s));
  Poly* square = Add(6, {{2, 2}, {6, 2}, {6, 6}, {2, 6}});
  square->finished = false;
  EXPECT_FALSE(square->GetMeanIntensity(s));
  square->finished = true;

  // The cell of the measurement list and the property rows read it through the cache.
  std::u16string cell;
  EXPECT_TRUE(square->FormatMeanIntensity(cell, true));
  EXPECT_EQ(cell, u"198.00");
  ResultSheet sheet(kSheetValues);
  square->FillProperties(sheet, true);
  ASSERT_EQ(sheet.intensityRows.size(), 1u);
  EXPECT_EQ(sheet.intensityRows[0].count, 16);
  square->labelMix = std::uint64_t{1} << kLabelMeanIntensity;
  std::u16string label;
  ASSERT_TRUE(square->FormatLabelText(label));
  EXPECT_EQ(label, u"198.00");
  set->SetImage(nullptr);
  square->intensityCache.count = -1;
  EXPECT_FALSE(square->GetMeanIntensity(s));
}

TEST_F(PolyTest, LabelLinesAndPropertyRows) {
  Poly* tri = Add(6, {{0, 0}, {4, 0}, {0, 3}});
  tri->labelMix = (std::uint64_t{1} << kLabelArea) | (std::uint64_t{1} << kLabelPerimeter);
  std::u16string label;
  ASSERT_TRUE(tri->FormatLabelText(label));
  EXPECT_EQ(label, u"ids_sheet4: 6.00\nids_perimeter: 12.00");

  Poly* hollow = Add(22, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 0}, {5, 0}, {5, 5}, {0, 5}});
  hollow->labelMix = std::uint64_t{1} << kLabelHollowness;
  session.drawSizeUnit = true;
  label.clear();
  ASSERT_TRUE(hollow->FormatLabelText(label));
  EXPECT_EQ(label, u"25.00%");

  ResultSheet sheet(kSheetValues | kSheetAppearance | kSheetPoints);
  tri->FillProperties(sheet, true);
  std::vector<std::pair<std::u16string, std::int32_t>> rows;
  for (const TextRow& r : sheet.textRows) rows.emplace_back(r.caption, r.type);
  const std::vector<std::pair<std::u16string, std::int32_t>> expected = {
      {u"ids_edges", 24}, {u"ids_perimeter", 0}, {u"ids_sheet4", 1}, {u"ids_avgedge", 17}, {u"ids_starddev", 22},
      {u"ids_edgelen", kListSegmentLengths}, {u"ids_avgang", 18}, {u"ids_starddev", 22},
      {u"ids_angle", kListVertexAngles}};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(sheet.textRows[0].value, u"3");
  EXPECT_EQ(sheet.textRows[5].object, tri);
  EXPECT_EQ(sheet.pointRows.size(), 3u);
  std::vector<std::int32_t> types;
  for (const ResultRow& r : sheet.typedRows) types.push_back(r.type);
  EXPECT_EQ(types, (std::vector<std::int32_t>{23, 17, 38, 1, 2, 3, 4, 5, 31}));
}

TEST_F(PolyTest, SlopeOfFarApartPointsDoesNotWrap) {
  // A read record may hold any coordinates: the difference does not fit 32 bits.
  Poly* line = Add(19, {{INT32_MIN + 1, 10}, {INT32_MAX, 0}});
  ResultSheet sheet(kSheetValues);
  line->FillProperties(sheet, true);
  const auto slope = std::find_if(sheet.textRows.begin(), sheet.textRows.end(),
                                  [](const TextRow& r) { return r.caption == u"ids_slope"; });
  ASSERT_NE(slope, sheet.textRows.end());
  EXPECT_EQ(slope->value, u"0.00");  // -10 / 2^32, not the wrapped -10 / -2
}

TEST_F(PolyTest, ScriptTablesByKind) {
  LuaTable t;
  ASSERT_TRUE(Add(6, {{0, 0}, {4, 0}, {0, 3}})->PushLua(t));
  EXPECT_EQ(*t.Text("type"), "poly");
  EXPECT_EQ(t.Table("pt")->Entries().size(), 3u);
  EXPECT_EQ(t.Number("area"), 6);
  EXPECT_EQ(t.Number("length"), 12);
  EXPECT_EQ(t.Table("segmentlength")->Number(std::int64_t{3}), 3);  // the closing segment
  EXPECT_EQ(t.Table("segmentangle")->Number(std::int64_t{1}), kPi / 2);

  LuaTable ncr;
  ASSERT_TRUE(Add(29, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 0}, {5, 0}, {5, 5}, {0, 5}})->PushLua(ncr));
  EXPECT_EQ(*ncr.Text("type"), "ncr");
  EXPECT_EQ(ncr.Table("pt")->Entries().size(), 2u);  // {outer, inner}
  EXPECT_EQ(ncr.Number("ncr"), 25.0 / 75.0);

  LuaTable refused;
  EXPECT_FALSE(Add(3, {{0, 0}, {10, 0}, {10, 5}})->PushLua(refused));
  EXPECT_FALSE(Add(26, {{0, 0}, {4, 0}, {0, 3}})->PushLua(refused));
  EXPECT_FALSE(Add(6, {{0, 0}, {4, 0}})->PushLua(refused));
  EXPECT_TRUE(refused.Entries().empty());
}

TEST_F(PolyTest, HitTestsFollowBrushClosingEdgeAndZoom) {
  Poly* tri = Add(6, {{10, 10}, {50, 10}, {10, 50}});
  EXPECT_FALSE(tri->HitTest({20, 20}));  // inside, no brush
  EXPECT_TRUE(tri->HitTest({10, 30}));   // on the closing edge
  EXPECT_TRUE(tri->HitTest({30, 30}));
  // A flat edge's box is widened to the tolerance (3.2) as a whole: 1.6 each side.
  EXPECT_TRUE(tri->HitTest({30, 11}));
  EXPECT_FALSE(tri->HitTest({30, 12}));
  tri->bBrush = 1;
  EXPECT_TRUE(tri->HitTest({20, 20}));
  EXPECT_FALSE(tri->HitTest({40, 40}));
  tri->bBrush = 0;

  Poly* poly2 = Add(26, {{10, 10}, {50, 10}, {10, 50}});
  EXPECT_FALSE(poly2->HitTest({10, 30}));  // no closing edge
  EXPECT_TRUE(poly2->HitTest({30, 30}));

  // Zoom 2/1 halves the tolerance in image pixels, 1/2 doubles it.
  set->Selection().zoomNumerator = 2;
  EXPECT_FALSE(tri->HitTest({30, 11}));
  EXPECT_TRUE(tri->HitTest({30, 10}));
  set->Selection().zoomNumerator = 1;
  set->Selection().zoomDenominator = 2;
  EXPECT_TRUE(tri->HitTest({30, 13}));
  EXPECT_FALSE(tri->HitTest({30, 14}));
  set->Selection().zoomDenominator = 1;

  Poly* r3 = Add(3, {{10, 10}, {30, 10}, {30, 20}});
  EXPECT_TRUE(r3->HitTest({20, 20}));  // the computed fourth side
  EXPECT_TRUE(r3->HitTest({10, 15}));
  r3->bBrush = 1;
  EXPECT_TRUE(r3->HitTest({20, 15}));
  EXPECT_FALSE(r3->HitTest({10, 15}));  // strictly inside only

  Poly* e = Add(5, {{10, 10}, {50, 10}, {50, 30}}, {}, kPolyThreePointEllipse);
  EXPECT_TRUE(e->HitTest({50, 20}));   // on the outline
  EXPECT_FALSE(e->HitTest({30, 20}));  // the centre of an unfilled ellipse
  e->bBrush = 1;
  EXPECT_TRUE(e->HitTest({30, 20}));

  Poly* hollow = Add(22, {{0, 0}, {60, 0}, {60, 60}, {0, 60}}, {{20, 20}, {40, 20}, {40, 40}, {20, 40}});
  EXPECT_EQ(hollow->HitPart({30, 40}), 1);  // an inner edge
  EXPECT_EQ(hollow->HitPart({0, 30}), 0);
  EXPECT_EQ(hollow->HitPart({10, 10}), -1);
  EXPECT_EQ(tri->HitPart({30, 30}), -1);
}

TEST_F(PolyTest, MovesClampHandlesAndParts) {
  Poly* tri = Add(6, {{10, 10}, {90, 10}, {10, 50}});
  tri->Offset({30, 0}, 0);  // the image ends at x = 100
  EXPECT_EQ(tri->outer, (Points{{20, 10}, {100, 10}, {20, 50}}));
  EXPECT_EQ(tri->rect, (IRect{20, 10, 100, 50}));
  Poly* outside = Add(6, {{95, 10}, {120, 10}, {95, 50}});
  outside->Offset({30, 0}, 0);  // already out: moves freely
  EXPECT_EQ(outside->outer[1], (IPoint{150, 10}));

  Poly* r3 = Add(3, {{10, 10}, {30, 10}, {30, 20}});
  ASSERT_TRUE(r3->MoveHandle(2, {30, 14}, 0));  // V1 moves, V2 goes onto the perpendicular through it
  EXPECT_EQ(r3->outer[2], (IPoint{29, 20}));       // x = 30 + (14 - 20) * 4 / 20, rounded
  ASSERT_TRUE(r3->MoveHandle(3, {5, 60}, 0));
  EXPECT_EQ(r3->outer[2], ProjectOnPerpendicular({5, 60}, r3->outer[0], r3->outer[1]));

  Poly* line = Add(19, {{10, 10}, {20, 15}, {40, 25}});
  ASSERT_TRUE(line->MoveHandle(1, {0, 70}, 0));  // slides along the line of V1 and the last point
  EXPECT_EQ(line->outer[0], (IPoint{0, 5}));
  EXPECT_FALSE(line->MoveHandle(1, {0, 5}, 0));  // already there

  Poly* hollow = Add(22, {{0, 0}, {60, 0}, {60, 60}, {0, 60}}, {{20, 20}, {40, 20}, {40, 40}, {20, 40}});
  hollow->MovePart({5, 3}, 1, 0);
  EXPECT_EQ(hollow->outer, (Points{{0, 0}, {60, 0}, {60, 60}, {0, 60}}));
  EXPECT_EQ(hollow->inner, (Points{{25, 23}, {45, 23}, {45, 43}, {25, 43}}));
  hollow->MovePart({0, -3}, 1, 0);  // the outer ring at the image's top edge stops it
  EXPECT_EQ(hollow->inner[0], (IPoint{25, 23}));
  ASSERT_TRUE(hollow->MoveHandle(5, {21, 18}, 0));  // handle 5: the first inner vertex
  EXPECT_EQ(hollow->inner[0], (IPoint{21, 18}));

  Poly* e = Add(5, {{10, 10}, {30, 10}, {30, 20}}, {}, kPolyThreePointEllipse);
  e->Translate(-5, 0);
  EXPECT_DOUBLE_EQ(e->fit.centre.x, 25);

  EXPECT_TRUE(e->ApplyVertexEdit(0, u'Y', 12));
  EXPECT_FALSE(e->ApplyVertexEdit(0, u'Y', 12));
  EXPECT_FALSE(e->ApplyVertexEdit(0, u'Z', 1));
  EXPECT_FALSE(tri->ApplyVertexEdit(0, u'X', 1));
  EXPECT_TRUE(tri->ApplyVertexList(Points{{1, 1}, {9, 1}, {1, 9}}));
  EXPECT_EQ(tri->rect, (IRect{1, 1, 9, 9}));
  EXPECT_FALSE(tri->ApplyVertexList(Points{{1, 1}, {9, 1}}));
  EXPECT_TRUE(tri->ApplyPointEdit(2, {1, 12}));
  EXPECT_EQ(tri->outer[2], (IPoint{1, 12}));
  EXPECT_EQ(tri->rect, (IRect{1, 1, 9, 12}));
  EXPECT_FALSE(tri->ApplyPointEdit(2, {1, 12}));
  EXPECT_TRUE(e->ApplyPointEdit(1, {40, 11}));
  EXPECT_FALSE(line->ApplyPointEdit(0, {1, 1}));
}

TEST_F(PolyTest, DrawingUsesBothRingsAndSegmentLabelsOnceComplete) {
  Poly* hollow = Add(29, {{0, 0}, {10, 0}, {10, 10}}, {{2, 2}, {4, 2}, {4, 4}});
  hollow->logpen = {0, 0, 0x123};
  RecordingTarget gdi, d2d;
  hollow->DrawGdi(gdi, true);
  hollow->DrawD2D(d2d, true);
  for (auto* t : {&gdi, &d2d}) {
    ASSERT_EQ(t->calls.size(), 6u);
    EXPECT_EQ(t->calls[3].substr(0, 13), "line 2,2-4,2 ");
    EXPECT_EQ(t->calls[5].substr(0, 13), "line 4,4-2,2 ");
  }

  Poly curve(IRect{}, 17, 0, PolyDefaults{});
  curve.layer = set->CurrentLayer();
  curve.labelMix = std::uint64_t{1} << kLabelSegmentLengths;
  curve.AddPoint({0, 0}, 0);
  curve.AddPoint({0, 0}, 0);
  curve.TrackCreate({30, 40}, 0);
  EXPECT_TRUE(curve.SegmentLabels(true).empty());  // still being drawn
  curve.finished = true;
  const auto labels = curve.SegmentLabels(true);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].first, u"50.00");
  EXPECT_EQ(labels[0].second, (IPoint{19, 20}));  // the middle, 4 to the right
  curve.labelpos = 1;
  EXPECT_EQ(curve.SegmentLabels(false)[0].second, (IPoint{0, 0}));
  curve.layer = nullptr;
}

}  // namespace
}  // namespace poly_test
}  // namespace measuretest
