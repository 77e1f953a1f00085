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

bool AddUserUnit(LengthUnitTable& table, const wxString& name, const wxString& symbol, double ratio) {
  const std::int32_t n = UnitCount(table);
  if (static_cast<std::size_t>(n) >= kLengthUnitCount) return false;
  LengthUnit& u = table.units[static_cast<std::size_t>(n)];
  u = LengthUnit{};
  u.kind = 0;
  u.defined = true;
  u.ratio = ratio;
  u.name = name.Left(64);
  u.abbreviation = u.storedAbbreviation = symbol.Left(16);
  return true;
}

bool DeleteUserUnit(LengthUnitTable& table, std::int32_t slot) {
  const std::int32_t n = UnitCount(table);
  if (slot < 0 || slot >= n || table.units[static_cast<std::size_t>(slot)].kind != 0) return false;
  if (table.current == slot)
    table.current = 0;
  else if (slot < table.current)
    --table.current;
  for (std::size_t i = static_cast<std::size_t>(slot); i + 1 < kLengthUnitCount; ++i) table.units[i] = table.units[i + 1];
  table.units[kLengthUnitCount - 1].defined = false;
  return true;
}

namespace {
void AnnounceUnits(MeasureState& state, std::int32_t event) {
  MeasureSession& session = state.session;
  if (session.Loading() || session.astronomyEdition) return;
  if (session.measureList) session.measureList->RedrawAllRows();
  if (session.propertyGrid) session.propertyGrid->RefreshUnits();
  if (session.hook) session.hook(event, nullptr, {});
}
}  // namespace

bool ApplyUnitTable(MeasureState& state, const LengthUnitTable& copy) {
  if (copy == state.units) return false;
  state.units = copy;
  SyncSessionUnits(state);
  AnnounceUnits(state, kEventUnitTable);
  return true;
}

bool ApplyAngleUnit(MeasureState& state, std::int32_t angleUnit) {
  if (angleUnit < 0 || angleUnit >= kAngleUnitCount || angleUnit == state.angleUnit) return false;
  state.angleUnit = angleUnit;
  AnnounceUnits(state, kEventAngleUnit);
  return true;
}

void LoadMeasurementSettings(MeasureState& state, const std::function<wxString(std::string_view)>& lookup) {
  ReadUnitFile(state.units, state.angleUnit, state.unitFile, lookup);
  SyncSessionUnits(state);
}

}  // namespace lumavist::measure
