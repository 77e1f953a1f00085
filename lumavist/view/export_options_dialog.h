// The export options asked before measurements are burnt into a picture: the label size
// in percent of the base size and the label weight.
#pragma once

#include <optional>

#include <wx/window.h>

#include "view/export_options.h"

namespace lumavist::view {

// Shows the stored choices; on OK stores and returns the new ones, else nothing.
std::optional<ExportChoices> AskExportChoices(wxWindow* parent, settings::Profile* profile,
                                              const ExportChoiceKeys& keys = kMeasurementExportKeys);

}  // namespace lumavist::view
