// The serial-number record a camera keeps behind its defect block: a short form of 9
// to 30 printable characters whose characters 2-7 are three two-digit numbers, or the
// long form of exactly 31 characters: two capital letters, the production date and
// time as six two-digit numbers (year 11-99, month, day, hour, minute, second), then
// 17 digits or capital letters. The long form needs no terminator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vondra {

inline constexpr std::size_t kSerialMaxLength = 31;

// The serial number's length, or 0 when it is not valid. Looks at no more than
// min(31, available) bytes of `text`.
std::int32_t ValidateSN(const char* text, std::size_t available);

}  // namespace vondra
