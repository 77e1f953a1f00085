// The user measurements of the measurement state, computed: the list, the labels and the
// property rows ask the session for a value, and these answers run the definition's script.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "measure/lua/lua_evaluation.h"

namespace lumavist::measure {

class MeasureState;
class Mobj;
struct ObjectGroup;
struct UserMeasureEntry;
struct UserValue;

// The current length unit of the state as scripts see it.
LuaUnit CurrentLuaUnit(const MeasureState& state);

// Each runs the script of the first registered measurement filed under `key` for the
// object's kind (or the group's type), or of `measure` for a statistic row's objects; the
// text is formatted as the cell shows it. Nothing when no such measurement is defined.
std::optional<UserValue> EvaluateObjectMeasure(MeasureState& state, Mobj& object, const std::string& key);
std::optional<UserValue> EvaluateGroupMeasure(MeasureState& state, ObjectGroup& group, const std::string& key);
std::optional<std::string> EvaluateRowMeasure(MeasureState& state, std::span<Mobj* const> objects,
                                              const UserMeasureEntry& measure);

// Points the session's evaluation seams at the three above.
void ConnectLuaMeasures(MeasureState& state);

}  // namespace lumavist::measure
