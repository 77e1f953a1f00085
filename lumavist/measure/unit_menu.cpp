/*
 * Rebuilds the length-unit menu from the unit table, taking command ids from UnitCommand and item
 * texts from MenuUnitName.
 */
#include "measure/unit_menu.h"

#include "measure/unit_commands.h"

namespace lumavist::measure {

wxString MenuUnitName(const LengthUnit& unit, std::int32_t slot) {
  if (!unit.name.empty()) return unit.name;
  if (!UnitSymbol(unit).empty()) return UnitSymbol(unit);
  return wxString::Format("%d", slot);
}

void BuildUnitMenu(wxMenu& menu, const LengthUnitTable& units, const wxString& customizeText,
                   const wxString& angleText) {
  while (menu.GetMenuItemCount() > 0) menu.Destroy(menu.FindItemByPosition(menu.GetMenuItemCount() - 1));
  const std::int32_t count = UnitCount(units);
  if (count < 1) return;
  menu.AppendCheckItem(*UnitCommand(0), MenuUnitName(units.units[0], 0))->Check(units.current == 0);
  menu.AppendSeparator();
  for (std::int32_t j = 1; j < count; ++j) {
    // The ids are not contiguous: slot 11 gives 31173, slot 12 gives 31700.
    const std::optional<std::int32_t> command = UnitCommand(j);
    if (!command) break;
    const LengthUnit& unit = units.units[static_cast<std::size_t>(j)];
    wxString text = MenuUnitName(unit, j);
    // Without a name the text is already the symbol or the slot number, so no abbreviation is
    // added.
    if (!unit.name.empty()) text += " (" + unit.abbreviation + ")";
    // wxWidgets reads a single "&" as a mnemonic mark. Doubling comes last so that it covers the
    // abbreviation too.
    text.Replace("&", "&&");
    menu.AppendCheckItem(*command, text)->Check(units.current == j);
  }
  menu.AppendSeparator();
  menu.Append(kCmdUnitCustomize, customizeText);
  menu.AppendSeparator();
  menu.Append(kCmdAngleUnit, angleText);
}

}  // namespace lumavist::measure
