// A user measurement's cost: a fresh sandboxed state per evaluation (one object, and a
// statistic row over 1,000 objects) against one LuaJIT state kept and its `main` called again.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "measure/lua/lua_evaluation.h"
#include "measure/point.h"

namespace {

using namespace lumavist::measure;

constexpr const char* kScript =
    "function main(o, s) local sum = 0 for i = 1, #o do sum = sum + o[i].pt[1].x end return sum / #o end";

std::vector<std::unique_ptr<Point>> Points(int n) {
  std::vector<std::unique_ptr<Point>> points;
  for (int i = 0; i < n; ++i) points.push_back(std::make_unique<Point>(IPoint{i, i}, 4));
  return points;
}

void BM_FreshState(benchmark::State& state) {
  auto points = Points(static_cast<int>(state.range(0)));
  std::vector<Mobj*> objects;
  for (auto& p : points) objects.push_back(p.get());
  const LuaUnit unit{"px", -1};
  for (auto _ : state) benchmark::DoNotOptimize(EvaluateLuaMeasurement(objects, kScript, unit));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FreshState)->Arg(1)->Arg(1000);

// The peer: one state, the chunk loaded once, the same tables built on every call.
void BM_KeptState(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaL_dostring(L, kScript);
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    lua_getglobal(L, "main");
    lua_createtable(L, n, 0);
    for (int i = 0; i < n; ++i) {
      lua_createtable(L, 0, 3);
      lua_pushstring(L, "point");
      lua_setfield(L, -2, "type");
      lua_createtable(L, 1, 0);
      lua_createtable(L, 0, 2);
      lua_pushnumber(L, i);
      lua_setfield(L, -2, "x");
      lua_pushnumber(L, i);
      lua_setfield(L, -2, "y");
      lua_rawseti(L, -2, 1);
      lua_setfield(L, -2, "pt");
      lua_rawseti(L, -2, i + 1);
    }
    lua_createtable(L, 0, 3);
    lua_pcall(L, 2, 1, 0);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  lua_close(L);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KeptState)->Arg(1)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
