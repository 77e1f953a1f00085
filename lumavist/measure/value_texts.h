// Number texts of measured values: the four print forms of the "Decimal" setting, the
// angle unit's factor, the derived ratios that can be "not available", and the short
// texts labels use. Texts never depend on the process locale: a decimal point always.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumavist::measure {

// Room of a caller's value buffer: 127 characters and the terminator.
inline constexpr std::size_t kMaxValueTextUnits = 127;

// "%.Nf", "(%.Nf, %.Nf)", "%.Nf, %.Nf" and "%.Nf, " with N = decimals clamped to 0..6.
std::string FormatSingle(double value, std::int32_t decimals);
std::string FormatPoint(double x, double y, std::int32_t decimals);
std::string FormatPair(double a, double b, std::int32_t decimals);
std::string FormatLeading(double value, std::int32_t decimals);
// "%u".
std::string FormatCount(std::uint32_t count);

// Radians to the shown angle unit: 1 degrees, 2 multiples of pi, anything else radians.
inline constexpr double kDegreesPerRadian = 57.29577951308232;
inline constexpr double kPiPerRadian = 0.3183098861837907;
double AngleFactor(std::int32_t angleUnit);
// One angle, or a pair when the second is given, in the angle unit.
std::string FormatAngle(double radians, std::optional<double> second, std::int32_t decimals, std::int32_t angleUnit);
// Whether the angle prints the same as a right angle.
bool IsRightAngleText(double radians, std::int32_t decimals, std::int32_t angleUnit);

// The derived ratios; nothing when the result is not finite (a zero denominator included)
// or a value is missing.
std::optional<std::string> FormatHollowness(double a, double b, std::int32_t decimals);
std::optional<std::string> FormatNcr(double a, double b, std::int32_t decimals);
std::optional<std::string> FormatProfileDegree(std::optional<double> a, std::optional<double> b, std::int32_t decimals);
std::optional<std::string> FormatFlatnessRatio(std::optional<double> a, std::optional<double> b, std::int32_t decimals);

// A short form of a caption: "..." for an empty text, up to 4 characters whole, else the
// first character and "..."; `trim` removes white space at both ends first.
std::u16string AbbreviateText(std::u16string_view text, bool trim);

}  // namespace lumavist::measure
