/*
 * Turns list rows and typed names into checks and edits on a MeasurementSet, with no window of its
 * own. Handlers pass row - 1 on to the set or the session, so the background row turns into -1,
 * the value CurrentIndex has when no layer is current. The enable tests share ValidRow, while
 * adding and renaming share the clash test and its prompt. The show/hide functions work on a
 * copied flag vector, which reaches the layers only through ApplyLayerVisibility.
 */
#include "measure/layers/layer_commands.h"

namespace lumavist::measure {

namespace {

// The array starts zeroed, so every unit after the copied name stays zero and a shorter name
// carries nothing stray behind it.
std::array<char16_t, kLayerNameUnits> NameField(const std::u16string& name) {
  std::array<char16_t, kLayerNameUnits> field{};
  for (std::size_t i = 0; i < name.size() && i < kTypedLayerNameLength; ++i) field[i] = name[i];
  return field;
}

// Without a prompt the answer counts as no, so a clashing name is refused when nobody can be
// asked.
bool AskClash(MeasurementSet& set) {
  Prompt* prompt = set.Session().prompt;
  return prompt && prompt->AskYesNo("ids_layersamename");
}

void AfterLayerEdit(MeasurementSet& set) {
  set.RunChangeCallback();
  set.Repaint();
}

// Leaves out the background: with 3 layers the row count is 4 and rows 1 to 3 pass. A null set
// fails first, so callers may hand over an unchecked pointer.
bool ValidRow(const MeasurementSet* set, std::int32_t row) { return set && row >= 1 && row <= LayerRowCount(set) - 1; }

}  // namespace

std::int32_t LayerRowCount(const MeasurementSet* set) {
  return set ? static_cast<std::int32_t>(set->Layers().size()) + 1 : 0;
}

LayerRow DescribeLayerRow(MeasurementSet& set, std::int32_t row) {
  LayerRow r;
  if (row == 0) {
    r.visible = true;
    r.current = set.CurrentIndex() == -1;
    r.text = set.Session().LayerBackgroundText();
    return r;
  }
  // A row out of range keeps the defaults: visible, not current, no text.
  if (!ValidRow(&set, row)) return r;
  const CLayer& layer = *set.Layers()[static_cast<std::size_t>(row - 1)];
  r.visible = layer.visible;
  r.current = set.CurrentIndex() == row - 1;
  r.text = layer.DisplayName();
  return r;
}

bool LayerNameClashes(MeasurementSet& set, const std::u16string& name, const CLayer* except) {
  // An empty name never clashes, so several layers can go unnamed without a question.
  if (name.empty()) return false;
  if (name == set.Session().LayerBackgroundText()) return true;
  for (const auto& layer : set.Layers()) {
    if (layer.get() != except && layer->Name() == name) return true;
  }
  return false;
}

CLayer* AddNamedLayer(MeasurementSet& set, std::u16string name) {
  // Cut before the clash test, so that the test sees the name that would be stored: a name of 70
  // units is compared by its first 62.
  if (name.size() > kTypedLayerNameLength) name.resize(kTypedLayerNameLength);
  if (LayerNameClashes(set, name, nullptr) && !AskClash(set)) return nullptr;
  CLayer* layer = set.AddLayer(name.c_str());
  if (!layer) return nullptr;
  AfterLayerEdit(set);
  return layer;
}

bool RenameLayerTo(MeasurementSet& set, std::int32_t index, std::u16string name) {
  if (index < 0 || static_cast<std::size_t>(index) >= set.Layers().size()) return false;
  CLayer& layer = *set.Layers()[static_cast<std::size_t>(index)];
  if (name.size() > kTypedLayerNameLength) name.resize(kTypedLayerNameLength);
  if (name == layer.Name()) return false;
  bool changed = false;
  // No layer needs excepting here, since the layer's own unchanged name has already returned
  // above.
  if (!LayerNameClashes(set, name, nullptr) || AskClash(set)) {
    layer.SetNameField(NameField(name));
    changed = true;
  }
  AfterLayerEdit(set);
  if (changed && !set.Session().Silent(&set)) {
    if (set.Session().layerList && set.Session().CurrentSet() == &set) set.Session().layerList->Populate();
    if (set.Session().hook) set.Session().hook(kEventLayerAdded, set.View(), index);
  }
  return changed;
}

bool LayerToolEnabled(int command, const MeasurementSet* set, std::int32_t row) {
  if (!set) return false;
  const bool hasLayer = !set->Layers().empty();
  const bool one = row >= 0;
  switch (command) {
    case kCmdLayerNew: return true;
    case kCmdLayerRemove:
    // The current layer can be neither removed nor hidden: with CurrentIndex at 1, row 2 is
    // refused.
    case kCmdLayerShow: return hasLayer && ValidRow(set, row) && row - 1 != set->CurrentIndex();
    case kCmdLayerCurrent: return one && row < LayerRowCount(set);
    case kCmdLayerRename: return hasLayer && ValidRow(set, row);
    case kCmdLayerClear: return hasLayer;
    case kCmdLayerClearObjects: return set->CountObjects() > 0;
    default: return false;
  }
}

bool LayerMenuEnabled(int command, const MeasurementSet* set, std::int32_t row) {
  switch (command) {
    case kMenuLayerNew: return true;
    case kMenuLayerRemove: return ValidRow(set, row) && row - 1 != set->CurrentIndex();
    case kMenuLayerCurrent: return set && row >= 0 && row < LayerRowCount(set);
    case kMenuLayerShow:
    case kMenuLayerRename: return ValidRow(set, row);
    default: return false;
  }
}

bool ClickLayerCell(MeasurementSet& set, std::int32_t row, std::int32_t column) {
  if (column == 0 && ValidRow(&set, row)) {
    // Success is read from the flag itself, so a toggle that leaves the layer as it was reports
    // false.
    const bool before = set.Layers()[static_cast<std::size_t>(row - 1)]->visible;
    set.Session().ToggleLayerVisibility(row - 1);
    return set.Layers()[static_cast<std::size_t>(row - 1)]->visible != before;
  }
  if (column == 1 && row >= 0 && row < LayerRowCount(&set)) {
    set.SetCurrentLayer(row - 1);
    return true;
  }
  return false;
}

bool DeleteLayerRow(MeasurementSet& set, std::int32_t row, bool shift) {
  // ValidRow keeps out the background and the -1 that stands for no selection.
  return ValidRow(&set, row) && set.RemoveLayer(row - 1, !shift);
}

std::vector<bool> LayerVisibilityFlags(const MeasurementSet& set) {
  std::vector<bool> flags;
  for (const auto& layer : set.Layers()) flags.push_back(layer->visible);
  return flags;
}

bool ToggleWorkingFlag(const MeasurementSet& set, std::vector<bool>& flags, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= flags.size() || index == set.CurrentIndex()) return false;
  flags[static_cast<std::size_t>(index)] = !flags[static_cast<std::size_t>(index)];
  return true;
}

void ApplyLayerVisibility(MeasurementSet& set, const std::vector<bool>& flags) {
  // Stops at the shorter of the two, so a layer count that changed since the flags were taken
  // cannot index past either.
  for (std::size_t i = 0; i < set.Layers().size() && i < flags.size(); ++i) {
    if (static_cast<std::int32_t>(i) == set.CurrentIndex()) continue;
    set.Layers()[i]->visible = flags[i];
    set.Repaint();
    set.RunChangeCallback();
    set.Announce(kEventLayerVisibility, static_cast<std::int32_t>(i));
  }
}

std::vector<std::u16string> CurrentLayerChoices(MeasurementSet& set) {
  // The background takes entry 0, so entry i is layer i - 1; LayerChoiceDialog::Index relies on
  // this.
  std::vector<std::u16string> out{set.Session().LayerBackgroundText()};
  for (const auto& layer : set.Layers()) out.push_back(layer->DisplayName());
  return out;
}

std::vector<std::u16string> RemoveLayerChoices(const MeasurementSet& set) {
  std::vector<std::u16string> out;
  for (const auto& layer : set.Layers()) out.push_back(layer->DisplayName());
  return out;
}

}  // namespace lumavist::measure
