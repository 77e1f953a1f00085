// Lua's string matching (string.find, string.match, string.gmatch, string.gsub) with the
// matcher's work counted. The library's own matcher runs in C, out of reach of the
// instruction hook, and backtracks without bound: a one-line pattern such as
// ".-.-.-.-x" over a few thousand characters keeps the calling thread busy for hours.
// These forms keep the library's pattern language, results and error texts, and charge
// every step of the matcher to the script's budget.
#pragma once

#include <cstdint>

struct lua_State;

namespace lumavist::measure {

// Called with the steps taken since the last call (at most kPatternStepsPerCharge at a
// time) and the name of the function matching; raises a Lua error, and does not return,
// once the budget is spent.
using PatternStepCharge = void (*)(lua_State* L, std::uint32_t steps, const char* function);
inline constexpr std::uint32_t kPatternStepsPerCharge = 1000;

// Replaces the four functions in the `string` table, which the string metatable also
// serves as methods. The table must be open.
void OpenBoundedPatterns(lua_State* L, PatternStepCharge charge);

}  // namespace lumavist::measure
