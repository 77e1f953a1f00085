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

// Base label size: image height x 16 / 1024 (integer division).
inline std::int32_t ExportBaseSize(std::int32_t imageHeight) { return imageHeight * 16 / 1024; }
// The font weight of a weight choice: 400, 700 or 900.
std::int32_t FontWeightOfChoice(std::int32_t choice);

ExportChoices ReadExportChoices(const settings::Profile* profile);
void WriteExportChoices(settings::Profile* profile, const ExportChoices& choices);
// Label size zoom x base / 100 and the weight.
ExportOptions ExportOptionsOf(const ExportChoices& choices, std::int32_t imageHeight);
// "ExportOptions"/"ShowDlg" (default 1): whether the options are asked before an export.
bool ExportAsksFirst(const settings::Profile* profile);

}  // namespace lumavist::view
