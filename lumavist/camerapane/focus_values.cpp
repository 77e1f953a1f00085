/*
 * Converts between raw camera numbers and what a user reads or types: motor positions, distances
 * in micrometres, zoom in tenths and lens aperture indexes. Typed text is trimmed, parsed in full
 * and range-checked before it is narrowed to 32 bits, and a refusal comes back as a message key
 * instead of a value. A lens is described either from one binary record or from a series of single
 * reads, both ending in the same structure. No function keeps state between calls.
 */
#include "camerapane/focus_values.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings/mul_div.h"
#include "vondra/vondra.h"

namespace lumavist::camerapane {

const std::array<const char*, kFNumberCount> kFNumbers = {
    "1.2", "1.4", "1.6", "1.8", "2",  "2.2", "2.5", "2.8", "3.2", "3.5", "4",  "4.5", "5",  "5.6", "6.3",
    "7.1", "8",   "9",   "10",  "11", "13",  "14",  "16",  "18",  "20",  "22", "25",  "29", "32",  "36"};

// Speed 0 gives 10000 / 25 = 400 ms and speed 31 gives 10000 / 335 = 29 ms. The range test also
// keeps the divisor positive before the unsigned cast.
std::uint32_t RepeatIntervalMs(std::optional<int> keyboardSpeed) {
  if (!keyboardSpeed || *keyboardSpeed < 0 || *keyboardSpeed > 31) return kRepeatFallbackMs;
  return 10000u / static_cast<std::uint32_t>(*keyboardSpeed * 10 + 25);
}

std::optional<double> FocusDistanceUm(std::int32_t position, std::int32_t lowest, std::int32_t highest,
                                      std::int32_t nearUm, std::int32_t farUm) {
  if (highest <= lowest) return std::nullopt;
  // Widening to double before each subtraction keeps extreme 32-bit limits from overflowing.
  const double x = nearUm + (static_cast<double>(farUm) - nearUm) * position / (static_cast<double>(highest) - lowest);
  // Without this, -4 um would be printed by MillimetreText as "-0.00mm".
  return std::abs(x) < 5 ? 0.0 : x;
}

std::string MillimetreText(double um) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2fmm", um / 1000.0);
  return text;
}

std::int32_t DistanceOfPosition(std::int32_t v, std::int32_t lowest, std::int32_t highest, std::int32_t nearUm,
                                std::int32_t farUm) {
  // The two limit tests also cover an empty or reversed range: every v then returns here, so
  // MulDiv never gets a zero divisor.
  if (v <= lowest) return nearUm;
  if (v >= highest) return farUm;
  return nearUm + settings::MulDiv(v - lowest, farUm - nearUm, highest - lowest);
}

std::int32_t PositionOfDistance(std::int32_t d, std::int32_t lowest, std::int32_t highest, std::int32_t nearUm,
                                std::int32_t farUm) {
  // Equal or reversed distances end in these tests too. With positions 0 to 1000 and distances
  // -500 to 1500, d = 500 gives 1000 x 1000 / 2000 = 500.
  if (d <= nearUm) return lowest;
  if (d >= farUm) return highest;
  return lowest + settings::MulDiv(d - nearUm, highest - lowest, farUm - nearUm);
}

std::string ZoomFactorText(std::int32_t tenths) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%dX", tenths / 10, tenths % 10);
  return text;
}

namespace {

std::string_view Trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

FocusEntry ParseScaledEntry(std::string_view text, int scale, std::int32_t minimum, std::int32_t maximum) {
  // The copy supplies the terminating null that strtod needs and a view lacks.
  const std::string s(Trimmed(text));
  double number = 0;
  if (!s.empty()) {
    char* end = nullptr;
    number = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || *end != '\0') return {std::nullopt, "ids_inputv"};
  }
  const double scaled = std::trunc(number * scale);
  // Written as a negated test so that NaN, which strtod accepts as text, is refused; it must
  // precede the cast, which is undefined for values outside the integer's range.
  if (!(scaled >= minimum && scaled <= maximum)) return {std::nullopt, "ids_outofrange"};
  return {static_cast<std::int32_t>(scaled), nullptr};
}

