#include "mainframe/main_frame.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "context/app_context.h"
#include "lorvan/lorvan.h"
#include "mainframe/command_ids.h"
#include "mainframe/caption.h"
#include "mainframe/icons.h"
#include "mainframe/main_toolbar.h"
#include "mainframe/status_bar.h"
#include "mainframe/wait_dialog.h"
#include "browse/browsing.h"
#include "camerapane/camera_pane_window.h"
#include "capture/camera_library.h"
#include "capture/camera_object.h"
#include "database/database.h"
#include "measure/measurement.h"
#include "settings/profile.h"
#include "settings/recent_files_menu.h"
#include "settings/startup_settings.h"
#include "shell_message.h"
#include "startup_state.h"
#include "ui/dpi.h"
#include "ui/style_apply.h"
#include "ui/tool_bar.h"
#include "ui/ui_style.h"
#include "ui/ui_text.h"
#include "view/image_files.h"
#include "image/clipboard_image.h"
#include "view/image_frame.h"

namespace lumavist::mainframe {
namespace {

// Identifiers of the three hot keys (F8, F6, F4): commands of the frame's accelerators.
constexpr std::array<int, 3> kHotKeyIds = {32760, 32761, 32762};
constexpr std::array<int, 3> kHotKeyKeys = {WXK_F8, WXK_F6, WXK_F4};

constexpr const char* kPlacementValue = "Placement";

wxString Translate(const char* key) { return lorvan_string(key ? key : ""); }

}  // namespace

wxWindow* CountResultPane(const AppContext& context) {
  return context.mainFrame ? context.mainFrame->Docking().PaneWindow(kPaneObjectCount) : nullptr;
}

bool IsNonPermittedCommand(std::int32_t command) {
  return (command >= 30650 && command <= 30681) || (command >= 30210 && command <= 30229) ||
         (command >= 32000 && command <= 32029);
}

CMainFrame::CMainFrame(MainFrameSetup setup) : setup_(std::move(setup)), context_(*setup_.context) {
  if (context_.profile) countObjectDisplay_ = context_.profile->GetInt("CountResult", "Object", 1) != 0;
  hotKeyAtoms_ = kHotKeyIds;
  context_.capture.liveFrame.Set(nullptr);
  helpAvailable_ = OpenHelpDocument(false);
}

CMainFrame::~CMainFrame() {
  // What the hooks reach (the panes' lists among it) goes with the frame.
  if (engineRecord_) UninstallEngineHookServices();
  if (context_.mainFrame == this) context_.mainFrame = nullptr;
  messageTarget_.reset();
  manager_.UnInit();
}

platform::HWND CMainFrame::MessageHandle() const { return messageTarget_ ? messageTarget_->Handle() : nullptr; }

bool CMainFrame::OpenHelpDocument(bool open) {
  const auto path = FindHelpDocument(setup_.executable, setup_.language,
                                     [](const std::filesystem::path& p) { return std::filesystem::is_regular_file(p); });
  if (path && open) wxLaunchDefaultApplication(wxString::FromUTF8(path->string()));
  return path.has_value();
}

bool CMainFrame::LoadFrame() {
  if (!context_.profile) return false;
  // Before the window exists: the menu with its edits, the small icon.
  mainMenu_ = MainMenuResource(setup_.astronomy);
  TranslateMenu(mainMenu_, [](const wxString& text) { return lorvan_menutext(text); });
  MainMenuEdits edits;
  edits.helpAvailable = helpAvailable_;
  edits.astronomy = setup_.astronomy;
  edits.nose = setup_.edition.oem.nose;
  for (const shell::ExtraProgram& program : setup_.edition.extras)
    edits.extras.push_back({ExtraProgramTitle(program, setup_.language)});
  ApplyMainMenuEdits(mainMenu_, edits);
  const int small = ui::ScaleX(16);
  smallIcon_ = IconResource(kIconApplication, small);

  if (!Create(nullptr, wxID_ANY, setup_.application, wxDefaultPosition, wxSize(1280, 860),
              wxDEFAULT_FRAME_STYLE | wxFRAME_NO_WINDOW_MENU))
    return false;
  context_.mainFrame = this;
  messageTarget_ = std::make_unique<shell::WindowMessageTarget>(this);
  Bind(shell::EVT_SHELL_MESSAGE, &CMainFrame::OnShellMessage, this);

  wxIconBundle icons;
  for (int size : {small, ui::ScaleX(32)}) {
    wxIcon icon;
    icon.CopyFromBitmap(IconResource(kIconApplication, size).GetBitmap(wxSize(size, size)));
    icons.AddIcon(icon);
  }
  SetIcons(icons);
  if (const auto caption = MainWindowCaption(setup_.edition, setup_.company, setup_.application, setup_.language))
    SetTitle(*caption);

  if (!BuildMenuBar() || !BuildStatusBar() || !BuildToolBar()) return false;
  BuildPanes();
  StartEngine();
  if (setup_.networkPriFlag) setup_.networkPriFlag(setup_.rtpOverRtsp ? 1u : 0u, 1u);
  RegisterHotKeys();
  BindCommands();
  normalRect_ = GetRect();
  return true;
}

bool CMainFrame::BuildMenuBar() {
  std::unique_ptr<wxMenuBar> bar = BuildWxMenuBar(mainMenu_);
  if (!bar) return false;
  wxMenu* holder = nullptr;
  if (bar->FindItem(wxID_FILE1, &holder)) recentMenu_ = holder;
  SetMenuBar(bar.release());
  return true;
}

bool CMainFrame::BuildStatusBar() {
  statusBar_ = new CMFCStatusBarMoreClick(this, wxID_ANY);
  statusBar_->SetOwnerTarget(MessageHandle());
  SetStatusBar(statusBar_);
  BuildStatusLayout();
  return true;
}

bool CMainFrame::BuildToolBar() {
  toolBar_ = new ui::CMFCToolBarEx(this, wxID_ANY, wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_OVERFLOW | wxAUI_TB_GRIPPER);
  toolBar_->SetTipMap(&context_.shared.toolTips);
  if (!toolBar_->LoadToolBarWithTips(MainToolBarResource(setup_.astronomy, ui::ScaleX(16)), false,
                                     MainToolBarTips(setup_.astronomy)))
    return false;
  toolBar_->SetLabel(Translate("ids_toolbar"));
  // The customise entry sits in the bar's overflow drop-down.
  wxAuiToolBarItem customize;
  customize.SetKind(wxITEM_NORMAL);
  customize.SetId(kCmdCustomizeToolbar);
  customize.SetLabel(Translate("ids_toolbarcustomize"));
  wxAuiToolBarItemArray append;
  append.Add(customize);
  toolBar_->SetCustomOverflowItems(wxAuiToolBarItemArray(), append);
  toolBar_->SetOverflowVisible(true);
  if (const wxAuiToolBarItem* pause = toolBar_->FindTool(kCmdPause)) pauseImage_ = pause->GetBitmapBundle();
  if (const wxAuiToolBarItem* resume = toolBar_->FindTool(kCmdResume)) {
    resumeImage_ = resume->GetBitmapBundle();
    toolBar_->DeleteTool(kCmdResume);
  }
  toolBar_->Realize();
  return true;
}

void CMainFrame::BuildPanes() {
  // The manager makes the MDI client its centre pane ("mdiclient") by itself.
  manager_.SetManagedWindow(this);
  manager_.AddPane(toolBar_, wxAuiPaneInfo()
                                 .Name("toolbar")
                                 .Caption(Translate("ids_toolbar"))
                                 .ToolbarPane()
                                 .Top()
                                 .LeftDockable(false)
                                 .RightDockable(false)
                                 .BottomDockable(false));
  ui::ApplyStyleToDockManager(manager_);

  PaneFactory& factory = setup_.paneFactory ? *setup_.paneFactory : emptyPanes_;
  docking_ = std::make_unique<DockingHost>(this, manager_, setup_.astronomy, &Translate, ui::ScreenDpiX());
  docking_->CreatePanes(factory);
  if (!setup_.astronomy)
    factory.SetMeasurementPaneColors(ui::StyleTextColor(), ui::StyleBackgroundColor(), ui::StyleDarkFlag());
  // Without a stored layout the defaults stand, with the camera pane shown and active.
  if (!docking_->LoadLayout(*context_.profile)) docking_->ShowAndActivate(kPaneCamera);
  ui::EnablePaneMenuButtons(manager_);
  manager_.Update();
  RebuildCameraList(false);
}

void CMainFrame::StartEngine() {
  EngineHookServices services = setup_.hooks;
  if (!services.liveFrame) services.liveFrame = &context_.capture.liveFrame;
  if (!services.waitDialog)
    services.waitDialog = [](std::int32_t ms, std::uint32_t start) {
      RunWaitDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, ms, start);
    };
  const bool demosaic = services.demosaic && DemosaicHookWanted(ReadOpencvDemosaicSwitch());
  InstallEngineHookServices(std::move(services));

