// What a measurement script sees of one object: a tree of numbers, texts and nested tables
// that the Lua evaluation copies into the script's state. Kinds describe themselves here
// without knowing the runtime, so their descriptions are tested without one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "measure/geometry.h"

namespace lumavist::measure {

class Mobj;

// What a user measurement's script returned: nothing, a number, a truth value or (8-bit) text.
using LuaResult = std::variant<std::monostate, double, bool, std::string>;

class LuaTable {
 public:
  // Array indices count from 1, as in the script.
  using Key = std::variant<std::int64_t, std::string>;
  using Value = std::variant<double, std::string, std::shared_ptr<const LuaTable>>;
  struct Entry {
    Key key;
    Value value;
  };

  // Each replaces an entry of the same key.
  LuaTable& Set(Key key, double value);
  LuaTable& Set(Key key, std::string value);
  LuaTable& Set(Key key, LuaTable value);

  const Value* Find(const Key& key) const;
  // Shortcuts for readers: the number, text or table under `key`, if it is one.
  std::optional<double> Number(const Key& key) const;
  const std::string* Text(const Key& key) const;
  const LuaTable* Table(const Key& key) const;
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  LuaTable& Put(Key key, Value value);
  std::vector<Entry> entries_;
};

// {x = ..., y = ...} in whole pixels.
LuaTable LuaPoint(const IPoint& p);
// {a, b}.
LuaTable LuaPair(double a, double b);
LuaTable LuaPair(LuaTable a, LuaTable b);
// {p1, p2, ...} of LuaPoint.
LuaTable LuaPointList(std::span<const IPoint> points);

// The measured-value entries a kind lists in its table, each set only when the object's
// value operation gives a value.
enum LuaValueEntry : std::uint32_t {
  kLuaArea = 1u << 0,          // "area"
  kLuaAreaPair = 1u << 1,      // "area" = {a, b}
  kLuaLength = 1u << 2,        // "length"
  kLuaLengthPair = 1u << 3,    // "length" = {length, second length}, both needed
  kLuaRadiusPair = 1u << 4,    // "radius" = {a, b}
  kLuaCentre = 1u << 5,        // "center" = {x, y} in units
  kLuaAngle = 1u << 6,         // "angle", radians
  kLuaDistance = 1u << 7,      // "distance"
  kLuaEccentricity = 1u << 8,  // "eccentricity"
  kLuaHollowness = 1u << 9,    // "hollowness" = 100 * smaller / larger area
  kLuaSegments = 1u << 10,     // "segmentlength" {...} with holes, "lengthdeviation"
  kLuaAngles = 1u << 11,       // "segmentangle" {...} with holes, "angledeviation"
};
void AddLuaValueEntries(const Mobj& object, LuaTable& table, std::uint32_t entries);

}  // namespace lumavist::measure
