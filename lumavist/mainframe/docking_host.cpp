/*
 * Carries the dock state to the docking manager, the tabbed panes and the auto-hide strip, and
 * reads mouse changes back. User actions mostly run in three steps: Sync takes over what the
 * windows show, the state changes, and Apply writes it all out. CreatePanes must run before
 * anything that calls Apply, since it makes the windows, the default state and the strip that
 * Apply uses. The applying_ flag stops Sync from reading windows that Apply has only half updated.
 */
#include "mainframe/docking_host.h"

#include <algorithm>

#include <wx/control.h>

#include "mainframe/icons.h"
#include "settings/mul_div.h"
#include "settings/profile.h"
#include "ui/panes.h"

namespace lumavist::mainframe {
namespace {

bool IsMeasurementPane(int id) { return id == kPaneMeasurementSheet || id == kPaneLayer || id == kPaneProperty; }

// These names also go into the saved perspective, which the manager matches by name; changing them
// cuts stored layouts off from their panes.
wxString OwnName(int id) { return wxString::Format("pane%d", id); }
wxString GroupName(int leader) { return wxString::Format("group%d", leader); }
constexpr const char* kStripName = "autohide";

}  // namespace

wxWindow* PaneFactory::CreatePane(int id, wxWindow* parent) { return new ui::CDockablePaneEx(parent, id); }

std::vector<std::pair<int, wxWindow*>> PaneFactory::CreateMeasurementPanes(wxWindow* parent) {
  std::vector<std::pair<int, wxWindow*>> panes;
  for (int id : {kPaneMeasurementSheet, kPaneLayer, kPaneProperty}) {
    wxWindow* window = CreatePane(id, parent);
    // Later panes are not tried: if the layer window fails, only the sheet is returned and the
    // property pane has no window either.
    if (!window) break;
    panes.emplace_back(id, window);
  }
  return panes;
}

// The manager is held by reference and the frame by pointer, so both must outlive this object.
// Until CreatePanes fills the table, Caption gives an empty string.
DockingHost::DockingHost(wxWindow* frame, wxAuiManager& manager, bool astronomy, Translate translate, int dpi)
    : frame_(frame), manager_(manager), astronomy_(astronomy), translate_(std::move(translate)), dpi_(dpi) {
  manager_.Bind(wxEVT_AUI_PANE_CLOSE, &DockingHost::OnPaneClose, this);
}

void DockingHost::CreatePanes(PaneFactory& factory) {
  specs_ = FramePanes(astronomy_);
  for (const PaneSpec& spec : specs_) {
    // The three measurement windows are made together when the table reaches the sheet. The layer
    // and property entries are then passed over, so they are not created a second time.
    if (spec.id == kPaneMeasurementSheet) {
      for (const auto& [id, window] : factory.CreateMeasurementPanes(frame_)) windows_[id] = window;
    } else if (!IsMeasurementPane(spec.id)) {
      if (wxWindow* window = factory.CreatePane(spec.id, frame_)) windows_[spec.id] = window;
    }
  }
  std::vector<int> existing;
  // Only windows that were made are in the map. Its order by id does no harm, because Defaults
  // follows the table's order.
  for (const auto& entry : windows_) existing.push_back(entry.first);
  state_ = DockState::Defaults(specs_, existing);

  for (const DockState::Group& group : state_.Groups()) {
    auto* notebook = new ui::CTabbedPaneEx(frame_);
    groups_[group.leader] = notebook;
    // Sync records the tab the user picked as active, and Apply then gives the group's frame that
    // tab's caption and icon.
    notebook->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, [this](wxAuiNotebookEvent& event) {
      event.Skip();
      if (!applying_) Sync();
      Apply();
    });
    notebook->Bind(wxEVT_AUINOTEBOOK_END_DRAG, [this](wxAuiNotebookEvent& event) {
      event.Skip();
      Sync();
    });
  }
  for (const DockState::Pane& pane : state_.Panes()) {
    if (!pane.exists || pane.group != 0) continue;
    if (auto* host = dynamic_cast<ui::PaneMenuHost*>(windows_[pane.id])) {
      // The handler keeps the id and looks the pane up on each call, because LoadLayout replaces
      // the whole state and with it the pane objects.
      const int id = pane.id;
      host->SetAutoHideHandler([this, id] {
        Sync();
        if (const DockState::Pane* p = state_.Find(id)) state_.SetAutoHide(id, !p->autoHide);
        Apply();
      });
    }
  }
  // The manager has to know the panes first: Apply looks them up by name and skips those it
  // doesn't find.
  AddManagerPanes();
  Apply();
  // A pane slid out from the strip goes back in once the focus moves elsewhere.
  frame_->Bind(wxEVT_CHILD_FOCUS, &DockingHost::OnChildFocus, this);
  focusBound_ = true;
}