  EngineStartInputs in;
  in.company = setup_.company;
  in.application = setup_.application;
  in.version = setup_.version;
  in.cameraLibrary = setup_.cameraLibrary;
  in.networkLibrary = setup_.networkLibrary;
  in.astronomy = setup_.astronomy;
  in.networkCameras = setup_.networkCameras;
  in.gige = setup_.gige;
  in.uvc = setup_.uvc;
  in.enumName = setup_.edition.switches.enumname;
  in.mainWindow = MessageHandle();
  in.direct2D = setup_.direct2D;
  in.rgbGainSetting = context_.profile->GetInt("Settings", "RGBGain", 0) != 0;
  in.dorvil = setup_.edition.oem.dorvil;
  EngineHookSet hooks{&FrameReadyHook, &ShowWaitDialog, demosaic ? &DemosaicHook : nullptr, &ResolutionListHook};
  engineRecord_ = std::make_unique<EngineStartRecord>(in, hooks);
  if (setup_.startEngine) ravek_init(&engineRecord_->Params());  // its result is not examined
}

void CMainFrame::RegisterHotKeys() {
  // Global hot keys do not exist on this desktop: the keys work while the frame has the
  // focus, through its accelerators.
  std::vector<wxAcceleratorEntry> entries;
  for (std::size_t i = 0; i < kHotKeyIds.size(); ++i) {
    if (hotKeyAtoms_[i] == 0) continue;
    entries.emplace_back(wxACCEL_CTRL | wxACCEL_ALT | wxACCEL_SHIFT, kHotKeyKeys[i], hotKeyAtoms_[i]);
  }
  if (!entries.empty()) SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

void CMainFrame::BindCommands() {
  for (const PaneToggle& toggle : PaneToggles()) {
    const int pane = toggle.pane;
    Bind(wxEVT_MENU, [this, pane](wxCommandEvent&) { docking_->Toggle(pane); }, toggle.command);
    Bind(wxEVT_UPDATE_UI, [this, pane](wxUpdateUIEvent& event) { event.Check(docking_->IsShown(pane)); },
         toggle.command);
  }
  for (int pane : {kPaneFileName, kPaneImageSize, kPaneResolution, kPaneZoom, kPaneLengthUnit, kPaneMagnification,
                   kPaneFrameInfo, kPaneRotateMove}) {
    Bind(wxEVT_MENU,
         [this, pane](wxCommandEvent&) {
           for (std::int32_t command : DoubleClickCommands(pane))
             GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, ToWxId(command)));
         },
         pane);
  }
  Bind(wxEVT_MENU, &CMainFrame::OnBrowse, this, kCmdBrowse);
  Bind(wxEVT_MENU, &CMainFrame::OnOpenImage, this, ToWxId(kCmdFileOpen));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, ToWxId(kCmdAppExit));
  Bind(wxEVT_MENU, &CMainFrame::OnAbout, this, ToWxId(kCmdAppAbout));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenHelpDocument(true); }, ToWxId(kCmdHelpContents));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { ShowFullScreen(!IsFullScreen(), wxFULLSCREEN_ALL); }, kCmdFullScreen);
  Bind(wxEVT_MENU_OPEN, &CMainFrame::OnMenuOpen, this);
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  const auto track = [this](wxEvent& event) {
    event.Skip();
    if (!IsMaximized() && !IsFullScreen() && !IsIconized()) normalRect_ = GetRect();
  };
  Bind(wxEVT_SIZE, track);
  Bind(wxEVT_MOVE, track);
}

