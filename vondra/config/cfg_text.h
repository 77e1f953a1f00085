// Text forms of the values in a per-camera settings tree: numbers as decimal text, bytes
// as "x" and two lower-case hexadecimal digits a byte, switches in the loose form the
// camera id's parameters use. Every parse is locale-independent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vondra {

// The whole text as a number of type T: optional blanks, an optional sign ("-" only for
// signed types), decimal digits, optional blanks. Nothing when anything else is there or
// the value does not fit T.
template <typename T>
std::optional<T> ParseWholeNumber(std::string_view text);

extern template std::optional<std::int32_t> ParseWholeNumber<std::int32_t>(std::string_view);
extern template std::optional<std::uint32_t> ParseWholeNumber<std::uint32_t>(std::string_view);
extern template std::optional<std::uint16_t> ParseWholeNumber<std::uint16_t>(std::string_view);
extern template std::optional<std::uint8_t> ParseWholeNumber<std::uint8_t>(std::string_view);

// The leading decimal integer of the text, as C's atoi reads it (blanks, sign, digits;
// anything after is ignored; 0 when there are no digits), saturated to 64 bits.
std::int64_t LeadingInteger(std::string_view text);

// "true" gives true, "false" false, any other text its leading integer not equal to 0.
bool ParseBoolText(std::string_view text);

// "x0a0b" and "0a0b" give {0x0A, 0x0B}: a text that starts with "x" and has an odd length
// decodes the digits after the "x", a text of even length decodes all of it. A character
// that is not a hexadecimal digit, and every other form, gives no bytes.
std::vector<std::uint8_t> HexToBytes(std::string_view text);
// "x" followed by two lower-case digits a byte, high digit first.
std::string BytesToHex(std::span<const std::uint8_t> bytes);

// Whether no array or object of the JSON text lies more than `limit` levels deep (brackets
// inside strings do not count). A recursive reader checks this first, so that a hostile
// file cannot exhaust its stack.
bool JsonNestingWithin(std::string_view text, std::size_t limit);

}  // namespace vondra