FocusEntry ParsePositionEntry(std::string_view text, std::int32_t minimum, std::int32_t maximum) {
  const std::string s(Trimmed(text));
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so a stale ERANGE would refuse a good
  // entry.
  errno = 0;
  const long v = s.empty() ? 0 : std::strtol(s.c_str(), &end, 10);
  // The empty test comes first because end is still null then.
  if (s.empty() || end == s.c_str() || *end != '\0' || errno == ERANGE) return {std::nullopt, "ids_integerinvalid"};
  if (v < minimum || v > maximum) return {std::nullopt, "ids_outofrange"};
  return {static_cast<std::int32_t>(v), nullptr};
}

const char* LensDescription::StepName(std::int64_t i) const {
  return names && i >= 0 && i < static_cast<std::int64_t>(steps) ? names[i] : nullptr;
}

LensDescription LensFromRecord(const VondraLensInfo& record) {
  const std::uint8_t* b = record.bytes;
  const auto u16 = [b](std::size_t at) {
    std::uint16_t v;
    std::memcpy(&v, b + at, sizeof v);
    return v;
  };
  LensDescription d;
  d.id = u16(0);
  d.switchFlags = b[3];
  d.efl = u16(6);
  d.highest = static_cast<std::int16_t>(u16(10));
  d.position = static_cast<std::int16_t>(u16(12));
  d.lowest = static_cast<std::int16_t>(u16(14));
  d.highIndex = b[21];
  d.lowIndex = b[22];
  d.aperture = b[23];
  // memcpy avoids alignment and aliasing trouble. Only the pointers are copied, so the strings
  // must outlive the description; the offsets leave 8 bytes for each pointer.
  std::memcpy(&d.steps, b + 28, sizeof d.steps);
  std::memcpy(&d.names, b + 32, sizeof d.names);
  std::memcpy(&d.name, b + 40, sizeof d.name);
  return d;
}

HRESULT ReadLensDescription(const LensReadIds& ids, const LensRead& read,
                            const std::function<const char*(int)>& lensName, LensDescription& out) {
  // Filled locally, so `out` stays untouched when a read fails.
  LensDescription d;
  std::int32_t v = 0;
  const auto get = [&](std::int32_t id) {
    v = 0;
    return read(id, &v);
  };
  HRESULT hr = S_OK;
  if ((hr = get(ids.id)) < 0) return hr;
  d.id = static_cast<std::uint16_t>(v);
  d.name = lensName ? lensName(d.id) : nullptr;
  if ((hr = get(ids.lensSwitch)) < 0) return hr;
  d.switchFlags = v != 0 ? 0x80 : 0;
  if ((hr = get(ids.efl)) < 0) return hr;
  d.efl = static_cast<std::uint16_t>(v);
  if ((hr = get(ids.highest)) < 0) return hr;
  d.highest = static_cast<std::int16_t>(v);
  if ((hr = get(ids.position)) < 0) return hr;
  d.position = static_cast<std::int16_t>(v);
  if ((hr = get(ids.aperture)) < 0) return hr;
  const auto packed = static_cast<std::uint32_t>(v);
  std::uint32_t low = 0, high = 0, current = 0;
  const bool network = ids.apertureCurrent < 0;
  if (network) {
    // For example 0x0007040C gives high 12, low 4, current 7: 8 steps starting at "2", and
    // aperture 3, which is "2.8".
    high = packed & 0xFF, low = (packed >> 8) & 0xFF, current = (packed >> 16) & 0xFF;
  } else {
    low = packed & 0xFF, high = (packed >> 8) & 0xFF;
  }
  // A bad range leaves names null, which the final check turns into E_INVALIDARG.
  if (low < kFNumberCount && high < kFNumberCount && high > low) {
    d.lowIndex = static_cast<std::uint8_t>(low);
    d.highIndex = static_cast<std::uint8_t>(high);
    d.steps = high - low;
    d.names = kFNumbers.data() + low;
    if (!network) {
      if ((hr = get(ids.apertureCurrent)) < 0) return hr;
      current = static_cast<std::uint32_t>(v);
    }
    // A current index outside the range leaves aperture at 0, the lowest index.
    if (current >= low && current <= high) d.aperture = static_cast<std::uint8_t>(current - low);
  }
  if (!d.names || d.steps == 0) return E_INVALIDARG;
  out = d;
  return S_OK;
}

}  // namespace lumavist::camerapane
