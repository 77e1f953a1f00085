// What the calibration, magnification-edit and add-unit dialogs accept, without windows:
// decimal text, the pixels-per-metre a measured line gives, the text drawn beside the
// line, and the rules a new length unit must meet. Refusals are translation keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <wx/string.h>

#include "measure/measurement.h"

namespace lumavist::measure {

// The largest and the smallest normal single-precision values: a resolution must lie
// strictly between them.
inline constexpr double kMaxResolution = 3.4028234663852886e38;
inline constexpr double kMinResolution = 1.1754943508222875e-38;

// A decimal number that makes up the whole text after trimming white space: optional
// sign, digits with an optional point, an optional exponent. No hexadecimal, infinity
// or NaN spellings.
std::optional<double> ReadDecimal(std::string_view text);

struct CalibrationResult {
  double pixelsPerMetre = -1;  // -1 when refused
  std::string refusal;         // "" when accepted or when the length text is not a number
  bool lengthUnread = false;   // the known length is empty or not a number
};
// The resolution a line of `linePixels` gives when it is `lengthText` long in a unit of
// `unitRatio` units per metre.
CalibrationResult ComputeCalibration(double linePixels, std::string_view lengthText, double unitRatio);

// The text beside the calibration line: "<p> <pixels>, <length> <symbol>", lengths with
// three decimals (the length 0 when it is not a number).
wxString FormatCalibrationText(double linePixels, std::string_view lengthText, const wxString& pixelsWord,
                               const wxString& unitSymbol);

// The longest unit name the add dialog keeps, in characters.
inline constexpr int kMaxUnitNameLength = 63;

struct UnitEntryCheck {
  std::string refusal;  // "" when accepted
  enum class Field { None, Name, Ratio, Symbol } field = Field::None;
};
// The add-unit rules 1-5 (name, symbol and ratio text, trimmed); with `table` also the
// uniqueness test against its units in use (names and shown abbreviations, ignoring case).
UnitEntryCheck CheckNewUnit(const wxString& name, const wxString& symbol, std::string_view ratioText,
                            const LengthUnitTable* table);

}  // namespace lumavist::measure
