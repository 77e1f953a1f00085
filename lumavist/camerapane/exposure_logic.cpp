/*
 * Converts camera values between raw numbers, slider positions, display text and codes, as free
 * functions that hold no state. Times are whole microseconds; the two slider conversions share one
 * range calculation, so they agree on the end positions. Dialog entries go from text through the
 * number parsers to a range check, and the result carries a status instead of an exception. The
 * last part maps flicker states to the numbering of each path and back, derives two enable flags
 * from the auto-exposure policy, and fills text placeholders.
 */
#include "camerapane/exposure_logic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace lumavist::camerapane {

// ---- cube-root exposure scale ------------------------------------------------------------------

ExposureSliderRange ExposureSliderRangeOf(std::uint32_t minimum, std::uint32_t maximum) {
  // Position p stands for a time of about maximum * (p / hi)^3, so the minimum falls at
  // cbrt(minimum * maximum^2) / 1000. Adding 1 before the cast moves on to the next whole
  // position: 100 and 1000000 give 46.4, so lo is 47 and hi is 1000. The product is formed in
  // double because it would overflow 32 bits.
  const double lo = std::cbrt(static_cast<double>(minimum) * maximum * maximum) / 1000.0 + 1.0;
  return {static_cast<std::uint32_t>(lo), maximum / 1000u};
}

std::uint32_t ExposureTimeToSlider(std::uint32_t time, std::uint32_t minimum, std::uint32_t maximum) {
  const ExposureSliderRange r = ExposureSliderRangeOf(minimum, maximum);
  // A maximum below one millisecond leaves no scale.
  if (r.hi == 0) return 0;
  const double hi = r.hi;
  // Inverse of the cube: 125000 with a maximum of 1000000 gives cbrt(0.125) * 1000 = 500.
  const double position = std::round(std::cbrt(time / (hi * 1000.0)) * hi);
  const auto p = static_cast<std::uint32_t>(position);
  // In a narrow range lo can exceed hi (1500 to 1999 gives 2 and 1), and std::clamp is undefined
  // for crossed bounds, hence the std::min.
  return std::clamp(p, std::min(r.lo, r.hi), r.hi);
}

std::uint32_t SliderToExposureTime(std::uint32_t position, std::uint32_t minimum, std::uint32_t maximum) {
  const ExposureSliderRange r = ExposureSliderRangeOf(minimum, maximum);
  // The end positions return the exact limits, which the formula would miss: lo is rounded up from
  // the minimum, and hi has lost the part of the maximum below a millisecond. If lo equals hi, the
  // minimum wins.
  if (position == r.lo || r.hi == 0) return minimum;
  if (position == r.hi) return maximum;
  const double hi = r.hi;
  const double g = position / hi;
  // Position 500 of 1000 gives 0.125 * 1000 * 1000 = 125000.
  const double t = g * g * hi * 1000.0 * g;
  if (t <= minimum) return minimum;
  if (t >= maximum) return maximum;
  return static_cast<std::uint32_t>(t);
}

// Splits the time into seconds, milliseconds and microseconds and drops trailing zeros of the
// fraction without rounding. The zero padding keeps the decimal place: 1002050 becomes "1s2.05ms",
// not "1s2.5ms".
wxString FormatExposureTime(std::uint32_t time) {
  const unsigned s = time / 1000000u, m = (time % 1000000u) / 1000u, u = time % 1000u;
  if (s == 0) {
    if (u == 0) return wxString::Format("%ums", m);
    if (m == 0) {
      if (u % 100 == 0) return wxString::Format("0.%ums", u / 100);
      if (u % 10 == 0) return wxString::Format("0.%02ums", u / 10);
      return wxString::Format("0.%03ums", u);
    }
    if (u % 100 == 0) return wxString::Format("%u.%ums", m, u / 100);
    if (u % 10 == 0) return wxString::Format("%u.%02ums", m, u / 10);
    return wxString::Format("%u.%03ums", m, u);
  }
  if (u == 0) return m == 0 ? wxString::Format("%us", s) : wxString::Format("%us%ums", s, m);
  if (m == 0) {
    if (u % 100 == 0) return wxString::Format("%us.%ums", s, u / 100);
    if (u % 10 == 0) return wxString::Format("%us.%02ums", s, u / 10);
    return wxString::Format("%us.%03ums", s, u);
  }
  if (u % 100 == 0) return wxString::Format("%us%u.%ums", s, m, u / 100);
  if (u % 10 == 0) return wxString::Format("%us%u.%02ums", s, m, u / 10);
  return wxString::Format("%us%u.%03ums", s, m, u);
}

