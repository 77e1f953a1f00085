/*
 * Builds the docking side of the interface: the menu and tips behind pane caption buttons, panes
 * that make their content late, tab strips that shorten crowded tabs, and a scrolling stack of
 * collapsible groups. A click on the pin button goes to the docking manager, which builds and
 * translates the menu, lets the pane's host extend it, then runs the choice and updates the
 * layout. In the task pane a group is known by its index in groups_, and its window may come from
 * a maker run when the group opens. Changes to groups end in RecalcLayout, which a living
 * LayoutHold postpones.
 */
#include "ui/panes.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/eventfilter.h>
#include <wx/sizer.h>
#include <wx/tooltip.h>

#include "ui/dpi.h"
#include "ui/ui_text.h"

namespace lumavist::ui {

wxDEFINE_EVENT(EVT_TASK_GROUP_TOGGLED, wxCommandEvent);

// The order of the items matters: TranslatePaneMenu finds them by position, not by id.
std::unique_ptr<wxMenu> BuildPaneMenu(const wxAuiPaneInfo& pane) {
  auto menu = std::make_unique<wxMenu>();
  menu->AppendCheckItem(kPaneMenuFloating, "&Floating")->Check(pane.IsFloating());
  menu->AppendCheckItem(kPaneMenuDocking, "Dock&ing")->Check(pane.IsDocked());
  menu->AppendCheckItem(kPaneMenuTabbed, "Tabbed &Document");
  menu->AppendCheckItem(kPaneMenuAutoHide, "&Auto Hide");
  menu->Append(kPaneMenuHide, "&Hide");
  return menu;
}

// Once the item at position 2 is gone, the four keys line up with positions 0 to 3, so the removal
// has to come before the loop. It also happens for English, where the labels then stay as built.
void TranslatePaneMenu(wxMenu* menu) {
  if (!menu) return;
  if (menu->GetMenuItemCount() > 2) menu->Destroy(menu->FindItemByPosition(2));
  if (EnglishInterface()) return;
  static constexpr std::string_view kKeys[] = {"ids_panefloating", "ids_panedocking", "ids_paneautohide",
                                               "ids_panehide"};
  for (std::size_t i = 0; i < std::size(kKeys) && i < menu->GetMenuItemCount(); ++i) {
    const wxString text = TranslatedOrEmpty(kKeys[i]);
    if (!text.empty()) menu->FindItemByPosition(i)->SetItemLabel(text);
  }
}

std::string_view PaneButtonTipKey(int button, bool ctrlDown, bool canAutoHideAll) {
  switch (button) {
    case wxAUI_BUTTON_CLOSE: return "ids_close";
    case wxAUI_BUTTON_MINIMIZE: return ctrlDown && canAutoHideAll ? "ids_autohideall" : "ids_autohide";
    case wxAUI_BUTTON_PIN: return "ids_winpos";
    default: return {};
  }
}

// Only sets a flag on the panes. Nothing is laid out here, so the buttons show after the manager's
// next Update().
void EnablePaneMenuButtons(wxAuiManager& manager) {
  if (!dynamic_cast<CDockingManagerEx*>(&manager)) return;  // only ours knows the menu
  wxAuiPaneInfoArray& panes = manager.GetAllPanes();
  for (std::size_t i = 0; i < panes.size(); ++i) {
    if (!panes[i].IsToolbar() && panes[i].HasCaption()) panes[i].PinButton(true);
  }
}

// --- docking manager -------------------------------------------------------------------

CDockingManagerEx::CDockingManagerEx(wxWindow* managed, unsigned flags) : wxAuiManager(managed, flags) {
  Bind(wxEVT_AUI_PANE_BUTTON, &CDockingManagerEx::OnPaneButton, this);
  Bind(wxEVT_MOTION, &CDockingManagerEx::OnMotion, this);
}

void CDockingManagerEx::OnPaneButton(wxAuiManagerEvent& event) {
  if (event.GetButton() != wxAUI_BUTTON_PIN || !event.GetPane()) {
    // The pin button is not skipped below, because the manager's own handler would float the pane
    // instead of leaving the choice to the menu.
    event.Skip();  // close, maximise: the manager's own handling
    return;
  }
  ShowPaneMenu(*event.GetPane());
}

// The host may change the menu after translation, so its own items keep their labels. It hears
// that the menu has closed before the choice is carried out, and it is offered the chosen id
// first; RunPaneMenuItem gets what it declines.
int CDockingManagerEx::ShowPaneMenu(wxAuiPaneInfo& pane) {
  std::unique_ptr<wxMenu> menu = BuildPaneMenu(pane);
  TranslatePaneMenu(menu.get());
  auto* host = dynamic_cast<PaneMenuHost*>(pane.window);
  if (host) host->OnBeforeShowPaneMenu(*menu);
  int id = 0;
  if (chooser_) id = chooser_(*menu);
  else if (wxWindow* managed = GetManagedWindow()) id = managed->GetPopupMenuSelectionFromUser(*menu);
  if (host) host->OnAfterShowPaneMenu();
  if (id > 0 && !(host && host->OnPaneMenuCommand(id))) RunPaneMenuItem(pane, id);
  return id > 0 ? id : 0;
}

void CDockingManagerEx::RunPaneMenuItem(wxAuiPaneInfo& pane, int id) {
  switch (id) {
    case kPaneMenuFloating: pane.Float(); break;
    case kPaneMenuDocking: pane.Dock(); break;
    // A pane without a host, or whose host has no auto-hide handler, is hidden instead.
    case kPaneMenuAutoHide: {
      auto* host = dynamic_cast<PaneMenuHost*>(pane.window);
      if (!host || !host->AutoHide()) pane.Hide();
      break;
    }
    case kPaneMenuHide: pane.Hide(); break;
    // An id not handled above, such as an item the host added but did not carry out, changes
    // nothing and so skips the Update().
    default: return;
  }
  Update();
}

int CDockingManagerEx::CaptionButtonAt(const wxPoint& point, wxAuiPaneInfo** pane) {
  wxAuiDockUIPart* part = HitTest(point.x, point.y);
  // On a miss the caller's pane pointer is left as it was; check for 0 before using it.
  if (!part || part->type != wxAuiDockUIPart::typePaneButton) return 0;
  if (pane) *pane = part->pane;
  return part->button;
}

void CDockingManagerEx::OnMotion(wxMouseEvent& event) {
  // The manager's own motion handling, which drags sashes and highlights buttons, still has to
  // run.
  event.Skip();
  wxWindow* managed = GetManagedWindow();
  if (!managed) return;
  const int button = CaptionButtonAt(event.GetPosition());
  // Motion events come in a stream; the tip is touched only when the pointer moves onto another
  // button or off one, so a tip on the screen is not reset at every step.
  if (button == tipButton_) return;
  tipButton_ = button;
  const std::string_view key = PaneButtonTipKey(button, event.ControlDown(), true);
  if (key.empty()) managed->UnsetToolTip();
  else managed->SetToolTip(UiText(key));
}

// --- docking and tabbed panes ----------------------------------------------------------

CDockablePaneEx::CDockablePaneEx(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
  ApplyUiStyle(false);
}

wxAuiPaneInfo CDockablePaneEx::MakePaneInfo(const wxString& name, const wxString& caption) const {
  return wxAuiPaneInfo().Name(name).Caption(caption).CaptionVisible().CloseButton().PinButton().Floatable().Dockable();
}

void CDockablePaneEx::ApplyUiStyle(bool reenable) { theming_.ThemeChildren(reenable); }

CLazyDockablePane::CLazyDockablePane(wxWindow* parent, wxWindowID id, ContentMaker make)
    : CDockablePaneEx(parent, id), make_(std::move(make)) {
  Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
    e.Skip();
    if (e.IsShown()) BuildIfShown();
  });
  // A pane on the screen from the start gets no show event of its own: its first paint
  // asks for the content, made after the paint.
  Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
    // No paint DC is made here, so the default handling must still run to mark the area as
    // painted; otherwise paint events could keep coming.
    e.Skip();
    if (!content_) CallAfter([this] { BuildIfShown(); });
  });
}

