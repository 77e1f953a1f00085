#include "measure/measurement.h"


namespace lumavist::measure {
LengthUnitTable DefaultLengthUnits() {
  struct Fixed {
    double ratio;
    const char* name;
    const char* abbreviation;
  };
  static const Fixed kFixed[kFixedLengthUnitCount] = {
      {0, "pixel", "px"},       {1, "meter", "m"},           {100, "centimeter", "cm"},
      {1e3, "millimeter", "mm"}, {1e6, "micrometer", "\u00b5m"}, {1e9, "nanometer", "nm"},
      {1e12, "picometer", "pm"}, {1 / 0.0254, "inch", "in"},  {1 / 0.0000254, "mil", "mil"},
      {1e10, "angstrom", "\u00c5"},
  };
  LengthUnitTable table;
  for (std::size_t i = 0; i < kFixedLengthUnitCount; ++i) {
    LengthUnit& u = table.units[i];
    u.kind = static_cast<std::int32_t>(i);
    u.defined = true;
    u.ratio = kFixed[i].ratio;
    u.name = wxString::FromUTF8(kFixed[i].name);
    u.abbreviation = wxString::FromUTF8(kFixed[i].abbreviation);
  }
  return table;
}

std::int32_t MeasureState::ExchangeCursorStyle(const std::int32_t* newStyle) {
  const std::int32_t old = cursorStyle_;
  if (newStyle) cursorStyle_ = *newStyle;
  return old;
}

bool ReadMagnificationTable(MagnificationTable&, const std::filesystem::path&) { return false; }
bool WriteMagnificationTable(const MagnificationTable&, const std::filesystem::path&) { return false; }

void LoadMeasurementSettings() {}
void SaveStyleDefaults() {}
void WriteUnitFile() {}

}  // namespace lumavist::measure
