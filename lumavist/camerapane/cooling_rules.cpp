/*
 * Converts and judges the cooling group's values without keeping any state between calls. Typed
 * text is parsed to a number, turned into tenths of a degree Celsius and compared with limits
 * unpacked from one camera word; the reverse conversion serves the display. Failed camera reads
 * arrive as flags, for which the range and power functions choose their fall-backs.
 */
#include "camerapane/cooling_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "vondra/options.h"

namespace lumavist::camerapane {

double TenthsToShown(std::int32_t tenths, bool celsius) {
  // 250 tenths are 25.0 in Celsius and 77.0 in Fahrenheit.
  const double c = tenths / 10.0;
  return celsius ? c : c * 1.8 + 32.0;
}

std::int32_t ShownToTenths(double value, bool celsius) {
  // 50 degrees Fahrenheit give 18 / 1.8 * 10 = 100 tenths.
  const double tenths = celsius ? value * 10.0 : (value - 32.0) / 1.8 * 10.0;
  // Far outside any sensor's range; kept inside int so the truncation is defined.
  return static_cast<std::int32_t>(std::trunc(std::clamp(tenths, -1.0e9, 1.0e9)));
}

TemperatureEntry ParseTemperatureEntry(const wxString& text) {
  const std::string s = text.utf8_string();
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  if (b == e) return {EntryStatus::Empty, 0};
  const char* first = s.data() + b;
  const char* last = s.data() + e;
  // A leading '+' is a decimal number's sign too.
  if (*first == '+') ++first;
  double v = 0;
  // The fixed format takes no exponent: "1e2" stops at the "e", so the end is not reached and the
  // entry is invalid. The finite test refuses "inf" and "nan", which from_chars accepts.
  const auto r = std::from_chars(first, last, v, std::chars_format::fixed);
  if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return {EntryStatus::Invalid, 0};
  return {EntryStatus::Ok, v};
}

TecRange UnpackTecRange(bool read, std::int32_t packed) {
  if (!read) return {};
  const auto u = static_cast<std::uint32_t>(packed);
  // The 16-bit casts restore the signs: 0x0190FE0C gives -500 and 400.
  return {static_cast<std::int16_t>(u & 0xFFFFu), static_cast<std::int16_t>(u >> 16)};
}

std::optional<wxString> CoolerPowerText(bool hasCamera, std::uint64_t f, const CoolerReadings& r) {
  if (!hasCamera) return wxString();
  if (f & VONDRA_FLAG_TEC_ONOFF) {
    // An unreadable switch counts as on.
    const bool on = r.tecRead ? r.tecOn != 0 : true;
    if (!on) return wxString("0%");
    const std::int32_t maximum = r.maxRead ? r.maximum : 0;
    // Without a positive maximum there is nothing to divide by, so the shown text stays.
    if (maximum < 1 || !r.presentRead) return std::nullopt;
    const std::int32_t present = std::clamp(r.present, 0, maximum);
    // A drive of 300 out of 400 gives "75.0%".
    return wxString::Format("%.1f%%", std::min(100.0, present * 100.0 / maximum));
  }
  if (f & VONDRA_FLAG_TEC_TARGET) return wxString("100%");
  return wxString();
}

wxString TargetLabelWithUnit(const wxString& label, const wxString& unit) {
  const int colon = label.Find(':');
  if (colon == wxNOT_FOUND) return label;
  return label.Left(static_cast<std::size_t>(colon)) + "(" + unit + ")" + label.Mid(static_cast<std::size_t>(colon));
}

}  // namespace lumavist::camerapane
