// The commands that make a length unit current. Units 0 to 11 are commands kCmdFirstUnit + j;
// the ids after that block belong to other commands (tool-bar and unit customisation, the
// zoom steps), so units 12 to 23 have a block of their own.
#pragma once

#include <cstdint>
#include <optional>

namespace lumavist::measure {

inline constexpr std::int32_t kCmdFirstUnit = 31162;
inline constexpr std::int32_t kCmdLastUnit = 31173;
inline constexpr std::int32_t kCmdFirstExtraUnit = 31700;
inline constexpr std::int32_t kCmdLastExtraUnit = 31711;
inline constexpr std::int32_t kUnitCommandCount = (kCmdLastUnit - kCmdFirstUnit + 1) + (kCmdLastExtraUnit - kCmdFirstExtraUnit + 1);
// "&Angle Unit...": the measurement options at the angle-unit page.
inline constexpr std::int32_t kCmdAngleUnit = 30233;
// The unit customisation (the length-unit table's editor).
inline constexpr std::int32_t kCmdUnitCustomize = 31175;

// The command of unit `index`; nullopt past the last unit slot.
constexpr std::optional<std::int32_t> UnitCommand(std::int32_t index) {
  constexpr std::int32_t first = kCmdLastUnit - kCmdFirstUnit + 1;
  if (index < 0 || index >= kUnitCommandCount) return std::nullopt;
  return index < first ? kCmdFirstUnit + index : kCmdFirstExtraUnit + (index - first);
}

// The unit index of a unit command; nullopt for any other command.
constexpr std::optional<std::int32_t> UnitFromCommand(std::int32_t command) {
  if (command >= kCmdFirstUnit && command <= kCmdLastUnit) return command - kCmdFirstUnit;
  if (command >= kCmdFirstExtraUnit && command <= kCmdLastExtraUnit)
    return (kCmdLastUnit - kCmdFirstUnit + 1) + command - kCmdFirstExtraUnit;
  return std::nullopt;
}

}  // namespace lumavist::measure
