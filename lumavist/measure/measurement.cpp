#include "measure/measurement.h"

#include "measure/magnification_file.h"
#include "measure/unit_file.h"


namespace lumavist::measure {
LengthUnitTable DefaultLengthUnits() {
  static const double kRatio[kFixedLengthUnitCount] = {-1, 1, 100, 1e3, 1e6, 1e9, 1e12, 39.37007874015748,
                                                       39370.07874015748, 1e10};
  LengthUnitTable table;
  for (std::size_t i = 0; i < kFixedLengthUnitCount; ++i) {
    LengthUnit& u = table.units[i];
    u.kind = 1;
    u.defined = true;
    u.ratio = kRatio[i];
  }
  return table;
}

std::int32_t UnitCount(const LengthUnitTable& table) {
  std::int32_t n = 0;
  while (static_cast<std::size_t>(n) < kLengthUnitCount && table.units[static_cast<std::size_t>(n)].defined) ++n;
  return n;
}

const wxString& UnitSymbol(const LengthUnit& unit) {
  if (!unit.abbreviation.empty()) return unit.abbreviation;
  if (!unit.storedAbbreviation.empty()) return unit.storedAbbreviation;
  return unit.name;
}

std::int32_t MeasureState::ExchangeCursorStyle(const std::int32_t* newStyle) {
  const std::int32_t old = cursorStyle_;
  if (newStyle) cursorStyle_ = *newStyle;
  return old;
}


void SyncSessionUnits(MeasureState& state) {
  MeasureSession& session = state.session;
  for (std::size_t i = 0; i < kLengthUnitCount; ++i) {
    session.unitRatio[i] = state.units.units[i].ratio;
    session.unitDefined[i] = state.units.units[i].defined;
  }
  session.currentUnit = state.units.current;
}

void LoadMeasurementSettings(MeasureState& state, const std::function<wxString(std::string_view)>& lookup) {
  ReadUnitFile(state.units, state.angleUnit, state.unitFile, lookup);
  SyncSessionUnits(state);
}

void SaveMeasurementFiles(const MeasureState& state) {
  if (!state.unitFile.empty()) WriteUnitFile(state.units, state.angleUnit, state.unitFile);
  if (!state.magnificationFile.empty()) WriteMagnificationTable(state.magnifications, state.magnificationFile);
}

}  // namespace lumavist::measure
