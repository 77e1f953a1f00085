// The docking panes of the main frame as data: which panes each edition makes, with their
// ids, captions, sides, tab groups and default visibility; the pane commands; and the
// panes' state (shown, hidden, auto-hidden at an edge, tab order and active tab) with the
// rules of the toggle commands and its form in the profile. docking_host.h puts it on
// the windows.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

namespace lumavist::mainframe {

enum PaneId : int {
  kPaneCamera = 407,
  kPaneFolders = 421,
  kPaneUndoRedo = 420,
  kPaneMeasurementSheet = 541,
  kPaneLayer = 520,
  kPaneProperty = 535,
  kPaneObjectCount = 489,
  kPaneHistogram = 505,
};

enum class DockSide { Left, Bottom };

struct PaneSpec {
  int id = 0;
  const char* captionKey = nullptr;
  bool doubleAmpersands = false;  // the caption's "&" are doubled (a tab label takes "&" as a mnemonic)
  DockSide side = DockSide::Left;
  // The pane it joins as a tab, in order of preference (the first that has a window); none:
  // a pane of its own.
  std::vector<int> tabOf;
  bool autoHideByDefault = false;  // without a saved layout: auto-hidden at its edge
};

// The panes of an edition in the order the frame makes them.
std::vector<PaneSpec> FramePanes(bool astronomy);
const PaneSpec* FindPaneSpec(const std::vector<PaneSpec>& panes, int id);

// The caption shown for a pane: the translation, "&" doubled where the table says so.
wxString PaneCaption(const PaneSpec& spec, const wxString& translation);

// Pane commands: each toggles one pane; the menu item is checked while the pane shows.
struct PaneToggle {
  std::int32_t command;
  int pane;
};
const std::vector<PaneToggle>& PaneToggles();
std::optional<int> PaneOfToggle(std::int32_t command);

// Where panes are and whether they show. A pane either stands alone or is a tab of a
// group; a group is named by the id of its first pane. A pane of its own may be in
// auto-hide mode: then "shown" means its button is on the edge strip, and it slides out
// over the frame while the user has it open.
class DockState {
 public:
  struct Pane {
    int id = 0;
    bool exists = false;  // its window was made
    bool visible = false;
    bool autoHide = false;
    bool slidOut = false;
    int group = 0;  // leader of its group, 0 when it stands alone
    friend bool operator==(const Pane&, const Pane&) = default;
  };
  struct Group {
    int leader = 0;
    bool visible = false;
    int active = 0;
    std::vector<int> pages;  // tab order
    friend bool operator==(const Group&, const Group&) = default;
  };

  // The state without a stored layout: the panes of `existing` made (the others failed and
  // stay without window), tab groups formed as the table says with each new tab active,
  // auto-hide where the table says, and at the end the camera pane shown and activated.
  static DockState Defaults(const std::vector<PaneSpec>& panes, const std::vector<int>& existing);

  const Pane* Find(int id) const;
  const Group* GroupOf(int id) const;
  const std::vector<Pane>& Panes() const { return panes_; }
  const std::vector<Group>& Groups() const { return groups_; }

  // Whether the pane shows (for an auto-hidden pane: its button is on the strip).
  bool IsShown(int id) const;
  // The toggle commands: a shown pane is hidden, a hidden one shown, without activation.
  // Nothing for a pane without a window.
  void Toggle(int id);
  void Show(int id, bool activate);
  void Hide(int id);
  // The group's active tab changed (by the user).
  void SetActive(int id);
  // The user closed the group's window: every tab goes with it (each keeps its own flag).
  void HideGroup(int leader);
  // A new tab order from the window (ids of the group's pages; others are ignored).
  void SetPageOrder(int leader, const std::vector<int>& order);
  // Auto-hide mode of a pane that stands alone.
  void SetAutoHide(int id, bool on);
  void SlideOut(int id, bool out);

  // The state in the profile: a JSON text. Reading takes what fits the panes of this
  // state (unknown ids, groups of other panes and bad values are skipped) and answers
  // false when the text is not a layout at all.
  std::string ToText() const;
  bool FromText(const std::string& text);

  friend bool operator==(const DockState&, const DockState&) = default;

 private:
  Pane* FindMutable(int id);
  Group* FindGroup(int leader);
  void PickActive(Group& group);
  std::vector<Pane> panes_;
  std::vector<Group> groups_;
};

}  // namespace lumavist::mainframe