void CLazyDockablePane::BuildIfShown() {
  // IsShownOnScreen also looks at the parents, so a pane that is shown inside a hidden parent is
  // not built yet.
  if (!content_ && IsShownOnScreen()) Content();
}

wxWindow* CLazyDockablePane::Content() {
  if (content_ || !make_) return content_;
  const ContentMaker make = std::move(make_);
  // The maker is given up before it runs. If it calls Content() itself, that call returns null
  // instead of building a second content. A maker that returns null is not tried again.
  make_ = nullptr;
  content_ = make(this);
  if (!content_) return nullptr;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(content_, 1, wxEXPAND);
  SetSizer(sizer);
  // The content did not exist when the constructor applied the style, so it is themed here.
  ApplyUiStyle(false);
  Layout();
  return content_;
}

namespace {

// The tab art of a pane group: crowded tabs not chosen drop their captions.
class PaneTabArt final : public StyleTabArt {
 public:
  using StyleTabArt::StyleTabArt;
  // The notebook clones its art for its tab strips, so the copy must again be a PaneTabArt to keep
  // the caption rule.
  wxAuiTabArt* Clone() override { return new PaneTabArt(*this); }

  wxSize GetTabSize(wxDC& dc, wxWindow* wnd, const wxString& caption, const wxBitmapBundle& bitmap, bool active,
                    int closeButtonState, int* xExtent) override {
    // Must be the same test as in DrawTab, or tabs would be measured at one width and drawn at
    // another. A tab without an icon keeps its caption, as it would otherwise be blank. Crowded
    // comes last because it measures the whole strip.
    const bool bare = !active && bitmap.IsOk() && Crowded(dc, wnd);
    return StyleTabArt::GetTabSize(dc, wnd, bare ? wxString() : caption, bitmap, active, closeButtonState, xExtent);
  }
  void DrawTab(wxDC& dc, wxWindow* wnd, const wxAuiNotebookPage& page, const wxRect& rect, int closeButtonState,
               wxRect* outTabRect, wxRect* outButtonRect, int* xExtent) override {
    if (page.active || !page.bitmap.IsOk() || !Crowded(dc, wnd)) {
      StyleTabArt::DrawTab(dc, wnd, page, rect, closeButtonState, outTabRect, outButtonRect, xExtent);
      return;
    }
    // The page belongs to the strip and must keep its caption, so a copy is drawn without it.
    wxAuiNotebookPage bare = page;
    bare.caption.clear();
    StyleTabArt::DrawTab(dc, wnd, bare, rect, closeButtonState, outTabRect, outButtonRect, xExtent);
  }