DockingHost::~DockingHost() {
  // The frame's children still move the focus while they are destroyed after this.
  if (focusBound_) frame_->Unbind(wxEVT_CHILD_FOCUS, &DockingHost::OnChildFocus, this);
}

void DockingHost::OnChildFocus(wxChildFocusEvent& event) {
  event.Skip();
  SlideInUnlessFocused(wxWindow::FindFocus());
}

// A null focus lies inside no window, so every slid-out pane then goes back in.
void DockingHost::SlideInUnlessFocused(wxWindow* focused) {
  if (applying_) return;
  const auto inside = [focused](const wxWindow* window) {
    // Walks up from the focused window through its parents, so focus in a control deep inside a
    // pane counts as focus in the pane.
    for (const wxWindow* w = focused; w && window; w = w->GetParent())
      if (w == window) return true;
    return false;
  };
  if (inside(strip_)) return;  // the strip's own buttons slide panes in and out
  bool changed = false;
  for (const DockState::Pane& pane : state_.Panes()) {
    if (!pane.exists || !pane.slidOut) continue;
    const wxWindow* window = pane.group != 0 ? static_cast<wxWindow*>(GroupWindow(pane.group)) : PaneWindow(pane.id);
    if (inside(window) || inside(PaneWindow(pane.id))) continue;
    state_.SlideOut(pane.id, false);
    changed = true;
  }
  if (changed) Apply();
}

wxBitmap DockingHost::SmallIcon(int id) const {
  // The base size is 16 pixels at 96 dpi, so 144 dpi asks for 24.
  const int size = settings::MulDiv(16, dpi_, 96);
  const wxBitmapBundle icon = IconResource(id, size);
  return icon.IsOk() ? icon.GetBitmap(wxSize(size, size)) : wxBitmap();
}

wxString DockingHost::Caption(int id) const {
  const PaneSpec* spec = FindPaneSpec(specs_, id);
  if (!spec) return {};
  // Captions and tabs draw their text as it stands: the mnemonic form becomes plain text.
  return wxControl::RemoveMnemonics(PaneCaption(*spec, translate_(spec->captionKey)));
}

wxWindow* DockingHost::PaneWindow(int id) const {
  const auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second;
}

ui::CTabbedPaneEx* DockingHost::GroupWindow(int leader) const {
  const auto it = groups_.find(leader);
  return it == groups_.end() ? nullptr : it->second;
}

wxString DockingHost::ManagerPaneName(int id) const {
  const DockState::Pane* pane = state_.Find(id);
  if (!pane || !pane->exists) return {};
  return pane->group ? GroupName(pane->group) : OwnName(id);
}

// Registers lone panes and groups once, with their start side and sizes; visibility is left to
// Apply.
void DockingHost::AddManagerPanes() {
  const wxSize left(settings::MulDiv(300, dpi_, 96), settings::MulDiv(640, dpi_, 96));
  // Panes at the bottom use the same measures turned round: 300 by 640 on the left becomes 640 by
  // 300.
  const wxSize bottom(left.y, left.x);
  for (const DockState::Pane& pane : state_.Panes()) {
    if (!pane.exists || pane.group != 0) continue;
    const PaneSpec* spec = FindPaneSpec(specs_, pane.id);
    wxAuiPaneInfo info;
    info.Name(OwnName(pane.id)).Caption(Caption(pane.id)).CaptionVisible().CloseButton().PinButton()
        .Floatable().Dockable().Icon(SmallIcon(pane.id)).BestSize(spec->side == DockSide::Left ? left : bottom)
        .FloatingSize(left);
    if (spec->side == DockSide::Left) info.Left(); else info.Bottom();
    manager_.AddPane(windows_[pane.id], info);
  }
  for (const DockState::Group& group : state_.Groups()) {
    wxAuiPaneInfo info;
    info.Name(GroupName(group.leader)).Caption(Caption(group.active)).CaptionVisible().CloseButton().PinButton()
        .Floatable().Dockable().Left().BestSize(left).FloatingSize(left);
    manager_.AddPane(groups_[group.leader], info);
  }
  strip_ = new wxAuiToolBar(frame_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_TEXT | wxAUI_TB_HORZ_LAYOUT);
  strip_->Bind(wxEVT_TOOL, [this](wxCommandEvent& event) { OnStripButton(event.GetId()); });
  // The buttons are the strip's own (pane ids, no commands): the frame's command routing,
  // which disables whatever it does not know, is not asked.
  strip_->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); });
  // Gripper(false) must follow ToolbarPane, which switches the gripper on. The high layer puts the
  // strip outside the panes, at the frame's edge, and it stays hidden until ApplyStrip finds a
  // button for it.
  manager_.AddPane(strip_, wxAuiPaneInfo().Name(kStripName).ToolbarPane().Bottom().Layer(10).Gripper(false)
                               .CaptionVisible(false).Floatable(false).Movable(false).Hide());
}

