// The main frame's bars: the tool bar's combo boxes and their commands, the tool-bar
// customisation kept in the profile, full-screen mode with its exit bar, and the drop
// target for files.
#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <memory>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/time.h>

#include "viewstate/drag_out.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/camera_position_buttons.h"
#include "context/app_context.h"
#include "frames/child_frame.h"
#include "frames/compare_frame.h"
#include "frames/video_frame.h"
#include "image/clipboard_image.h"
#include "shell/command_ids.h"
#include "mainframe/file_drop.h"
#include "mainframe/main_frame.h"
#include "mainframe/main_toolbar.h"
#include "mainframe/status_bar.h"
#include "mainframe/toolbar_combos.h"
#include "mainframe/windows_dialog.h"
#include "view/image_frame.h"
#include "lorvan/lorvan.h"
#include "mainframe/menu_resource.h"
#include "shell_message.h"
#include "ui/dpi.h"
#include "ui/message_box.h"
#include "ui/tool_bar.h"
#include "ui/ui_text.h"
#include "view/image_frame.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {
namespace {

using PathPayload = shell::ValuePayload<wxString>;

FitTexts ZoomFitTexts() { return {ui::UiText("ids_zoom0"), ui::UiText("ids_zoom1"), ui::UiText("ids_zoom2")}; }

std::vector<wxString> ImageTypeItems() {
  return {ui::UiText("ids_lightf"), ui::UiText("ids_biasf"), ui::UiText("ids_darkf"), ui::UiText("ids_flatf"),
          ui::UiText("ids_tricolor")};
}

void Fill(wxComboBox* combo, const std::vector<wxString>& items) {
  combo->Freeze();
  combo->Clear();
  for (const wxString& item : items) combo->Append(item);
  combo->Thaw();
}

// Widens a tool bar combo box (never narrows it) until its longest item shows whole: the
// toolkit's own size for that text, frame, padding and button included. True when it grew.
bool FitToItems(wxAuiToolBar* bar, wxComboBox* combo) {
  int longest = 0;
  for (unsigned i = 0; i < combo->GetCount(); ++i) longest = std::max(longest, combo->GetTextExtent(combo->GetString(i)).x);
  const int width = combo->GetSizeFromTextSize(longest).x;
  if (width <= combo->GetSize().x) return false;
  combo->SetMinSize(wxSize(width, -1));
  combo->SetSize(wxSize(width, combo->GetSize().y));
  if (wxAuiToolBarItem* item = bar->FindTool(combo->GetId())) item->SetMinSize(wxSize(width, item->GetMinSize().y));
  return true;
}

bool FillAndFit(wxAuiToolBar* bar, wxComboBox* combo, const std::vector<wxString>& items) {
  Fill(combo, items);
  return FitToItems(bar, combo);
}

// The bar laid out again after a control changed its size, and its pane with it.
void BarResized(wxAuiToolBar* bar, wxAuiManager& manager) {
  bar->Realize();
  if (!manager.GetManagedWindow()) return;
  manager.GetPane(bar).BestSize(bar->GetBestSize());
  manager.Update();
}

bool SameItems(const wxComboBox* combo, const std::vector<wxString>& items) {
  if (combo->GetCount() != items.size()) return false;
  for (unsigned i = 0; i < combo->GetCount(); ++i)
    if (combo->GetString(i) != items[i]) return false;
  return true;
}

// The view of an image window, or the picture of a live or playback window.
view::ImageViewWindow* ImageViewOf(wxWindow* child) {
  if (auto* video = dynamic_cast<frames::CVideoFrame*>(child)) return video->LiveView();
  auto* frame = dynamic_cast<frames::CChildFrame*>(child);
  if (!frame) return nullptr;
  return dynamic_cast<view::ImageViewWindow*>(frame->Scope());
}

}  // namespace

view::ImageViewWindow* CMainFrame::ActiveImageView() { return ImageViewOf(GetActiveChild()); }

wxComboBox* CMainFrame::ToolBarCombo(std::int32_t command) const {
  if (!toolBar_) return nullptr;
  wxAuiToolBarItem* item = toolBar_->FindTool(command);
  return item ? dynamic_cast<wxComboBox*>(item->GetWindow()) : nullptr;
}

