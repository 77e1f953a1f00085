// The commands that make a length unit current: unit j is command kCmdFirstUnit + j.
// The block ends at kCmdLastUnit, so units past index 11 have no command.
#pragma once

#include <cstdint>

namespace lumavist::measure {

inline constexpr std::int32_t kCmdFirstUnit = 31162;
inline constexpr std::int32_t kCmdLastUnit = 31173;
// "&Angle Unit...": the measurement options at the angle-unit page.
inline constexpr std::int32_t kCmdAngleUnit = 30233;

}  // namespace lumavist::measure
