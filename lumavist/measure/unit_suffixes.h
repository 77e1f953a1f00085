// The unit texts written after values, and the text of a user measurement's result.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "measure/lua_table.h"
#include "measure/measurement.h"

namespace lumavist::measure {

// With "DrawSize_Unit" on: an optional space ("DrawSize_Space"), then the symbol of the
// current length unit (or of the pixel when `currentUnit` is false).
void AppendLengthUnit(std::u16string& text, const MeasureState& state, bool currentUnit);
// The same followed by the text of "ids_square".
void AppendAreaUnit(std::u16string& text, const MeasureState& state, bool currentUnit);
// With "DrawSize_Unit" on: the symbol of the angle unit, without a space.
void AppendAngleUnit(std::u16string& text, const MeasureState& state);

// Value type 2 (angle) converts a number to the angle unit; numbers print by "Decimal";
// truth values as "ids_true"/"ids_false"; anything else "ids_typemis". At most 127 units.
std::u16string FormatAnyValue(const LuaResult& result, std::int32_t valueType, const MeasureState& state);

}  // namespace lumavist::measure