void CMainFrame::BuildToolBarControls() {
  // Placeholder buttons become combo boxes; a button the user removed stays away.
  const int lp80 = ui::ScaleX(80);
  const FitTexts fits = ZoomFitTexts();
  const std::vector<wxString> fitList(fits.begin(), fits.end());
  if (wxComboBox* zoom = toolBar_->ReplaceWithComboBox(kComboZoom, ToolCommandText(kComboZoom),
                                                       lp80,
                                                       wxCB_DROPDOWN | wxTE_PROCESS_ENTER)) {
    FillAndFit(toolBar_, zoom, ZoomItems(fits));
    zoom->SetValue("100%");
    zoomText_ = "100%";
  }
  const wxString na = ui::UiText("ids_na");
  if (setup_.astronomy) {
    std::vector<wxString> targets = context_.startup.targets;
    targets.push_back(na);
    if (wxComboBox* target = toolBar_->ReplaceWithComboBox(kComboTarget, ToolCommandText(kComboTarget),
                                                           lp80,
                                                           wxCB_DROPDOWN | wxCB_READONLY)) {
      FillAndFit(toolBar_, target, targets);
      target->SetSelection(TargetSelection(context_.settings.currentTarget, targets));
    }
    std::vector<wxString> types = ImageTypeItems();
    if (wxComboBox* type = toolBar_->ReplaceWithComboBox(kComboImageType, ToolCommandText(kComboImageType),
                                                         lp80,
                                                         wxCB_DROPDOWN | wxCB_READONLY)) {
      FillAndFit(toolBar_, type, types);
      type->SetSelection(
          ImageTypeSelection(context_.profile->GetString("Settings", "ImageType", "Light Frame"), types));
    }
  } else {
    const std::vector<wxString> units = UnitItems(context_.measure.units);
    if (wxComboBox* unit = toolBar_->ReplaceWithComboBox(kComboUnit, ToolCommandText(kComboUnit),
                                                         ui::ScaleX(90),
                                                         wxCB_DROPDOWN | wxCB_READONLY))
      FillAndFit(toolBar_, unit, units);
    const MagnificationItems magnifications =
        BuildMagnificationItems(context_.noseList, context_.measure.magnifications, na);
    if (wxComboBox* magnification = toolBar_->ReplaceWithComboBox(
            kComboMagnification, ToolCommandText(kComboMagnification),
            lp80, wxCB_DROPDOWN | wxCB_READONLY))
      FillAndFit(toolBar_, magnification, magnifications.items);
    RefreshUnitAndMagnificationCombos();
  }
  BarResized(toolBar_, manager_);
  // The toolkit gives a box's true frame and padding only once it is on the screen.
  CallAfter([this] {
    if (!toolBar_) return;
    bool grew = false;
    for (const std::int32_t id : ToolBarCombos(setup_.astronomy))
      if (wxComboBox* combo = ToolBarCombo(id)) grew = FitToItems(toolBar_, combo) || grew;
    if (grew) BarResized(toolBar_, manager_);
  });
}

void CMainFrame::RefillTargetCombo() {
  wxComboBox* target = ToolBarCombo(kComboTarget);
  if (!target) return;
  std::vector<wxString> targets = context_.startup.targets;
  targets.push_back(ui::UiText("ids_na"));
  if (FillAndFit(toolBar_, target, targets)) BarResized(toolBar_, manager_);
  const std::int32_t selected = TargetSelection(context_.settings.currentTarget, targets);
  target->SetSelection(selected);
  // A target the list lost is no target any more.
  ChooseTarget(selected);
  target->Refresh();
}

void CMainFrame::ChooseTarget(std::int32_t index) {
  const wxString chosen = TargetOfSelection(index, context_.startup.targets);
  if (chosen == context_.settings.currentTarget) return;
  context_.settings.currentTarget = chosen;
  context_.profile->WriteString("Settings", "Target", chosen);
}

