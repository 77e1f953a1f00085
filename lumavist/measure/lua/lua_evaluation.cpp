/*
 * Runs a user measurement's script through the function table of a separately loaded module. The
 * objects become Lua tables first, then the unit and the calibration settings are gathered, and
 * the module is asked for its calls last. An empty object list, or one with an object that cannot
 * be passed, therefore gives an empty result without needing the module.
 */
#include "measure/lua/lua_evaluation.h"

#include <map>
#include <optional>
#include <vector>

#include "measure/lua_table.h"
#include "measure/measurement_set.h"
#include "measure/mobj.h"
#include "measure/panes/measure_table.h"

namespace lumavist::measure {

LuaModule::LuaModule(std::string name)
    : CallTableModule(std::move(name), "llm_calls", kLuaModuleVersion, "Running measurement scripts") {}

const LuaModule& TheLuaModule() {
  static const LuaModule module;
  return module;
}

namespace {

// The tables of the objects in order; nothing when one cannot be passed.
std::optional<std::vector<LuaTable>> ObjectTables(std::span<Mobj* const> objects) {
  std::vector<LuaTable> tables;
  // Row items are collected once per layer and reused for its other objects.
  std::map<const CLayer*, std::vector<ListRowItem>> rowsByLayer;
  for (Mobj* o : objects) {
    LuaTable t;
    if (!o || !o->PushLua(t)) return std::nullopt;
    const CLayer* layer = o->layer;
    if (layer && layer->Owner()) {
      auto it = rowsByLayer.find(layer);
      if (it == rowsByLayer.end())
        it = rowsByLayer.emplace(layer, CollectRowItems(*layer, layer->Owner()->Session().showSubobj)).first;
      const std::int32_t row = RowForObjectIndex(*layer, it->second, layer->IndexOf(o));
      // "group" is the object's row in its layer's list; an object without a row gets no such
      // field.
      if (row >= 0) t.Set("group", double(row));
    }
    tables.push_back(std::move(t));
  }
  return tables;
}

}  // namespace

LuaResult EvaluateLuaMeasurement(std::span<Mobj* const> objects, std::string_view script, const LuaUnit& unit,
                                 const LuaLimits& limits, const LuaModule& module) {
  if (objects.empty()) return {};
  auto tables = ObjectTables(objects);
  if (!tables) return {};

  LuaTable settings;
  settings.Set("unitabbr", unit.abbreviation).Set("unitratio", unit.ratio);
  // The resolution of the first object's set stands for all objects; it is 0 when that object has
  // no set.
  const MeasurementSet* set = objects.front()->Set();
  settings.Set("resolution", set ? set->Resolution() : 0.0);

  const LuaModuleCalls* lua = module.Calls();
  // Without the module the cell shows why, as it shows a script's own error.
  if (!lua) return module.Error();
  // Without a NUL, find returns npos and substr keeps the whole script.
  return lua->evaluate(tables->data(), tables->size(), settings, std::string(script.substr(0, script.find('\0'))),
                       limits);
}

std::string CheckLuaScript(std::string_view script, const LuaLimits& limits, const LuaModule& module) {
  const LuaModuleCalls* lua = module.Calls();
  return lua ? lua->check(script, limits) : module.Error();
}

}  // namespace lumavist::measure
