// The docking panes on the windows: one docking-manager pane per pane that stands alone,
// one per tab group (a tabbed pane holding the group's pane windows as tabs), and a strip
// of buttons along the bottom edge for the auto-hidden panes (the docking manager has no
// auto-hide of its own). DockState is the truth; Apply() puts it on the windows and
// Sync() takes back what the user changed with the mouse.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include <wx/aui/auibar.h>
#include <wx/aui/framemanager.h>

#include "mainframe/dock_state.h"

namespace lumavist::settings {
class Profile;
}
namespace lumavist::ui {
class CTabbedPaneEx;
}

namespace lumavist::mainframe {

// Makes the pane windows. The owning capabilities give their panes; without one a pane is
// an empty styled pane.
class PaneFactory {
 public:
  virtual ~PaneFactory() = default;
  // The window of pane `id` (window id `id`), or null when it cannot be made.
  virtual wxWindow* CreatePane(int id, wxWindow* parent);
  // The measurement panes (sheet, layer, property) in that order; stops at the first that
  // cannot be made. Microscope edition only.
  virtual std::vector<std::pair<int, wxWindow*>> CreateMeasurementPanes(wxWindow* parent);
  // Colours of the measurement panes (text, background, dark flag 0 or 0xFFFFFFFF).
  virtual void SetMeasurementPaneColors(const wxColour& /*text*/, const wxColour& /*background*/,
                                        std::uint32_t /*darkFlag*/) {}
};

// Profile section and values of the window layout.
inline constexpr const char* kLayoutSection = "Workspace";
inline constexpr const char* kLayoutDocking = "Docking";
inline constexpr const char* kLayoutPerspective = "Perspective";

class DockingHost {
 public:
  using Translate = std::function<wxString(const char* key)>;
  DockingHost(wxWindow* frame, wxAuiManager& manager, bool astronomy, Translate translate, int dpi);
  ~DockingHost();
  DockingHost(const DockingHost&) = delete;
  DockingHost& operator=(const DockingHost&) = delete;

  // Makes the panes in order (their windows through `factory`) and lays them out with the
  // default state. Pane windows that fail are left out.
  void CreatePanes(PaneFactory& factory);
  // Restores the layout stored in the profile; false (defaults kept) when there is none or
  // it cannot be read.
  bool LoadLayout(const settings::Profile& profile);
  bool SaveLayout(const settings::Profile& profile);

  DockState& State() { return state_; }
  const std::vector<PaneSpec>& Specs() const { return specs_; }
  // The pane's window, or null when it has none.
  wxWindow* PaneWindow(int id) const;
  // Name of the docking-manager pane that holds a pane (its group's for a tab).
  wxString ManagerPaneName(int id) const;
  // The caption a pane shows.
  wxString Caption(int id) const;

  // Puts the state on the windows.
  void Apply();
  // Makes the content of every pane the state puts on the screen whose content waits for
  // its first showing, so the frame's first paint shows those panes whole.
  void MakeShownContent();
  // Takes the visibility, tab order and active tab the user changed back into the state.
  void Sync();

  // The toggle commands.
  void Toggle(int id);
  bool IsShown(int id);
  void ShowAndActivate(int id);
  // The auto-hide strip's button of a pane (testing and the strip's clicks).
  void OnStripButton(int id);
  wxAuiToolBar* Strip() const { return strip_; }
  // Slides back every slid-out pane that does not hold `focused` (the focus moved on).
  void SlideInUnlessFocused(wxWindow* focused);
  ui::CTabbedPaneEx* GroupWindow(int leader) const;

 private:
  void AddManagerPanes();
  void OnPaneClose(wxAuiManagerEvent& event);
  void OnChildFocus(wxChildFocusEvent& event);
  void ApplyGroup(const DockState::Group& group);
  void ApplyStrip();
  wxBitmap SmallIcon(int id) const;

  wxWindow* frame_;
  wxAuiManager& manager_;
  bool astronomy_;
  Translate translate_;
  int dpi_;
  std::vector<PaneSpec> specs_;
  std::map<int, wxWindow*> windows_;
  std::map<int, ui::CTabbedPaneEx*> groups_;
  wxAuiToolBar* strip_ = nullptr;
  DockState state_;
  bool applying_ = false;
  bool focusBound_ = false;
};

}  // namespace lumavist::mainframe