void CMainFrame::RefreshUnitAndMagnificationCombos() {
  bool grew = false;
  if (wxComboBox* unit = ToolBarCombo(kComboUnit)) {
    const std::vector<wxString> items = UnitItems(context_.measure.units);
    if (!SameItems(unit, items)) grew = FillAndFit(toolBar_, unit, items);
    const int current = context_.measure.units.current;
    if (current >= 0 && current < static_cast<int>(items.size()) && unit->GetSelection() != current)
      unit->SetSelection(current);
  }
  if (wxComboBox* magnification = ToolBarCombo(kComboMagnification)) {
    const MagnificationItems list =
        BuildMagnificationItems(context_.noseList, context_.measure.magnifications, ui::UiText("ids_na"));
    if (!SameItems(magnification, list.items)) grew = FillAndFit(toolBar_, magnification, list.items) || grew;
    const int index = SelectCurrentMagnification(context_.noseList, context_.measure.magnifications, list);
    if (magnification->GetSelection() != index) magnification->SetSelection(index);
  }
  if (grew) BarResized(toolBar_, manager_);
}

void CMainFrame::OnMagnificationsChanged(WPARAM refill, LPARAM lParam) {
  if (wxComboBox* magnification = ToolBarCombo(kComboMagnification)) {
    const MagnificationItems list =
        BuildMagnificationItems(context_.noseList, context_.measure.magnifications, ui::UiText("ids_na"));
    if (refill != 0 && FillAndFit(toolBar_, magnification, list.items)) BarResized(toolBar_, manager_);
    const int index = SelectCurrentMagnification(context_.noseList, context_.measure.magnifications, list);
    if (index >= 0 && index < static_cast<int>(magnification->GetCount())) magnification->SetSelection(index);
  }
  SelectMagnificationUnit();
  if (wxWindow* live = LiveWindow())
    shell::QueueOwnedMessage(live, shell::kMsgMagnificationTable, refill, nullptr, lParam);
}

void CMainFrame::SelectMagnificationUnit() {
  const auto slot = MagnificationUnit(context_.noseList, context_.measure.magnifications, context_.measure.units);
  if (!slot) return;
  if (wxComboBox* unit = ToolBarCombo(kComboUnit); unit && *slot < static_cast<int>(unit->GetCount()))
    unit->SetSelection(*slot);
  if (context_.measure.units.current == *slot) return;
  context_.measure.units.current = *slot;
  CurrentUnitChanged();
}

void CMainFrame::CurrentUnitChanged() {
  BuildStatusLayout();
  wxAuiNotebook* documents = GetNotebook();
  if (!documents) return;
  std::function<void(wxWindow*)> follow = [&follow](wxWindow* w) {
    if (auto* page = dynamic_cast<view::ImagePage*>(w)) {
      page->UpdateRulerCalibration();
      page->Refresh();
      return;
    }
    for (wxWindow* child : w->GetChildren()) follow(child);
  };
  for (std::size_t i = 0; i < documents->GetPageCount(); ++i) follow(documents->GetPage(i));
}

void CMainFrame::ShowZoomPercent(std::uint64_t numerator, std::uint64_t denominator) {
  const wxString text = ZoomPercentText(numerator, denominator);
  if (text.empty() || text == zoomText_) return;
  zoomText_ = text;
  if (wxComboBox* zoom = ToolBarCombo(kComboZoom)) zoom->ChangeValue(text);
}

void CMainFrame::ApplyZoomText(const wxString& text) {
  zoomText_ = text;
  const auto request = ParseZoomText(text, ZoomFitTexts());
  if (!request) return;
  // A compare window takes it for all its cells.
  if (frames::CompareView* compare = frames::CompareViewOf(dynamic_cast<frames::CChildFrame*>(GetActiveChild()))) {
    compare->ApplyZoom(CompareZoomOf(*request));
    return;
  }
  view::ImageViewWindow* view = ImageViewOf(GetActiveChild());
  if (!view || view->ImageSize().width <= 0 || view->ImageSize().height <= 0) return;
  if (request->fit != 0) {
    view->FitZoom(static_cast<view::FitMode>(request->fit));
  } else {
    view->SetZoom(view::ZoomFraction{ZoomThousandths(request->percent), 1000});
  }
}

void CMainFrame::FocusActiveChild() {
  if (wxAuiMDIChildFrame* child = GetActiveChild()) {
    if (auto* frame = dynamic_cast<frames::CChildFrame*>(child); frame && frame->View()) frame->View()->SetFocus();
    else child->SetFocus();
  }
}

