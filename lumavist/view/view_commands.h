// The view's command tables and their enable and check rules: the measurement-kind commands
// and the tool-bar group buttons, the mouse-mode commands, the drawing order, and the edit
// commands (cut, copy, paste, delete). Plain logic; the image page binds them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "viewstate/image_view.h"
#include "view/view_geometry.h"

namespace lumavist::view {

// A measurement-kind command and the kind it chooses.
struct KindCommand {
  std::int32_t id;
  std::int32_t kind;
};
std::span<const KindCommand> KindCommands();
// The kind of command `id`, when it is one.
std::optional<std::int32_t> KindOfCommand(std::int32_t id);

// A tool-bar group button and its kinds.
struct KindGroup {
  std::int32_t id;
  std::span<const std::int32_t> kinds;
};
std::span<const KindGroup> KindGroups();
const KindGroup* FindKindGroup(std::int32_t id);

// Mode commands.
inline constexpr std::int32_t kCmdImageSelect = 30774, kCmdTrack = 30775;
// Object Select's command.
inline constexpr std::int32_t kCmdObjectSelect = 30864;
inline constexpr std::int32_t kCmdScaleBar = 31439, kCmdCustomObject = 31620;
// Mode commands.
inline constexpr std::int32_t kCmdPipette = 31564, kCmdSelectAll = 30778, kCmdSelectNone = 30777;
// Drawing order of the current layer: top, bottom, up, down.
inline constexpr std::int32_t kCmdOrderTop = 30950, kCmdOrderBottom = 30951, kCmdOrderUp = 30952,
                              kCmdOrderDown = 30953;
// Delete (the Edit menu's own id; cut, copy and paste are the toolkit's standard ids).
inline constexpr std::int32_t kCmdEditDelete = 30231;

// What the kind commands' rules read.
struct KindFacts {
  bool content = false;
  bool imageBoundsEmpty = true;
  bool hasLayers = false;
  MouseMode mode = MouseMode::Track;
  std::int32_t currentKind = 0;
};
struct CommandState {
  bool enabled = false;
  bool checked = false;
  friend bool operator==(const CommandState&, const CommandState&) = default;
};
CommandState KindCommandState(std::int32_t kind, const KindFacts& f);
CommandState GroupButtonState(const KindGroup& group, const KindFacts& f);

// The edit commands' modes: layer mode outside the astronomy edition with a current layer,
// picture mode otherwise.
struct EditFacts {
  bool astronomy = false;
  bool hasCurrentLayer = false;
  bool hasLayers = false;
  std::int32_t selectedCount = 0;
  bool liveView = false;
  bool hasImage = false;
  bool canGrab = false;             // live views: a frame can be grabbed now
  bool clipboardHasObjects = false;
  bool serView = false;
  bool serOpen = false;
  std::int32_t serFrames = 0;
};
struct EditStates {
  CommandState cut, copy, paste, del;
};
EditStates EditCommandStates(const EditFacts& f);
inline bool IsLayerMode(const EditFacts& f) { return !f.astronomy && f.hasCurrentLayer; }

// The Layer menu of the view.
inline constexpr std::int32_t kCmdLayerMenuNew = 30505, kCmdLayerMenuRemove = 31105, kCmdLayerMenuCurrent = 31106,
                              kCmdLayerMenuShowHide = 31104, kCmdLayerMenuRename = 30503, kCmdCombine = 31579,
                              kCmdUncombine = 31580, kCmdExportMsm = 31588, kCmdImportMsm = 31587;
// The measurement file dialogs' filter.
inline constexpr char kMsmFilter[] = "Measurement Files|*.msm";
struct LayerFacts {
  std::int32_t layerCount = 0;
  std::int32_t currentIndex = -1;
  std::int32_t selectedCount = 0;
  bool selectedGrouped = false;  // a selected object belongs to a group of the current layer
  bool canUncombine = false;
  std::int32_t objectCount = 0;  // over every layer
};
bool LayerCommandEnabled(std::int32_t id, const LayerFacts& f);

// The user object types' commands, one per type from the first; the list serves 30 types.
inline constexpr std::int32_t kCmdFirstObjectType = 32000, kCmdLastObjectType = 32029;
// One entry of the Custom popup.
struct ObjectTypeItem {
  std::int32_t id = 0;
  std::string text;  // "&" doubled; empty for the "none" entry
  bool enabled = false;
  bool checked = false;
  friend bool operator==(const ObjectTypeItem&, const ObjectTypeItem&) = default;
};
// The popup for the type names: one entry per type (at most 30), enabled while the view's
// set has a current layer, checked when `mark` is set and the type is the active one; a
// single disabled "none" entry without types.
std::vector<ObjectTypeItem> ObjectTypeItems(const std::vector<std::string>& names, bool viewHasCurrentLayer,
                                            bool mark, const std::string* activeName);

// The part of the picture Copy puts on the clipboard: the whole picture for live views and
// without a ROI, else the ROI with each edge plus 0.5 truncated (left, top, right, bottom).
IntRect CopyRectangle(const std::optional<FloatRect>& roi, PixelSize picture, bool liveView);

}  // namespace lumavist::view
