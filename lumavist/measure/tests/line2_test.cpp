// The line kind: the values of its nine subtypes worked by hand, the record tail byte for byte
// and the layouts of older versions, hits and drawing, and a file holding every kind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "measure/angle.h"
#include "measure/circle.h"
#include "measure/label_items.h"
#include "measure/line2.h"
#include "measure/lua_table.h"
#include "measure/measurement_blob.h"
#include "measure/object_record.h"
#include "measure/point.h"
#include "measure/poly.h"
#include "measure/rect_kind.h"
#include "measure/result_sheet.h"
#include "measure/scalebar.h"
#include "measure/text_kind.h"
#include "measure_fixtures.h"

namespace measuretest {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Maybe = std::optional<double>;

// Appends the value low byte first, as the record stores it: 0x800080 becomes 80 00 80 00.
void LinePut32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Adds an image 200 wide and 100 high to the set, along with helpers that build a finished line or
// read one from bytes. Lengths in these tests come out in pixels.
struct LineFixture : SetFixture {
  LineFixture() {
    // The bounds matter to moves that must stay in the image; the Offset check in the drawing test
    // stops at x = 200. The event this may raise is dropped right after.
    set->SetImageBounds({0, 0, 200, 100});
    Forget();
  }
  // The set owns the layer; the pointer is valid as long as the set keeps it.
  CLayer* Layer() const { return set->Layers()[0].get(); }
  // A finished object with the points given: P0.. for the fixed subtypes, the list otherwise.
  Line2* Add(std::int32_t subtype, std::vector<IPoint> pts, bool cumulative = false) {
    // At least one point is required, since at(0) throws on an empty list.
    auto o = std::make_unique<Line2>(subtype, pts.at(0), Line2Defaults{});
    if (o->IsList()) {
      // List subtypes keep all their points, the two of the base included, in anyPoints and leave
      // pointCount alone.
      o->anyPoints = pts;
    } else {
      // P(i) reaches points for 0 to 3 and points2 for 4 to 7, so a fixed subtype can take at most
      // eight points.
      for (std::size_t i = 0; i < pts.size(); ++i) o->P(static_cast<std::int32_t>(i)) = pts[i];
      o->pointCount = static_cast<std::int32_t>(pts.size());
    }
    if (cumulative) o->options |= kLine2Cumulative;
    // Set even when the points are too few, so a test can tell "finished" from "complete", which
    // depends on the points.
    o->finished = true;
    // Taken before the move, because the unique_ptr is empty afterwards. The layer owns the object
    // from then on, and the caller just borrows it.
    Line2* raw = o.get();
    Layer()->AddObject(std::move(o));
    Forget();
    return raw;
  }
  // Reads one record as the given version, or gives null when it is refused. The bytes are a copy,
  // so the caller's record is untouched, and they must be at least four long.
  std::unique_ptr<Mobj> Read(Bytes b, std::int32_t version) {
    const auto size = static_cast<std::uint32_t>(b.size());
    // The first four bytes hold the record's size, low byte first. Filling in the true size here
    // means that a record cut or lengthened by a test is refused for its contents, not for a stale
    // size.
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    std::size_t offset = 0;
    return CreateObjectFromRecord(b, offset, version, Layer());
  }
};

// The value a getter gives, or nothing.
template <class Getter>
Maybe Value(const Line2& o, Getter getter) {
  double v = 0;
  // A getter reports through its return value whether the object has the quantity at all; that is
  // kept apart from a quantity that is zero.
  return (o.*getter)(v) ? Maybe(v) : std::nullopt;
}

// The recorded calls that start with `prefix` ("line", "text"), in order.
std::vector<std::string> CallsOf(const RecordingTarget& t, const char* prefix) {
  std::vector<std::string> out;
  // rfind with start position 0 can match only at the beginning, so a prefix found later in a call
  // does not count.
  for (const std::string& c : t.calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

// Two absent values agree. The ASSERT ends only this helper, not the calling test, but it does
// keep an empty optional from being dereferenced below.
void ExpectNear(const Maybe& got, const Maybe& want, const char* what) {
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (want) {
    EXPECT_NEAR(*got, *want, 1e-9) << what;
  }
}

TEST(Line2Kind, ValuesByHand) {
  LineFixture f;
  // Angles are in radians. Image y grows downward, so a line that falls to the right, such as (0,
  // 0) to (40, 30), has the angle pi - atan2(30, 40), about 2.498.
  constexpr double kHalfPi = std::numbers::pi / 2;
  const Maybe none;
  struct Case {
    const char* name;
    std::int32_t subtype;
    std::vector<IPoint> points;
    bool cumulative;
    // An empty value means that the getter must return false, while 0.0 is a real result: a second
    // segment of one point has length 0 but leaves the pair without a distance.
    Maybe length, second, angle, secondAngle, distance, mean;
    // The distances of a list's further points. For PARALLELANY at 2, 5 and 9 from the base they
    // are 2, 3, 4 with mean 3, or 2, 5, 9 with mean 16/3 when cumulative; the total is 9 both
    // times. For VERTICALANY at 20 and 35 from the base the total is their sum, 55, and the mean
    // 27.5.
    std::vector<double> segments;
    std::int32_t defining;
    bool complete;
  } cases[] = {
      {"PARALLEL2 level", kLine2Parallel2, {{10, 10}, {50, 10}, {10, 40}, {50, 40}}, false,
       40.0, 40.0, 0.0, none, 30.0, 40.0, {}, 4, true},
      // Line y = 0.75 x; (0, 50) lies 50 / 1.25 from it.
      {"PARALLEL2 slanted", kLine2Parallel2, {{0, 0}, {40, 30}, {0, 50}, {40, 80}}, false,
       50.0, 50.0, std::numbers::pi - std::atan2(30.0, 40.0),
       none, 40.0, 50.0, {}, 4, true},
      {"PARALLEL2 with an upright first segment: |x2 - x0|", kLine2Parallel2, {{20, 10}, {20, 60}, {55, 5}, {55, 70}},
       false, 50.0, 65.0, kHalfPi, none, 35.0, 57.5, {}, 4, true},
      {"PARALLEL2 with a second segment of one point", kLine2Parallel2, {{10, 10}, {50, 10}, {30, 40}, {30, 40}}, false,
       40.0, 0.0, 0.0, none, none, 20.0, {}, 4, true},
      {"PARALLEL2 after two clicks", kLine2Parallel2, {{10, 10}, {50, 10}, {50, 10}}, false, 40.0, none, 0.0, none,
       none, none, {}, 3, false},
      {"VERTICAL4", kLine2Vertical4, {{10, 10}, {50, 10}, {30, 20}, {30, 60}}, false, 40.0, 40.0, 0.0, kHalfPi, none,
       40.0, {}, 4, true},
      {"VERTICAL4 is complete with its first segment", kLine2Vertical4, {{10, 10}, {50, 40}}, false, 50.0, none,
       std::numbers::pi - std::atan2(30.0, 40.0), none, none, none, {}, 2, true},
      {"VERTICAL3: the perpendicular's length", kLine2Vertical3, {{0, 50}, {100, 50}, {40, 10}, {40, 50}}, false, 40.0,
       none, 0.0, kHalfPi, none, none, {}, 4, true},
      {"VERTICAL3 with P2 on a level base: length 0", kLine2Vertical3, {{0, 50}, {100, 50}, {40, 50}, {40, 50}}, false,
       0.0, none, 0.0, kHalfPi, none, none, {}, 4, true},
      {"PARALLEL4: centre lines 10 and 70", kLine2Parallel4,
       {{0, 0}, {100, 0}, {0, 20}, {100, 20}, {0, 60}, {100, 60}, {0, 80}, {100, 80}}, false, none, none, 0.0, none,
       60.0, none, {}, 4, true},
      {"PARALLEL4 with seven points", kLine2Parallel4,
       {{0, 0}, {100, 0}, {0, 20}, {100, 20}, {0, 60}, {100, 60}, {0, 80}}, false, none, none, 0.0, none, none, none,
       {}, 0, false},
      // Crossed pairs: P0 pairs with P3, the midline still runs between the strips.
      {"PARALLEL4 with its second segments reversed", kLine2Parallel4,
       {{0, 0}, {100, 0}, {100, 20}, {0, 20}, {0, 60}, {100, 60}, {100, 80}, {0, 80}}, false, none, none, 0.0, none,
       60.0, none, {}, 4, true},
      {"PROFILEDEGREE", kLine2ProfileDegree, {{0, 0}, {30, 40}, {0, 90}, {40, 90}}, false, 50.0, 40.0, none, none, none,
       45.0, {}, 0, true},
      {"FLATNESSRATIO", kLine2FlatnessRatio, {{0, 0}, {30, 40}, {0, 90}, {40, 90}}, false, 50.0, 40.0, none, none, none,
       45.0, {}, 0, true},
      {"PARALLELANY from the previous parallel", kLine2ParallelAny, {{0, 0}, {100, 0}, {50, 2}, {50, 5}, {50, 9}},
       false, none, none, 0.0, none, 9.0, 3.0, {2, 3, 4}, 0, true},
      {"PARALLELANY cumulative", kLine2ParallelAny, {{0, 0}, {100, 0}, {50, 2}, {50, 5}, {50, 9}}, true, none, none,
       0.0, none, 9.0, 16.0 / 3, {2, 5, 9}, 0, true},
      {"PARALLELANY with one further point", kLine2ParallelAny, {{0, 0}, {100, 0}, {30, 7}}, false, none, none, 0.0,
       none, 7.0, none, {7}, 0, true},
      {"PARALLELANY with its base only", kLine2ParallelAny, {{0, 0}, {100, 0}}, false, none, none, 0.0, none, none,
       none, {}, 0, false},
      {"PARALLEL3", kLine2Parallel3, {{0, 0}, {40, 0}, {20, 25}}, false, none, none, 0.0, none, 25.0, none, {}, 0, true},
      {"VERTICALANY", kLine2VerticalAny, {{10, 0}, {10, 100}, {30, 20}, {45, 50}}, false, 100.0, none, kHalfPi, none,
       55.0, 27.5, {20, 35}, 0, true},
      {"VERTICALANY with one perpendicular: no total", kLine2VerticalAny, {{10, 0}, {10, 100}, {30, 20}}, false, 100.0,
       none, kHalfPi, none, none, none, {20}, 0, true},
  };
  // All objects go into one layer and stay there; the values asked for depend on the object alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Line2* o = f.Add(c.subtype, c.points, c.cumulative);
    double v = 0;
    ExpectNear(Value(*o, &Line2::GetLength), c.length, "length");
    ExpectNear(Value(*o, &Line2::GetSecondLength), c.second, "second length");
    ExpectNear(Value(*o, &Line2::GetAngle), c.angle, "angle");
    ExpectNear(Value(*o, &Line2::GetSecondAngle), c.secondAngle, "second angle");
    ExpectNear(Value(*o, &Line2::GetDistance), c.distance, "distance");
    ExpectNear(Value(*o, &Line2::GetMeanSegmentLength), c.mean, "mean");
    // Must hold before the loop below, which indexes the expected values by segment.
    ASSERT_EQ(o->GetSegmentCount(), c.segments.size());
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
      ASSERT_TRUE(o->GetSegmentLength(static_cast<std::int32_t>(i), v));
      EXPECT_NEAR(v, c.segments[i], 1e-9) << "segment " << i;
    }
    if (!c.segments.empty()) {
      ASSERT_TRUE(o->GetSegmentLength(-1, v)) << "-1 is the last";
      EXPECT_NEAR(v, c.segments.back(), 1e-9);
    }
    // The index one past the last is refused; for the subtypes without such a list this is index
    // 0.
    EXPECT_FALSE(o->GetSegmentLength(static_cast<std::int32_t>(c.segments.size()), v));
    // With no buffer and a capacity of zero the call just reports how many points there are.
    EXPECT_EQ(o->GetDefiningPoints(nullptr, 0), c.defining);
    EXPECT_EQ(o->IsComplete(), c.complete);
  }
}

// The ratios of the two free segments, and the texts a zero second segment leaves empty.
TEST(Line2Kind, RatiosAndTheirLabels) {
  // Two objects share the same segments, 50 and 40 long, and the third has a second segment shrunk
  // to one point.
  LineFixture f;
  Line2* degree = f.Add(kLine2ProfileDegree, {{0, 0}, {30, 40}, {0, 90}, {40, 90}});
  Line2* ratio = f.Add(kLine2FlatnessRatio, {{0, 0}, {30, 40}, {0, 90}, {40, 90}});
  Line2* flat = f.Add(kLine2FlatnessRatio, {{0, 0}, {30, 40}, {20, 90}, {20, 90}});
  std::u16string text;
  ASSERT_TRUE(degree->FormatProfileDegree(text));
  // (50 - 40) / 50 is 0.2, shown as a percentage with two decimals.
  EXPECT_EQ(text, u"20.00");
  ASSERT_TRUE(ratio->FormatFlatnessRatio(text));
  // 50 / 40 = 1.25, the first length over the second.
  EXPECT_EQ(text, u"1.25");
  EXPECT_FALSE(flat->FormatFlatnessRatio(text));
  // The text still held "1.25" from the call before, so a failing formatter has to empty it.
  EXPECT_TRUE(text.empty());

  // One bit of labelMix switches on one label item, so each label below consists of just the ratio
  // under test.
  degree->labelMix = std::uint64_t{1} << kLabelProfileDegree;
  ratio->labelMix = std::uint64_t{1} << kLabelFlatnessRatio;
  flat->labelMix = ratio->labelMix;
  std::u16string label;
  degree->FormatLabelText(label);
  EXPECT_EQ(label, u"20.00");
  // Emptied between the objects, so that no check can pass on the text of the object before.
  label.clear();
  ratio->FormatLabelText(label);
  EXPECT_EQ(label, u"1.25");
  label.clear();
  flat->FormatLabelText(label);
  EXPECT_EQ(label, u"");

  // Only the ratio and list subtypes show a value label at P0 (the list's first point).
  Line2* list = f.Add(kLine2VerticalAny, {{10, 5}, {10, 100}, {30, 20}});
  Line2* pair = f.Add(kLine2Parallel2, {{10, 10}, {50, 10}, {10, 40}, {50, 40}});
  IPoint at;
  EXPECT_TRUE(list->HasValueLabel());
  EXPECT_EQ(list->GetLabelAnchorView(at), 4);
  EXPECT_EQ(at, (IPoint{10, 5}));
  // A subtype without a value label has no anchor, which the return value 0 tells the caller.
  EXPECT_FALSE(pair->HasValueLabel());
  EXPECT_EQ(pair->GetLabelAnchorView(at), 0);
}

// Each construction on a level, an upright and a slanted line.
TEST(Line2Kind, Constructions) {
  // The sign tells how the last two points lie to the line through the first two: negative on
  // opposite sides, zero when one of them is on the line, positive on the same side.
  EXPECT_LT(SideProduct({10, 0}, {10, 50}, {5, 5}, {20, 5}), 0) << "opposite sides of an upright line";
  EXPECT_EQ(SideProduct({10, 0}, {10, 50}, {10, 5}, {20, 5}), 0) << "a point on the line";
  EXPECT_GT(SideProduct({0, 0}, {10, 10}, {0, 5}, {3, 9}), 0);
  EXPECT_EQ(FootOfPerpendicular({0, 10}, {50, 10}, {7.25, 30}), (DPoint{7.25, 10})) << "level: x kept unrounded";
  EXPECT_EQ(FootOfPerpendicular({0, 0}, {10, 10}, {0, 5}), (DPoint{3, 3})) << "slanted: (2.5, 2.5) rounded";
  // The lines y = 0 and y = 7 are 7 apart although their segments start at different x: the whole
  // lines count, not the ends.
  EXPECT_EQ(ParallelLineDistance({0, 0}, {10, 0}, {3, 7}, {20, 7}), 7);
  EXPECT_EQ(RoundHalfUp(2.5), 3);
  EXPECT_EQ(RoundHalfUp(-2.5), -2) << "add a half, truncate toward zero";
}

// Record tails written at the origin (10, 20).
TEST(Line2Record, TailByteForByteAndBack) {
  // Three objects cover the two layouts: a fixed subtype, and list subtypes whose points follow
  // the fixed part of the tail.
  LineFixture f;
  Line2* pair = f.Add(kLine2Parallel2, {{11, 22}, {31, 22}, {11, 42}, {31, 42}});
  // This is a shift and not a position, so the origin is not subtracted from it: -4 is stored as
  // 0xFFFFFFFC.
  pair->secondOffset = {3, -4};
  pair->logpenx = {kPenDot, 2, 0x800080};
  Line2* list = f.Add(kLine2VerticalAny, {{10, 20}, {10, 90}, {30, 25}, {40, 50}, {12, 60}});
  // Pen switch, pen and options are cleared so that the expected tail can hold plain zeros there.
  list->blogpenx = 0;
  list->logpenx = {};
  list->options = 0;
  Line2* any = f.Add(kLine2ParallelAny, {{10, 20}, {90, 20}, {50, 30}}, true);
  any->blogpenx = 0;
  any->logpenx = {};
  // The origin is subtracted from each point: P0 (11, 22) is stored as (1, 2) and P3 (31, 42) as
  // (21, 22).
  auto pairTail = [] {
    Bytes b;
    for (std::uint32_t v : {0u, 4u, 1u, 2u, 21u, 2u, 1u, 22u, 21u, 22u}) LinePut32(b, v);  // subtype, count, P0..P3
    for (int i = 0; i < 4; ++i) {
      LinePut32(b, static_cast<std::uint32_t>(-10));  // P4..P7: zero minus the origin
      LinePut32(b, static_cast<std::uint32_t>(-20));
    }
    // The pen takes five words: the switch, the style, the width, a zero, and the colour. The
    // offset's two words follow.
    for (std::uint32_t v : {1u, 2u, 2u, 0u, 0x800080u, 3u, 0xFFFFFFFCu}) LinePut32(b, v);  // aux pen, offset
    LinePut32(b, 0);                                                                        // options
    return b;
  };
  auto listTail = [](std::uint32_t subtype, std::vector<std::uint32_t> pts, std::uint32_t options) {
    Bytes b;
    LinePut32(b, subtype);
    // The point count of a list subtype stays 0 here; the real count stands before the list.
    LinePut32(b, 0);
    // The eight fixed points are written for list subtypes too. They are zero in the object, so
    // each becomes (-10, -20) once the origin is subtracted.
    for (int i = 0; i < 8; ++i) {
      LinePut32(b, static_cast<std::uint32_t>(-10));
      LinePut32(b, static_cast<std::uint32_t>(-20));
    }
    // Five words for the unused pen and two for the offset.
    for (int i = 0; i < 7; ++i) LinePut32(b, 0);
    // pts holds x and y in turn, so the number of points is half its size.
    LinePut32(b, static_cast<std::uint32_t>(pts.size() / 2));
    for (std::uint32_t v : pts) LinePut32(b, v);
    LinePut32(b, options);
    return b;
  };
  struct Case {
    const char* name;
    Line2* object;
    Bytes tail;
  } cases[] = {
      {"PARALLEL2", pair, pairTail()},
      {"VERTICALANY with five points: 148 bytes", list, listTail(8, {0, 0, 0, 70, 20, 5, 30, 30, 2, 40}, 0)},
      {"PARALLELANY cumulative", any, listTail(6, {0, 0, 80, 0, 40, 10}, 1)},
  };
  // 4 for the subtype, 4 for the count, 64 for the fixed points, 28 for pen and offset, 4 for the
  // list count, 40 for five points and 4 for the options make 148.
  ASSERT_EQ(cases[1].tail.size(), 148u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.object->RecordSize(), kBaseRecordSize + c.tail.size());
    Bytes bytes(c.object->RecordSize());
    std::uint8_t* cursor = bytes.data();
    // Writing advances the cursor. Its end position, checked next, shows that exactly RecordSize()
    // bytes were written.
    ASSERT_TRUE(c.object->WriteRecord(cursor, 10, 20));
    ASSERT_EQ(cursor, bytes.data() + bytes.size());
    // The category follows the four bytes of the size.
    EXPECT_EQ(bytes[4], static_cast<std::uint8_t>(c.object->GetCategory())) << "category";
    EXPECT_EQ(Bytes(bytes.end() - static_cast<std::ptrdiff_t>(c.tail.size()), bytes.end()), c.tail);

    // Written without offset and read back: the same object, the same bytes.
    cursor = bytes.data();
    // Reading does not add an origin back, so the record is written again with a zero origin
    // before the points are compared.
    c.object->WriteRecord(cursor, 0, 0);
    const auto back = f.Read(bytes, kNewestBlobVersion);
    ASSERT_NE(back, nullptr);
    // A cast to a reference throws if the reader made an object of another kind, which fails the
    // test at this point.
    const auto& r = dynamic_cast<const Line2&>(*back);
    EXPECT_EQ(r.subtype, c.object->subtype);
    EXPECT_EQ(r.GetMeasureKind(), c.object->GetMeasureKind());
    EXPECT_EQ(r.pointCount, c.object->pointCount);
    EXPECT_EQ(r.points, c.object->points);
    EXPECT_EQ(r.anyPoints, c.object->anyPoints);
    EXPECT_EQ(r.secondOffset, c.object->secondOffset);
    EXPECT_EQ(r.logpenx, c.object->logpenx);
    EXPECT_EQ(r.options, c.object->options);
    Bytes again(r.RecordSize());
    cursor = again.data();
    r.WriteRecord(cursor, 0, 0);
    EXPECT_EQ(again, bytes);

    // One byte missing and one byte too many. Read() fills in the matching size, so the reader
    // itself has to notice that the contents do not come out even.
    Bytes shorter(bytes.begin(), bytes.end() - 1), longer = bytes;
    longer.push_back(0);
    EXPECT_EQ(f.Read(shorter, kNewestBlobVersion), nullptr);
    EXPECT_EQ(f.Read(longer, kNewestBlobVersion), nullptr);
  }
  // A subtype code no line has, and a list longer than its record.
  Bytes bytes(pair->RecordSize());
  std::uint8_t* cursor = bytes.data();
  pair->WriteRecord(cursor, 0, 0);
  // The tail starts with the subtype, low byte first. The nine subtypes use the codes 0 to 8, so 9
  // is the first that must be refused.
  bytes[kBaseRecordSize] = 9;
  EXPECT_EQ(f.Read(bytes, kNewestBlobVersion), nullptr);
  bytes.assign(list->RecordSize(), 0);
  cursor = bytes.data();
  list->WriteRecord(cursor, 0, 0);
  // The list count stands 100 bytes into the tail, after 4 + 4 + 64 + 28. Here it claims 255
  // points while the record holds five, and the reader must refuse it rather than read past the
  // end.
  bytes[kBaseRecordSize + 100] = 0xFF;
  EXPECT_EQ(f.Read(bytes, kNewestBlobVersion), nullptr);
}