 private:
  // Whether the tab strip `wnd` is too narrow for every tab with its caption.
  bool Crowded(wxDC& dc, wxWindow* wnd) {
    auto* tabs = dynamic_cast<wxAuiTabContainer*>(wnd);
    if (!tabs) return false;
    // Sums the tabs at full caption width, whatever is drawn now, so the answer does not flip once
    // captions are dropped. With an indent of 5 and three tabs of 90 the total is 275: a strip 250
    // wide is crowded, one 300 wide is not.
    int total = GetIndentSize();
    for (std::size_t i = 0; i < tabs->GetPageCount(); ++i) {
      const wxAuiNotebookPage& page = tabs->GetPage(i);
      int extent = 0;
      // The qualified call is needed: this class's own GetTabSize asks Crowded and would recurse
      // without end.
      StyleTabArt::GetTabSize(dc, wnd, page.caption, page.bitmap, page.active, wxAUI_BUTTON_STATE_HIDDEN, &extent);
      total += extent;
    }
    return total > wnd->GetClientSize().x;
  }
};

}  // namespace

CTabbedPaneEx::CTabbedPaneEx(wxWindow* parent, wxWindowID id, long style)
    : wxAuiNotebook(parent, id, wxDefaultPosition, wxDefaultSize, style) {
  ApplyUiStyle(false);
  // A tab change is news for this notebook alone. Passed up, the main frame hands it to the
  // active document window, whose parent is the documents' own notebook: that one took it
  // for a change of its own pages and crashed the program.
  const auto keep = [](wxAuiNotebookEvent& e) {
    e.StopPropagation();
    e.Skip();
  };
  // Skip() lets further handlers on this notebook run, but parents do not get these four events.
  // Code that wants them has to bind on the notebook itself.
  Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGING, keep);
  Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, keep);
  Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, keep);
  Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSED, keep);
}

void CTabbedPaneEx::ApplyUiStyle(bool) {
  // The art is built from the current palette, so a style change needs a new one. The notebook
  // takes ownership of it.
  SetArtProvider(new PaneTabArt(CurrentStylePalette()));
  SetBackgroundColour(StyleBackgroundColor());
  Refresh();
}

// --- task pane -------------------------------------------------------------------------