void CMainFrame::KeepKeyboardFocus() {
  // Keys reach the frame's shortcuts (Esc, F11) only through a focused window of its
  // own; hiding the bars can leave none.
  for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
    if (w == this) return;
  if (GetActiveChild()) FocusActiveChild();
  else if (wxWindow* client = GetClientWindow()) {
    // The empty client area is the one window left: let it hold the keyboard.
    client->SetCanFocus(true);
    client->SetFocus();
  } else {
    SetFocus();
  }
}

// --- placement ----------------------------------------------------------------------------

void CMainFrame::ShowRestored() {
  maximizeOnShow_ = false;
  const bool placed = RestoreWindowPlacement();
  if (!placed) {
    // The first start: maximised, over a normal size of three quarters of the screen.
    const wxRect area = wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(this)))).GetClientArea();
    const wxRect normal(area.x + area.width / 8, area.y + area.height / 8, area.width * 3 / 4, area.height * 3 / 4);
    SetSize(normal);
    normalRect_ = normal;
    maximizeOnShow_ = true;
  }
  const wxRect stored = normalRect_;
  const bool maximize = maximizeOnShow_;
  maximizeOnShow_ = false;
  Show();
  if (maximize) Maximize();
  // A window manager may place a new window where it likes. Without maximising, its first
  // move in the next moments takes the window back to its stored place; maximised, the
  // first return to the normal size does.
  const wxLongLong until = wxGetLocalTimeMillis() + 2000;
  auto pending = std::make_shared<bool>(true);
  const auto place = [this, stored, pending] {
    *pending = false;
    if (!IsMaximized() && !IsFullScreen() && GetRect() != stored) CallAfter([this, stored] { SetSize(stored); });
  };
  if (!maximize) {
    Bind(wxEVT_MOVE, [until, pending, place](wxMoveEvent& event) {
      event.Skip();
      if (*pending && wxGetLocalTimeMillis() < until) place();
      *pending = false;
    });
  } else {
    Bind(wxEVT_SIZE, [this, pending, place](wxSizeEvent& event) {
      event.Skip();
      if (*pending && IsShown() && !IsMaximized() && !IsFullScreen() && !IsIconized()) place();
    });
  }
}

void CMainFrame::FillShortcutPage(CustomizeHost& host) {
  host.categories = ShortcutCategories(mainMenu_);
  host.shortcuts = &shortcuts_;
  host.defaults = defaultShortcuts_;
  host.shortcutsChanged = [this] { SetShortcuts(shortcuts_); };
}

void CMainFrame::SetShortcuts(const ShortcutTable& table) {
  if (&table != &shortcuts_) shortcuts_ = table;
  SaveShortcuts(*context_.profile, setup_.astronomy ? kMainMenuAstronomy : kMainMenuMicroscope, shortcuts_,
                defaultShortcuts_);
  if (wxMenuBar* bar = GetMenuBar()) ApplyShortcutsToMenuBar(*bar, shortcuts_);
}

std::unique_ptr<wxMenu> CMainFrame::BarsContextMenuFor(const wxWindow* bar) const {
  if (fullScreen_.on) return nullptr;
  std::unique_ptr<wxMenu> menu =
      BuildWxMenu(BarsContextMenu(setup_.astronomy, bar == toolBar_, ui::UiText("ids_toolbarreset")));
  lorvan_menu(menu.get());
  return menu;
}

void CMainFrame::ShowBarsContextMenu(wxWindow* bar) {
  // Debounced: a right click gives the bar's own event and the toolkit's context-menu event.
  if (barsMenuOpen_) return;
  std::unique_ptr<wxMenu> menu = BarsContextMenuFor(bar);
  if (!menu) return;
  barsMenuOpen_ = true;
  PopupMenu(menu.get(), ScreenToClient(wxGetMousePosition()));
  barsMenuOpen_ = false;
}

// --- full screen ------------------------------------------------------------------------

