// Docking-pane bases: the docking manager with caption-button tips and the
// window-position menu, the docking and tabbed pane bases, and the task pane (collapsible
// groups, one window each) the camera pane builds on.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/aui/framemanager.h>
#include <wx/bmpbndl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include "ui/style_apply.h"
#include "ui/themed_dialog.h"

namespace lumavist::ui {

// Items of the window-position menu, as the class library builds it.
enum PaneMenuId {
  kPaneMenuFloating = wxID_HIGHEST + 3100,
  kPaneMenuDocking,
  kPaneMenuTabbed,
  kPaneMenuAutoHide,
  kPaneMenuHide,
};

// The window-position menu of a pane before translation: "&Floating", "Dock&ing",
// "Tabbed &Document", "&Auto Hide", "&Hide"; the current state checked.
std::unique_ptr<wxMenu> BuildPaneMenu(const wxAuiPaneInfo& pane);
// Drops the tabbed-document item (position 2) and, unless the language is English, sets
// the items at positions 0 to 3 to "ids_panefloating", "ids_panedocking",
// "ids_paneautohide" and "ids_panehide" (an empty translation leaves the item).
void TranslatePaneMenu(wxMenu* menu);

// Translation key of the tip of a caption button (wxAUI_BUTTON_*), empty when it has none.
// The pin slot is the window-position button.
std::string_view PaneButtonTipKey(int button, bool ctrlDown, bool canAutoHideAll);

// A pane window that takes part in its window-position menu.
class PaneMenuHost {
 public:
  virtual void OnBeforeShowPaneMenu(wxMenu& /*menu*/) {}
  virtual void OnAfterShowPaneMenu() {}
  // An item the pane added itself was chosen; true when the pane carried it out.
  virtual bool OnPaneMenuCommand(int /*id*/) { return false; }
  // "Auto Hide": the frame's edge strip; without a handler the item hides the pane.
  void SetAutoHideHandler(std::function<void()> handler) { autoHide_ = std::move(handler); }
  bool AutoHide() {
    if (!autoHide_) return false;
    autoHide_();
    return true;
  }

 protected:
  ~PaneMenuHost() = default;

 private:
  std::function<void()> autoHide_;
};

// Puts the window-position button on every captioned pane that is not a tool bar.
void EnablePaneMenuButtons(wxAuiManager& manager);

// The frame's docking manager: tips on the caption buttons and the window-position menu
// behind the button in the pin slot.
class CDockingManagerEx : public wxAuiManager {
 public:
  explicit CDockingManagerEx(wxWindow* managed = nullptr, unsigned flags = wxAUI_MGR_DEFAULT);
  // Shows the window-position menu of a pane and carries out the choice; returns the
  // chosen item (0 when none).
  int ShowPaneMenu(wxAuiPaneInfo& pane);
  // The caption button under a point of the managed window (wxAUI_BUTTON_* or 0).
  int CaptionButtonAt(const wxPoint& point, wxAuiPaneInfo** pane = nullptr);
  // Carries out a window-position menu item on a pane.
  void RunPaneMenuItem(wxAuiPaneInfo& pane, int id);
  // Tests choose the menu item instead of a user.
  void SetMenuChooser(std::function<int(wxMenu&)> chooser) { chooser_ = std::move(chooser); }

 private:
  void OnPaneButton(wxAuiManagerEvent& event);
  void OnMotion(wxMouseEvent& event);
  std::function<int(wxMenu&)> chooser_;
  int tipButton_ = 0;
};

// Base of the program's docking panes.
class CDockablePaneEx : public wxPanel, public StyledWindow, public PaneMenuHost {
 public:
  explicit CDockablePaneEx(wxWindow* parent, wxWindowID id = wxID_ANY);
  // The pane's controls take the style colours as a themed dialog's do.
  ControlTheming& Theming() { return theming_; }
  // Pane description for wxAuiManager::AddPane: named, captioned, with close and
  // window-position buttons.
  wxAuiPaneInfo MakePaneInfo(const wxString& name, const wxString& caption) const;
  void ApplyUiStyle(bool reenable) override;

