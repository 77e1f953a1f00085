// The layer list's rows and the layer commands of the pane, its context menu and the
// layer dialogs, without windows: row r stands for layer r - 1, row 0 for the background.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "measure/measurement_set.h"

namespace lumavist::measure {

// Command ids of the pane's tool bar and of the list's context menu.
inline constexpr int kCmdLayerNew = 30333;
inline constexpr int kCmdLayerRemove = 30334;
inline constexpr int kCmdLayerCurrent = 30337;
inline constexpr int kCmdLayerShow = 30336;
inline constexpr int kCmdLayerRename = 30335;
inline constexpr int kCmdLayerClear = 30245;
inline constexpr int kCmdLayerClearObjects = 30328;
inline constexpr int kMenuLayerNew = 30505;
inline constexpr int kMenuLayerRemove = 31105;
inline constexpr int kMenuLayerCurrent = 31106;
inline constexpr int kMenuLayerShow = 30200;
inline constexpr int kMenuLayerRename = 30503;

// A layer name keeps at most this many characters when typed.
inline constexpr std::size_t kTypedLayerNameLength = 62;

struct LayerRow {
  bool visible = true;   // column 0
  bool current = false;  // column 1
  std::u16string text;   // column 2
};

// Layer count + 1 rows; none without a set.
std::int32_t LayerRowCount(const MeasurementSet* set);
LayerRow DescribeLayerRow(MeasurementSet& set, std::int32_t row);

// True when a non-empty name equals (case-sensitively) the name of a layer of the set
// other than `except`, or the background text.
bool LayerNameClashes(MeasurementSet& set, const std::u16string& name, const CLayer* except);

// Adds a layer named `name` (cut to 62 characters) after asking "ids_layersamename" for a
// clashing name; null when the user said no.
CLayer* AddNamedLayer(MeasurementSet& set, std::u16string name);
// Renames layer `index`; a clashing name asks first and on no keeps the old one. False when
// nothing changed.
bool RenameLayerTo(MeasurementSet& set, std::int32_t index, std::u16string name);

// Which tool-bar commands are enabled with `selectedRow` (-1 for none or several).
bool LayerToolEnabled(int command, const MeasurementSet* set, std::int32_t selectedRow);
// Which context-menu commands are enabled for the row under the right click.
bool LayerMenuEnabled(int command, const MeasurementSet* set, std::int32_t row);

// Clicks in the list: column 0 toggles the layer's visibility (rows from 1), column 1 makes
// the row current (row 0: no current layer). True when something happened.
bool ClickLayerCell(MeasurementSet& set, std::int32_t row, std::int32_t column);
// The Delete key on the selected row: removes the layer, asking unless Shift is held.
bool DeleteLayerRow(MeasurementSet& set, std::int32_t row, bool shift);

// The Show/Hide Layer dialog: the working flags start from the layers, the current layer's
// never toggles, and OK sets every other layer from them (event 7 each).
std::vector<bool> LayerVisibilityFlags(const MeasurementSet& set);
bool ToggleWorkingFlag(const MeasurementSet& set, std::vector<bool>& flags, std::int32_t index);
void ApplyLayerVisibility(MeasurementSet& set, const std::vector<bool>& flags);

// The texts of the Current Layer dialog's list (the background first) and of the Remove
// Layer dialog's list.
std::vector<std::u16string> CurrentLayerChoices(MeasurementSet& set);
std::vector<std::u16string> RemoveLayerChoices(const MeasurementSet& set);

}  // namespace lumavist::measure
