/*
 * Turns typed text into checked numbers for grid spacing, resolution and DPI. Each parser trims
 * the text, requires the number to use all of it, and then tests the range. Failures come back in
 * the result as a text key or an empty optional, and nothing is thrown. Parsing uses from_chars,
 * so the decimal sign is a point whatever the user's locale.
 */
#include "view/value_entry.h"

#include <cfloat>
#include <charconv>
#include <limits>

namespace lumavist::view {

namespace {

std::string_view Trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// A whole decimal number in the text, nothing left over (locale-independent).
std::optional<double> ReadNumber(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  // from_chars does not take a leading plus, so it is removed first.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

DivideSpacing ParseDivideSpacing(std::string_view text, double unitRatio) {
  DivideSpacing out;
  text = Trim(text);
  if (!(unitRatio > 0)) {
    long long value = 0;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflowing digits still move `end` to the end of the text, so they pass this test and are
    // reported as out of range below. "12x" stops early and is bad input.
    if (text.empty() || end != text.data() + text.size() || ec == std::errc::invalid_argument) {
      out.error = "ids_inputv";
    } else if (ec == std::errc::result_out_of_range || value < 2 || value > 32767) {
      out.error = "ids_outofrange";
    } else {
      out.pixels = static_cast<std::int32_t>(value);
    }
    return out;
  }
  const std::optional<double> value = ReadNumber(text);
  if (!value) {
    out.error = "ids_inputv";
    return out;
  }
  // With 1000 units per metre, an entry of 250 becomes 0.25 metres.
  const double metres = *value / unitRatio;
  // Written as a negated test so that NaN, which from_chars can read, is refused too.
  if (!(metres < FLT_MAX && metres > FLT_MIN))
    out.error = "ids_outofrange";
  else
    out.metres = metres;
  return out;
}

ResolutionEntry ParseResolution(std::string_view text, double unitRatio) {
  ResolutionEntry out;
  const std::optional<double> value = ReadNumber(text);
  if (!value) {
    out.error = "ids_inputv";
    return out;
  }
  const double x = *value * unitRatio;
  if (!(x > DBL_MIN)) return out;  // uncalibrated
  if (x >= FLT_MAX || x <= FLT_MIN)
    out.error = "ids_outofrange";
  else
    out.resolution = x;
  return out;
}

// The unsigned type makes from_chars refuse a minus sign, and a plus is not stripped here. 0 is
// accepted; 2147483648 is refused.
std::optional<std::int32_t> ParseDpi(std::string_view text) {
  text = Trim(text);
  unsigned long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value > static_cast<unsigned long long>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace lumavist::view
