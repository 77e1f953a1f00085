// The exposure groups' and value dialogs' pure rules: the cube-root exposure scale, the
// exposure-time and gain texts, the texts of the UVC and family exposure groups, the entry
// parsing of the exposure and gain dialogs, and the anti-flicker codes of every camera path.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include <wx/string.h>

namespace lumavist::camerapane {

// ---- cube-root exposure scale (times in microseconds) ---------------------------------------

struct ExposureSliderRange {
  std::uint32_t lo = 0;  // the slider's first position
  std::uint32_t hi = 0;  // its last: the maximum in whole milliseconds
};
ExposureSliderRange ExposureSliderRangeOf(std::uint32_t minimum, std::uint32_t maximum);
// The slider position of `time`, rounded to the nearest position so that a position read
// back from the camera stays where the slider put it; clamped to [lo, hi].
std::uint32_t ExposureTimeToSlider(std::uint32_t time, std::uint32_t minimum, std::uint32_t maximum);
// The time of a position: lo gives the minimum, hi the maximum, others the cube; clamped.
std::uint32_t SliderToExposureTime(std::uint32_t position, std::uint32_t minimum, std::uint32_t maximum);

// The shortest exact text of a time ("0ms", "1.25ms", "2s.5ms", "1s234.567ms"); at most 14
// characters.
wxString FormatExposureTime(std::uint32_t time);

// ---- gain ---------------------------------------------------------------------------------------

// The application's gain display modes ("Settings"/"GainShow").
enum GainShowMode : std::int32_t { kGainPercent = 0, kGainMultiplier = 1, kGainDecibel = 2 };
// The gain text in `mode` relative to the gain minimum ("250%", "2.50", "3.98dB").
wxString FormatGain(std::uint16_t gain, std::uint16_t minimum, std::int32_t mode);

// ---- UVC and family exposure texts ---------------------------------------------------------

// A UVC exposure in base-2 logarithms of seconds, as milliseconds ("31.250ms" for -5).
wxString FormatUvcExposure(std::int32_t log2Seconds);
// A network UVC camera's exposure in microseconds, as milliseconds with three decimals.
wxString FormatNetworkUvcExposure(std::int32_t microseconds);
// A quib camera's exposure in microseconds ("0.005ms", "1.5ms"); the first '.' becomes
// `decimalSeparator`.
wxString FormatQuibExposure(std::uint32_t microseconds, wxUniChar decimalSeparator);
// A vreld or his camera's exposure in whole milliseconds.
wxString FormatFamilyExposure(std::int32_t milliseconds);

// ---- value dialog entries ----------------------------------------------------------------------

// A complete real number (surrounding blanks allowed; C notation with '.', exponents
// accepted; not infinite or NaN).
std::optional<double> ParseRealNumber(const wxString& text);

// What an exposure entry gives.
enum class EntryStatus { Ok, Empty, Invalid, OutOfRange };
struct ExposureEntry {
  EntryStatus status = EntryStatus::Ok;
  std::uint32_t value = 0;  // microseconds, when Ok
};
// A time typed in milliseconds: truncate(number x 1000) microseconds within [minimum, maximum].
ExposureEntry ParseExposureMilliseconds(const wxString& text, std::uint32_t minimum, std::uint32_t maximum);
// Seconds, milliseconds (real numbers) and microseconds (digits) fields; empty fields are 0.
// `invalidField` tells which field is not a number (0 s, 1 ms, 2 us).
struct SplitExposureEntry {
  EntryStatus status = EntryStatus::Ok;
  std::uint32_t value = 0;
  int invalidField = -1;
};
SplitExposureEntry ParseExposureSplit(const wxString& seconds, const wxString& milliseconds,
                                      const wxString& microseconds, std::uint32_t minimum, std::uint32_t maximum);
// Seconds, milliseconds and microseconds of a time, for the split fields.
struct SplitTime {
  std::uint32_t s, m, u;
};
SplitTime SplitExposureTime(std::uint32_t time);

// An unsigned integer of digits in `base` that fits `limit`: empty gives 0; nullopt when the
// text is not such a number.
std::optional<std::uint32_t> ParseUnsigned(const wxString& text, int base, std::uint64_t limit);

// A quib time in the quib exposure dialog: "%u.%03u" without trailing zeros, or "%u".
wxString FormatQuibDialogTime(std::uint32_t microseconds);

// A translated message with its "%s" slots filled in order ("%%" is a percent sign); any
// other '%' stays as written, so a translation never acts as a format of its own.
wxString FillTextSlots(const wxString& text, std::initializer_list<wxString> values);

// ---- anti-flicker ------------------------------------------------------------------------------

enum class Flicker { Ac50, Ac60, Dc };
enum class FlickerPath { Library, Network, Vreld, His, VideoProcAmp };
// The code the camera takes for a state on a path.
std::int32_t FlickerCode(FlickerPath path, Flicker state);
// The state a camera's value means on a path; nullopt for a value that checks no radio
// (a UVC camera's automatic 3, unknown values). The vreld path maps anything but 0 and 1
// to DC.
std::optional<Flicker> FlickerFromCode(FlickerPath path, std::int32_t code);

// ---- auto-exposure options ---------------------------------------------------------------------

inline constexpr std::uint32_t kAeMaxTimeLowMs = 10, kAeMaxTimeHighMs = 5000, kAeMaxTimeDefaultMs = 350;
inline constexpr std::uint32_t kAeGainLow = 100, kAeGainFactor = 10;
inline constexpr std::uint32_t kAeThresholdLow = 2, kAeThresholdHigh = 15, kAeThresholdDefault = 5;
inline constexpr std::uint32_t kAePercentLow = 1, kAePercentHigh = 99;
inline constexpr std::int32_t kAePolicyDefault = 1;
// The auto-exposure target range and default of the exposure groups.
inline constexpr std::uint16_t kAeTargetLow = 16, kAeTargetHigh = 220, kAeTargetDefault = 120;

// Which controls the auto-exposure policy leaves to the user (policy 0 the gain, 2 the
// exposure, 1 and 3 neither) while auto exposure is on.
struct PolicyEnabling {
  bool exposure;
  bool gain;
};
PolicyEnabling PolicyEnablingOf(bool autoExposure, std::int32_t policy);

}  // namespace lumavist::camerapane
