/*
 * Maps command ids to measurement kinds and decides which commands are enabled or checked. The
 * lookups search fixed tables, while the rule functions work purely on the facts passed in, so
 * they keep no state and need no window. A caller collects the facts, asks for the state, and then
 * updates its menu or runs the command. Unknown ids give an empty optional, a null pointer or
 * false.
 */
#include "view/view_commands.h"

#include <algorithm>
#include <array>

namespace lumavist::view {

namespace {

// The size is written out: an extra entry fails to compile, but a missing one leaves a zero entry
// that would map id 0 to kind 0. Change the count together with the list.
constexpr std::array<KindCommand, 43> kKinds = {{
    {30864, 1},  {30852, 2},  {30851, 3},  {30850, 4},  {31017, 5},  {31019, 20}, {31020, 19}, {30887, 30},
    {31475, 27}, {31514, 29}, {31515, 28}, {31642, 40}, {30925, 10}, {30936, 23}, {31660, 39}, {30924, 11},
    {30934, 18}, {31669, 41}, {31624, 6},  {31623, 33}, {31621, 7},  {31626, 32}, {31622, 31}, {30928, 13},
    {30930, 14}, {30931, 15}, {31589, 16}, {31590, 17}, {31434, 22}, {31433, 21}, {30932, 12}, {30858, 9},
    {31191, 8},  {31192, 34}, {31442, 24}, {31443, 25}, {31573, 35}, {31574, 38}, {31568, 42}, {31581, 43},
    {31571, 36}, {31572, 37}, {31474, 26},
}};

// The spans in kGroups point into these arrays, so they must keep static lifetime.
constexpr std::int32_t kAngle[] = {3, 4}, kParallel[] = {10, 23, 39, 40}, kVertical[] = {11, 18, 41},
                       kRectangle[] = {6, 33}, kEllipse[] = {7, 31, 32}, kCircle[] = {13, 14, 15},
                       kAnnulus[] = {16, 17}, kTwoCircles[] = {21, 22}, kPolygon[] = {8, 34}, kCurve[] = {24, 25};

const std::array<KindGroup, 10> kGroups = {{
    {30849, kAngle},
    {31661, kParallel},
    {30944, kVertical},
    {30854, kRectangle},
    {30856, kEllipse},
    {30927, kCircle},
    {30933, kAnnulus},
    {30947, kTwoCircles},
    {30857, kPolygon},
    {1261, kCurve},
}};

}  // namespace

std::span<const KindCommand> KindCommands() { return kKinds; }

std::optional<std::int32_t> KindOfCommand(std::int32_t id) {
  for (const KindCommand& k : KindCommands())
    if (k.id == id) return k.kind;
  return std::nullopt;
}

std::span<const KindGroup> KindGroups() { return kGroups; }

const KindGroup* FindKindGroup(std::int32_t id) {
  for (const KindGroup& g : kGroups)
    if (g.id == id) return &g;
  return nullptr;
}

// Kind 1 needs a layer, while the other kinds need non-empty image bounds. Without content the
// command is neither enabled nor checked.
CommandState KindCommandState(std::int32_t kind, const KindFacts& f) {
  CommandState s;
  if (!f.content) return s;
  s.enabled = kind == 1 ? f.hasLayers : !f.imageBoundsEmpty;
  s.checked = f.mode == MouseMode::Measure && f.currentKind == kind;
  return s;
}

CommandState GroupButtonState(const KindGroup& group, const KindFacts& f) {
  CommandState s;
  if (!f.content) return s;
  s.enabled = true;
  // Unlike KindCommandState this does not look at the mouse mode, so the group of the current kind
  // stays checked outside Measure mode.
  s.checked = std::find(group.kinds.begin(), group.kinds.end(), f.currentKind) != group.kinds.end();
  return s;
}

EditStates EditCommandStates(const EditFacts& f) {
  EditStates s;
  const bool layerMode = IsLayerMode(f);
  // Layer mode has a current layer, so the rule's "no current layer object" case is empty.
  const bool selection = f.selectedCount > 0;
  s.cut.enabled = layerMode && selection;
  // The live view is tested first, so there a selection in a layer does not enable copy.
  if (f.liveView) s.copy.enabled = f.canGrab;
  else if (layerMode) s.copy.enabled = selection;
  else s.copy.enabled = f.hasImage;
  // Paste is also open to a picture with no layers at all. Layers without a current one block it.
  s.paste.enabled = f.clipboardHasObjects && (layerMode || !f.hasLayers);
  s.del.enabled = f.serView ? f.serOpen && f.serFrames >= 2 : s.cut.enabled;
  return s;
}

IntRect CopyRectangle(const std::optional<FloatRect>& roi, PixelSize picture, bool liveView) {
  if (liveView || !roi) return {0, 0, picture.width, picture.height};
  // For non-negative edges this rounds to the nearest pixel: 10.4 gives 10 and 10.5 gives 11.
  auto edge = [](float v) { return static_cast<std::int32_t>(v + 0.5f); };
  return {edge(roi->left), edge(roi->top), edge(roi->right), edge(roi->bottom)};
}

bool LayerCommandEnabled(std::int32_t id, const LayerFacts& f) {
  const bool current = f.currentIndex >= 0 && f.currentIndex < f.layerCount;
  switch (id) {
    case kCmdLayerMenuNew:
    case kCmdImportMsm: return true;
    case kCmdLayerMenuRemove:
    case kCmdLayerMenuCurrent:
    case kCmdLayerMenuShowHide: return f.layerCount > 0;
    case kCmdLayerMenuRename: return f.layerCount > 0 && f.currentIndex >= 0;
    case kCmdCombine: return current && f.selectedCount > 1 && !f.selectedGrouped;
    case kCmdUncombine: return current && f.canUncombine;
    case kCmdExportMsm: return f.objectCount > 0;
    default: return false;
  }
}

std::vector<ObjectTypeItem> ObjectTypeItems(const std::vector<std::string>& names, bool viewHasCurrentLayer,
                                            bool mark, const std::string* activeName) {
  std::vector<ObjectTypeItem> items;
  if (names.empty()) {
    // The placeholder reuses the first type's id, but it is disabled.
    items.push_back({kCmdFirstObjectType, {}, false, false});
    return items;
  }
  // 32029 - 32000 + 1 gives 30 entries; further names are left out.
  const std::size_t count = std::min<std::size_t>(names.size(), kCmdLastObjectType - kCmdFirstObjectType + 1);
  for (std::size_t i = 0; i < count; ++i) {
    ObjectTypeItem item;
    item.id = kCmdFirstObjectType + static_cast<std::int32_t>(i);
    // A single "&" in a menu text marks the shortcut letter, so "R&D" becomes "R&&D" to show as
    // typed.
    for (char c : names[i]) {
      item.text += c;
      if (c == '&') item.text += '&';
    }
    item.enabled = viewHasCurrentLayer;
    // Compares the raw name, not the text with doubled "&". Types with equal names would all be
    // checked.
    item.checked = mark && item.enabled && activeName && *activeName == names[i];
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace lumavist::view
