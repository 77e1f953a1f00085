// The debugger output: a line sink to stderr, off unless asked for, either by the
// process (SetDebugOutputEnabled) or by the environment variable VONDRA_DEBUG_OUTPUT=1.
#pragma once

#include <string_view>

namespace platform {

bool DebugOutputEnabled();
void SetDebugOutputEnabled(bool on);
// Writes `line` as is (callers add the newline), atomically with respect to other lines.
void OutputDebugString(std::string_view line);

}  // namespace platform
