// One evaluation of a user measurement's script: a fresh Lua state, sandboxed, given the
// objects' tables and the calibration settings; what the script's `main` returns comes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "measure/unit_suffixes.h"

namespace lumavist::measure {

class Mobj;

// The current length unit as scripts see it.
struct LuaUnit {
  std::string abbreviation;
  double ratio = -1;  // units per metre; not positive for the pixel
};

// A script is the user's own code, but it also arrives in imported bundles and runs on the
// user-interface thread: a runaway loop is stopped after `instructions` VM instructions and
// string-matching steps together, and an allocation beyond `memoryBytes` fails with Lua's
// "not enough memory".
struct LuaLimits {
  std::uint64_t instructions = 100'000'000;  // about 0.2 s of plain looping
  std::size_t memoryBytes = std::size_t{256} << 20;
};

// Runs `script` (text up to its first NUL; the text is also its chunk name) and calls its
// global `main(objects, settings)`. Nothing when the script does not load or its top level
// fails, when an object cannot be passed, or when `main` returns nil, a table or a function;
// an error inside `main` (a missing `main`, a stopped runaway) comes back as its message text.
// `objects` must not be empty.
LuaResult EvaluateLuaMeasurement(std::span<Mobj* const> objects, std::string_view script, const LuaUnit& unit,
                                 const LuaLimits& limits = {});

// The check a script passes before it is stored: loaded as source text (never a binary
// chunk) and its top level run once in a state without any library, within `limits`. The
// error text, which names the line ("script:3: ..."), or empty when the script passed.
std::string CheckLuaScript(std::string_view script, const LuaLimits& limits = {});

}  // namespace lumavist::measure
