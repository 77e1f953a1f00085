// The tables objects give measurement scripts: the value entries a kind lists, present only
// when the object has the value, with array holes kept in place.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "measure/lua_table.h"
#include "measure/point.h"
#include "measure_fixtures.h"

namespace measuretest {
namespace {

// Answers a chosen subset of the value getters with fixed numbers, so each table entry the first
// test expects can be worked out by hand. Whatever is not overridden here falls back to TailKind.
class Values : public TailKind {
 public:
  Values() : TailKind(6) { finished = true; }
  bool GetAreaPair(double& a, double& b) const override {
    a = 4, b = 6;
    return true;
  }
  bool GetLength(double& v) const override {
    v = 3;
    return true;
  }
  bool GetCenter(DPoint& p) const override {
    p = {1.5, 2};
    return true;
  }
  std::uint32_t GetSegmentCount() const override { return 3; }
  // The index is zero-based and the middle segment fails without writing v: 0 gives 1.0, 1 gives
  // nothing, 2 gives 3.0. In the Lua table these land at keys 1 and 3.
  bool GetSegmentLength(std::int32_t i, double& v) const override {
    if (i == 1) return false;
    v = i + 1.0;
    return true;
  }
  std::uint32_t GetVertexAngleCount() const override { return 2; }
  bool GetVertexAngle(std::uint32_t i, double& v) const override {
    v = 0.5 * (i + 1);
    return true;
  }
};

// Keeps the order of Entries() and skips keys that are not integers, so the comparisons below
// check order as well as presence.
std::vector<std::int64_t> Indices(const LuaTable& t) {
  std::vector<std::int64_t> out;
  for (const auto& e : t.Entries())
    if (const auto* i = std::get_if<std::int64_t>(&e.key)) out.push_back(*i);
  return out;
}

TEST(LuaObjectTables, ValueEntriesOnlyWhereTheObjectHasThem) {
  Values o;
  LuaTable t;
  AddLuaValueEntries(o, t,
                     kLuaAreaPair | kLuaHollowness | kLuaLengthPair | kLuaCentre | kLuaSegments | kLuaAngles |
                         kLuaDistance | kLuaArea);
  // ASSERT stops the test on null, because the next lines dereference the nested table.
  ASSERT_NE(t.Table("area"), nullptr) << "the pair, not a single area the object lacks";
  EXPECT_EQ(t.Table("area")->Number(1), 4.0);
  EXPECT_EQ(t.Table("area")->Number(2), 6.0);
  // The first area as a percentage of the second: 4 of 6 is about 66.67.
  EXPECT_DOUBLE_EQ(*t.Number("hollowness"), 100.0 * 4 / 6);
  EXPECT_EQ(t.Find("length"), nullptr) << "a length pair needs the second length too";
  EXPECT_EQ(t.Find("distance"), nullptr);
  ASSERT_NE(t.Table("center"), nullptr);
  EXPECT_EQ(t.Table("center")->Number(1), 1.5);
  const LuaTable* segments = t.Table("segmentlength");
  ASSERT_NE(segments, nullptr);
  EXPECT_EQ(Indices(*segments), (std::vector<std::int64_t>{1, 3})) << "the missing second keeps its place";
  EXPECT_EQ(segments->Number(3), 3.0);
  double deviation = 0;
  EXPECT_FALSE(o.GetSegmentLengthStdDev(deviation));
  EXPECT_EQ(t.Find("lengthdeviation"), nullptr) << "no spread over a missing length";
  EXPECT_EQ(Indices(*t.Table("segmentangle")), (std::vector<std::int64_t>{1, 2}));
  // Sample deviation, dividing by n - 1: angles 0.5 and 1.0 have mean 0.75, the squared
  // differences sum to 0.125, and n - 1 is 1. Dividing by n would give 0.25 instead.
  EXPECT_DOUBLE_EQ(*t.Number("angledeviation"), std::sqrt(0.125));

  LuaTable single;
  AddLuaValueEntries(o, single, kLuaLength);
  EXPECT_EQ(single.Number("length"), 3.0);
  // Setting an existing key replaces its value even when the type changes from number to string,
  // so the entry count stays at one.
  single.Set("length", std::string("replaced"));
  EXPECT_EQ(single.Entries().size(), 1u);
  EXPECT_EQ(*single.Text("length"), "replaced");
}

TEST(LuaObjectTables, PointGivesNameTypeAndItsPosition) {
  Point p({7, 9}, 4);
  const std::u16string name = u"P\u00fc";
  std::copy(name.begin(), name.end(), p.name.begin());
  LuaTable t;
  ASSERT_TRUE(p.PushLua(t));
  // The name is held as UTF-16 and handed to Lua as UTF-8, where U+00FC takes two bytes, C3 BC.
  EXPECT_EQ(*t.Text("name"), "P\xC3\xBC");
  EXPECT_EQ(*t.Text("type"), "point");
  const LuaTable* pt = t.Table("pt");
  ASSERT_NE(pt, nullptr);
  // The position is a list holding one point, so x and y sit one level down, under key 1.
  ASSERT_EQ(Indices(*pt), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(pt->Table(1)->Number("x"), 7.0);
  EXPECT_EQ(pt->Table(1)->Number("y"), 9.0);
  EXPECT_EQ(t.Find("group"), nullptr) << "the evaluation adds the group row";
}

}  // namespace
}  // namespace measuretest