// Older records: what each version carries; the rest keeps the factory's values.
TEST(Line2Record, LayoutsOfOlderVersions) {
  LineFixture f;
  // Builds the part common to all kinds in the given version's layout. The size stays 0 because
  // Read() fills it in.
  auto base = [](std::int32_t version, std::uint32_t category) {
    Bytes b;
    LinePut32(b, 0);
    LinePut32(b, category);
    for (int i = 0; i < 13; ++i) LinePut32(b, i == 8 ? 0x00FFFF : 0);
    // Bytes added by resize are zero. From version 4 the base is 137 bytes longer, from 11 one
    // more, and from 15 another eight; a wrong length here would shift the whole tail.
    if (version >= 4) b.resize(b.size() + 1 + 8 + 128);
    if (version >= 11) b.push_back(0);
    if (version >= 15) b.resize(b.size() + 8);
    return b;
  };
  struct Case {
    std::int32_t version;
    std::uint32_t subtype;
    // Which parts of the tail the version stores, in the order in which they are written below: P4
    // to P7, the auxiliary pen, the offset, the list, the options.
    bool p4, aux, offset, list, options;
  } cases[] = {
      {1, 0, false, false, false, false, false},  {3, 0, true, true, false, false, false},
      {3, 6, true, true, false, false, false},    {17, 8, true, true, true, true, false},
      {18, 6, true, true, true, true, true},      {19, 3, true, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " subtype " + std::to_string(c.subtype));
    Bytes b = base(c.version, static_cast<std::uint32_t>(Line2Category(static_cast<std::int32_t>(c.subtype))));
    LinePut32(b, c.subtype);
    LinePut32(b, 4);
    // P0 to P3 get the numbers 1 to 8 in pairs, so P3 is (7, 8), and a shift by one word would
    // show.
    for (std::uint32_t v = 1; v <= 8; ++v) LinePut32(b, v);
    if (c.p4) {
      for (std::uint32_t v = 11; v <= 18; ++v) LinePut32(b, v);
      // Switch 0, style 1, width 3, a zero word, then the colour. The switch is stored as 0
      // because the factory's value is 1, so the two can be told apart.
      for (std::uint32_t v : {0u, 1u, 3u, 0u, 0x123456u}) LinePut32(b, v);
    }
    if (c.offset) {
      LinePut32(b, 5);
      LinePut32(b, 6);
    }
    // Subtypes 6 and 8 are the ones that keep their points in a list. A version with lists stores
    // none for a fixed subtype, as the case of version 19 shows.
    const bool isList = c.subtype == 6 || c.subtype == 8;
    if (c.list && isList) {
      LinePut32(b, 3);
      for (std::uint32_t v : {1u, 2u, 90u, 2u, 40u, 30u}) LinePut32(b, v);
    }
    if (c.options) LinePut32(b, 1);
    const auto back = f.Read(b, c.version);
    ASSERT_NE(back, nullptr);
    const auto& r = dynamic_cast<const Line2&>(*back);
    EXPECT_EQ(r.subtype, static_cast<std::int32_t>(c.subtype));
    EXPECT_EQ(r.category, Line2Category(r.subtype));
    EXPECT_EQ(r.points[3], (IPoint{7, 8}));
    // P7 comes back as (17, 18) where the version stores it and stays zero where it does not.
    EXPECT_EQ(r.points2[3], c.p4 ? (IPoint{17, 18}) : IPoint{});
    EXPECT_EQ(r.blogpenx, c.aux ? 0 : 1) << "the factory's PARALLEL switch when not stored";
    if (c.aux) {
      EXPECT_EQ(r.logpenx, (LogPen{1, 3, 0x123456}));
    }
    EXPECT_EQ(r.secondOffset, c.offset ? (IPoint{5, 6}) : IPoint{});
    // Version 3 already has subtype 6 but no stored list for it, so the object comes back with an
    // empty one.
    EXPECT_EQ(r.anyPoints.size(), c.list && isList ? 3u : 0u);
    EXPECT_EQ(r.options, c.options ? 1 : 0);
  }
}