void DockingHost::Apply() {
  applying_ = true;
  for (const DockState::Pane& pane : state_.Panes()) {
    if (!pane.exists || pane.group != 0) continue;
    wxAuiPaneInfo& info = manager_.GetPane(OwnName(pane.id));
    if (!info.IsOk()) continue;
    info.Caption(Caption(pane.id));
    // A pane in auto-hide mode has a window on screen only while slid out; otherwise just its
    // button stands for it.
    const bool show = pane.visible && (!pane.autoHide || pane.slidOut);
    if (pane.autoHide && show) {
      // An auto-hidden pane slides out at its own edge.
      const PaneSpec* spec = FindPaneSpec(specs_, pane.id);
      info.Dock();
      if (spec->side == DockSide::Left) info.Left(); else info.Bottom();
    }
    info.Show(show);
  }
  for (const DockState::Group& group : state_.Groups()) ApplyGroup(group);
  ApplyStrip();
  // The calls above only change pane settings; this single update lays everything out at once.
  manager_.Update();
  applying_ = false;
}

void DockingHost::MakeShownContent() {
  for (const DockState::Pane& pane : state_.Panes()) {
    if (!pane.exists || !pane.visible) continue;
    const DockState::Group* group = state_.GroupOf(pane.id);
    // A tab counts only when it is the active one of a visible group, so tabs behind it keep
    // waiting for their first showing.
    const bool onScreen = group ? group->visible && group->active == pane.id : !pane.autoHide || pane.slidOut;
    if (!onScreen) continue;
    if (auto* lazy = dynamic_cast<ui::CLazyDockablePane*>(PaneWindow(pane.id))) lazy->Content();
  }
}

void DockingHost::ApplyGroup(const DockState::Group& group) {
  ui::CTabbedPaneEx* notebook = groups_[group.leader];
  std::vector<int> wanted;
  for (int id : group.pages)
    if (state_.Find(id)->visible) wanted.push_back(id);
  // Runs from the last tab down, since removing a page shifts the indexes after it. RemovePage
  // leaves the window alive, so it is hidden here and can be inserted again later.
  for (int i = static_cast<int>(notebook->GetPageCount()) - 1; i >= 0; --i) {
    wxWindow* page = notebook->GetPage(i);
    // Pages are recognised by window id, so a pane window must carry its pane's id.
    if (std::find(wanted.begin(), wanted.end(), page->GetId()) == wanted.end()) {
      notebook->RemovePage(i);
      page->Hide();
    }
  }
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    wxWindow* page = windows_[wanted[k]];
    const int index = notebook->GetPageIndex(page);
    if (index == wxNOT_FOUND) {
      // A pane window starts as a child of the frame and must belong to the notebook before it
      // becomes a page.
      page->Reparent(notebook);
      notebook->InsertPage(k, page, Caption(wanted[k]), false, SmallIcon(wanted[k]));
    } else {
      notebook->SetPageText(index, Caption(wanted[k]));
    }
    // A crowded tab shows its icon alone: the caption is its tip.
    notebook->SetPageToolTip(k, Caption(wanted[k]));
  }
  // ChangeSelection sends no page-changed event, so this doesn't come back through the handler set
  // in CreatePanes. A hidden active tab isn't found, and the selection is left alone.
  if (const int index = notebook->GetPageIndex(windows_[group.active]); index != wxNOT_FOUND)
    notebook->ChangeSelection(index);
  wxAuiPaneInfo& info = manager_.GetPane(notebook);
  info.Caption(Caption(group.active)).Icon(SmallIcon(group.active)).Show(group.visible && !wanted.empty());
}

void DockingHost::ApplyStrip() {
  // The strip is rebuilt from nothing each time. A tool's id is its pane's id, which is how
  // OnStripButton knows the pane.
  strip_->ClearTools();
  bool any = false;
  for (const DockState::Pane& pane : state_.Panes()) {
    if (!pane.exists || pane.group != 0 || !pane.autoHide || !pane.visible) continue;
    strip_->AddTool(pane.id, Caption(pane.id), SmallIcon(pane.id), Caption(pane.id), wxITEM_CHECK);
    strip_->ToggleTool(pane.id, pane.slidOut);
    any = true;
  }
  strip_->Realize();
  // The best size is taken after Realize, which measures the new set of buttons.
  manager_.GetPane(strip_).Show(any).BestSize(strip_->GetBestSize());
}

