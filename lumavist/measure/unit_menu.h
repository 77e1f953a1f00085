// The length-unit menu, one builder for every place that offers it (the tool bar's unit
// drop-down, the status pane's menu, the rulers' context menu).
#pragma once

#include <cstdint>

#include <wx/menu.h>
#include <wx/string.h>

#include "measure/measurement.h"

namespace lumavist::measure {

// Replaces every item of `menu` (last to first): the pixel unit alone (checked when
// current), a separator, each further unit in use as "name (abbreviation)" with "&"
// doubled and the current one checked, a separator, `customizeText` (kCmdUnitCustomize),
// a separator and `angleText` (kCmdAngleUnit). Unit j has the command UnitCommand(j).
// A table without units in use leaves the menu empty.
void BuildUnitMenu(wxMenu& menu, const LengthUnitTable& units, const wxString& customizeText,
                   const wxString& angleText);

// A unit's text in that menu: its name; a unit without one (texts not read) shows its
// symbol, else its slot number, as a menu item cannot be empty.
wxString MenuUnitName(const LengthUnit& unit, std::int32_t slot);

}  // namespace lumavist::measure
