/*
 * Turns measured numbers into label text and shortens captions. The number formatters build a
 * string with Append, which ignores the locale, and Cut then limits it to the caller's buffer
 * size. Angles are scaled by AngleFactor first. The derived ratios divide without checking the
 * denominator and let Finite turn an infinite or undefined result into nothing. No state is kept
 * between calls.
 */
#include "measure/value_texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lumavist::measure {

namespace {

void Append(std::string& out, double value, std::int32_t decimals) {
  // Fixed notation with the C locale's point, whatever the process locale says.
  char buffer[400];
  // The largest double has 309 digits before the point, so with a sign, the point and 6 decimals
  // it needs 317 characters and fits. The clamp prints -1 decimals as 0 and 9 as 6.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, std::clamp(decimals, 0, 6));
  out.append(buffer, r.ec == std::errc() ? r.ptr : buffer);
}

// The limit applies to the finished text, so two huge coordinates can lose their end, closing
// bracket included.
std::string Cut(std::string s) {
  if (s.size() > kMaxValueTextUnits) s.resize(kMaxValueTextUnits);
  return s;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x3000 || c == 0xA0; }

}  // namespace

std::string FormatSingle(double value, std::int32_t decimals) {
  std::string s;
  Append(s, value, decimals);
  return Cut(std::move(s));
}

std::string FormatPoint(double x, double y, std::int32_t decimals) {
  std::string s = "(";
  Append(s, x, decimals);
  s += ", ";
  Append(s, y, decimals);
  s += ")";
  return Cut(std::move(s));
}

std::string FormatPair(double a, double b, std::int32_t decimals) {
  std::string s;
  Append(s, a, decimals);
  s += ", ";
  Append(s, b, decimals);
  return Cut(std::move(s));
}

std::string FormatLeading(double value, std::int32_t decimals) {
  std::string s;
  Append(s, value, decimals);
  s += ", ";
  return Cut(std::move(s));
}

std::string FormatCount(std::uint32_t count) { return std::to_string(count); }

double AngleFactor(std::int32_t angleUnit) {
  return angleUnit == 1 ? kDegreesPerRadian : angleUnit == 2 ? kPiPerRadian : 1.0;
}

std::string FormatAngle(double radians, std::optional<double> second, std::int32_t decimals, std::int32_t angleUnit) {
  const double f = AngleFactor(angleUnit);
  return second ? FormatPair(radians * f, *second * f, decimals) : FormatSingle(radians * f, decimals);
}

bool IsRightAngleText(double radians, std::int32_t decimals, std::int32_t angleUnit) {
  const double f = AngleFactor(angleUnit);
  // Comparing the printed texts makes the tolerance follow the decimals: in degrees 89.6 matches
  // with 0 decimals ("90") but not with 1 ("89.6" against "90.0").
  return FormatSingle(radians * f, decimals) == FormatSingle(1.5707963267948966 * f, decimals);
}

namespace {
std::optional<std::string> Finite(double v, std::int32_t decimals) {
  if (!std::isfinite(v)) return std::nullopt;
  return FormatSingle(v, decimals);
}
}  // namespace

std::optional<std::string> FormatHollowness(double a, double b, std::int32_t decimals) {
  // The smaller value as a percentage of the larger: 3 and 4 give 75, in either order.
  return Finite(std::min(a, b) * 100.0 / std::max(a, b), decimals);
}

std::optional<std::string> FormatNcr(double a, double b, std::int32_t decimals) {
  const double lo = std::min(a, b), hi = std::max(a, b);
  // For 2 and 6 this is 2 / 4 = 0.5. Equal values make the denominator zero and so give nothing.
  return Finite(lo / (hi - lo), decimals);
}

std::optional<std::string> FormatProfileDegree(std::optional<double> a, std::optional<double> b, std::int32_t decimals) {
  if (!a || !b) return std::nullopt;
  const double hi = std::max(*a, *b), lo = std::min(*a, *b);
  return Finite((hi - lo) * 100.0 / hi, decimals);
}

std::optional<std::string> FormatFlatnessRatio(std::optional<double> a, std::optional<double> b, std::int32_t decimals) {
  if (!a || !b) return std::nullopt;
  // Unlike the other ratios this one depends on the order: swapping a and b inverts it.
  return Finite(*a / *b, decimals);
}

std::u16string AbbreviateText(std::u16string_view text, bool trim) {
  if (trim) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  }
  if (text.empty()) return u"...";
  // Characters, not 16-bit units: a surrogate pair counts as one.
  std::size_t chars = 0, firstLen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A low surrogate counts as part of the character before it only when a high one precedes it;
    // a stray one counts as a character itself.
    const bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
    if (low) {
      // The first character is a pair, so its length grows from 1 to 2 units and the cut below
      // can't split it.
      if (chars == 1) firstLen = i + 1;
      continue;
    }
    ++chars;
    if (chars == 1) firstLen = i + 1;
  }
  if (chars <= 4) return std::u16string(text);
  return std::u16string(text.substr(0, firstLen)) + u"...";
}

}  // namespace lumavist::measure
