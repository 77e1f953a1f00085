// One evaluation of a user measurement's script: a fresh Lua state, sandboxed, given the
// objects' tables and the calibration settings; what the script's `main` returns comes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "measure/lua/lua_module.h"
#include "measure/unit_suffixes.h"
#include "platform/call_table_module.h"

namespace lumavist::measure {

class Mobj;

// The current length unit as scripts see it.
struct LuaUnit {
  std::string abbreviation;
  double ratio = -1;  // units per metre; not positive for the pixel
};

// The module's name as the program looks it up.
inline constexpr const char* kLuaModuleName = "lumavist_lua.dll";

// LuaJIT comes from a module loaded with the first script run or checked
// (liblumavist_lua.so), so the program starts without it.
class LuaModule : public platform::CallTableModule<LuaModuleCalls> {
 public:
  explicit LuaModule(std::string name = kLuaModuleName);
};

// The program's module, by its own name.
const LuaModule& TheLuaModule();

// Runs `script` (text up to its first NUL; the text is also its chunk name) and calls its
// global `main(objects, settings)`. Nothing when the script does not load or its top level
// fails, when an object cannot be passed, or when `main` returns nil, a table or a function;
// an error inside `main` (a missing `main`, a stopped runaway) comes back as its message text.
// `objects` must not be empty. Without the module, the sentence that names it.
LuaResult EvaluateLuaMeasurement(std::span<Mobj* const> objects, std::string_view script, const LuaUnit& unit,
                                 const LuaLimits& limits = {}, const LuaModule& module = TheLuaModule());

// The check a script passes before it is stored: loaded as source text (never a binary
// chunk) and its top level run once in a state without any library, within `limits`. The
// error text, which names the line ("script:3: ..."), or empty when the script passed;
// without the module, the sentence that names it.
std::string CheckLuaScript(std::string_view script, const LuaLimits& limits = {},
                           const LuaModule& module = TheLuaModule());

}  // namespace lumavist::measure