void CMainFrame::EnterFullScreen() {
  if (fullScreen_.on) return;
  fullScreen_.previous = GetRect();
  fullScreen_.maximized = IsMaximized();
  // The normal layout is stored as it stands; what is saved while full screen is on does
  // not replace it.
  if (docking_) docking_->SaveLayout(*context_.profile);
  fullScreen_.perspective = manager_.SavePerspective();
  Freeze();
  wxAuiPaneInfoArray& panes = manager_.GetAllPanes();
  for (std::size_t i = 0; i < panes.GetCount(); ++i)
    if (panes[i].dock_direction != wxAUI_DOCK_CENTRE) panes[i].Hide();
  manager_.Update();
  Thaw();
  fullScreen_.on = true;
  ShowFullScreen(true, wxFULLSCREEN_ALL);
  KeepKeyboardFocus();
  CallAfter([this] { KeepKeyboardFocus(); });
  if (context_.profile->GetInt("Settings", "FullScreenToolbar", 1) != 0) {
    // A small floating bar whose one button leaves.
    auto* bar = new wxFrame(this, wxID_ANY, ui::UiText("ids_fscr"), wxPoint(100, 100), wxDefaultSize,
                            wxCAPTION | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR);
    // It cannot be closed: its one button is the way out.
    bar->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
      if (event.CanVeto()) event.Veto();
      else event.Skip();
    });
    auto* button = new wxButton(bar, ToWxId(kCmdFullScreen), ui::UiText("ids_xfscr"));
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CallAfter([this] { LeaveFullScreen(); }); });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(button, 0, wxALL | wxEXPAND, ui::ScaleX(4));
    bar->SetSizerAndFit(sizer);
    // Wide enough for its title.
    const int titleWidth = bar->GetTextExtent(bar->GetTitle()).GetWidth() + ui::ScaleX(96);
    if (bar->GetSize().GetWidth() < titleWidth) bar->SetSize(titleWidth, -1);
    bar->ShowWithoutActivating();
    fullScreen_.bar = bar;
  }
  view::ImageViewWindow* view = ImageViewOf(GetActiveChild());
  if (view && context_.profile->GetInt("Settings", "FullScreenFitWindow", 0) != 0) {
    fullScreen_.fitView = view;
    fullScreen_.zoom = view->Zoom();
    fullScreen_.scroll = view->ScrollPosition();
    view->FitZoom(view::FitMode::Window);
  }
}

void CMainFrame::LeaveFullScreen() {
  if (!fullScreen_.on) return;
  if (fullScreen_.bar) {
    fullScreen_.bar->Destroy();
    fullScreen_.bar = nullptr;
  }
  fullScreen_.on = false;
  ShowFullScreen(false, wxFULLSCREEN_ALL);
  // The toolkit (or the window manager) gives the window its rectangle from before back
  // by itself; setting it here as well would add the frame's decorations a second time.
  if (fullScreen_.maximized) Maximize();
  Freeze();
  manager_.LoadPerspective(fullScreen_.perspective, true);
  Thaw();
  if (GetMenuBar() && !GetMenuBar()->IsShown()) GetMenuBar()->Show();
  KeepKeyboardFocus();
  // The view whose fit was applied gets its zoom and scroll position back once the
  // layout has settled, if it is still the active one.
  if (fullScreen_.fitView)
    CallAfter([this, fitted = fullScreen_.fitView, zoom = fullScreen_.zoom, scroll = fullScreen_.scroll] {
      view::ImageViewWindow* view = ImageViewOf(GetActiveChild());
      if (!view || view != fitted) return;
      view->SetZoom(zoom);
      const auto now = view->ScrollPosition();
      view->ScrollByDelta(now.x - scroll.x, now.y - scroll.y);  // a drag's delta: the picture moves
    });
  fullScreen_.fitView = nullptr;
}

// --- files dropped ----------------------------------------------------------------------

DropContext CMainFrame::CurrentDropContext() const {
  DropContext c;
  c.astronomy = setup_.astronomy;
  c.liveFrame = LiveFrame().has_value();
  // A modal dialog of the program blocks drops, as it blocks the frame.
  for (wxWindow* top : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<wxDialog*>(top); dialog && dialog->IsModal()) c.dropBlocked = true;
  const auto* formats = &context_.imageFiles.formats;
  c.knownImage = [formats](const wxString& path) { return formats->FormatForPath(path) != 0; };
  c.isDirectory = [](const wxString& path) { return wxFileName::DirExists(path); };
  return c;
}

