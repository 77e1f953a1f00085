/*
 * Turns text typed by the user into numbers, a resolution or a refusal key. ReadDecimal is the one
 * gate for numbers: it trims, checks the spelling and only then converts, and the calibration, the
 * text beside the line and the unit check all go through it. The checks run in a fixed order and
 * the first that fails decides the key, so moving one changes which message is reported.
 */
#include "measure/calibration_entry.h"

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace lumavist::measure {
namespace {

std::string_view Trim(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDecimalSpelling(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    return i - from;
  };
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < t.size() && t[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, while "." and
  // "-" stop here.
  if (mantissa == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  // Anything left over, such as the unit in "5 mm", makes the whole text fail.
  return i == t.size();
}

}  // namespace

std::optional<double> ReadDecimal(std::string_view text) {
  text = Trim(text);
  if (!IsDecimalSpelling(text)) return std::nullopt;
  // strtod in the "C" locale: the decimal point never depends on the user's language, and
  // values beyond the double range become endless or zero as the dialogs' range tests expect.
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string copy(text);
  return ::strtod_l(copy.c_str(), nullptr, cLocale);
}

CalibrationResult ComputeCalibration(double linePixels, std::string_view lengthText, double unitRatio) {
  CalibrationResult r;
  const std::optional<double> length = ReadDecimal(lengthText);
  if (!length) {
    r.lengthUnread = true;
    return r;
  }
  const double l = *length;
  if (l < 0) {
    r.refusal = "ids_calibratedlgtoosmall";
    return r;
  }
  if (l == 0) {
    r.refusal = "ids_calibratedlgtoobig";
    return r;
  }
  double f = linePixels / l;
  // isnormal turns away zero, subnormal, infinite and NaN quotients, so a line of no length is
  // refused before the unit ratio is applied.
  if (!std::isnormal(f) || f < 0) {
    r.refusal = "ids_calibratedlgtoobig";
    return r;
  }
  // A line of 200 pixels known to be 50 units long gives 4 pixels per unit; with 1000 units per
  // metre that makes 4000 pixels per metre.
  f *= unitRatio;
  if (!(f < kMaxResolution)) {
    r.refusal = "ids_calibratedlgtoobig";
    return r;
  }
  if (!(f > kMinResolution)) {
    r.refusal = "ids_calibratedlgtoosmall";
    return r;
  }
  r.pixelsPerMetre = f;
  return r;
}

wxString FormatCalibrationText(double linePixels, std::string_view lengthText, const wxString& pixelsWord,
                               const wxString& unitSymbol) {
  const double length = ReadDecimal(lengthText).value_or(0.0);
  return wxString::Format("%.3f %s, %.3f %s", linePixels, pixelsWord, length, unitSymbol);
}

UnitEntryCheck CheckNewUnit(const wxString& nameIn, const wxString& symbolIn, std::string_view ratioText,
                            const LengthUnitTable* table) {
  using Field = UnitEntryCheck::Field;
  wxString name = nameIn, symbol = symbolIn;
  name.Trim(true).Trim(false);
  symbol.Trim(true).Trim(false);
  if (name.empty()) return {"ids_errnullname", Field::Name};
  if (name.length() > kMaxUnitNameLength) return {"ids_nametolong", Field::Name};
  if (symbol.empty()) return {"ids_unitsymbol", Field::Symbol};
  if (symbol.length() >= 16) return {"ids_symboltolong", Field::Symbol};
  const std::optional<double> ratio = ReadDecimal(ratioText);
  // Both limits are themselves refused, and text beyond the double range, read as infinity, fails
  // the upper one.
  if (!ratio || !(*ratio > kMinUnitRatio) || !(*ratio < kMaxUnitRatio))
    return {"ids_invalidratio", Field::Ratio};
  if (table) {
    const std::int32_t n = UnitCount(*table);
    for (std::int32_t i = 0; i < n; ++i) {
      const LengthUnit& u = table->units[static_cast<std::size_t>(i)];
      if (name.IsSameAs(u.name, false)) return {"ids_sameunit", Field::Name};
      if (symbol.IsSameAs(u.abbreviation, false)) return {"ids_samesymbol", Field::Symbol};
    }
  }
  return {};
}

}  // namespace lumavist::measure
