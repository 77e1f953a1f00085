// The length-unit menu: its items, checks and texts, and the commands of all 24 unit slots,
// which must not reach into the commands that follow the first block.
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <wx/menu.h>

#include "measure/unit_commands.h"
#include "measure/unit_file.h"
#include "measure/unit_menu.h"

namespace {

using namespace lumavist::measure;

// All 24 slots get a name and a symbol, whether in use or not, so only the `defined` flag can
// decide where the menu ends.
LengthUnitTable NamedUnits(std::size_t inUse) {
  LengthUnitTable t = DefaultLengthUnits();
  for (std::size_t k = 0; k < t.units.size(); ++k) {
    t.units[k].defined = k < inUse;
    t.units[k].name = wxString::Format("unit%zu", k);
    t.units[k].abbreviation = wxString::Format("u%zu", k);
  }
  t.units[0].name = "pixel";
  return t;
}

TEST(UnitMenu, TheTenFixedUnits) {
  LengthUnitTable units = NamedUnits(10);
  // wxWidgets reads a single ampersand in a label as a mnemonic mark, so the menu must double it
  // to show the name as typed.
  units.units[3].name = "A&B";
  units.current = 3;
  wxMenu menu;
  // Items left from an earlier build must be removed, since the same menu is filled again.
  menu.Append(1, "stale");
  menu.AppendSeparator();
  BuildUnitMenu(menu, units, "Customize...", "Angle Unit...");
  // pixel, separator, nine units, separator, customise, separator, angle unit.
  ASSERT_EQ(menu.GetMenuItemCount(), 15u);
  // The separator after the pixel moves every later unit down by one, so unit 3 is at position 4.
  // The pixel's label has no symbol, although its table entry has one.
  const struct {
    std::size_t position;
    int id;  // 0: a separator
    const char* label;
    bool checked;
  } rows[] = {{0, 31162, "pixel", false},      {1, 0, "", false},          {2, 31163, "unit1 (u1)", false},
              {4, 31165, "A&&B (u3)", true},    {10, 31171, "unit9 (u9)", false}, {11, 0, "", false},
              {12, 31175, "Customize...", false}, {13, 0, "", false},        {14, 30233, "Angle Unit...", false}};
  for (const auto& row : rows) {
    const wxMenuItem* item = menu.FindItemByPosition(row.position);
    if (row.id == 0) {
      EXPECT_TRUE(item->IsSeparator()) << row.position;
      continue;
    }
    EXPECT_EQ(item->GetId(), row.id) << row.position;
    EXPECT_EQ(item->GetItemLabel(), row.label) << row.position;
    EXPECT_EQ(item->IsCheckable() && item->IsChecked(), row.checked) << row.position;
  }
  EXPECT_EQ(menu.FindItem(1), nullptr) << "the old items are gone";
}

TEST(UnitMenu, AllTwentyFourSlotsHaveCommandsOutsideTheOtherCommands) {
  LengthUnitTable units = NamedUnits(24);
  units.current = 20;
  wxMenu menu;
  BuildUnitMenu(menu, units, "c", "a");
  ASSERT_EQ(menu.GetMenuItemCount(), 24u + 5u);
  std::set<int> ids;
  // The commands come in two blocks: slots 0 to 11 map to 31162 to 31173, and slots 12 to 23 to
  // 31700 to 31711. Both directions of the mapping are checked for each slot.
  for (std::int32_t j = 0; j < 24; ++j) {
    const wxMenuItem* item = menu.FindItemByPosition(j == 0 ? 0 : static_cast<std::size_t>(j) + 1);
    ids.insert(item->GetId());
    EXPECT_EQ(item->GetId(), *UnitCommand(j)) << j;
    EXPECT_EQ(UnitFromCommand(item->GetId()), j);
    EXPECT_EQ(item->IsChecked(), j == 20) << j;
    // Tool-bar and unit customisation and the zoom commands follow the first block.
    EXPECT_FALSE(item->GetId() >= 31174 && item->GetId() <= 31187) << j;
  }
  EXPECT_EQ(ids.size(), 24u);
  EXPECT_EQ(*UnitCommand(11), 31173);
  EXPECT_EQ(*UnitCommand(12), 31700);
  EXPECT_EQ(*UnitCommand(23), 31711);
  // The neighbours on both sides of each block, where a wrong bound would show first.
  for (const int other : {31161, 31174, 31175, 31699, 31712, 30233})
    EXPECT_FALSE(UnitFromCommand(other)) << other;
  EXPECT_FALSE(UnitCommand(24));
  EXPECT_FALSE(UnitCommand(-1));
}

TEST(UnitMenu, TheListEndsAtTheFirstUnitNotInUse) {
  LengthUnitTable units = NamedUnits(24);
  // Slots 5 to 23 are still marked in use but lie behind the gap, so the menu has only units 0 to
  // 3 and its five fixed items.
  units.units[4].defined = false;
  units.current = 6;  // past the gap: nothing is checked
  wxMenu menu;
  BuildUnitMenu(menu, units, "c", "a");
  ASSERT_EQ(menu.GetMenuItemCount(), 4u + 5u);
  for (std::size_t p = 0; p < menu.GetMenuItemCount(); ++p) {
    const wxMenuItem* item = menu.FindItemByPosition(p);
    EXPECT_FALSE(item->IsCheckable() && item->IsChecked()) << p;
  }
  // No unit in use at all: an empty menu.
  units.units[0].defined = false;
  // The menu still holds nine items from the build above, so this also shows that clearing happens
  // when there is nothing to add.
  BuildUnitMenu(menu, units, "c", "a");
  EXPECT_EQ(menu.GetMenuItemCount(), 0u);
}

}  // namespace