// Upright, level and slanted: a PARALLEL2 hit on both segments, its drawing with the dimension
// segment in the auxiliary pen; a VERTICALANY's feet.
TEST(Line2Drawing, SegmentsAndDimensions) {
  LineFixture f;
  Line2* pair = f.Add(kLine2Parallel2, {{10, 10}, {50, 10}, {10, 40}, {50, 40}});
  // The recorded calls print colours in decimal, so 0x11 shows as #17 and 0x22 as #34; s0 is the
  // solid and s2 the dotted pen.
  pair->logpen = {kPenSolid, 1, 0x11};
  pair->logpenx = {kPenDot, 1, 0x22};
  pair->labelMix = 0;
  // One pixel beside the first segment still hits.
  EXPECT_TRUE(pair->HitTest({30, 11}));
  EXPECT_TRUE(pair->HitTest({30, 40}));
  // This point lies on the dimension segment, yet 15 pixels from both measured segments, so it is
  // no hit on the object; HitTestLabel answers for the dimension.
  EXPECT_FALSE(pair->HitTest({30, 25}));
  // The part is the index of the segment, 0 for the first and 1 for the second.
  EXPECT_EQ(pair->HitPart({30, 40}), 1);
  EXPECT_EQ(pair->HitPart({12, 10}), 0);
  RecordingTarget t;
  pair->DrawGdi(t, true);
  std::vector<std::string> lines;
  for (const std::string& c : t.calls)
    if (c.rfind("line", 0) == 0) lines.push_back(c);
  // The dimension starts at the middle of the first segment, (30, 10), and runs to its foot on the
  // second.
  EXPECT_EQ(lines, (std::vector<std::string>{"line 10,10-50,10 #17 s0 w1", "line 10,40-50,40 #17 s0 w1",
                                             "line 30,10-30,40 #34 s2 w1"}));

  Line2* feet = f.Add(kLine2VerticalAny, {{10, 0}, {10, 100}, {30, 20}, {45, 50}});
  feet->logpen = {kPenSolid, 1, 0x11};
  feet->labelMix = 0;
  RecordingTarget u;
  feet->DrawGdi(u, true);
  lines.clear();
  for (const std::string& c : u.calls)
    if (c.rfind("line", 0) == 0) lines.push_back(c);
  // The base comes first, then each further point's line to its foot at x = 10.
  EXPECT_EQ(lines, (std::vector<std::string>{"line 10,0-10,100 #17 s0 w1", "line 30,20-10,20 #17 s0 w1",
                                             "line 45,50-10,50 #17 s0 w1"}));
  // (20, 50) is on the perpendicular from (45, 50), so these lines can be hit like the base.
  EXPECT_TRUE(feet->HitTest({20, 50}));
  EXPECT_TRUE(feet->IsInRect({0, 0, 60, 100}));
  // The point at x = 45 lies outside a rectangle that ends at 40; the whole object has to be
  // inside.
  EXPECT_FALSE(feet->IsInRect({0, 0, 40, 100}));

  // The dimension segment is grabbed and slides along the first line.
  pair->labelMix = std::uint64_t{1} << kLabelDistance;
  std::int32_t part = -1;
  ASSERT_TRUE(pair->HitTestLabel({30, 25}, part));
  EXPECT_EQ(part, 1);
  pair->MoveLabel({7, 5}, 1);
  pair->MoveLabel({}, -1);
  EXPECT_EQ(pair->secondOffset, (IPoint{7, 0})) << "a level first line keeps the x only";
  const auto dim = pair->DimensionSegment();
  ASSERT_TRUE(dim);
  // The middle of the first segment at x = 30 plus the slide of 7 gives 37.
  EXPECT_EQ((*dim)[0], (DPoint{37, 10}));
  EXPECT_EQ((*dim)[1], (DPoint{37, 40}));
  // The dimension has moved 7 pixels away, so the place where it was grabbed before no longer hits
  // it.
  EXPECT_FALSE(pair->HitTestLabel({30, 25}, part));

  // A move kept in the image, and a translation of every point.
  pair->Offset({500, 0}, 0);
  // The move asks for 500, but the right end at x = 50 reaches the image's edge at 200 after 150.
  // Both ends move by that same 150, so the segment keeps its length.
  EXPECT_EQ(pair->points[1], (IPoint{200, 10}));
  EXPECT_EQ(pair->points[0], (IPoint{160, 10}));
  pair->Translate(10, 5);
  // Translate subtracts its arguments: (160, 10) becomes (150, 5).
  EXPECT_EQ(pair->points[0], (IPoint{150, 5}));
  // The unused P4 is translated as well, from zero to (-10, -5). It was still zero, so Offset had
  // left it alone.
  EXPECT_EQ(pair->points2[0], (IPoint{-10, -5}));
}

