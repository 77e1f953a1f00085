// The label size and weight of measurements burnt into an exported picture, from the
// "ExportOptions" settings and the picture's height.
#pragma once

#include <cstdint>

#include "settings/profile.h"

namespace lumavist::view {

struct ExportOptions {
  std::int32_t labelSize = 0;     // pixels
  std::int32_t weightChoice = 1;  // 0 normal, 1 bold, 2 heavy
  bool operator==(const ExportOptions&) const = default;
};

// The stored choices: "fontzoom" percent (25..400, default 100) and "fontweight" (0..2,
// default 1).
struct ExportChoices {
  std::int32_t zoom = 100;
  std::int32_t weight = 1;
};

// The font weight of a weight choice: 400, 700 or 900.
std::int32_t FontWeightOfChoice(std::int32_t choice);

// A kind of export: where it keeps its choices and its base size per 1,024 picture rows.
struct ExportChoiceKeys {
  const char* section;
  const char* zoom;
  const char* weight;
  std::int32_t basePer1024Rows;
  bool sizeInPercent;  // the size is a mark scale in percent, not a label size in pixels
};
inline constexpr ExportChoiceKeys kMeasurementExportKeys{"ExportOptions", "fontzoom", "fontweight", 16, false};
// The marks of a manual count burnt into an exported picture.
inline constexpr ExportChoiceKeys kManualCountExportKeys{"ManualCountExport", "zoom", "weight", 100, true};

// The size at 100 per cent for a picture of `imageHeight` rows (integer division).
inline std::int32_t ExportBaseOf(const ExportChoiceKeys& keys, std::int32_t imageHeight) {
  return static_cast<std::int32_t>(std::int64_t{imageHeight} * keys.basePer1024Rows / 1024);
}
// zoom x base / 100 (integer division).
inline std::int32_t ExportSizeOf(std::int32_t zoom, std::int32_t base) {
  return static_cast<std::int32_t>(std::int64_t{zoom} * base / 100);
}

ExportChoices ReadExportChoices(const settings::Profile* profile, const ExportChoiceKeys& keys = kMeasurementExportKeys);
void WriteExportChoices(settings::Profile* profile, const ExportChoices& choices,
                        const ExportChoiceKeys& keys = kMeasurementExportKeys);
// Label size zoom x base / 100 and the weight.
ExportOptions ExportOptionsOf(const ExportChoices& choices, std::int32_t imageHeight);
// "ExportOptions"/"ShowDlg" (default 1): whether the options are asked before an export.
bool ExportAsksFirst(const settings::Profile* profile);

}  // namespace lumavist::view