// The caption bar of a group: icon, text and an expand/collapse mark; a click toggles.
class CMFCTasksPaneEx::Caption : public wxWindow {
 public:
  Caption(CMFCTasksPaneEx* pane, int index, const wxString& text, const wxBitmapBundle& icon)
      : wxWindow(pane, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE),
        pane_(pane), index_(index), icon_(icon) {
    // The window label is the one store of the caption text: OnPaint draws it and GetGroupCaption
    // reads it back.
    SetLabel(text);
    // wxAutoBufferedPaintDC requires this style; OnPaint fills the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    int th = 0;
    // Measures a fixed sample with a tall and a hanging letter, so bars are equally high whatever
    // their caption, even an empty one.
    GetTextExtent("Ag", nullptr, &th);
    SetMinSize(wxSize(-1, th + ScaleY(10)));
    Bind(wxEVT_PAINT, &Caption::OnPaint, this);
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { pane_->CollapseGroup(index_, !collapsed); });
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) { hover_ = true; Refresh(); });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { hover_ = false; Refresh(); });
  }
  // Written by CollapseGroup, which keeps it in step with the content panel; setting it elsewhere
  // would turn the mark without hiding anything.
  bool collapsed = false;
  const wxBitmapBundle& Icon() const { return icon_; }

 private:
  void OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const StylePalette& p = CurrentStylePalette();
    const wxRect r = GetClientRect();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToWxColour(hover_ ? p.groupCaptionHighlighted : p.groupCaption)));
    dc.DrawRectangle(r);
    int x = ScaleX(6);
    const wxBitmap icon = icon_.GetBitmapFor(this);
    // A group without an icon starts its text at the left margin.
    if (icon.IsOk()) {
      dc.DrawBitmap(icon, x, (r.height - icon.GetLogicalHeight()) / 2, true);
      x += icon.GetLogicalWidth() + ScaleX(4);
    }
    dc.SetFont(GetFont().Bold());
    dc.SetTextForeground(ToWxColour(p.groupCaptionText));
    int tw = 0, th = 0;
    dc.GetTextExtent(GetLabel(), &tw, &th);
    dc.DrawText(GetLabel(), x, (r.height - th) / 2);
    // Chevron: up when expanded (a click collapses), down when collapsed.
    const int s = ScaleX(4);
    const wxPoint c(r.GetRight() - ScaleX(10), r.height / 2);
    // With s = 4, collapsed gives d = 1: the ends lie 2 above the centre and the tip 2 below, so
    // the mark points down. Expanded gives d = -1 and mirrors it.
    const int d = collapsed ? 1 : -1;
    const wxPoint mark[3] = {{c.x - s, c.y - d * s / 2}, {c.x, c.y + d * s / 2}, {c.x + s, c.y - d * s / 2}};
    dc.SetPen(wxPen(ToWxColour(p.groupCaptionText), std::max(1, ScaleX(2))));
    dc.DrawLines(3, mark);
  }
  CMFCTasksPaneEx* pane_;
  // Stays valid because groups are appended or all removed together, never taken out singly.
  int index_;
  wxBitmapBundle icon_;
  bool hover_ = false;
};

// Sees every wheel event before its window does; the toolkit's controls act on a wheel
// before any handler of their own could be asked.
class CMFCTasksPaneEx::WheelGuard final : public wxEventFilter {
 public:
  explicit WheelGuard(CMFCTasksPaneEx& pane) : pane_(pane) { wxEvtHandler::AddFilter(this); }
  ~WheelGuard() override { wxEvtHandler::RemoveFilter(this); }
  // A copy would not be registered as a filter, yet its destructor would try to remove it.
  WheelGuard(const WheelGuard&) = delete;
  WheelGuard& operator=(const WheelGuard&) = delete;

  int FilterEvent(wxEvent& event) override {
    // The filter is asked about events of the whole application, so others leave at once. The cast
    // to wxMouseEvent below relies on this test.
    if (event.GetEventType() != wxEVT_MOUSEWHEEL) return Event_Skip;
    const auto* target = dynamic_cast<const wxWindow*>(event.GetEventObject());
    return target && pane_.ScrollInsteadOf(*target, static_cast<const wxMouseEvent&>(event)) ? Event_Processed
                                                                                              : Event_Skip;
  }

 private:
  CMFCTasksPaneEx& pane_;
};

CMFCTasksPaneEx::CMFCTasksPaneEx(wxWindow* parent, wxWindowID id)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxVSCROLL) {
  sizer_ = new wxBoxSizer(wxVERTICAL);
  SetSizer(sizer_);
  // A horizontal rate of 0 rules out sideways scrolling. Vertical positions count in steps of
  // ScaleY(10) pixels, the unit ScrollInsteadOf works in.
  SetScrollRate(0, ScaleY(10));
  ApplyUiStyle(false);
  wheelGuard_ = std::make_unique<WheelGuard>(*this);
}

