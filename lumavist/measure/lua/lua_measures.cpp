/*
 * Answers the session's requests for user measurement values by running Lua scripts. A key
 * together with the object's kind or the group's type selects a registered entry, and the entry's
 * id selects the definition with the same guid. That definition's code runs with the current unit,
 * and its result is formatted by the definition's value type.
 */
#include "measure/lua/lua_measures.h"

#include "measure/measurement.h"
#include "measure/measurement_set.h"
#include "platform/utf16.h"

namespace lumavist::measure {

namespace {

const UserMeasure* Definition(const MeasureState& state, const UserMeasureEntry& entry) {
  for (const UserMeasure& m : state.definitions.measures)
    if (m.guid == entry.id) return &m;
  return nullptr;
}

// The first registered measurement filed under `key` that `accepts`, with its definition.
template <typename Accept>
const UserMeasure* FindDefinition(const MeasureState& state, const std::string& key, Accept accepts) {
  if (!state.session.userMeasures) return nullptr;
  // The first accepted entry decides: if its definition is missing the answer is null, and later
  // entries are not tried.
  for (const UserMeasureEntry& e : *state.session.userMeasures)
    if (e.key == key && accepts(e)) return Definition(state, e);
  return nullptr;
}

// Keeps the plain number beside the text only when the result holds a double. A script returning
// the string "12" also counts, because the module hands numeric strings back as numbers.
UserValue ToUserValue(const MeasureState& state, const LuaResult& result, std::int32_t valueType) {
  const auto* number = std::get_if<double>(&result);
  return UserValue(platform::Utf16ToUtf8(FormatAnyValue(result, valueType, state)),
                   number ? std::optional<double>(*number) : std::nullopt);
}

}  // namespace

LuaUnit CurrentLuaUnit(const MeasureState& state) {
  const std::int32_t slot = state.units.current;
  // A slot outside the table gives the default unit, with no abbreviation and ratio -1, which
  // scripts read as the pixel.
  if (slot < 0 || slot >= UnitCount(state.units)) return {};
  const LengthUnit& unit = state.units.units[static_cast<std::size_t>(slot)];
  return {UnitSymbol(unit).utf8_string(), unit.ratio};
}

std::optional<UserValue> EvaluateObjectMeasure(MeasureState& state, Mobj& object, const std::string& key) {
  const std::int32_t kind = object.GetMeasureKind();
  const UserMeasure* m =
      FindDefinition(state, key, [kind](const UserMeasureEntry& e) { return !e.objectType && e.kind == kind; });
  if (!m) return std::nullopt;
  // A single object travels as a list of one, so `main` receives the same shape of argument as for
  // a group.
  Mobj* const one[] = {&object};
  return ToUserValue(state, EvaluateLuaMeasurement(one, m->code, CurrentLuaUnit(state)), m->valueType);
}

std::optional<UserValue> EvaluateGroupMeasure(MeasureState& state, ObjectGroup& group, const std::string& key) {
  if (group.members.empty() || !group.type) return std::nullopt;
  const UserMeasure* m =
      FindDefinition(state, key, [&group](const UserMeasureEntry& e) { return e.objectType == group.type; });
  if (!m) return std::nullopt;
  return ToUserValue(state, EvaluateLuaMeasurement(group.members, m->code, CurrentLuaUnit(state)), m->valueType);
}

std::optional<std::string> EvaluateRowMeasure(MeasureState& state, std::span<Mobj* const> objects,
                                              const UserMeasureEntry& measure) {
  const UserMeasure* m = Definition(state, measure);
  // The caller has already chosen the entry, so there is no search by key, and only the text is
  // returned.
  if (!m || objects.empty()) return std::nullopt;
  return ToUserValue(state, EvaluateLuaMeasurement(objects, m->code, CurrentLuaUnit(state)), m->valueType).text;
}

// The callbacks hold `state` by reference and are stored in its own session, so `state` must stay
// at the same address for as long as they can be called.
void ConnectLuaMeasures(MeasureState& state) {
  MeasureSession& s = state.session;
  s.evaluateMeasure = [&state](Mobj& o, const std::string& key) { return EvaluateObjectMeasure(state, o, key); };
  s.evaluateGroupMeasure = [&state](ObjectGroup& g, const std::string& key) {
    return EvaluateGroupMeasure(state, g, key);
  };
  s.evaluateRowMeasure = [&state](std::span<Mobj* const> objects, const UserMeasureEntry& e) {
    return EvaluateRowMeasure(state, objects, e);
  };
}

}  // namespace lumavist::measure
