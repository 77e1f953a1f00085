/*
 * Builds the tree of values that describes an object to a script. Every Set goes through Put,
 * which keeps keys unique in a plain vector, and the typed readers go through Find. The free
 * functions assemble points, pairs and lists from Set, and AddLuaValueEntries uses them to add the
 * measured values chosen by a bit mask.
 */
#include "measure/lua_table.h"

#include <algorithm>

#include "measure/mobj.h"

namespace lumavist::measure {

// A replaced entry keeps its place, so Entries() lists keys in the order they were first set.
LuaTable& LuaTable::Put(Key key, Value value) {
  for (Entry& e : entries_)
    if (e.key == key) {
      e.value = std::move(value);
      return *this;
    }
  entries_.push_back({std::move(key), std::move(value)});
  return *this;
}

LuaTable& LuaTable::Set(Key key, double value) { return Put(std::move(key), value); }
LuaTable& LuaTable::Set(Key key, std::string value) { return Put(std::move(key), std::move(value)); }
LuaTable& LuaTable::Set(Key key, LuaTable value) {
  // The nested table is frozen behind a shared pointer, so copies of the outer table share it.
  return Put(std::move(key), std::make_shared<const LuaTable>(std::move(value)));
}

// The pointer refers into the vector, so a later Set that adds an entry may leave it dangling.
const LuaTable::Value* LuaTable::Find(const Key& key) const {
  for (const Entry& e : entries_)
    if (e.key == key) return &e.value;
  return nullptr;
}

std::optional<double> LuaTable::Number(const Key& key) const {
  const Value* v = Find(key);
  // A missing key and a value of another type both give an empty result.
  if (const double* d = v ? std::get_if<double>(v) : nullptr) return *d;
  return std::nullopt;
}

const std::string* LuaTable::Text(const Key& key) const {
  const Value* v = Find(key);
  return v ? std::get_if<std::string>(v) : nullptr;
}

const LuaTable* LuaTable::Table(const Key& key) const {
  const Value* v = Find(key);
  const auto* t = v ? std::get_if<std::shared_ptr<const LuaTable>>(v) : nullptr;
  return t ? t->get() : nullptr;
}

LuaTable LuaPoint(const IPoint& p) {
  LuaTable t;
  t.Set("x", double(p.x)).Set("y", double(p.y));
  return t;
}

LuaTable LuaPair(double a, double b) {
  LuaTable t;
  t.Set(1, a).Set(2, b);
  return t;
}

LuaTable LuaPair(LuaTable a, LuaTable b) {
  LuaTable t;
  t.Set(1, std::move(a)).Set(2, std::move(b));
  return t;
}

LuaTable LuaPointList(std::span<const IPoint> points) {
  LuaTable t;
  std::int64_t i = 0;
  // Incremented before use, so the first point gets key 1.
  for (const IPoint& p : points) t.Set(++i, LuaPoint(p));
  return t;
}

namespace {

// Entry i + 1 for each index whose value exists; a missing one leaves its place empty.
template <typename Get>
LuaTable IndexedValues(std::uint32_t count, Get get) {
  LuaTable t;
  for (std::uint32_t i = 0; i < count; ++i) {
    double v = 0;
    if (get(i, v)) t.Set(std::int64_t{i} + 1, v);
  }
  return t;
}

}  // namespace

void AddLuaValueEntries(const Mobj& o, LuaTable& t, std::uint32_t entries) {
  // Scratch values shared by the tests below; each is read only after a getter in the same
  // condition has succeeded.
  double a = 0, b = 0;
  if ((entries & kLuaArea) && o.GetArea(a)) t.Set("area", a);
  // Uses the same key as the single area, so the pair replaces it if both bits are set and both
  // values exist.
  if ((entries & kLuaAreaPair) && o.GetAreaPair(a, b)) t.Set("area", LuaPair(a, b));
  if ((entries & kLuaLength) && o.GetLength(a)) t.Set("length", a);
  if ((entries & kLuaLengthPair) && o.GetLength(a) && o.GetSecondLength(b)) t.Set("length", LuaPair(a, b));
  if ((entries & kLuaRadiusPair) && o.GetRadiusPair(a, b)) t.Set("radius", LuaPair(a, b));
  if (DPoint c; (entries & kLuaCentre) && o.GetCenter(c)) t.Set("center", LuaPair(c.x, c.y));
  if ((entries & kLuaAngle) && o.GetAngle(a)) t.Set("angle", a);
  if ((entries & kLuaDistance) && o.GetDistance(a)) t.Set("distance", a);
  if ((entries & kLuaEccentricity) && o.GetEccentricity(a)) t.Set("eccentricity", a);
  // No guard against a zero area: the script sees what the division gives.
  if ((entries & kLuaHollowness) && o.GetAreaPair(a, b)) t.Set("hollowness", 100 * std::min(a, b) / std::max(a, b));
  // The list is set even when it is empty; the deviation is added only if the object has one.
  if (entries & kLuaSegments) {
    t.Set("segmentlength", IndexedValues(o.GetSegmentCount(), [&o](std::uint32_t i, double& v) {
            return o.GetSegmentLength(static_cast<std::int32_t>(i), v);
          }));
    if (o.GetSegmentLengthStdDev(a)) t.Set("lengthdeviation", a);
  }
  if (entries & kLuaAngles) {
    t.Set("segmentangle", IndexedValues(o.GetVertexAngleCount(),
                                        [&o](std::uint32_t i, double& v) { return o.GetVertexAngle(i, v); }));
    if (o.GetSegmentAngleStdDev(a)) t.Set("angledeviation", a);
  }
}

}  // namespace lumavist::measure