// ---- gain ------------------------------------------------------------------------------------------

wxString FormatGain(std::uint16_t gain, std::uint16_t minimum, std::int32_t mode) {
  const unsigned g = gain;
  switch (mode) {
    case kGainMultiplier:
      if (minimum == 0) return wxString::Format("%u", g);
      return wxString::Format("%.2f", static_cast<double>(g) / minimum);
    case kGainDecibel:
      if (minimum == 0) return wxString::Format("%u", g);
      return wxString::Format("%.2fdB", 10.0 * std::log10(static_cast<double>(g) / minimum));
    default:
      if (minimum == 0) return wxString::Format("%u%%", g);
      return wxString::Format("%u%%", g * 100u / minimum);
  }
}

// ---- UVC and family exposure texts -------------------------------------------------------------

wxString FormatUvcExposure(std::int32_t log2Seconds) {
  // The argument is a power of two in seconds: -5 gives 1/32 s, shown as "31.250ms".
  return wxString::Format("%.3fms", std::exp2(static_cast<double>(log2Seconds)) * 1000.0);
}

wxString FormatNetworkUvcExposure(std::int32_t microseconds) {
  return wxString::Format("%.3fms", microseconds / 1000.0);
}

// Digits that don't fit are cut, not rounded: 57 gives "0.05ms", 1250 gives "1.2ms" and 1050 gives
// "1ms".
wxString FormatQuibExposure(std::uint32_t v, wxUniChar decimalSeparator) {
  wxString text;
  if (v == 0)
    text = "0";
  else if (v <= 9)
    text = wxString::Format("0.00%u", v);
  else if (v <= 99)
    text = wxString::Format("0.0%u", v / 10);
  else if (v % 1000 > 99)
    text = wxString::Format("%u.%u", v / 1000, (v % 1000) / 100);
  else
    text = wxString::Format("%u", v / 1000);
  if (decimalSeparator != '.') {
    const int dot = text.Find('.');
    if (dot != wxNOT_FOUND) text[static_cast<std::size_t>(dot)] = decimalSeparator;
  }
  return text + "ms";
}

wxString FormatFamilyExposure(std::int32_t milliseconds) { return wxString::Format("%dms", milliseconds); }

// ---- value dialog entries ----------------------------------------------------------------------

