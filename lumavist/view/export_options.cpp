/*
 * Reads, limits and stores the export choices, and turns them into a label size; a null profile
 * gives defaults and stores nothing.
 */
#include "view/export_options.h"

#include <algorithm>

namespace lumavist::view {

std::int32_t FontWeightOfChoice(std::int32_t choice) {
  switch (choice) {
    case 0: return 400;
    case 2: return 900;
    // Choice 1 and anything out of range give bold.
    default: return 700;
  }
}

ExportChoices ReadExportChoices(const settings::Profile* profile, const ExportChoiceKeys& keys) {
  ExportChoices c;
  if (!profile) return c;
  // Stored values may be out of range: a zoom of 1000 reads as 400.
  c.zoom = std::clamp(profile->GetInt(keys.section, keys.zoom, 100), 25, 400);
  c.weight = std::clamp(profile->GetInt(keys.section, keys.weight, 1), 0, 2);
  return c;
}

void WriteExportChoices(settings::Profile* profile, const ExportChoices& choices, const ExportChoiceKeys& keys) {
  if (!profile) return;
  profile->WriteInt(keys.section, keys.zoom, static_cast<std::uint32_t>(std::clamp(choices.zoom, 25, 400)));
  profile->WriteInt(keys.section, keys.weight, static_cast<std::uint32_t>(std::clamp(choices.weight, 0, 2)));
}

ExportOptions ExportOptionsOf(const ExportChoices& choices, std::int32_t imageHeight) {
  // For 2048 rows the base is 2048 x 16 / 1024 = 32; zoom 150 makes it 48.
  return {ExportSizeOf(choices.zoom, ExportBaseOf(kMeasurementExportKeys, imageHeight)), choices.weight};
}

bool ExportAsksFirst(const settings::Profile* profile) {
  return !profile || profile->GetInt("ExportOptions", "ShowDlg", 1) != 0;
}

}  // namespace lumavist::view
