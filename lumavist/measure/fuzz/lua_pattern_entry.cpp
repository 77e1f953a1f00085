/*
 * Runs one pattern call twice inside a single Lua state, first with the functions
 * OpenBoundedPatterns put in place and then with the library's, and returns text only when the
 * outcomes differ. A static Checker keeps the state and a registry reference to the compiled
 * comparison, so later inputs reuse both. LuaPatternDifference cuts the input into arguments,
 * refills stepsLeft and calls the comparison, while Charge draws on that counter. State and
 * counter are shared without a lock, so calls must come one at a time.
 */
#include "fuzz/lua_pattern_entry.h"

#include <string_view>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "measure/lua/lua_patterns.h"

namespace lumavist::measure::fuzz {

namespace {

// Steps one input may take: the library's matcher takes about as many, so it ends too.
constexpr std::uint32_t kStepBudget = 200'000;
std::uint32_t stepsLeft = 0;

// The error unwinds to the pcall in the script. A charge equal to the remainder is refused too:
// with 5 steps left, 4 passes and 5 raises. The counter then stays at zero, so further charges for
// the same input also fail.
void Charge(lua_State* L, std::uint32_t steps, const char*) {
  if (stepsLeft > steps) {
    stepsLeft -= steps;
    return;
  }
  stepsLeft = 0;
  luaL_error(L, "%s", "budget spent");
}

// Runs one function of one library on the arguments and describes the outcome as text.
constexpr char kCompare[] = R"(
local native, counted = ...
local function describe(ok, ...)
  local t = {tostring(ok)}
  for i = 1, select('#', ...) do t[#t + 1] = tostring((select(i, ...))) end
  return table.concat(t, '\1')
end
local function run(lib, which, s, p, r, init)
  if which == 'gmatch' then
    return describe(pcall(function()
      local out, n = {}, 0
      for a, b, c in lib.gmatch(s, p) do
        n = n + 1
        out[n] = tostring(a) .. '\2' .. tostring(b) .. '\2' .. tostring(c)
        if n == 50 then break end
      end
      return table.concat(out, '\3')
    end))
  elseif which == 'gsub' then
    return describe(pcall(lib.gsub, s, p, r))
  elseif which == 'find' and r ~= '' then  -- a replacement asks find for a plain search
    return describe(pcall(lib.find, s, p, init, true))
  end
  return describe(pcall(lib[which], s, p, init))
end
return function(which, s, p, r, init)
  local mine = run(counted, which, s, p, r, init)
  -- The library's find: the counted one would charge this search to the spent budget.
  if native.find(mine, 'budget spent', 1, true) then return '' end
  local theirs = run(native, which, s, p, r, init)
  if mine == theirs then return '' end
  return 'counted: ' .. mine .. '\nlibrary: ' .. theirs
end
)";

struct Checker {
  lua_State* L = nullptr;
  // Still LUA_NOREF when the constructor returned early; LuaPatternDifference tests this before it
  // uses the state.
  int compare = LUA_NOREF;

  Checker() {
    L = luaL_newstate();
    luaL_openlibs(L);
    // The library's own functions, kept before the counted ones take their places.
    lua_newtable(L);
    lua_getglobal(L, "string");
    for (const char* name : {"find", "match", "gmatch", "gsub"}) {
      lua_getfield(L, -1, name);
      lua_setfield(L, -3, name);
    }
    lua_pop(L, 1);
    OpenBoundedPatterns(L, Charge);
    if (luaL_loadbuffer(L, kCompare, sizeof kCompare - 1, "compare") != 0) return;
    // Moves the chunk below the saved table, so it receives the library's functions as `native`
    // and the current string table as `counted`.
    lua_insert(L, -2);
    lua_getglobal(L, "string");
    if (lua_pcall(L, 2, 1, 0) != 0) return;
    compare = luaL_ref(L, LUA_REGISTRYINDEX);
  }
};

}  // namespace

std::string LuaPatternDifference(const std::uint8_t* data, std::size_t size) {
  static Checker checker;
  if (checker.compare == LUA_NOREF) return "the comparison did not load";
  if (size == 0) return {};
  static constexpr const char* kFunctions[] = {"find", "match", "gmatch", "gsub"};
  // A first byte of 97 gives 97 & 3 = 1, match, and 97 >> 2 = 24, so init is 0 and nil is passed.
  const char* which = kFunctions[data[0] & 3];
  const int init = static_cast<int>(data[0] >> 2) - 24;  // -24 .. 39, 0 meaning the default
  std::string_view parts[3];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // The third part takes all that is left, further 0xFF bytes included, and a missing separator
  // leaves the later parts empty.
  for (int i = 0; i < 3; ++i) {
    const std::size_t cut = i < 2 ? rest.find('\xFF') : std::string_view::npos;
    parts[i] = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  lua_State* L = checker.L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, checker.compare);
  lua_pushstring(L, which);
  lua_pushlstring(L, parts[1].data(), parts[1].size());  // subject
  lua_pushlstring(L, parts[0].data(), parts[0].size());  // pattern
  lua_pushlstring(L, parts[2].data(), parts[2].size());  // replacement
  if (init == 0)
    lua_pushnil(L);
  else
    lua_pushinteger(L, init);
  stepsLeft = kStepBudget;
  std::string difference;
  if (lua_pcall(L, 5, 1, 0) != 0) {
    difference = std::string("the comparison failed: ") + lua_tostring(L, -1);
  } else {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    difference.assign(text, length);
  }
  // The text was copied above, because clearing the stack lets the collector free the Lua string.
  lua_settop(L, 0);
  lua_gc(L, LUA_GCSTEP, 0);
  return difference;
}

}  // namespace lumavist::measure::fuzz