// Defined here, where WheelGuard is a complete type, as its unique_ptr needs. The member goes
// before the window base does, so the filter is removed before the child windows are destroyed.
CMFCTasksPaneEx::~CMFCTasksPaneEx() = default;

// Focus in a child of the target counts as the target's own, which covers controls built from
// several windows.
bool CMFCTasksPaneEx::ScrollInsteadOf(const wxWindow& target, const wxMouseEvent& wheel) {
  if (&target == this) return false;  // the pane's own scrolling
  const wxWindow* w = target.GetParent();
  while (w && w != this && !w->IsTopLevel()) w = w->GetParent();
  if (w != this) return false;  // not in a group of this pane
  // The control the user works with (it has the focus) takes the wheel.
  for (const wxWindow* f = wxWindow::FindFocus(); f && !f->IsTopLevel(); f = f->GetParent())
    if (f == &target) return false;
  if (wheel.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL && wheel.GetWheelDelta() > 0) {
    // A notch of 120 with 3 lines per action and a delta of 120 gives 3, so a view starting at
    // step 10 moves up to 7; a rotation of -120 moves it to 13. The delta was checked above
    // because it divides here.
    const int lines = wheel.GetWheelRotation() * std::max(wheel.GetLinesPerAction(), 1) / wheel.GetWheelDelta();
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    Scroll(x, std::max(y - lines, 0));
  }
  // The event is used up even when the view did not move, for instance at the top or on a
  // horizontal wheel, so the control under the pointer still keeps its value.
  return true;
}

int CMFCTasksPaneEx::AddGroup(const wxString& caption, const wxBitmapBundle& icon, bool collapsed) {
  const int index = GetGroupCount();
  Group g;
  g.caption = new Caption(this, index, caption, icon);
  g.content = new wxPanel(this);
  g.content->SetSizer(new wxBoxSizer(wxVERTICAL));
  g.content->SetBackgroundColour(ToWxColour(CurrentStylePalette().taskBackground));
  sizer_->Add(g.caption, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, ScaleX(4));
  sizer_->Add(g.content, 0, wxEXPAND | wxLEFT | wxRIGHT, ScaleX(4));
  groups_.push_back(g);
  // Has to follow push_back, since CollapseGroup looks the group up by index. It also sends the
  // toggle event, before the caller has the index.
  if (collapsed) CollapseGroup(index, true);
  RecalcLayout();
  return index;
}

// The pointer refers into groups_, so it does not outlast adding or removing groups.
const CMFCTasksPaneEx::Group* CMFCTasksPaneEx::Find(int group) const {
  if (group < 0 || group >= GetGroupCount()) return nullptr;
  return &groups_[static_cast<std::size_t>(group)];
}

wxWindow* CMFCTasksPaneEx::GroupContent(int group) const {
  const Group* g = Find(group);
  return g ? g->content : nullptr;
}

void CMFCTasksPaneEx::SetGroupWindow(int group, wxWindow* window) {
  if (group < 0 || group >= GetGroupCount() || !window) return;
  Group& g = groups_[static_cast<std::size_t>(group)];
  if (window->GetParent() != g.content) window->Reparent(g.content);
  // Also covers setting the same window twice, which would otherwise put it into the sizer again.
  // Detach does not destroy the old window.
  if (g.window) g.content->GetSizer()->Detach(g.window);
  g.window = window;
  // A maker still waiting is dropped, so BuildGroup cannot replace a window set by hand.
  g.maker = nullptr;
  g.content->GetSizer()->Add(window, 0, wxEXPAND);
  RecalcLayout();
}

wxWindow* CMFCTasksPaneEx::GetGroupWindow(int group) const {
  const Group* g = Find(group);
  return g ? g->window : nullptr;
}

void CMFCTasksPaneEx::SetGroupWindowMaker(int group, GroupWindowMaker make) {
  if (group < 0 || group >= GetGroupCount()) return;
  Group& g = groups_[static_cast<std::size_t>(group)];
  if (g.window) return;
  g.maker = std::move(make);
}

bool CMFCTasksPaneEx::IsGroupBuilt(int group) const {
  const Group* g = Find(group);
  return g && g->window;
}

wxWindow* CMFCTasksPaneEx::BuildGroup(int group) {
  if (group < 0 || group >= GetGroupCount()) return nullptr;
  Group& g = groups_[static_cast<std::size_t>(group)];
  if (g.window || !g.maker) return g.window;
  // The maker may set the window itself (through SetGroupWindow).
  const GroupWindowMaker make = std::move(g.maker);
  // Cleared before the call, so a nested BuildGroup for this group returns null instead of running
  // the maker again.
  g.maker = nullptr;
  wxWindow* window = make(group);
  // Looks the group up afresh instead of using g: a maker that adds groups can move the vector's
  // storage.
  if (window && !groups_[static_cast<std::size_t>(group)].window) SetGroupWindow(group, window);
  return groups_[static_cast<std::size_t>(group)].window;
}