void CMainFrame::OnBrowse(wxCommandEvent&) {
  if (!docking_->PaneWindow(kPaneFolders) || IsFullScreen()) return;
  browse::ShowBrowseWindow();
  const bool autoFolders = context_.settings.autoFoldersPane != 0;
  if (autoFolders && !docking_->IsShown(kPaneFolders)) docking_->ShowAndActivate(kPaneFolders);
}

void CMainFrame::OnOpenImage(wxCommandEvent&) {
  wxFileDialog dialog(this, "Open Image", wxEmptyString, wxEmptyString,
                      "Pictures (*.tif;*.tiff;*.jpg;*.jpeg;*.png;*.bmp)|*.tif;*.tiff;*.jpg;*.jpeg;*.png;*.bmp|"
                      "All files|*",
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
  if (dialog.ShowModal() != wxID_OK) return;
  wxArrayString paths;
  dialog.GetPaths(paths);
  for (const wxString& path : paths) OpenDocument(path);
}

void CMainFrame::OnAbout(wxCommandEvent&) {
  const shell::AppNames& names = context_.names;
  wxMessageBox(wxString::Format("%s\n%s %s\n%s", names.application, "Version", names.version, names.linkText),
               "About " + names.application, wxOK | wxICON_INFORMATION, this);
}

void CMainFrame::OpenDocument(const wxString& path) {
  if (path.empty()) return;
  shell::DiagnosticLine(2, "open: " + path);
  if (view::ScopeView* open = context_.view.views.FindByPath(path)) {
    open->ActivateFrame();
    return;
  }
  const wxString& application = context_.names.application;
  if (shell::IsUrl(path)) {
    wxMessageBox(wxString::Format("%s\nWeb addresses open once image windows can download them.", path),
                 application, wxOK | wxICON_INFORMATION, this);
    return;
  }
  if (!wxFileName::FileExists(path)) {
    wxMessageBox(wxString::Format("%s\n%s", ui::UiText("ids_filenofound"), path), application,
                 wxOK | wxICON_INFORMATION, this);
    return;
  }
  const wxImage image = view::OpenImageFile(path);
  if (!image.IsOk()) {
    wxMessageBox(wxString::Format("%s\nThe picture cannot be read.", path), application, wxOK | wxICON_ERROR, this);
    return;
  }
  if (!view::OpenImageWindow(this, context_, image::ImageTo24(image), path)) {
    wxMessageBox(wxString::Format("%s\nThe picture cannot be shown.", path), application, wxOK | wxICON_ERROR, this);
    return;
  }
  if (context_.recentFiles) context_.recentFiles->Add(path);
}

void CMainFrame::RaiseToUser() {
  if (IsIconized()) Iconize(false);
  Show();
  Raise();
  RequestUserAttention();
}

void CMainFrame::RebuildCameraList(bool enumerate) {
  if (enumerate && context_.capture.devices) context_.cameras.Refresh(*context_.capture.devices, {});
  if (!docking_) return;
  if (auto* pane = dynamic_cast<camerapane::CameraPaneWindow*>(docking_->PaneWindow(kPaneCamera)))
    pane->ShowDevices(context_.cameras, ui::UiText("ids_nodevice"));
}

void CMainFrame::OnMenuOpen(wxMenuEvent& event) {
  event.Skip();
  if (context_.recentFiles && recentMenu_) settings::UpdateRecentFileMenu(*context_.recentFiles, recentMenu_);
}

void CMainFrame::OnClose(wxCloseEvent& event) {
  SaveWindowLayout();
  event.Skip();
}

// --- status bar ------------------------------------------------------------------------

bool CMainFrame::LiveCameraHasTemperature() const {
  auto frame = context_.capture.liveFrame.Acquire();
  if (!frame || !frame->Camera()) return false;
  capture::CameraObject* camera = frame->Camera();
  if (const capture::CameraModelHead* model = camera->query_Model();
      model && (model->flags & capture::kModelFlagTemperature))
    return true;
  std::int16_t temperature = 0;
  return SUCCEEDED(camera->get_Temperature(&temperature));
}

StatusSizing CMainFrame::Sizing() const {
  StatusSizing s;
  const wxDisplay display(this);
  s.maximizedWidth = static_cast<std::uint32_t>(std::max(display.GetClientArea().width, 0));
  s.dpi = ui::ScreenDpiX();
  s.textWidth = [this](const wxString& text) { return statusBar_->TextWidth(text); };
  s.text = [](std::string_view key) { return lorvan_string(key); };
  s.celsius = context_.settings.centigrade;
  s.liveTemperature = LiveCameraHasTemperature();
  const measure::LengthUnitTable& units = context_.measure.units;
  for (std::size_t i = 1; i < units.units.size() && units.units[i].defined; ++i) s.unitNames.push_back(units.units[i].name);
  for (const settings::MagnificationEntry& entry : context_.measure.magnifications.entries)
    s.magnifications.push_back({entry.name, entry.resolution});
  return s;
}

void CMainFrame::BuildStatusLayout() {
  if (!statusBar_) return;
  const StatusLayout layout = statusState_.Layout();
  const std::vector<StatusPaneSpec> panes = mainframe::BuildStatusLayout(layout, setup_.astronomy, Sizing());
  statusBar_->SetPanes(panes, &Translate);
  const int small = ui::ScaleX(16);
  for (const StatusPaneSpec& pane : panes) {
    if (pane.icon == kIconApplication)
      statusBar_->SetPaneIcon(pane.id, smallIcon_);
    else if (pane.icon)
      statusBar_->SetPaneIcon(pane.id, IconResource(pane.icon, small));  // a missing icon leaves none
  }
  if (layout == StatusLayout::Idle)
    statusBar_->SetPaneText(kPaneName, NamePaneText(setup_.edition, setup_.company, setup_.application));
  if (layout == StatusLayout::Stitch) stitchIcon_.Forget();
  if (layout == StatusLayout::Live) progress_ = {};
  statusBar_->Refresh();
}

bool CMainFrame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (LayoutOfMessage(message)) {
    const StatusLayoutAction action = statusState_.OnLayoutMessage(message, wParam);
    if (action.build) BuildStatusLayout();
    if (action.repaint && statusBar_) statusBar_->Refresh();
    if (action.recalc) manager_.Update();
    return true;
  }
  switch (message) {
    case kMsgChildClosed: {
      // With a child still active its view refreshes the histogram pane on activation.
      const StatusLayoutAction action = statusState_.OnChildClosed(GetActiveChild() != nullptr);
      if (action.build) BuildStatusLayout();
      if (action.repaint && statusBar_) statusBar_->Refresh();
      return true;
    }
    case kMsgRefreshCommandUI:
      UpdateWindowUI(wxUPDATE_UI_RECURSE);
      return true;
    case shell::kMsgRebuildCameraList:
      RebuildCameraList(lParam == 0);
      return true;
    case shell::kMsgDeviceChange:
      if (wParam == shell::kDbtDeviceArrival || wParam == shell::kDbtDeviceRemoveComplete) RebuildCameraList(true);
      return true;
    case shell::kMsgShowPane:
      if (wParam != static_cast<WPARAM>(kPaneCamera)) return false;  // the other panes are not built yet
      docking_->ShowAndActivate(kPaneCamera);
      return true;
    case shell::kMsgConnectDatabase:
      database::ConnectDatabase();
      return true;
    case kMsgStatusPaneMenu: {
      int x = 0, y = 0;
      UnpackPanePoint(lParam, x, y);
      OnStatusPaneMenu(static_cast<int>(wParam), x, y);
      return true;
    }
    default:
      return false;
  }
}