// The five subtypes without a value label show their values beside their segments.
TEST(Line2Drawing, DistanceAndLengthLabels) {
  LineFixture f;
  auto texts = [](Line2& o) {
    RecordingTarget t;
    o.DrawGdi(t, true);
    std::vector<std::string> out;
    // A recorded text call goes on with its rectangle and colour. Searching for a space from
    // position 5, just after "text ", cuts the call behind the label.
    for (const std::string& c : t.calls)
      if (c.rfind("text", 0) == 0) out.push_back(c.substr(0, c.find(' ', 5)));
    return out;
  };
  Line2* pair = f.Add(kLine2Parallel2, {{10, 10}, {50, 10}, {10, 40}, {50, 40}});
  pair->labelMix = std::uint64_t{1} << kLabelDistance;
  EXPECT_EQ(texts(*pair), std::vector<std::string>{"text 30.00"});
  Line2* three = f.Add(kLine2Parallel3, {{0, 0}, {40, 0}, {20, 25}});
  three->labelMix = std::uint64_t{1} << kLabelDistance;
  EXPECT_EQ(texts(*three), std::vector<std::string>{"text 25.00"});
  Line2* right = f.Add(kLine2Vertical4, {{10, 10}, {50, 10}, {30, 20}, {30, 60}});
  right->labelMix = std::uint64_t{1} << kLabelLength;
  // A length label is drawn for each of the two segments, and both are 40 long here.
  EXPECT_EQ(texts(*right), (std::vector<std::string>{"text 40.00", "text 40.00"})) << "both segments";
  right->labelMix = 0;
  EXPECT_TRUE(texts(*right).empty());
}