bool CMainFrame::DropFiles(const wxArrayString& files) {
  const std::vector<DropPost> posts =
      PlanDrop(std::vector<wxString>(files.begin(), files.end()), CurrentDropContext());
  for (const DropPost& post : posts) PostDrop(post);
  return !posts.empty();
}

view::ImageViewWindow* CMainFrame::DropPicture(const wxImage& picture) {
  image::PackedDib dib = image::ImageTo24(picture);
  return dib ? dynamic_cast<view::ImageViewWindow*>(OpenImageWindow(std::move(dib), wxString(), false, 0, true))
             : nullptr;
}

void CMainFrame::PostDrop(const DropPost& post) {
  if (post.action == DropAction::OpenImage)
    shell::PostOwnedMessage(MessageHandle(), shell::kMsgOpenFile, 0, std::make_unique<PathPayload>(post.path));
  else if (post.action == DropAction::OpenVideo)
    shell::PostOwnedMessage(MessageHandle(), shell::kMsgOpenVideoSource, 0, std::make_unique<PathPayload>(post.path), 0);
}

// --- wiring -----------------------------------------------------------------------------

void CMainFrame::BindBarHandlers() {
  CommandTable& t = commands_;
  t.Add(kCmdCustomizeToolbar, [this](int) { toolBarCustomization_.Customize(); },
        [this](int) { return CommandState{!fullScreen_.on}; });
  t.Add(kCmdResetToolbar, [this](int) { toolBarCustomization_.ResetAsked(); });
  t.Add(kCmdWindowsDialog, [this](int) {
    CMFCWindowsManagerDialogEx dialog(this, [](wxAuiMDIChildFrame* child) {
      wxCommandEvent save(wxEVT_MENU, ToWxId(kCmdFileSave));
      save.SetEventObject(child);
      child->GetEventHandler()->ProcessEvent(save);
    });
    dialog.ShowModal();
  });
  // The menu buttons open their menus. The measurement groups stay disabled here: a view
  // that serves them enables them first.
  for (const ToolMenuButton& b : MainToolBarMenuButtons(setup_.astronomy)) {
    if (b.command == kCmdGoToFolder) {
      t.Add(b.command, [this](int command) {
        const LiveState live = LiveFrame();
        const std::int32_t folder = live ? GoToFolderCommand(live->recording, live->timeLapseRunning) : 0;
        if (folder == 0) DropDownToolbarMenu(command);
        else if (const CommandTable::Entry* entry = commands_.Find(folder)) entry->run(folder);
      });
    } else {
      t.Add(b.command, [this](int command) { DropDownToolbarMenu(command); }, [](int) { return CommandState{}; });
    }
  }

  Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& event) { ApplyZoomText(event.GetString()); }, kComboZoom);
  Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& event) {
    if (wxComboBox* zoom = ToolBarCombo(kComboZoom)) {
      const int selected = zoom->GetSelection();
      ApplyZoomText(selected == wxNOT_FOUND ? zoom->GetValue() : zoom->GetString(static_cast<unsigned>(selected)));
    }
    (void)event;
    FocusActiveChild();
  }, kComboZoom);
  Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
    wxComboBox* unit = ToolBarCombo(kComboUnit);
    const int selected = unit ? unit->GetSelection() : wxNOT_FOUND;
    if (selected != wxNOT_FOUND && selected < static_cast<int>(context_.measure.units.units.size()) &&
        context_.measure.units.units[static_cast<std::size_t>(selected)].defined) {
      context_.measure.units.current = selected;
      CurrentUnitChanged();
    }
    FocusActiveChild();
  }, kComboUnit);
  Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
    wxComboBox* magnification = ToolBarCombo(kComboMagnification);
    if (!magnification || magnification->GetSelection() == wxNOT_FOUND) return;
    const MagnificationChoice choice =
        ChooseMagnification(magnification->GetSelection(), context_.noseList, context_.measure.magnifications);
    if (choice.objective) context_.noseList.current = *choice.objective;
    else context_.measure.magnifications.current = choice.magnification;
    // A motorised turret turns to the objective picked here.
    if (camerapane::CameraPaneWindow* pane = CameraPane(); pane && choice.objective)
      if (auto* nose = dynamic_cast<camerapane::CCameraNoseDlg*>(pane->Dialog(camerapane::DialogClass::Nose)))
        nose->MoveToPosition(static_cast<std::size_t>(*choice.objective));
    SelectMagnificationUnit();
    if (wxWindow* live = LiveWindow()) shell::QueueOwnedMessage(live, shell::kMsgMagnificationTable, 0, nullptr, 1);
    FocusActiveChild();
  }, kComboMagnification);
  Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
    if (wxComboBox* target = ToolBarCombo(kComboTarget)) ChooseTarget(target->GetSelection());
  }, kComboTarget);
  Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
    wxComboBox* type = ToolBarCombo(kComboImageType);
    const int selected = type ? type->GetSelection() : wxNOT_FOUND;
    context_.profile->WriteString("Settings", "ImageType",
                                  selected == wxNOT_FOUND ? wxString("NA") : type->GetString(static_cast<unsigned>(selected)));
  }, kComboImageType);
  // The boxes follow the active view's zoom (a compare window's shared one too) and the unit
  // and magnification tables.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
    std::optional<view::ZoomFraction> z;
    if (view::ImageViewWindow* view = ImageViewOf(GetActiveChild())) z = view->Zoom();
    else if (frames::CompareView* compare = frames::CompareViewOf(dynamic_cast<frames::CChildFrame*>(GetActiveChild())))
      z = compare->Geometry().Zoom();
    if (z && z->numerator > 0 && z->denominator > 0)
      ShowZoomPercent(static_cast<std::uint64_t>(z->numerator), static_cast<std::uint64_t>(z->denominator));
    event.Enable(true);
  }, kComboZoom);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
    RefreshUnitAndMagnificationCombos();
    event.Enable(true);
  }, kComboUnit);
  // The boxes are no commands: the routing, which disables what it does not know, stops here.
  for (std::int32_t id : {kComboMagnification, kComboTarget, kComboImageType})
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, id);

  // The bar's overflow drop-down, with "Add or Remove Buttons".
  toolBar_->Bind(wxEVT_AUITOOLBAR_OVERFLOW_CLICK, [this](wxAuiToolBarEvent&) {
    if (std::unique_ptr<wxMenu> menu = ToolBarOverflowMenu())
      PopupMenu(menu.get(), ScreenToClient(toolBar_->ClientToScreen(wxPoint(toolBar_->GetClientSize().x,
                                                                            toolBar_->GetClientSize().y))));
  });
  toolBarCustomization_.AddCommands(t);

  // The bars' right-click menu: pane toggles and customisation; reset on the main tool bar.
  toolBar_->Bind(wxEVT_AUITOOLBAR_RIGHT_CLICK, [this](wxAuiToolBarEvent&) { ShowBarsContextMenu(toolBar_); });
  toolBar_->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) { ShowBarsContextMenu(toolBar_); });

  // A click on the empty client area takes no focus, yet it is a click elsewhere: a pane
  // slid out from the strip goes back.
  if (wxAuiMDIClientWindow* client = GetClientWindow()) {
    const auto slideIn = [this](wxMouseEvent& event) {
      event.Skip();
      if (docking_) docking_->SlideInUnlessFocused(dynamic_cast<wxWindow*>(event.GetEventObject()));
    };
    client->Bind(wxEVT_LEFT_DOWN, slideIn);
    for (wxWindow* child : client->GetChildren()) child->Bind(wxEVT_LEFT_DOWN, slideIn);
  }

  // The frame and its status bar take drops alike.
  for (wxWindow* window : {static_cast<wxWindow*>(this), static_cast<wxWindow*>(statusBar_)})
    if (window)
      window->SetDropTarget(new FrameDropTarget(
          [this] { return CurrentDropContext(); }, [this](const DropPost& post) { PostDrop(post); },
          [this](std::span<const std::uint8_t> bytes) {
            // A live picture dragged out of one of our live windows: that window captures it.
            const std::optional<view::DragOutBlock> block = view::DecodeDragOutBlock(bytes);
            return block && context_.view.dragOut.Drop(*block);
          },
          [this](const wxImage& picture) { return DropPicture(picture) != nullptr; }));
}

}  // namespace lumavist::mainframe