void CMainFrame::OnShellMessage(shell::ShellMessageEvent& event) {
  if (!HandleMessage(event.Message(), event.WParam(), event.LParam())) event.Skip();
}

void CMainFrame::OnStatusPaneMenu(int paneId, int x, int y) {
  const int id = PaneContextMenu(paneId);
  if (id == 0 || !statusBar_) return;
  MenuResource resource = ContextMenuResource(id);
  if (resource.empty()) return;
  std::vector<MenuNode> items = resource.front().children;
  TranslateMenu(items, [](const wxString& text) { return lorvan_menutext(text); });
  if (id == kMenuUnitsAndGrids && !items.empty() && items.front().kind == MenuNode::Kind::Popup) {
    const measure::LengthUnitTable& table = context_.measure.units;
    std::vector<UnitMenuEntry> units;
    for (std::size_t i = 0; i < table.units.size() && table.units[i].defined; ++i)
      units.push_back({table.units[i].name, table.units[i].abbreviation});
    items.front().children =
        UnitMenuItems(units, table.current, ui::UiText("ids_toolbarcustomize"), ui::UiText("ids_angleunitmenu"));
  }
  std::unique_ptr<wxMenu> menu = BuildWxMenu(items);
  PopupMenu(menu.get(), ScreenToClient(statusBar_->ClientToScreen(wxPoint(x, y))));
}

