// The face of the Lua module (liblumavist_lua.so): LuaJIT with the sandbox, the budgets and
// the counted pattern matcher, in a module of its own so the program starts without LuaJIT.
// Loaded with the first script run or checked (measure/lua/lua_evaluation.cpp). The module is
// built with the program from the same sources, so the face passes the program's own types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "measure/lua_table.h"

namespace lumavist::measure {

// A script is the user's own code, but it also arrives in imported bundles and runs on the
// user-interface thread: a runaway loop is stopped after `instructions` VM instructions and
// string-matching steps together, and an allocation beyond `memoryBytes` fails with Lua's
// "not enough memory".
struct LuaLimits {
  std::uint64_t instructions = 100'000'000;  // about 0.2 s of plain looping
  std::size_t memoryBytes = std::size_t{256} << 20;
};

// The face's version: a module built from other sources is refused.
inline constexpr unsigned kLuaModuleVersion = 1;

struct LuaModuleCalls {
  unsigned version;  // kLuaModuleVersion of the module's build
  // Runs `script` (its text is also its chunk name) and calls its global
  // `main(objects, settings)` with the `count` tables; see EvaluateLuaMeasurement.
  LuaResult (*evaluate)(const LuaTable* objects, std::size_t count, const LuaTable& settings, const std::string& script,
                        const LuaLimits& limits);
  // The stored script's check; see CheckLuaScript.
  std::string (*check)(std::string_view script, const LuaLimits& limits);
};

}  // namespace lumavist::measure

// The module's calls, or null when the caller asks for another version of the face.
extern "C" const lumavist::measure::LuaModuleCalls* llm_calls(unsigned version);