// The lines each subtype draws, in order: main pen #17 solid, auxiliary pen #34 dotted. The
// extension lines reach from the nearer end of a segment to a foot or reference point beyond it.
TEST(Line2Drawing, ExtensionLinesBeyondTheSegments) {
  // The extension lines are checked with exact ends. In the first case the line y = 10 and the
  // line x = 70 meet at (70, 10), past (50, 10) and (70, 20), so both segments are extended to it.
  LineFixture f;
  struct Case {
    const char* what;
    std::int32_t subtype;
    std::vector<IPoint> points;
    IPoint secondOffset;
    // The order counts as well: main lines come first, extensions and dimensions after them.
    std::vector<std::string> lines;
  };
  // VERTICAL3's parallel reaches half the base to either side of P2: with base (30, 40) and P2
  // (40, 0) it ends at (55, 20) and (25, -20). PARALLELANY's second point (70, 30) is joined to
  // (70, 10) on the previous parallel, not to the base, and that parallel runs from 40 to 80, so
  // it needs no extension.
  const Case table[] = {
      {"VERTICAL4: the foot lies beyond both segments", kLine2Vertical4, {{10, 10}, {50, 10}, {70, 20}, {70, 60}}, {},
       {"line 10,10-50,10 #17 s0 w1", "line 70,20-70,60 #17 s0 w1", "line 70,10-50,10 #34 s2 w1",
        "line 70,10-70,20 #34 s2 w1"}},
      {"VERTICAL4: a foot on both segments needs no extension", kLine2Vertical4,
       {{10, 10}, {50, 10}, {30, 5}, {30, 60}}, {}, {"line 10,10-50,10 #17 s0 w1", "line 30,5-30,60 #17 s0 w1"}},
      {"VERTICAL3: the base extended to the foot, the parallel centred on P2", kLine2Vertical3,
       {{0, 50}, {40, 50}, {70, 10}, {70, 50}}, {},
       {"line 0,50-40,50 #17 s0 w1", "line 70,10-70,50 #17 s0 w1", "line 70,50-40,50 #34 s2 w1",
        "line 70,10-90,10 #34 s2 w1", "line 70,10-50,10 #34 s2 w1"}},
      {"VERTICAL3 on a slanted base: the parallel as long as the base", kLine2Vertical3,
       {{0, 0}, {30, 40}, {40, 0}, {14, 19}}, {},
       {"line 0,0-30,40 #17 s0 w1", "line 40,0-14,19 #17 s0 w1", "line 40,0-55,20 #34 s2 w1",
        "line 40,0-25,-20 #34 s2 w1"}},
      {"PARALLEL3: a dotted guide in the main pen to a foot beyond the base", kLine2Parallel3,
       {{0, 0}, {40, 0}, {60, 25}}, {},
       {"line 0,0-40,0 #17 s0 w1", "line 40,25-80,25 #17 s0 w1", "line 60,25-60,0 #17 s0 w1",
        "line 40,0-60,0 #17 s2 w1"}},
      {"PARALLEL2: the second segment extended to the dimension's foot", kLine2Parallel2,
       {{10, 10}, {50, 10}, {60, 40}, {90, 40}}, {},
       {"line 10,10-50,10 #17 s0 w1", "line 60,40-90,40 #17 s0 w1", "line 30,10-30,40 #34 s2 w1",
        "line 60,40-30,40 #34 s2 w1"}},
      {"PARALLEL2 with the dimension slid beyond the first segment", kLine2Parallel2,
       {{10, 10}, {50, 10}, {60, 40}, {90, 40}}, {30, 0},
       {"line 10,10-50,10 #17 s0 w1", "line 60,40-90,40 #17 s0 w1", "line 60,10-60,40 #34 s2 w1",
        "line 50,10-60,10 #34 s2 w1"}},
      {"PARALLELANY: each point to its foot, the base extended", kLine2ParallelAny,
       {{0, 0}, {40, 0}, {60, 10}, {70, 30}}, {},
       {"line 0,0-40,0 #17 s0 w1", "line 40,10-80,10 #17 s0 w1", "line 50,30-90,30 #17 s0 w1",
        "line 60,10-60,0 #34 s2 w1", "line 40,0-60,0 #34 s2 w1", "line 70,30-70,10 #34 s2 w1"}},
      {"VERTICALANY: only the extension, its perpendicular is a main line", kLine2VerticalAny,
       {{10, 0}, {10, 40}, {30, 60}}, {},
       {"line 10,0-10,40 #17 s0 w1", "line 30,60-10,60 #17 s0 w1", "line 10,40-10,60 #34 s2 w1"}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    Line2* o = f.Add(c.subtype, c.points);
    o->logpen = {kPenSolid, 1, 0x11};
    o->logpenx = {kPenDot, 1, 0x22};
    // With the auxiliary pen off, PARALLEL3's guide lines must still appear, since they are drawn
    // in the main pen.
    o->blogpenx = c.subtype == kLine2Parallel3 ? 0 : 1;
    // No label item is on, so the recorded calls are about the lines alone.
    o->labelMix = 0;
    o->secondOffset = c.secondOffset;
    // Both drawing paths have to give the same lines in the same order.
    for (const bool gdi : {true, false}) {
      RecordingTarget t;
      if (gdi) o->DrawGdi(t, true);
      else o->DrawD2D(t, true);
      EXPECT_EQ(CallsOf(t, "line"), c.lines) << (gdi ? "device context" : "graphics context");
    }
  }
  // Without the auxiliary pen only the main lines stay (PARALLEL3's guide is the main pen's).
  Line2* right = f.Add(kLine2Vertical4, {{10, 10}, {50, 10}, {70, 20}, {70, 60}});
  right->blogpenx = 0;
  RecordingTarget t;
  right->DrawGdi(t, true);
  // Of the four lines in the first case of the table the two extensions go and the two segments
  // stay.
  EXPECT_EQ(CallsOf(t, "line").size(), 2u);
}

// Label item 20 puts each further point's distance beside it: PARALLELANY at the middle of the
// point's segment to its foot, VERTICALANY at the point.
TEST(Line2Drawing, ListSubtypesLabelEachPoint) {
  LineFixture f;
  Line2* any = f.Add(kLine2ParallelAny, {{0, 0}, {40, 0}, {60, 10}, {70, 30}});
  Line2* feet = f.Add(kLine2VerticalAny, {{10, 0}, {10, 40}, {30, 60}, {45, 20}});
  for (Line2* o : {any, feet}) {
    o->blogpenx = 0;
    o->labelMix = std::uint64_t{1} << kLabelSegmentDistances;
  }
  auto texts = [](Line2& o, bool gdi) {
    RecordingTarget t;
    if (gdi) o.DrawGdi(t, true);
    else o.DrawD2D(t, true);
    return CallsOf(t, "text");
  };
  for (const bool gdi : {true, false}) {
    // The second point's distance, 30 - 10 = 20, counts from the previous parallel. Each text box
    // starts at its anchor's x and 6 pixels above it: the middle between (60, 10) and its foot
    // (60, 0) is (60, 5), which gives a box from 60, -1.
    EXPECT_EQ(texts(*any, gdi), (std::vector<std::string>{"text 10.00 60,-1,95,12 #255", "text 20.00 70,14,105,27 #255"}));
    // Both distances count from the base at x = 10, so 30 gives 20 and 45 gives 35. The anchor is
    // the point itself: (30, 60) puts the box at 30, 54.
    EXPECT_EQ(texts(*feet, gdi), (std::vector<std::string>{"text 20.00 30,54,65,67 #255", "text 35.00 45,14,80,27 #255"}));
  }
  feet->labelOffset = {5, -4};
  // The box at 30, 54 moves by (5, -4) to 35, 50.
  EXPECT_EQ(texts(*feet, true)[0], "text 20.00 35,50,70,63 #255") << "the label offset moves every point label";
  feet->labelMix = 0;
  EXPECT_TRUE(texts(*feet, true).empty());
}

// The result sheet: the values of each subtype's rows, its point rows, and the cumulative switch
// of PARALLELANY, which changes its segment lengths.
TEST(Line2Kind, PropertyRowsAndEdits) {
  LineFixture f;
  // Collects the text rows that are not marked as the object's own general ones, each as
  // caption=value, so a whole sheet compares as one list.
  auto values = [](Line2& o) {
    ResultSheet sheet(kSheetValues);
    o.FillProperties(sheet, false);
    std::vector<std::u16string> out;
    for (const TextRow& r : sheet.textRows)
      if (!r.object) out.push_back(r.caption + u"=" + r.value);
    return out;
  };
  Line2* ratio = f.Add(kLine2FlatnessRatio, {{0, 0}, {30, 40}, {20, 90}, {20, 90}});
  // The second length is shown as 0.00, and the ratio falls back to the text for a missing value
  // instead of dividing by zero.
  EXPECT_EQ(values(*ratio), (std::vector<std::u16string>{u"ids_sheet5=50.00, 0.00", u"ids_fratio=ids_na"}))
      << "a zero second segment leaves no ratio";
  Line2* three = f.Add(kLine2Parallel3, {{0, 0}, {40, 0}, {20, 25}});
  const auto parallel3 = values(*three);
  ASSERT_FALSE(parallel3.empty());
  EXPECT_EQ(parallel3[0], u"ids_sheet9=25.00");
  EXPECT_EQ(parallel3.back(), u"ids_slope=0.00");

  Line2* foot = f.Add(kLine2Vertical3, {{0, 50}, {100, 50}, {40, 10}, {40, 50}});
  ResultSheet points(kSheetPoints);
  foot->FillProperties(points, false);
  ASSERT_EQ(points.pointRows.size(), 4u);
  EXPECT_EQ(points.pointRows[0], (PointRow{u"ids_sheet7.1", {0, 50}}));
  // The fourth point of VERTICAL3 is calculated, not clicked, and has a caption of its own instead
  // of a number.
  EXPECT_EQ(points.pointRows[3], (PointRow{u"ids_foot", {40, 50}}));

  Line2* any = f.Add(kLine2ParallelAny, {{0, 0}, {100, 0}, {50, 2}, {50, 5}, {50, 9}});
  ResultSheet look(kSheetAppearance);
  any->FillProperties(look, false);
  std::vector<std::int32_t> types;
  for (const ResultRow& r : look.typedRows) types.push_back(r.type);
  // All five rows must be offered for PARALLELANY; the order in which they come is not checked.
  for (std::int32_t t : {kRowAuxPenOn, kRowAuxPenWidth, kRowAuxPenColour, kRowAuxPenStyle, kRowCumulative})
    EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << t;
  ResultRow cumulative;
  cumulative.type = kRowCumulative;
  cumulative.value = 1;
  EXPECT_TRUE(any->ApplyProperty(cumulative));
  double mean = 0;
  ASSERT_TRUE(any->GetMeanSegmentLength(mean));
  // Points at 2, 5 and 9 from the base: the mean changes from (2 + 3 + 4) / 3 = 3 to (2 + 5 + 9) /
  // 3.
  EXPECT_NEAR(mean, 16.0 / 3, 1e-12);
  three->ApplyProperty(cumulative);
  EXPECT_EQ(three->options, 0) << "only PARALLELANY measures cumulatively";
  // Point indices count from 0 here, so 4 is one past the last of the four points.
  EXPECT_FALSE(ratio->ApplyPointEdit(4, {1, 1}));
  EXPECT_TRUE(ratio->ApplyPointEdit(3, {60, 90}));
  ASSERT_TRUE(ratio->GetSecondLength(mean));
  // The second segment was the single point (20, 90); with its end at (60, 90) it is 40 long.
  EXPECT_EQ(mean, 40);
}

// The slope row: the perpendicular subtypes show both segments' slopes, the others the first.
TEST(Line2Kind, SlopeRows) {
  // Slopes are positive for lines that rise on screen. As y grows downward, (0, 0) to (30, 40)
  // gives -40 / 30 = -1.33, and (40, 0) to (0, 30) gives 0.75.
  LineFixture f;
  const struct {
    std::int32_t subtype;
    std::vector<IPoint> points;
    // An upright segment has no slope and shows the text for a missing value. VERTICAL3 with just
    // three points has no foot yet, so one slope stands alone there.
    std::u16string slope;
  } table[] = {
      {kLine2Vertical4, {{10, 10}, {50, 10}, {30, 20}, {30, 60}}, u"0.00, ids_na"},
      {kLine2Vertical4, {{0, 0}, {30, 40}, {40, 0}, {0, 30}}, u"-1.33, 0.75"},
      {kLine2Vertical3, {{0, 0}, {0, 40}, {20, 10}, {0, 10}}, u"NA, 0.00"},
      {kLine2Vertical3, {{0, 0}, {30, 40}, {40, 0}}, u"-1.33"},
      {kLine2Parallel2, {{0, 0}, {30, 40}, {0, 30}, {30, 70}}, u"-1.33"},
      {kLine2VerticalAny, {{10, 0}, {10, 40}, {30, 60}}, u"ids_na"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.subtype);
    ResultSheet sheet(kSheetValues);
    f.Add(c.subtype, c.points)->FillProperties(sheet, false);
    // The row is looked up by its caption, so rows added before or after it do not matter.
    const auto row = std::find_if(sheet.textRows.begin(), sheet.textRows.end(),
                                  [](const TextRow& r) { return r.caption == u"ids_slope"; });
    ASSERT_NE(row, sheet.textRows.end());
    EXPECT_EQ(row->value, c.slope);
  }
}

// Scripts see each subtype by its type with its points and values; an unfinished one not at all.
TEST(Line2Kind, ScriptTables) {
  LineFixture f;
  LuaTable pair;
  ASSERT_TRUE(f.Add(kLine2Parallel2, {{10, 10}, {50, 10}, {10, 40}, {50, 40}})->PushLua(pair));
  EXPECT_EQ(*pair.Text("type"), "parallel2");
  EXPECT_EQ(*pair.Number("distance"), 30);
  // Lua tables count from 1, so entry 2 is the length of the second segment.
  EXPECT_EQ(*pair.Table("length")->Number(2), 40);
  EXPECT_EQ(pair.Table("pt")->Entries().size(), 4u);
  LuaTable foot;
  ASSERT_TRUE(f.Add(kLine2Vertical3, {{0, 50}, {100, 50}, {40, 10}, {40, 50}})->PushLua(foot));
  EXPECT_EQ(*foot.Text("type"), "vertical");
  // The foot is a table of its own, so "pt" holds just the three points P0 to P2. Entry 2 of the
  // foot is its y.
  EXPECT_EQ(foot.Table("pt")->Entries().size(), 3u);
  EXPECT_EQ(*foot.Table("foot")->Number(2), 50);
  EXPECT_EQ(*foot.Number("length"), 40);
  LuaTable degree;
  ASSERT_TRUE(f.Add(kLine2ProfileDegree, {{0, 0}, {30, 40}, {0, 90}, {40, 90}})->PushLua(degree));
  EXPECT_DOUBLE_EQ(*degree.Number("profiledegree"), 20);
  LuaTable list;
  ASSERT_TRUE(f.Add(kLine2VerticalAny, {{10, 0}, {10, 100}, {30, 20}, {45, 50}})->PushLua(list));
  EXPECT_EQ(*list.Text("type"), "verticalany");
  // The sum of the two perpendiculars, 20 and 35.
  EXPECT_EQ(*list.Number("distance"), 55);
  EXPECT_EQ(list.Table("pt")->Entries().size(), 4u);
  LuaTable none;
  // Add() marks both of these objects as finished, so it is the missing points that make PushLua
  // refuse: seven of eight here, and a base without any further point below.
  EXPECT_FALSE(f.Add(kLine2Parallel4, {{0, 0}, {100, 0}, {0, 20}, {100, 20}, {0, 60}, {100, 60}, {0, 80}})->PushLua(none));
  EXPECT_FALSE(f.Add(kLine2ParallelAny, {{0, 0}, {100, 0}})->PushLua(none));
}

// A dragged handle keeps the second PARALLEL2 segment parallel to the first.
TEST(Line2Editing, HandlesKeepTheConstraint) {
  LineFixture f;
  Line2* pair = f.Add(kLine2Parallel2, {{10, 10}, {50, 10}, {10, 40}, {50, 40}});
  // Handles count from 1, so handle 4 is P3. The second segment has to stay level through P2, so
  // of (60, 47) just the x is taken and y stays 40.
  ASSERT_TRUE(pair->MoveHandle(4, {60, 47}, 0));
  EXPECT_EQ(pair->points[3], (IPoint{60, 40}));
  Line2* foot = f.Add(kLine2Vertical3, {{0, 50}, {100, 50}, {40, 10}, {40, 50}});
  ASSERT_TRUE(foot->MoveHandle(3, {70, 20}, 0));
  EXPECT_EQ(foot->points[3], (IPoint{70, 50})) << "the foot follows P2";
  // The foot may move only along the base, so (20, 80) lands on (20, 50). P2 shifts by the same 20
  // to the left and keeps its distance of 30.
  ASSERT_TRUE(foot->MoveHandle(4, {20, 80}, 0));
  EXPECT_EQ(foot->points[3], (IPoint{20, 50}));
  EXPECT_EQ(foot->points[2], (IPoint{20, 20})) << "the perpendicular slides with its foot";
  Line2* four = f.Add(kLine2Parallel4, {{0, 0}, {100, 0}, {0, 20}, {100, 20}, {0, 60}, {100, 60}, {0, 80}, {100, 80}});
  ASSERT_TRUE(four->MoveHandle(6, {90, 66}, 0));
  // Handle 6 is P5; its partner P4 lies at y = 60, so the point slides along that level line.
  EXPECT_EQ(four->P(5), (IPoint{90, 60}));
}

// A typed coordinate keeps the subtype's constraint: the point slides along the line through
// its partner, the typed coordinate stays as typed, and on an upright or level line the partner
// follows; VERTICAL3's foot slides along the base and takes P2 with it.
TEST(Line2Editing, TypedPointsKeepTheConstraint) {
  LineFixture f;
  // Both segments have the direction (30, 40). Typing x = 45 for the last point gives y = 30 + 45
  // x 4/3 = 90, and typing y = 50 gives x = (50 - 30) x 3/4 = 15.
  const std::vector<IPoint> slanted{{0, 0}, {30, 40}, {0, 30}, {30, 70}};
  const std::vector<IPoint> right{{10, 10}, {50, 10}, {30, 20}, {30, 60}};
  const std::vector<IPoint> strips{{0, 0}, {100, 0}, {0, 20}, {100, 20}, {0, 60}, {100, 60}, {0, 80}, {100, 80}};
  const struct {
    const char* what;
    std::int32_t subtype;
    std::vector<IPoint> points;
    // Counted from 0, unlike the handles. The typed point differs from the old one in a single
    // coordinate, as an edit of one field does.
    std::int32_t index;
    IPoint typed;
    // All points are compared, so a partner that should not have moved is noticed too. On the
    // slanted base the foot typed at x = 30 gets y = 15; that is a shift of (10, 5), which takes
    // P2 from (10, 30) to (20, 35).
    std::vector<IPoint> after;
  } table[] = {
      {"PARALLEL2 x: y follows on the parallel", kLine2Parallel2, slanted, 3, {45, 70},
       {{0, 0}, {30, 40}, {0, 30}, {45, 90}}},
      {"PARALLEL2 y: x follows on the parallel", kLine2Parallel2, slanted, 3, {30, 50},
       {{0, 0}, {30, 40}, {0, 30}, {15, 50}}},
      {"VERTICAL4 x on an upright second segment moves both its points", kLine2Vertical4, right, 3, {40, 60},
       {{10, 10}, {50, 10}, {40, 20}, {40, 60}}},
      {"VERTICAL4 y on a level first segment moves both its points", kLine2Vertical4, right, 0, {10, 15},
       {{10, 15}, {50, 15}, {30, 20}, {30, 60}}},
      {"VERTICAL3 foot x on a level base takes P2 along", kLine2Vertical3, {{0, 50}, {100, 50}, {40, 10}, {40, 50}}, 3,
       {60, 50}, {{0, 50}, {100, 50}, {60, 10}, {60, 50}}},
      {"VERTICAL3 foot y on a level base stays on the base", kLine2Vertical3, {{0, 50}, {100, 50}, {40, 10}, {40, 50}},
       3, {40, 70}, {{0, 50}, {100, 50}, {40, 10}, {40, 50}}},
      {"VERTICAL3 foot x on a slanted base", kLine2Vertical3, {{0, 0}, {40, 20}, {10, 30}, {20, 10}}, 3, {30, 10},
       {{0, 0}, {40, 20}, {20, 35}, {30, 15}}},
      {"VERTICAL3 P2 moves its foot", kLine2Vertical3, {{0, 50}, {100, 50}, {40, 10}, {40, 50}}, 2, {70, 10},
       {{0, 50}, {100, 50}, {70, 10}, {70, 50}}},
      {"PARALLEL4 x on a level strip", kLine2Parallel4, strips, 5, {90, 60},
       {{0, 0}, {100, 0}, {0, 20}, {100, 20}, {0, 60}, {90, 60}, {0, 80}, {100, 80}}},
      {"PARALLEL4 y on a level strip moves both points", kLine2Parallel4, strips, 5, {100, 65},
       {{0, 0}, {100, 0}, {0, 20}, {100, 20}, {0, 65}, {100, 65}, {0, 80}, {100, 80}}},
      {"PROFILEDEGREE takes the point as typed", kLine2ProfileDegree, slanted, 1, {33, 44},
       {{0, 0}, {33, 44}, {0, 30}, {30, 70}}},
      {"VERTICALANY list point", kLine2VerticalAny, {{10, 0}, {10, 40}, {30, 60}}, 2, {35, 60},
       {{10, 0}, {10, 40}, {35, 60}}},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    Line2* o = f.Add(c.subtype, c.points);
    ASSERT_TRUE(o->ApplyPointEdit(c.index, c.typed));
    // For the fixed subtypes anyPoints is empty and the loop adds P0 onwards; for a list subtype
    // it already holds everything. One comparison then serves both.
    std::vector<IPoint> got = o->anyPoints;
    if (!o->IsList())
      for (std::int32_t i = 0; i < o->pointCount; ++i) got.push_back(o->P(i));
    EXPECT_EQ(got, c.after);
  }
  // The third point of PARALLEL3 is not open to typed coordinates, though its index exists.
  EXPECT_FALSE(f.Add(kLine2Parallel3, {{0, 0}, {40, 0}, {20, 25}})->ApplyPointEdit(2, {30, 25}));
  EXPECT_FALSE(f.Add(kLine2Parallel2, {{0, 0}, {30, 40}, {0, 30}})->ApplyPointEdit(1, {30, 45})) << "unfinished";
}

// Control-dragging handle 5 of a PARALLEL4 turns all four segments parallel to P4P5 (P0, P2 and
// P6 move), always from the points the drag began with.
TEST(Line2Editing, ParallelSetTurnsWithControl) {
  LineFixture f;
  Line2* four = f.Add(kLine2Parallel4, {{0, 0}, {100, 0}, {0, 20}, {100, 20}, {0, 60}, {100, 60}, {0, 80}, {100, 80}});
  // Called once before the moves, as at the start of a drag; both moves below belong to this one
  // drag.
  four->ConstrainHandle(5, kLine2KeyCtrl);
  ASSERT_TRUE(four->MoveHandle(5, {10, 70}, kLine2KeyCtrl));
  // P4 to P5 now runs along (90, -10). The other segments keep their length of 100 and turn about
  // their second points: P0 = (100, 0) - 100 x (90, -10) / 90.55 = (0.61, 11.04), rounded to (1,
  // 11).
  const std::vector<IPoint> turned{{1, 11}, {100, 0}, {1, 31}, {100, 20}, {10, 70}, {100, 60}, {1, 91}, {100, 80}};
  std::vector<IPoint> got;
  for (std::int32_t i = 0; i < 8; ++i) got.push_back(four->P(i));
  EXPECT_EQ(got, turned);
  // The second move returns the handle to its first place. Had the turn started from the rounded
  // points of the first move, the rounding errors would remain and the result would not match.
  ASSERT_TRUE(four->MoveHandle(5, {0, 60}, kLine2KeyCtrl));
  got.clear();
  for (std::int32_t i = 0; i < 8; ++i) got.push_back(four->P(i));
  EXPECT_EQ(got, (std::vector<IPoint>{{0, 0}, {100, 0}, {0, 20}, {100, 20}, {0, 60}, {100, 60}, {0, 80}, {100, 80}}))
      << "back where the drag began";
}

// The auxiliary pen's colour row offers the colour its style settings give the subtype.
TEST(Line2Kind, AuxiliaryColourRowDefault) {
  LineFixture f;
  f.session.defaultRowColour = [](std::int32_t kind, std::int32_t row) -> std::optional<std::uint32_t> {
    if (row == kRowAuxPenColour) return 0xAB0000u + static_cast<std::uint32_t>(kind);
    return std::nullopt;
  };
  Line2* o = f.Add(kLine2Vertical3, {{0, 50}, {100, 50}, {40, 10}, {40, 50}});
  o->logpenx.color = 0x42;
  ResultSheet look(kSheetAppearance);
  o->FillProperties(look, false);
  const auto row = std::find_if(look.typedRows.begin(), look.typedRows.end(),
                                [](const ResultRow& r) { return r.type == kRowAuxPenColour; });
  ASSERT_NE(row, look.typedRows.end());
  // The row's value is the colour the pen has now; its second field is the default on offer.
  EXPECT_EQ(row->value, 0x42);
  // 18 is the kind number passed for VERTICAL3, so the default belongs to the subtype and not to
  // the lines as a whole.
  EXPECT_EQ(row->second, 0xAB0000 + 18);
}

// Layer > Export and Import of a layer with one object of every kind (every line subtype among
// them): every object comes back as it was, and the file written again is the same.
TEST(Line2File, EveryKindSurvivesExportAndImport) {
  LineFixture f;
  RegisterPointKind(f.session);
  RegisterRectKind(f.session);
  RegisterCircleKind(f.session, nullptr);
  RegisterAngleKind(f.session, nullptr);
  RegisterPolyKind(f.session);
  RegisterTextKind(f.session);
  RegisterScalebarKind(f.session, [] { return ScalebarDefaults{}; });
  f.Layer()->AddObject(std::make_unique<Point>(IPoint{5, 6}, 8));
  auto angle = std::make_unique<Angle>(IPoint{10, 50}, false, AngleDefaults{});
  // An angle of three points uses the first three places, as count says; the fourth stays zero.
  angle->pts = {IPoint{10, 50}, IPoint{40, 50}, IPoint{40, 10}, IPoint{}};
  angle->count = 3;
  f.Layer()->AddObject(std::move(angle));
  f.Layer()->AddObject(std::make_unique<Rect>(kRectLine, IRect{1, 2, 30, 40}, RectDefaults{}));
  auto circle = std::make_unique<Circle>(IPoint{50, 50}, kCircle3, InitialCircleStyle(kCircle3));
  // The constructor has set the first point already, so the other two and the count are filled in
  // here.
  circle->pts[1] = {60, 50};
  circle->pts[2] = {50, 60};
  circle->count = 3;
  f.Layer()->AddObject(std::move(circle));
  f.Layer()->AddObject(std::make_unique<Text>(IPoint{20, 20}, TextDefaults{}));
  auto polygon = std::make_unique<Poly>(6);
  polygon->outer = {{10, 10}, {60, 10}, {35, 50}};
  // The corners were written straight into outer, so the fit and the bounds are brought up to date
  // by hand before the polygon goes into the layer.
  polygon->Refit();
  polygon->UpdateBounds();
  f.Layer()->AddObject(std::move(polygon));
  f.Layer()->AddObject(std::make_unique<Scalebar>(IPoint{9, 9}, ScalebarDefaults{}, 0.5, 40));
  // Indexed by the subtype code, so the order of the rows has to follow the codes 0 to 8.
  const std::vector<std::vector<IPoint>> linePoints = {
      {{10, 10}, {50, 10}, {10, 40}, {50, 40}},
      {{10, 10}, {50, 10}, {30, 20}, {30, 60}},
      {{0, 50}, {100, 50}, {40, 10}, {40, 50}},
      {{0, 0}, {100, 0}, {0, 20}, {100, 20}, {0, 60}, {100, 60}, {0, 80}, {100, 80}},
      {{0, 0}, {30, 40}, {0, 90}, {40, 90}},
      {{0, 0}, {30, 40}, {0, 90}, {40, 90}},
      {{0, 0}, {100, 0}, {50, 2}, {50, 5}, {50, 9}},
      {{0, 0}, {40, 0}, {20, 25}},
      {{10, 0}, {10, 100}, {30, 20}, {45, 50}},
  };
  std::vector<Line2*> lines;
  // Subtype 6 is PARALLELANY. It is made cumulative so that a set option has to survive the file
  // as well. The lines are added last, and the comparison below relies on that.
  for (std::int32_t s = 0; s < kLine2SubtypeCount; ++s) lines.push_back(f.Add(s, linePoints[static_cast<std::size_t>(s)], s == 6));
  // Add() has marked the lines already; the objects of the other kinds were built directly and get
  // the flag here.
  for (const auto& o : f.Layer()->Objects()) o->finished = true;

  // The process id in the name keeps test processes running at the same time out of each other's
  // directory.
  const auto dir = std::filesystem::temp_directory_path() / ("line2_msm_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "lines.msm";
  ASSERT_TRUE(ExportMeasurementFile(*f.set, path));
  // A second set on the same session, so the objects read from the file are separate from those
  // written.
  MeasurementSet other(f.session, nullptr, nullptr);
  ASSERT_TRUE(ImportMeasurementFile(other, path));
  ASSERT_EQ(other.Layers().size(), 1u);
  const auto& objects = other.Layers()[0]->Objects();
  // The counts have to agree before the loop below uses one index for both layers.
  ASSERT_EQ(objects.size(), f.Layer()->Objects().size());
  for (std::size_t i = 0; i < objects.size(); ++i)
    EXPECT_EQ(objects[i]->GetMeasureKind(), f.Layer()->Objects()[i]->GetMeasureKind()) << i;
  for (std::size_t s = 0; s < lines.size(); ++s) {
    SCOPED_TRACE(s);
    // The lines are the last objects of the layer, so they are counted from its end.
    const auto* r = dynamic_cast<const Line2*>(objects[objects.size() - lines.size() + s].get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->points, lines[s]->points);
    EXPECT_EQ(r->points2, lines[s]->points2);
    EXPECT_EQ(r->anyPoints, lines[s]->anyPoints);
    EXPECT_EQ(r->options, lines[s]->options);
    double a = 0, b = 0;
    // Both the answer whether there is a distance and the distance itself are compared, exactly
    // and without tolerance, since the coordinates must come back unchanged.
    EXPECT_EQ(r->GetDistance(a), lines[s]->GetDistance(b));
    EXPECT_EQ(a, b);
  }
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as the declaration
  // of a function.
  const Bytes file((std::istreambuf_iterator<char>(in)), {});
  // Catches what the comparisons above do not look at, such as the other kinds' points and styles:
  // anything read back differently would alter the bytes written.
  EXPECT_EQ(MeasurementBlob(other, true), file);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace measuretest