void CMainFrame::SetStatusStateIcon(std::int32_t state) {
  if (!statusBar_ || statusState_.Layout() != StatusLayout::Stitch) return;
  const StitchStateIcon::Change change = stitchIcon_.Set(state);
  if (!change.changed) return;
  if (change.icon) {
    statusBar_->SetPaneIcon(kPaneStitchQuality, IconResource(change.icon, ui::ScaleX(16)));
  } else {
    statusBar_->SetPaneIcon(kPaneStitchQuality, wxBitmapBundle());
    statusBar_->SetPaneText(kPaneStitchQuality, wxString());
  }
  statusBar_->Refresh();
}

void CMainFrame::SetStatusProgress(const wxString& text, std::int32_t show, std::int32_t position) {
  if (!statusBar_ || statusState_.Layout() != StatusLayout::Live || !statusBar_->HasPane(kPaneCountdown)) return;
  ApplyStatusProgress(progress_, text, show, position);
  statusBar_->SetPaneProgress(kPaneCountdown, progress_);
}

// --- layout in the profile ---------------------------------------------------------------

bool CMainFrame::RestoreWindowPlacement() {
  const wxString text = context_.profile->GetString(kLayoutSection, kPlacementValue);
  long x = 0, y = 0, w = 0, h = 0, maximized = 0;
  wxArrayString parts = wxSplit(text, ' ');
  if (parts.size() != 5 || !parts[0].ToLong(&x) || !parts[1].ToLong(&y) || !parts[2].ToLong(&w) ||
      !parts[3].ToLong(&h) || !parts[4].ToLong(&maximized) || w < 200 || h < 150 || w > 65535 || h > 65535)
    return false;
  wxRect rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
  // A placement on a screen that is gone comes back to the first screen.
  if (wxDisplay::GetFromPoint(rect.GetPosition() + wxSize(40, 20)) == wxNOT_FOUND)
    rect.SetPosition(wxDisplay(0u).GetClientArea().GetPosition());
  SetSize(rect);
  normalRect_ = rect;
  if (maximized) Maximize();
  return true;
}

void CMainFrame::SaveWindowLayout() {
  if (!context_.profile) return;
  const wxRect r = (IsMaximized() || IsFullScreen() || IsIconized()) ? normalRect_ : GetRect();
  context_.profile->WriteString(kLayoutSection, kPlacementValue,
                              wxString::Format("%d %d %d %d %d", r.x, r.y, r.width, r.height, IsMaximized() ? 1 : 0));
  if (docking_) docking_->SaveLayout(*context_.profile);
}

CMainFrame* CreateMainFrame(MainFrameSetup setup) {
  if (!setup.context) return nullptr;
  auto* frame = new CMainFrame(std::move(setup));
  if (!frame->LoadFrame()) {
    if (frame->GetHandle()) frame->Destroy();
    else delete frame;
    return nullptr;
  }
  return frame;
}

}  // namespace lumavist::mainframe