void DockingHost::Sync() {
  if (applying_) return;
  for (const DockState::Pane& pane : state_.Panes()) {
    if (!pane.exists || pane.group != 0) continue;
    const wxAuiPaneInfo& info = manager_.GetPane(OwnName(pane.id));
    if (!info.IsOk()) continue;
    if (pane.autoHide) {
      // For an auto-hidden pane a missing window is normal and must not count as hidden, or its
      // button would vanish from the strip. Only a slid-out pane that has disappeared is noted, as
      // slid back in.
      if (pane.slidOut && !info.IsShown()) state_.SlideOut(pane.id, false);
    } else if (info.IsShown() != pane.visible) {
      if (info.IsShown()) state_.Show(pane.id, false); else state_.Hide(pane.id);
    }
  }
  // Loops over a copy because the calls inside write to the state's own groups.
  for (const DockState::Group& group : std::vector<DockState::Group>(state_.Groups())) {
    ui::CTabbedPaneEx* notebook = groups_[group.leader];
    // Only closing is taken over here; a group becomes visible again through Show.
    if (!manager_.GetPane(notebook).IsShown() && group.visible) state_.HideGroup(group.leader);
    std::vector<int> order;
    // The notebook holds only the shown tabs; SetPageOrder puts the hidden ones back in their
    // places.
    for (std::size_t i = 0; i < notebook->GetPageCount(); ++i) order.push_back(notebook->GetPage(i)->GetId());
    state_.SetPageOrder(group.leader, order);
    if (const int selection = notebook->GetSelection(); selection != wxNOT_FOUND)
      state_.SetActive(notebook->GetPage(selection)->GetId());
  }
}

void DockingHost::Toggle(int id) {
  // Without this the toggle would act on old flags and could hide a pane the user had already
  // closed.
  Sync();
  state_.Toggle(id);
  Apply();
}

bool DockingHost::IsShown(int id) {
  Sync();
  return state_.IsShown(id);
}

void DockingHost::ShowAndActivate(int id) {
  Sync();
  state_.Show(id, true);
  Apply();
  // Focus is set after Apply, once the window is on screen. It also keeps a slid-out pane open,
  // since that goes back in when the focus is elsewhere.
  if (wxWindow* window = PaneWindow(id); window && state_.IsShown(id)) window->SetFocus();
}

void DockingHost::OnStripButton(int id) {
  Sync();
  const DockState::Pane* pane = state_.Find(id);
  if (!pane || !pane->autoHide) return;
  // Read before SlideOut, which changes the very pane this pointer refers to.
  const bool out = !pane->slidOut;
  state_.SlideOut(id, out);
  Apply();
  if (wxWindow* window = PaneWindow(id); out && window) window->SetFocus();
}

void DockingHost::OnPaneClose(wxAuiManagerEvent& event) {
  event.Skip();
  const wxAuiPaneInfo* info = event.GetPane();
  if (!info) return;
  for (const DockState::Pane& pane : state_.Panes()) {
    if (!pane.exists) continue;
    if (pane.group == 0 && info->name == OwnName(pane.id)) {
      // The close box of an auto-hidden pane takes its button off the strip as well.
      state_.Hide(pane.id);
      break;
    }
  }
  for (const DockState::Group& group : state_.Groups())
    if (info->name == GroupName(group.leader)) state_.HideGroup(group.leader);
  // The manager closes the pane only after this event returns, so applying the state waits until
  // then.
  frame_->CallAfter([this] { Apply(); });
}

bool DockingHost::LoadLayout(const settings::Profile& profile) {
  const wxString docking = profile.GetString(kLayoutSection, kLayoutDocking);
  const wxString perspective = profile.GetString(kLayoutSection, kLayoutPerspective);
  // The two texts belong together: one says which panes show, the other where they lie. If either
  // is missing, nothing is restored.
  if (docking.empty() || perspective.empty()) return false;
  DockState next = state_;
  if (!next.FromText(docking.utf8_string())) return false;
  if (!manager_.LoadPerspective(perspective, false)) {
    Apply();  // whatever the failed restore touched goes back to the state's
    return false;
  }
  state_ = std::move(next);
  // The perspective was loaded without an update, and it brings its own captions and shown flags.
  // Apply replaces those with the state's, in the present language, and then lays out the frame.
  Apply();
  return true;
}

bool DockingHost::SaveLayout(const settings::Profile& profile) {
  Sync();
  // Both writes are done before the results are joined, so a failure of the first doesn't keep the
  // second from being tried.
  const bool docking = profile.WriteString(kLayoutSection, kLayoutDocking, wxString::FromUTF8(state_.ToText()));
  const bool perspective = profile.WriteString(kLayoutSection, kLayoutPerspective, manager_.SavePerspective());
  return docking && perspective;
}

}  // namespace lumavist::mainframe
