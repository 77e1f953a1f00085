// The Lua module: LuaJIT's states for the program's scripts, sandboxed and on a budget.
#include "measure/lua/lua_module.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
#include <luajit.h>
}

#include "measure/lua/lua_patterns.h"

namespace lumavist::measure {

namespace {

// Instructions between two looks at the budget.
constexpr int kHookStep = 1000;

struct Budget {
  std::uint64_t instructionsLeft;
  std::uint64_t instructionLimit;
  std::size_t memoryUsed = 0;
  std::size_t memoryLimit;
};

// The budget of the evaluation running on this thread (scripts cannot start another).
thread_local Budget* currentBudget = nullptr;

void* Allocate(void* ud, void* block, std::size_t oldSize, std::size_t newSize) {
  auto* budget = static_cast<Budget*>(ud);
  const std::size_t before = block ? oldSize : 0;
  if (newSize == 0) {
    std::free(block);
    budget->memoryUsed -= before;
    return nullptr;
  }
  if (newSize > before && newSize - before > budget->memoryLimit - budget->memoryUsed) return nullptr;
  void* moved = std::realloc(block, newSize);
  if (moved) budget->memoryUsed = budget->memoryUsed - before + newSize;
  return moved;
}

void CountHook(lua_State* L, lua_Debug*) {
  Budget* budget = currentBudget;
  if (!budget) return;
  if (budget->instructionsLeft > kHookStep) {
    budget->instructionsLeft -= kHookStep;
    return;
  }
  // From now on every instruction fails, so a script that catches the error cannot go on.
  budget->instructionsLeft = 0;
  lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
  char message[96];
  std::snprintf(message, sizeof message, "the script was stopped after %llu instructions; it may loop forever",
                static_cast<unsigned long long>(budget->instructionLimit));
  luaL_error(L, "%s", message);
}

// The string library's matcher counts against the same budget: its backtracking runs in C,
// where the hook never comes.
void ChargePatternSteps(lua_State* L, std::uint32_t steps, const char* function) {
  Budget* budget = currentBudget;
  if (!budget) return;
  if (budget->instructionsLeft > steps) {
    budget->instructionsLeft -= steps;
    return;
  }
  budget->instructionsLeft = 0;
  lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
  char message[192];
  std::snprintf(message, sizeof message,
                "the script was stopped after %llu instructions and matching steps: string.%s took too long to "
                "match its pattern; simplify the pattern or match a shorter text",
                static_cast<unsigned long long>(budget->instructionLimit), function);
  luaL_error(L, "%s", message);
}

// `load` and `loadstring` of the sandbox: source text only, never a binary chunk.
int LoadText(lua_State* L) {
  std::size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  const char* name = luaL_optstring(L, 2, text);
  if (luaL_loadbufferx(L, text, length, name, "t") == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// `string.rep` with its count checked: the library cuts a count to 32 bits, so 2^40 copies
// quietly gave an empty string; a result larger than the script may use is refused.
int CheckedRep(lua_State* L) {
  std::size_t length = 0, separator = 0;
  luaL_checklstring(L, 1, &length);
  const lua_Number count = luaL_checknumber(L, 2);
  if (lua_type(L, 3) == LUA_TSTRING) lua_tolstring(L, 3, &separator);
  if (count >= 1) {
    const double bytes = count * static_cast<double>(length + separator);
    const Budget* budget = currentBudget;
    const double limit = budget ? static_cast<double>(budget->memoryLimit) : 2147483647.0;
    if (count > 2147483647.0 || bytes > limit)
      return luaL_error(L, "string.rep: not enough memory for a result of %.0f bytes, more than a script may use", bytes);
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

void OpenLibrary(lua_State* L, lua_CFunction open, const char* name) {
  lua_pushcfunction(L, open);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}

// Base (without file access or binary chunks), table, string (its matching counted), math
// and bit: no io, os, package, debug, jit or ffi. `newproxy` goes too: finalizers run with
// hooks off, so a looping one could never be stopped.
void OpenSandbox(lua_State* L) {
  OpenLibrary(L, luaopen_base, "");
  OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
  OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
  OpenBoundedPatterns(L, ChargePatternSteps);
  lua_getglobal(L, LUA_STRLIBNAME);
  lua_getfield(L, -1, "rep");
  lua_pushcclosure(L, CheckedRep, 1);
  lua_setfield(L, -2, "rep");
  lua_pop(L, 1);
  OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);
  OpenLibrary(L, luaopen_bit, LUA_BITLIBNAME);
  for (const char* name : {"dofile", "loadfile", "require", "module", "newproxy"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  lua_pushcfunction(L, LoadText);
  lua_setglobal(L, "load");
  lua_pushcfunction(L, LoadText);
  lua_setglobal(L, "loadstring");
}

void PushTable(lua_State* L, const LuaTable& table) {
  lua_createtable(L, 0, static_cast<int>(table.Entries().size()));
  for (const LuaTable::Entry& e : table.Entries()) {
    if (const auto* index = std::get_if<std::int64_t>(&e.key))
      lua_pushnumber(L, static_cast<lua_Number>(*index));
    else {
      const std::string& key = std::get<std::string>(e.key);
      lua_pushlstring(L, key.data(), key.size());
    }
    if (const double* d = std::get_if<double>(&e.value)) {
      lua_pushnumber(L, *d);
    } else if (const std::string* s = std::get_if<std::string>(&e.value)) {
      lua_pushlstring(L, s->data(), s->size());
    } else {
      PushTable(L, *std::get<std::shared_ptr<const LuaTable>>(e.value));
    }
    lua_rawset(L, -3);
  }
}

struct Run {
  const std::string& script;  // NUL-terminated: it is also the chunk name
  const LuaTable* objects;
  std::size_t count;
  const LuaTable* settings;
  LuaResult result;
};

// The steps after the state exists, protected so that running out of memory anywhere ends
// the evaluation instead of the program.
int RunProtected(lua_State* L) {
  auto& run = *static_cast<Run*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  OpenSandbox(L);
  if (luaL_loadbufferx(L, run.script.c_str(), run.script.size(), run.script.c_str(), "t") != 0) return 0;
  if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) return 0;
  lua_settop(L, 0);

  lua_getglobal(L, "main");
  lua_createtable(L, static_cast<int>(run.count), 0);
  int index = 0;
  for (std::size_t i = 0; i < run.count; ++i) {
    PushTable(L, run.objects[i]);
    lua_rawseti(L, -2, ++index);
  }
  PushTable(L, *run.settings);

  if (lua_pcall(L, 2, 1, 0) == 0) {
    switch (lua_type(L, -1)) {
      case LUA_TBOOLEAN: run.result = lua_toboolean(L, -1) != 0; break;
      case LUA_TNUMBER: run.result = static_cast<double>(lua_tonumber(L, -1)); break;
      case LUA_TSTRING:
        if (lua_isnumber(L, -1)) {
          run.result = static_cast<double>(lua_tonumber(L, -1));
        } else {
          std::size_t length = 0;
          const char* text = lua_tolstring(L, -1, &length);
          run.result = std::string(text, length);
        }
        break;
      default: break;
    }
    return 0;
  }
  // An error inside `main` (or calling a `main` that is not a function) shows its message.
  if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    if (length > 0) run.result = std::string(text, length);
  }
  return 0;
}

struct StateCloser {
  void operator()(lua_State* L) const { lua_close(L); }
};

// A state on `budget`'s allocator with the count hook set; interpreted, since compiled
// traces never call the hook.
std::unique_ptr<lua_State, StateCloser> BudgetedState(Budget& budget) {
  std::unique_ptr<lua_State, StateCloser> state(lua_newstate(Allocate, &budget));
  // A build that takes no allocator of ours still gets the instruction budget.
  if (!state) state.reset(luaL_newstate());
  if (!state) return state;
  luaJIT_setmode(state.get(), 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
  lua_sethook(state.get(), CountHook, LUA_MASKCOUNT, kHookStep);
  return state;
}

// Sets the budget of this thread's evaluation for one scope.
struct BudgetScope {
  explicit BudgetScope(Budget* b) { currentBudget = b; }
  ~BudgetScope() { currentBudget = nullptr; }
  BudgetScope(const BudgetScope&) = delete;
  BudgetScope& operator=(const BudgetScope&) = delete;
};

struct CheckRun {
  std::string_view script;
  std::string error;
};

int CheckProtected(lua_State* L) {
  auto& check = *static_cast<CheckRun*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  if (!check.script.empty() && check.script.front() == LUA_SIGNATURE[0]) {
    check.error = "script: compiled Lua chunks are not accepted; store the script's source text";
    return 0;
  }
  if (luaL_loadbufferx(L, check.script.data(), check.script.size(), "=script", "t") != 0 ||
      lua_pcall(L, 0, 0, 0) != 0) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    check.error = text && length > 0 ? std::string(text, length) : std::string("the script failed without a message");
  }
  return 0;
}

LuaResult Evaluate(const LuaTable* objects, std::size_t count, const LuaTable& settings, const std::string& script,
                   const LuaLimits& limits) {
  Budget budget{limits.instructions, limits.instructions, 0, limits.memoryBytes};
  // The budget outlives the state: finalizers run when it closes.
  BudgetScope scope(&budget);
  auto state = BudgetedState(budget);
  if (!state) return {};
  Run run{script, objects, count, &settings, {}};
  lua_cpcall(state.get(), RunProtected, &run);
  return std::move(run.result);
}

std::string Check(std::string_view script, const LuaLimits& limits) {
  Budget budget{limits.instructions, limits.instructions, 0, limits.memoryBytes};
  BudgetScope scope(&budget);
  auto state = BudgetedState(budget);
  if (!state) return "no Lua state could be made to check the script";
  CheckRun check{script, {}};
  if (lua_cpcall(state.get(), CheckProtected, &check) != 0 && check.error.empty())
    check.error = "not enough memory to check the script";
  return check.error;
}

}  // namespace

}  // namespace lumavist::measure

extern "C" __attribute__((visibility("default"))) const lumavist::measure::LuaModuleCalls* llm_calls(
    unsigned version) {
  using namespace lumavist::measure;
  static const LuaModuleCalls calls{kLuaModuleVersion, &Evaluate, &Check};
  return version == kLuaModuleVersion ? &calls : nullptr;
}