 private:
  ControlTheming theming_{this};
};

// A docking pane whose content is made when the pane is first shown or Content() asks for
// it: a pane that starts hidden or behind another tab costs nothing at start.
class CLazyDockablePane final : public CDockablePaneEx {
 public:
  using ContentMaker = std::function<wxWindow*(wxWindow* parent)>;
  CLazyDockablePane(wxWindow* parent, wxWindowID id, ContentMaker make);
  // The content filling the pane, made now when it was not yet.
  wxWindow* Content();
  bool IsContentBuilt() const { return content_ != nullptr; }

 private:
  void BuildIfShown();
  ContentMaker make_;
  wxWindow* content_ = nullptr;
};

// Pages that share one pane as tabs. When the tabs with their captions do not fit its
// width, the tabs not chosen show their icon alone, with the caption as their tip: every
// tab stays in sight and no caption is cut.
class CTabbedPaneEx : public wxAuiNotebook, public StyledWindow, public PaneMenuHost {
 public:
  explicit CTabbedPaneEx(wxWindow* parent, wxWindowID id = wxID_ANY,
                         long style = wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS);
  void ApplyUiStyle(bool reenable) override;
};

// A group was expanded or collapsed (int: group index, extra: 1 collapsed).
wxDECLARE_EVENT(EVT_TASK_GROUP_TOGGLED, wxCommandEvent);

// Base of the camera pane: stacked groups with a caption and icon, one window per group,
// collapsible, scrolled vertically. The mouse wheel scrolls the pane; a control in a group
// takes the wheel only while it has the keyboard focus, so scrolling past a slider or a
// list does not change it. A group's window may be made when the group is first opened.
class CMFCTasksPaneEx : public wxScrolledWindow, public StyledWindow, public PaneMenuHost {
 public:
  explicit CMFCTasksPaneEx(wxWindow* parent, wxWindowID id = wxID_ANY);
  ~CMFCTasksPaneEx() override;

  int AddGroup(const wxString& caption, const wxBitmapBundle& icon = wxBitmapBundle(), bool collapsed = false);
  // The parent for the group's window.
  wxWindow* GroupContent(int group) const;
  // Puts `window` (a child of GroupContent) into the group.
  void SetGroupWindow(int group, wxWindow* window);
  wxWindow* GetGroupWindow(int group) const;
  // Makes the group's window (a child of GroupContent) when the group is next opened or
  // BuildGroup asks for it; until then the group has none (an open group shows nothing).
  using GroupWindowMaker = std::function<wxWindow*(int group)>;
  void SetGroupWindowMaker(int group, GroupWindowMaker make);
  bool IsGroupBuilt(int group) const;
  // The group's window, made now when it waits for its maker (null when it has neither).
  wxWindow* BuildGroup(int group);
  void SetGroupCaption(int group, const wxString& caption);
  wxString GetGroupCaption(int group) const;
  wxBitmapBundle GetGroupIcon(int group) const;
  void CollapseGroup(int group, bool collapse);
  bool IsGroupCollapsed(int group) const;
  void ShowGroup(int group, bool show);
  bool IsGroupShown(int group) const;
  int GetGroupCount() const { return static_cast<int>(groups_.size()); }
  void RemoveAllGroups();
  // Lays the groups out again after their windows changed size.
  void RecalcLayout();
  // While one lives, layouts wait: the last to end lays the pane out once, when any was asked.
  class LayoutHold {
   public:
    explicit LayoutHold(CMFCTasksPaneEx& pane);
    ~LayoutHold();
    LayoutHold(const LayoutHold&) = delete;
    LayoutHold& operator=(const LayoutHold&) = delete;

   private:
    CMFCTasksPaneEx& pane_;
  };
  // How many layouts ran.
  int Layouts() const { return layouts_; }
  void ApplyUiStyle(bool reenable) override;

 private:
  class Caption;
  struct Group {
    Caption* caption = nullptr;
    wxPanel* content = nullptr;
    wxWindow* window = nullptr;
    GroupWindowMaker maker;
  };
  class WheelGuard;
  const Group* Find(int group) const;
  // A wheel turned over `target`: true when the pane scrolled instead of the control.
  bool ScrollInsteadOf(const wxWindow& target, const wxMouseEvent& wheel);
  std::vector<Group> groups_;
  wxBoxSizer* sizer_ = nullptr;
  std::unique_ptr<WheelGuard> wheelGuard_;
  int holds_ = 0;
  bool layoutPending_ = false;
  int layouts_ = 0;
};

}  // namespace lumavist::ui
