/*
 * Builds the unit texts that follow measured values and formats the result of a user measurement.
 * The styles, units and translations come from the MeasureState passed in; the Append functions
 * add to the caller's text and leave it unchanged when unit drawing is off.
 */
#include "measure/unit_suffixes.h"

#include "measure/mobj.h"
#include "measure/value_texts.h"

namespace lumavist::measure {

namespace {

// Without a translate callback the text is empty, so translated suffixes simply drop out.
std::u16string Text(const MeasureState& state, std::string_view key) {
  return state.session.translate ? state.session.translate(key) : std::u16string();
}

}  // namespace

void AppendLengthUnit(std::u16string& text, const MeasureState& state, bool currentUnit) {
  if (!state.styles.drawSizeUnit) return;
  if (state.styles.drawSizeSpace) text += u' ';
  const std::int32_t slot = currentUnit ? state.units.current : 0;
  if (slot < 0 || slot >= static_cast<std::int32_t>(kLengthUnitCount)) return;
  text += Utf16FromUtf8(UnitSymbol(state.units.units[static_cast<std::size_t>(slot)]).utf8_string());
}

void AppendAreaUnit(std::u16string& text, const MeasureState& state, bool currentUnit) {
  // Tested here as well, because the return inside AppendLengthUnit would not keep the square text
  // from being appended.
  if (!state.styles.drawSizeUnit) return;
  AppendLengthUnit(text, state, currentUnit);
  text += Text(state, "ids_square");
}

void AppendAngleUnit(std::u16string& text, const MeasureState& state) {
  if (!state.styles.drawSizeUnit) return;
  static constexpr std::string_view kSymbols[3] = {"ids_anglesym0", "ids_anglesym1", "ids_anglesym2"};
  if (state.angleUnit < 0 || state.angleUnit > 2) return;
  text += Text(state, kSymbols[state.angleUnit]);
}

std::u16string FormatAnyValue(const LuaResult& result, std::int32_t valueType, const MeasureState& state) {
  std::u16string out;
  if (const auto* s = std::get_if<std::string>(&result)) {
    out = Utf16FromUtf8(*s);
  } else if (const auto* d = std::get_if<double>(&result)) {
    // Only value type 2 is scaled by the angle factor; other numbers print as they come.
    const double v = valueType == 2 ? *d * AngleFactor(state.angleUnit) : *d;
    out = Utf16FromUtf8(FormatSingle(v, state.lengthDecimals));
  } else if (const auto* b = std::get_if<bool>(&result)) {
    out = Text(state, *b ? "ids_true" : "ids_false");
  } else {
    out = Text(state, "ids_typemis");
  }
  if (out.size() > kMaxValueTextUnits) out.resize(kMaxValueTextUnits);
  return out;
}

}  // namespace lumavist::measure