std::optional<double> ParseRealNumber(const wxString& text) {
  const std::string s = wxString(text).Trim(true).Trim(false).ToStdString();
  if (s.empty()) return std::nullopt;
  double value = 0;
  const char* end = s.data() + s.size();
  // std::from_chars ignores the locale, so the decimal separator is always a point, and it rejects
  // a leading plus, which is skipped here. Requiring ptr to reach the end refuses entries such as
  // "12ms".
  const auto [ptr, ec] = std::from_chars(s.data() + (s[0] == '+' ? 1 : 0), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

namespace {

// A real number of microseconds as an exposure within the range.
ExposureEntry InRange(double microseconds, std::uint32_t minimum, std::uint32_t maximum) {
  // Cutting the fraction comes before the range check, so 1000.9 still passes a maximum of 1000.
  // The negated comparison below also turns away NaN, for which both tests are false.
  const double t = std::trunc(microseconds);
  // Negative or beyond 32 bits is outside every range (no wrap-around into it).
  if (!(t >= minimum && t <= maximum)) return {EntryStatus::OutOfRange, 0};
  return {EntryStatus::Ok, static_cast<std::uint32_t>(t)};
}

bool IsBlank(const wxString& text) { return wxString(text).Trim(true).Trim(false).empty(); }

}  // namespace

ExposureEntry ParseExposureMilliseconds(const wxString& text, std::uint32_t minimum, std::uint32_t maximum) {
  if (text.empty()) return {EntryStatus::Empty, 0};
  const std::optional<double> ms = ParseRealNumber(text);
  if (!ms) return {EntryStatus::Invalid, 0};
  return InRange(*ms * 1000.0, minimum, maximum);
}

SplitExposureEntry ParseExposureSplit(const wxString& seconds, const wxString& milliseconds,
                                      const wxString& microseconds, std::uint32_t minimum, std::uint32_t maximum) {
  double u = 0, m = 0, s = 0;
  if (!IsBlank(microseconds)) {
    const auto v = ParseUnsigned(wxString(microseconds).Trim(true).Trim(false), 10, 0xFFFFFFFFu);
    if (!v) return {EntryStatus::Invalid, 0, 2};
    u = *v;
  }
  if (!IsBlank(milliseconds)) {
    const auto v = ParseRealNumber(milliseconds);
    if (!v) return {EntryStatus::Invalid, 0, 1};
    m = *v;
  }
  if (!IsBlank(seconds)) {
    const auto v = ParseRealNumber(seconds);
    if (!v) return {EntryStatus::Invalid, 0, 0};
    s = *v;
  }
  const ExposureEntry e = InRange(s * 1000000.0 + m * 1000.0 + u, minimum, maximum);
  return {e.status, e.value, -1};
}

SplitTime SplitExposureTime(std::uint32_t time) {
  return {time / 1000000u, (time % 1000000u) / 1000u, time % 1000u};
}

// Empty text means 0, but spaces, signs and a "0x" prefix are refused, so callers trim first. The
// result is cast to 32 bits, so limit must not exceed 0xFFFFFFFF.
std::optional<std::uint32_t> ParseUnsigned(const wxString& text, int base, std::uint64_t limit) {
  if (text.empty()) return 0u;
  const std::string s = text.ToStdString();
  std::uint64_t value = 0;
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, value, base);
  if (ec != std::errc() || ptr != end || value > limit) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

wxString FormatQuibDialogTime(std::uint32_t t) {
  // Whole milliseconds leave early; past this point the fraction has a nonzero digit, which stops
  // the zero stripping below before the point: 1250 becomes "1.25".
  if (t % 1000 == 0) return wxString::Format("%u", t / 1000);
  wxString text = wxString::Format("%u.%03u", t / 1000, t % 1000);
  while (text.EndsWith("0")) text.RemoveLast();
  return text;
}

// ---- anti-flicker ------------------------------------------------------------------------------

std::int32_t FlickerCode(FlickerPath path, Flicker state) {
  switch (path) {
    case FlickerPath::Vreld: return state == Flicker::Ac50 ? 0 : state == Flicker::Ac60 ? 1 : 2;
    case FlickerPath::VideoProcAmp: return state == Flicker::Ac50 ? 1 : state == Flicker::Ac60 ? 2 : 0;
    default: return state == Flicker::Ac50 ? 1 : state == Flicker::Ac60 ? 0 : 2;
  }
}

// Inverse of FlickerCode, so both switches must change together. Vreld reads every code other than
// 0 and 1 as Dc, while the other paths return no value for an unknown code.
std::optional<Flicker> FlickerFromCode(FlickerPath path, std::int32_t code) {
  switch (path) {
    case FlickerPath::Vreld: return code == 0 ? Flicker::Ac50 : code == 1 ? Flicker::Ac60 : Flicker::Dc;
    case FlickerPath::VideoProcAmp:
      if (code == 1) return Flicker::Ac50;
      if (code == 2) return Flicker::Ac60;
      if (code == 0) return Flicker::Dc;
      return std::nullopt;
    default:
      if (code == 1) return Flicker::Ac50;
      if (code == 0) return Flicker::Ac60;
      if (code == 2) return Flicker::Dc;
      return std::nullopt;
  }
}

// ---- auto-exposure options ---------------------------------------------------------------------

PolicyEnabling PolicyEnablingOf(bool autoExposure, std::int32_t policy) {
  // Without auto exposure both flags are true. With it, policy 0 leaves only the second true,
  // policy 2 only the first, and any other policy neither.
  return {!(autoExposure && policy != 2), !(autoExposure && policy != 0)};
}

// Each %s takes the next value, or vanishes when none is left, and %% becomes one percent sign:
// "%s of %s%%" with 3 and 50 gives "3 of 50%". Inserted values are not scanned again, so a %s
// inside one stays as it is.
wxString FillTextSlots(const wxString& text, std::initializer_list<wxString> values) {
  wxString out;
  auto next = values.begin();
  for (auto it = text.begin(); it != text.end(); ++it) {
    const auto following = std::next(it);
    if (*it == '%' && following != text.end() && (*following == 's' || *following == '%')) {
      if (*following == '%')
        out += '%';
      else if (next != values.end())
        out += *next++;
      // Steps onto the second character of the pair; the loop's increment then passes it, so it
      // isn't copied as text.
      it = following;
      continue;
    }
    out += *it;
  }
  return out;
}

}  // namespace lumavist::camerapane