void CMFCTasksPaneEx::SetGroupCaption(int group, const wxString& caption) {
  if (const Group* g = Find(group)) {
    g->caption->SetLabel(caption);
    // The bar paints its own text, so a new label needs a repaint.
    g->caption->Refresh();
  }
}

wxString CMFCTasksPaneEx::GetGroupCaption(int group) const {
  const Group* g = Find(group);
  return g ? g->caption->GetLabel() : wxString();
}

wxBitmapBundle CMFCTasksPaneEx::GetGroupIcon(int group) const {
  const Group* g = Find(group);
  return g ? g->caption->Icon() : wxBitmapBundle();
}

void CMFCTasksPaneEx::CollapseGroup(int group, bool collapse) {
  const Group* g = Find(group);
  if (!g || g->caption->collapsed == collapse) return;
  {
    // Building the window and the call below both ask for a layout; the hold merges them into one.
    // It ends before the event is sent, so handlers find the layout done unless an outer hold is
    // still open.
    LayoutHold once(*this);
    if (!collapse) BuildGroup(group);
    g->caption->collapsed = collapse;
    // Expanding a group hidden by ShowGroup records the state but leaves its content hidden.
    g->content->Show(!collapse && g->caption->IsShown());
    g->caption->Refresh();
    RecalcLayout();
  }
  wxCommandEvent e(EVT_TASK_GROUP_TOGGLED, GetId());
  e.SetEventObject(this);
  e.SetInt(group);
  e.SetExtraLong(collapse ? 1 : 0);
  ProcessWindowEvent(e);
}

bool CMFCTasksPaneEx::IsGroupCollapsed(int group) const {
  const Group* g = Find(group);
  return g && g->caption->collapsed;
}

void CMFCTasksPaneEx::ShowGroup(int group, bool show) {
  const Group* g = Find(group);
  if (!g) return;
  // A collapsed group is shown as its bar alone, and its maker waits until it is expanded. Hiding
  // a group keeps its collapsed state.
  if (show && !g->caption->collapsed) BuildGroup(group);
  g->caption->Show(show);
  g->content->Show(show && !g->caption->collapsed);
  RecalcLayout();
}

bool CMFCTasksPaneEx::IsGroupShown(int group) const {
  const Group* g = Find(group);
  return g && g->caption->IsShown();
}

void CMFCTasksPaneEx::RemoveAllGroups() {
  // Destroys the bars and content panels along with the group windows inside them. The pointers in
  // groups_ are dead from here, so it must be emptied before RecalcLayout walks it.
  sizer_->Clear(true);
  groups_.clear();
  RecalcLayout();
}

CMFCTasksPaneEx::LayoutHold::LayoutHold(CMFCTasksPaneEx& pane) : pane_(pane) { ++pane_.holds_; }

CMFCTasksPaneEx::LayoutHold::~LayoutHold() {
  // With two nested holds the inner one takes the count from 2 to 1 and leaves; the outer one
  // reaches 0 and lays out, if a layout was asked for meanwhile.
  if (--pane_.holds_ > 0 || !pane_.layoutPending_) return;
  pane_.layoutPending_ = false;
  pane_.RecalcLayout();
}

void CMFCTasksPaneEx::RecalcLayout() {
  if (holds_ > 0) {
    layoutPending_ = true;
    return;
  }
  // Counts layouts that really ran; requests put off by a hold are not included.
  ++layouts_;
  // Contents are arranged first, then FitInside sets the scroll range from the sizer, and Layout
  // places the groups within it.
  for (const Group& g : groups_) g.content->Layout();
  FitInside();
  Layout();
  Refresh();
}

void CMFCTasksPaneEx::ApplyUiStyle(bool) {
  const wxColour bg = ToWxColour(CurrentStylePalette().taskBackground);
  SetBackgroundColour(bg);
  for (const Group& g : groups_) {
    g.content->SetBackgroundColour(bg);
    // The bars read the palette while painting, so a repaint is enough; the content panels hold a
    // stored colour and need it set.
    g.caption->Refresh();
  }
  Refresh();
}

}  // namespace lumavist::ui
