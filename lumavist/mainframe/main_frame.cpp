#include "mainframe/main_frame.h"
#include "mainframe/input_filter.h"
#include "mainframe/mdi_client.h"

#include "processing/histogram_pane.h"
#include "vondra/icam.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "context/app_context.h"
#include "lorvan/lorvan.h"
#include "mainframe/command_ids.h"
#include "mainframe/failure_boxes.h"
#include "frames/close_group.h"
#include "frames/live_messages.h"
#include "frames/ser_frame.h"
#include "frames/ser_stepping.h"
#include "frames/video_frame.h"
#include "frames/playback_frame.h"
#include "settings/calibration.h"
#include "settings/auto_naming.h"
#include "settings/naming_rules.h"
#include "triggersheet/trigger_sheet.h"
#include "camerapane/trigger_dialog.h"
#include "image/clipboard_image.h"
#include "opening/open_filter.h"
#include "opening/open_path.h"
#include "ui/error_boxes.h"
#include "ui/message_box.h"
#include "update/vnupdate.h"
#include "mainframe/caption.h"
#include "mainframe/icons.h"
#include "mainframe/main_toolbar.h"
#include "mainframe/toolbar_combos.h"
#include "mainframe/menu_resource.h"
#include "mainframe/status_bar.h"
#include "mainframe/wait_dialog.h"
#include "browse/browsing.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/roi_dialogs.h"
#include "camerapane/group_messages.h"
#include "capture/camera_library.h"
#include "capture/camera_object.h"
#include "database/database.h"
#include "database/report_command.h"
#include "frames/view_report.h"
#include "measure/measurement.h"
#include "measure/unit_menu.h"
#include "settings/profile.h"
#include "settings/recent_files_menu.h"
#include "settings/startup_settings.h"
#include "shell_message.h"
#include "service/service_requests.h"
#include "opening/open_preview.h"
#include "image/ser_file.h"
#include "image/dib_files.h"
#include "image/quessel_files.h"
#include "saving/fits_file.h"
#include "about/about_dialog.h"
#include "startup_state.h"
#include "ui/dpi.h"
#include "ui/style_apply.h"
#include "ui/tool_bar.h"
#include "ui/ui_style.h"
#include "ui/ui_text.h"
#include "view/scope_ruler.h"
#include "platform/utf16.h"
#include "view/image_files.h"
#include "measure/tools/drawing_tools.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {
namespace {

// Message 1930 from a SER window: wParam the frame index, lParam the frame count.
constexpr UINT kMsgSerPosition = 1930;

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

// The re-enumeration timers as window timers of the frame, ids 1164-1168.
class CMainFrame::FrameTimers final : public TimerService {
 public:
  explicit FrameTimers(wxEvtHandler* owner) {
    for (std::uint32_t i = 0; i < timers_.size(); ++i) timers_[i].SetOwner(owner, static_cast<int>(1164 + i));
  }
  void Start(std::uint32_t id, std::uint32_t periodMs) override { Timer(id).Start(static_cast<int>(periodMs)); }
  void Stop(std::uint32_t id) override { Timer(id).Stop(); }

 private:
  wxTimer& Timer(std::uint32_t id) { return timers_[id - 1164]; }
  std::array<wxTimer, 5> timers_;
};

namespace {

// The path rule's services over the frame: the local file system, the open views and
// the frame's document windows.
class FrameOpenServices final : public opening::OpenPathServices {
 public:
  FrameOpenServices(CMainFrame& frame, AppContext& context) : frame_(frame), context_(context) {}
  bool Exists(const wxString& path) const override { return opening::LocalFiles::Exists(path); }
  std::optional<wxString> ResolveLink(const wxString& path) const override {
    return opening::LocalFiles::ResolveLink(path);
  }
  bool ActivateOpenView(const wxString& path) override {
    // Paths are compared as the file system names them: letter case counts here.
    const wxString key = opening::LocalFiles::ComparisonKey(path);
    for (view::ScopeView* v : context_.view.views.All()) {
      if (opening::LocalFiles::ComparisonKey(v->Path()) != key) continue;
      v->ActivateFrame();
      return true;
    }
    return false;
  }
  bool OpenInNewWindow(frames::FrameKind kind, const wxString& path) override {
    frames::CChildFrame* child = frame_.CreateChildFrame(kind, true);
    if (!child) {
      shell::DiagnosticLine(1, "no window for " + path);
      return false;
    }
    // The window's view opens the path before this returns and frees the copy.
    shell::SendOwnedMessage(child, shell::kMsgOpenFile, 0, std::make_unique<shell::ValuePayload<wxString>>(path));
    if (context_.recentFiles && !shell::IsUrl(path)) context_.recentFiles->Add(path);
    return true;
  }
  void ShowMissingFile(const wxString& text) override {
    ui::ShowMessageBox(&frame_, text, wxOK | wxICON_INFORMATION, context_.names.application);
  }
  wxString Text(const char* key) const override { return ui::UiText(key); }

 private:
  CMainFrame& frame_;
  AppContext& context_;
};

using PathPayload = shell::ValuePayload<wxString>;
using CameraRecordPayload = shell::ValuePayload<CameraListEntry>;
using FailurePayload = shell::ValuePayload<LiveCaptureFailure>;

// An image handed to the frame (message 2028) with its options.
struct ImageBuffer {
  wxImage image;
  double resolution = 0;  // pixels per metre, 0 for none
  bool temporary = false;
};
using ImagePayload = shell::ValuePayload<ImageBuffer>;

// A modal dialog owned by the frame cancels what the frame's windows were doing: drags,
// objects being drawn and the views' tool windows. Dialogs owned by a tool window leave the
// frame alone.
class CancelModeOnModal final : public wxModalDialogHook {
 public:
  explicit CancelModeOnModal(CMainFrame& frame) : frame_(frame) {}
  int Enter(wxDialog* dialog) override {
    if (dialog && dialog->GetParentForModalDialog() == &frame_) frame_.OnCancelMode();
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}

 private:
  CMainFrame& frame_;
};

}  // namespace

CMainFrame::CMainFrame(MainFrameSetup setup) : setup_(std::move(setup)), context_(*setup_.context) {
  if (context_.profile) countObjectDisplay_ = context_.profile->GetInt("CountResult", "Object", 1) != 0;
  for (const HotKeyEntry& entry : HotKeyTable()) hotKeyAtoms_[static_cast<int>(entry.key)] = entry.command;
  context_.capture.liveFrame.Set(nullptr);
  helpAvailable_ = OpenHelpDocument(false);
  cancelModeHook_ = std::make_unique<CancelModeOnModal>(*this);
  cancelModeHook_->Register();
  drawingGuard_ = std::make_unique<view::DrawingInputGuard>(
      [this]() -> wxWindow* {
        const auto& tools = context_.measure.drawingTools;
        return tools && tools->drawingWindow ? tools->drawingWindow->Window() : nullptr;
      },
      [](wxWindow* drawing) {
        if (auto* v = dynamic_cast<view::ImageViewWindow*>(drawing)) {
          v->AbandonDrawing();
          v->Refresh(false);
        }
      },
      kComboZoom, kMainToolBarId);
  inputFilter_ = std::make_unique<InputPreFilter>(*this, context_);
}

CMainFrame::~CMainFrame() {
  destroying_ = true;
  inputFilter_.reset();
  drawingGuard_.reset();
  cancelModeHook_->Unregister();
  CloseNoseEditor();
  context_.view.setStatusText = nullptr;
  // The document windows go while the client area still stands: a child leaving
  // afterwards would reach for the client area's tabs after they are gone.
  if (wxAuiMDIClientWindow* client = GetClientWindow()) {
    while (client->GetPageCount() > 0) delete client->GetPage(0);
  }
  reenumeration_.reset();
  timers_.reset();
  // What the hooks reach (the panes' lists among it) goes with the frame.
  if (engineRecord_) UninstallEngineHookServices();
  if (context_.mainFrame == this) {
    context_.mainFrame = nullptr;
    context_.view.openImageWindow = nullptr;
  }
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
  context_.view.openImageWindow = [this](image::PackedDib image, double resolution, bool temporary) {
    return OpenImageWindow(std::move(image), wxString(), temporary, resolution, true);
  };
  SetUpSaving();
  messageTarget_ = std::make_unique<shell::WindowMessageTarget>(this);
  // The AVI writer's thread tells this frame when it closed the file; a post to a frame
  // that is gone is dropped.
  context_.capture.aviWriter.SetClosedNotice(
      [target = MessageHandle()] { shell::PostShellMessage(target, capture::kMsgAviClosed, 0, 0); });
  context_.capture.aviWriter.SetFailedNotice([target = MessageHandle()] {
    shell::PostShellMessage(target, capture::kMsgAviClosed, capture::kAviWriteFailed, 0);
  });
  Bind(shell::EVT_SHELL_MESSAGE, &CMainFrame::OnShellMessage, this);
  timers_ = std::make_unique<FrameTimers>(this);
  reenumeration_ = std::make_unique<ReenumerationTimers>(*timers_);
  Bind(wxEVT_TIMER, [this](wxTimerEvent& event) {
    const auto id = static_cast<std::uint32_t>(event.GetId());
    if (reenumeration_->Pending(id) > 0 && reenumeration_->OnTick(id))
      shell::PostShellMessage(MessageHandle(), shell::kMsgDeviceListChanged, id, 0);
    event.Skip();
  });
  childFactory_.Register(frames::FrameKind::Image, [this](wxAuiMDIParentFrame* parent) -> frames::CChildFrame* {
    return new frames::CImageFrame(parent, context_);
  });
  childFactory_.Register(frames::FrameKind::Ser, [this](wxAuiMDIParentFrame* parent) -> frames::CChildFrame* {
    return new frames::CSerFrame(parent, context_);
  });
  childFactory_.Register(frames::FrameKind::Live, [this](wxAuiMDIParentFrame* parent) -> frames::CChildFrame* {
    return new frames::CVideoFrame(parent, context_, LiveHost());
  });
  childFactory_.Register(frames::FrameKind::Playback, [this](wxAuiMDIParentFrame* parent) -> frames::CChildFrame* {
    return new frames::CPlaybackFrame(parent, context_, LiveHost());
  });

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
  if (auto* histogram = dynamic_cast<processing::HistogramPaneWindow*>(context_.processing.histogramPane.get()))
    histogram->SetShownWithoutCamera([this] {
      if (view::ImageViewWindow* view = ActiveImageView()) view->UpdateHistogramPane(true);
    });
  StartEngine();
  if (setup_.networkPriFlag) setup_.networkPriFlag(setup_.rtpOverRtsp ? 1u : 0u, 1u);
  RegisterHotKeys();
  BindCommands();
  BindBarHandlers();
  normalRect_ = GetRect();
  return true;
}

bool CMainFrame::BuildMenuBar() {
  std::unique_ptr<wxMenuBar> bar = BuildWxMenuBar(mainMenu_);
  if (!bar) return false;
  wxMenu* holder = nullptr;
  if (bar->FindItem(wxID_FILE1, &holder)) recentMenu_ = holder;
  SetMenuBar(bar.release());
  FillPresetMenu();
  // The user's shortcuts replace the menu's own.
  defaultShortcuts_ = ShortcutTable::FromMenu(mainMenu_);
  const int menuId = setup_.astronomy ? kMainMenuAstronomy : kMainMenuMicroscope;
  shortcuts_ = LoadShortcuts(*context_.profile, menuId).value_or(defaultShortcuts_);
  if (shortcuts_ != defaultShortcuts_) ApplyShortcutsToMenuBar(*GetMenuBar(), shortcuts_);
  return true;
}

bool CMainFrame::BuildStatusBar() {
  statusBar_ = new CMFCStatusBarMoreClick(this, wxID_ANY);
  statusBar_->SetOwnerTarget(MessageHandle());
  SetStatusBar(statusBar_);
  BuildStatusLayout();
  // The active image view puts its texts into the panes this layout has.
  context_.view.setStatusText = [this](std::int32_t pane, const wxString& text) {
    // Kept by pane id, so a layout built later still shows it.
    if (statusBar_ && !(statusBar_->HasPane(pane) && statusBar_->PaneText(pane) == text))
      statusBar_->SetPaneText(pane, text);
  };
  return true;
}

bool CMainFrame::BuildToolBar() {
  toolBar_ = new ui::CMFCToolBarEx(this, kMainToolBarId, wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_OVERFLOW | wxAUI_TB_GRIPPER);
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
  for (const ToolMenuButton& b : MainToolBarMenuButtons(setup_.astronomy)) {
    const int resource = b.menu;
    toolBar_->SetDropDownMenu(static_cast<std::uint32_t>(b.command), [this, resource] { return ToolButtonMenu(resource); });
  }
  // The pictures follow the style while the program runs.
  toolBar_->SetImageMaker([](std::uint32_t id, const wxString& text) {
    return ToolImage(FromWxId(static_cast<int>(id)), text, ui::ScaleX(16));
  });
  toolBar_->Realize();
  LoadToolBarState();
  BuildToolBarControls();
  return true;
}

std::unique_ptr<wxMenu> CMainFrame::ToolButtonMenu(int resource) {
  std::unique_ptr<wxMenu> menu = BuildWxMenu(ToolBarDropDownMenu(resource));
  if (resource == kMenuCustomObjects) FillObjectTypeItems(*menu);
  return menu;
}

void CMainFrame::DropDownToolbarMenu(std::int32_t command) {
  if (toolBar_ && MenuOfToolButton(command, setup_.astronomy)) toolBar_->DropDownMenu(static_cast<std::uint32_t>(command));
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
  ConfigureCameraPane();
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
  for (const HotKeyEntry& entry : HotKeyTable()) {
    const int atom = hotKeyAtoms_[static_cast<int>(entry.key)];
    if (atom == 0) continue;
    entries.emplace_back(wxACCEL_CTRL | wxACCEL_ALT | wxACCEL_SHIFT, entry.keyCode, atom);
  }
  // The hidden service commands; their handlers also want the space bar held.
  for (const auto& [key, command] : {std::pair{'S', service::kCmdDeveloperSettings},
                                     std::pair{'V', service::kCmdVendorRequest}, std::pair{'A', service::kCmdAdOffset}})
    entries.emplace_back(wxACCEL_CTRL | wxACCEL_ALT | wxACCEL_SHIFT, key, ToWxId(command));
  // F11 toggles full screen also while the menu bar, and with it its keys, is hidden.
  entries.emplace_back(wxACCEL_NORMAL, WXK_F11, ToWxId(kCmdFullScreen));
  if (!entries.empty()) SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

void CMainFrame::BindCommands() {
  CommandTable& t = commands_;
  BindApplicationCommands();
  BindMeasurementCommands();
  BindNoseCommands();
  BindServiceCommands();
  for (const PaneToggle& toggle : PaneToggles()) {
    const int pane = toggle.pane;
    t.Add(toggle.command, [this, pane](int) { docking_->Toggle(pane); },
          [this, pane](int) { return CommandState{true, docking_->IsShown(pane)}; });
  }
  for (int pane : {kPaneFileName, kPaneImageSize, kPaneResolution, kPaneZoom, kPaneLengthUnit, kPaneMagnification,
                   kPaneFrameInfo, kPaneRotateMove}) {
    t.Add(pane, [this, pane](int) {
      for (std::int32_t command : DoubleClickCommands(pane))
        GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, ToWxId(command)));
    });
  }
  // Diagnose: the engine's report on the active live window's session, or on the engine
  // alone without one (a live window that is the active child answers it itself).
  t.Add(ToWxId(frames::kCmdEngineDiagnose), [this](int) {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    ravek_diagnose(live ? live->Capture() : nullptr, this);
  });
  t.Add(kCmdBrowse, [this](int) {
    wxCommandEvent e;
    OnBrowse(e);
  });
  t.Add(ToWxId(kCmdFileOpen), [this](int) {
    wxCommandEvent e;
    OnOpenImage(e);
  });
  // Offered exactly while the clipboard holds a picture. The clipboard is asked without
  // waiting (a waiting question runs a nested event loop, which would close open menus);
  // the answer arrives as a clipboard event and serves the next update.
  Bind(wxEVT_CLIPBOARD_CHANGED, [this](wxClipboardEvent& event) {
    clipboardAsked_ = false;
    clipboardHasPicture_ = event.SupportsFormat(wxDF_BITMAP);
  });
  t.Add(kCmdPasteAsNewFile, [this](int) { PasteAsNewFile(); }, [this](int) {
    if (!clipboardAsked_) clipboardAsked_ = wxTheClipboard->IsSupportedAsync(this);
    return CommandState{clipboardHasPicture_};
  });
  t.Add(ToWxId(kCmdFirstRecentFile), ToWxId(kCmdFirstRecentFile) + 15,
        [this](int id) {
          const auto index = static_cast<std::size_t>(id - ToWxId(kCmdFirstRecentFile));
          if (context_.recentFiles && index < context_.recentFiles->size())
            OpenDocument((*context_.recentFiles)[index]);
        },
        [this](int id) {
          const auto index = static_cast<std::size_t>(id - ToWxId(kCmdFirstRecentFile));
          return CommandState{context_.recentFiles && index < context_.recentFiles->size()};
        });
  t.Add(ToWxId(kCmdAppExit), [this](int) { Close(); });
  t.Add(ToWxId(kCmdAppAbout), [this](int) {
    wxCommandEvent e;
    OnAbout(e);
  });
  t.Add(ToWxId(kCmdHelpContents), [this](int) { OpenHelpDocument(true); },
        [this](int) { return CommandState{helpAvailable_}; });
  t.Add(kCmdFullScreen, [this](int) { InFullScreen() ? LeaveFullScreen() : EnterFullScreen(); });
  t.Add(kCmdRealtime,
        [this](int) {
          const int value = context_.profile->GetInt("Settings", "RealTime", 1) == 0 ? 1 : 0;
          context_.profile->WriteInt("Settings", "RealTime", value);
          auto live = context_.capture.liveFrame.Acquire();
          if (live && live->Camera() && LiveFrame() && LiveFrame()->kind == CameraKind::Library)
            live->Camera()->put_RealTime(value);
        },
        [this](int) { return CommandState{true, context_.profile->GetInt("Settings", "RealTime", 1) != 0}; });
  const auto chooseUnit = [this](int id) {
    measure::LengthUnitTable& units = context_.measure.units;
    const std::optional<std::int32_t> index = measure::UnitFromCommand(id);
    if (index && *index < measure::UnitCount(units)) {
      units.current = *index;
      CurrentUnitChanged();
    }
  };
  const auto unitState = [this](int id) {
    const measure::LengthUnitTable& units = context_.measure.units;
    const std::optional<std::int32_t> index = measure::UnitFromCommand(id);
    const bool inUse = index && *index < measure::UnitCount(units);
    return CommandState{inUse, inUse && units.current == *index};
  };
  t.Add(kCmdFirstUnit, kCmdLastUnit, chooseUnit, unitState);
  t.Add(measure::kCmdFirstExtraUnit, measure::kCmdLastExtraUnit, chooseUnit, unitState);
  // Camera-list items: a second camera window is never opened.
  t.Add(kCmdFirstCamera, kCmdLastCamera,
        [this](int id) {
          std::vector<CameraListEntry> cameras;
          for (const auto& entry : context_.cameras.entries())
            cameras.push_back({entry.id, entry.name, entry.kind, entry.subKind, entry.flags});
          const CameraChoice choice = ChooseCamera(id, LiveFrame(), cameras);
          if (choice.action == CameraChoice::Action::OpenCamera)
            shell::PostOwnedMessage(MessageHandle(), shell::kMsgCreateLiveWindow, 0,
                                    std::make_unique<CameraRecordPayload>(cameras[choice.index]));
        },
        [this](int) { return CommandState{childFactory_.Knows(frames::FrameKind::Live)}; });
  t.Add(kCmdOpenVideo, [this](int) { OpenVideo(); },
        [this](int) {
          return CommandState{!LiveFrame() && childFactory_.Knows(frames::FrameKind::Playback)};
        });
  t.Add(kCmdNewHorizontalTabGroup, [this](int) { SplitActiveTab(wxBOTTOM); },
        [this](int) { return CommandState{GetNotebook() && GetNotebook()->GetPageCount() > 1}; });
  t.Add(kCmdNewVerticalTabGroup, [this](int) { SplitActiveTab(wxRIGHT); },
        [this](int) { return CommandState{GetNotebook() && GetNotebook()->GetPageCount() > 1}; });

  t.Add(kCmdCloseAll, [this](int) { CloseAllChildren(); });
  t.Add(kCmdCloseAllButThis, [this](int) { CloseAllChildren(GetActiveChild()); },
        [this](int) { return CommandState{GetActiveChild() != nullptr}; });
  t.Add(kCmdCloseTemporaryImages, [this](int) { CloseTemporaryImages(); }, [this](int) {
    if (wxAuiMDIClientWindow* client = GetClientWindow())
      for (std::size_t i = 0; i < client->GetPageCount(); ++i)
        if (auto* image = dynamic_cast<frames::CImageFrame*>(client->GetPage(i)); image && image->IsTemporary())
          return CommandState{true};
    return CommandState{false};
  });
  t.Add(kCmdActivateVideoWindow,
        [this](int) {
          if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(LiveWindow())) child->Activate();
        },
        [this](int) { return NeedsLiveFrame(LiveFrame()); });
  // Capture Image (F8) takes a picture of the live window also while another document
  // window is active; the live window answers it itself when it is the active one.
  const auto enabledIf = [](bool enabled) {
    CommandState state;
    state.enabled = enabled;
    return state;
  };
  t.Add(frames::kCmdCaptureImage, [this](int) {
    if (frames::LiveFrameActions* live = LiveActions(); live && live->CanCaptureImage()) live->CaptureStill();
  }, [this, enabledIf](int) {
    const frames::LiveFrameActions* live = LiveActions();
    return enabledIf(live && live->CanCaptureImage());
  });
  // Edit's Undo and Redo step the history the Undo/Redo pane shows: the active view's.
  t.Add(ToWxId(kCmdEditUndo), [this](int) {
    if (context_.undo.CanUndo()) context_.undo.UndoStep();
  }, [this, enabledIf](int) { return enabledIf(context_.undo.CanUndo()); });
  t.Add(ToWxId(kCmdEditRedo), [this](int) {
    if (context_.undo.CanRedo()) context_.undo.RedoStep();
  }, [this, enabledIf](int) { return enabledIf(context_.undo.CanRedo()); });
  // Recording acts on the live window even while another document window is active.
  const auto liveVideo = [this] { return dynamic_cast<frames::CVideoFrame*>(LiveWindow()); };
  t.Add(frames::kCmdRecord, [liveVideo](int) {
    if (frames::CVideoFrame* live = liveVideo()) live->StartStopRecording(false);
  }, [this](int) { return RecordCommandState(LiveFrame()); });
  t.Add(frames::kCmdBatchRecord, [liveVideo](int) {
    if (frames::CVideoFrame* live = liveVideo()) live->StartStopBatchRecord();
  }, [this](int) { return BatchRecordCommandState(LiveFrame()); });
  // The shell's explore verb on the record and time-lapse folders (made when missing); a
  // folder that cannot be made opens nothing.
  const auto explore = [](const wxString& folder) {
    if (!folder.empty()) wxLaunchDefaultApplication(folder);
  };
  t.Add(kCmdOpenRecordFolder, [this, explore](int) {
    explore(settings::GetRecordFolder(*context_.profile, context_.settings, context_.names.application,
                                      settings::DefaultDocumentsFolder(), settings::LocalNow()));
  });
  t.Add(kCmdOpenImageFolder, [this, explore](int) {
    explore(settings::GetAutoastroFolder(*context_.profile, context_.settings, context_.names.application,
                                         settings::DefaultDocumentsFolder(), settings::LocalNow()));
  });
  for (const HotKeyEntry& entry : HotKeyTable()) {
    const HotKey key = entry.key;
    t.Add(entry.command, [this, key](int) { OnHotKey(key); });
  }
  // Esc leaves full-screen mode (as the Full Screen command does) and goes no further.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE && InFullScreen()) {
      LeaveFullScreen();
      return;
    }
    event.Skip();
  });
  // Losing the activation ends what the mouse was doing in any window.
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
    event.Skip();
    if (!event.GetActive()) OnCancelMode(true);
  });

  Bind(wxEVT_MENU_OPEN, &CMainFrame::OnMenuOpen, this);
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  if (wxAuiNotebook* notebook = GetNotebook())
    notebook->Bind(wxEVT_AUINOTEBOOK_TAB_RIGHT_DOWN, &CMainFrame::OnTabRightDown, this);
  const auto track = [this](wxEvent& event) {
    event.Skip();
    if (!IsMaximized() && !IsFullScreen() && !IsIconized()) normalRect_ = GetRect();
  };
  Bind(wxEVT_SIZE, track);
  Bind(wxEVT_MOVE, track);
}

bool CMainFrame::ProcessEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  if (eventDepth_ > 0 || (type != wxEVT_MENU && type != wxEVT_UPDATE_UI))
    return wxAuiMDIParentFrame::ProcessEvent(event);
  // The outermost pass: the active document window and its view, the frame's own
  // handlers, then the frame's table; events coming back up from a child arrive
  // nested and go only to the base.
  ++eventDepth_;
  bool handled = wxAuiMDIParentFrame::ProcessEvent(event);
  --eventDepth_;
  if (handled) return true;
  const int id = event.GetId();
  if (type == wxEVT_MENU) {
    const CommandTable::Entry* entry = commands_.Find(id);
    if (!entry) return false;
    entry->run(id);
    return true;
  }
  // A window's own update (its id is the event's) is no command: windows stay as they are.
  if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject()); window && window->GetId() == id) return false;
  auto& update = static_cast<wxUpdateUIEvent&>(event);
  // A popup is no command: it stays open to reach its items, in the menu bar and in the
  // context menus of the windows (whose popups have ids of their own the table never holds).
  if (!commands_.Find(id)) {
    const wxMenuItem* item = nullptr;
    if (auto* menu = dynamic_cast<wxMenu*>(event.GetEventObject())) item = menu->FindItem(id);
    if (wxMenuBar* bar = GetMenuBar(); !item && bar) item = bar->FindItem(id);
    if (item && item->IsSubMenu()) {
      update.Enable(true);
      return true;
    }
  }
  const CommandState state = commands_.State(id);
  update.Enable(state.enabled);
  if (state.checked) update.Check(*state.checked);
  if (state.textKey) update.SetText(ui::UiText(*state.textKey));
  return true;
}

void CMainFrame::OnBrowse(wxCommandEvent&) {
  if (!docking_->PaneWindow(kPaneFolders) || IsFullScreen()) return;
  browse::ShowBrowseWindow();
  const bool autoFolders = context_.settings.autoFoldersPane != 0;
  if (autoFolders && !docking_->IsShown(kPaneFolders)) docking_->ShowAndActivate(kPaneFolders);
}

void CMainFrame::ConnectImageDatabase() {
  if (!context_.profile || context_.imageDatabase) return;
  const std::optional<std::string> connection = database::SqliteConnectionString(
      context_.profile->GetString("Db", "Source", ""), context_.profile->GetString("Db", "Db", ""));
  if (!connection) return;
  std::string error;
  std::unique_ptr<database::ImageDatabase> db = database::ImageDatabase::Connect(*connection, error);
  if (db && !db->CreateTables(error)) db.reset();
  if (!db) {
    ui::ShowMessageBox(this, wxString::FromUTF8(error), wxOK | wxICON_EXCLAMATION, context_.names.application);
    return;
  }
  context_.imageDatabase = std::move(db);
}

void CMainFrame::OnOpenImage(wxCommandEvent&) {
  const opening::OpenFilter filter = opening::BuildOpenImageFilter(
      context_.imageFiles.formats, setup_.astronomy, ui::UiText("ids_allsupported"), "All Files (*.*)");
  wxFileDialog dialog(this, "Open Image", wxEmptyString, wxEmptyString, filter.WxFilter(),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
  dialog.SetFilterIndex(filter.selected);
  opening::PreviewReaders readers;
  readers.astronomy = setup_.astronomy;
  const image::DeBayerV2Fn deBayer = image::BoundDeBayer(context_.startup.camera);
  readers.ser = [deBayer](const std::filesystem::path& p) { return image::LoadSerFirstFrame(p, deBayer); };
  readers.fits = [deBayer](const std::filesystem::path& p) { return saving::ReadFitsImage(p, deBayer); };
  readers.tft = [](const std::filesystem::path& p) { return image::LoadDibFile(p, image::QuesselImageFileOpener()); };
  readers.library = [](const std::filesystem::path& p) {
    QuesselOptions options{};
    options.preview = 1;
    return image::OpenImageWithQuessel(p, options);
  };
  opening::AttachOpenPreview(dialog, std::move(readers), context_.profile.get());
  if (dialog.ShowModal() != wxID_OK) return;
  wxArrayString paths;
  dialog.GetPaths(paths);
  // One path failing does not stop the others.
  for (const wxString& path : paths) OpenDocument(path);
}

void CMainFrame::PasteAsNewFile() {
  if (!wxTheClipboard->Open()) return;
  wxBitmapDataObject data;
  const bool got = wxTheClipboard->IsSupported(wxDF_BITMAP) && wxTheClipboard->GetData(data);
  wxTheClipboard->Close();
  if (!got) return;
  // The clipboard's picture comes upright whatever its row order was.
  const wxImage image = data.GetBitmap().ConvertToImage();
  if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0) return;
  shell::SendOwnedMessage(this, shell::kMsgOpenImageBuffer, 0, std::make_unique<ImagePayload>(ImageBuffer{image}));
}

void CMainFrame::OpenVideo() {
  const wxString patterns = setup_.astronomy
                                ? "*.ser;*.wmv;*.asf;*.avi;*.mp4;*.m4v;*.3gp;*.3g2;*.3gp2;*.3gpp;*.mov;*.mkv;*.flv;"
                                  "*.rm;*.rmvb;*.264;*.h264;*.265;*.h265"
                                : "*.wmv;*.asf;*.avi;*.mp4;*.m4v;*.3gp;*.3g2;*.3gp2;*.3gpp;*.mov;*.mkv;*.flv;*.rm;"
                                  "*.rmvb;*.264;*.h264;*.265;*.h265";
  wxFileDialog dialog(this, wxEmptyString, wxEmptyString, wxEmptyString,
                      wxString::Format("%s|%s|%s|*.*", ui::UiText("ids_videofiles"), patterns,
                                       ui::UiText("ids_allfiles")),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty()) return;
  const wxString path = dialog.GetPath();
  if (setup_.astronomy && path.Lower().EndsWith(".ser")) {
    OpenDocument(path);
    return;
  }
  shell::PostOwnedMessage(MessageHandle(), shell::kMsgOpenVideoSource, 0, std::make_unique<PathPayload>(path), 0);
}

void CMainFrame::SplitActiveTab(int direction) {
  wxAuiNotebook* notebook = GetNotebook();
  if (!notebook || notebook->GetPageCount() < 2) return;
  const int page = notebook->GetSelection();
  if (page != wxNOT_FOUND) notebook->Split(static_cast<size_t>(page), direction);
  RefreshTabGroups();
}

wxAuiMDIClientWindow* CMainFrame::OnCreateClient() { return new MdiClientWindow(this); }

void CMainFrame::RefreshTabGroups() {
  if (auto* client = dynamic_cast<MdiClientWindow*>(GetClientWindow())) client->RefreshTabGroups();
}

void CMainFrame::OnTabRightDown(wxAuiNotebookEvent& event) {
  wxAuiNotebook* notebook = GetNotebook();
  if (!notebook || event.GetSelection() == wxNOT_FOUND) return;
  notebook->SetSelection(static_cast<size_t>(event.GetSelection()));
  auto* child = dynamic_cast<frames::CChildFrame*>(GetActiveChild());
  // Tab groups are always on: every group item stays; items nobody claims show disabled.
  const std::vector<MenuNode> items = TabContextMenu(child && frames::IsScopeKind(child->Kind()), true, 0xF);
  std::unique_ptr<wxMenu> menu = BuildWxMenu(items);
  PopupMenu(menu.get());
}

void CMainFrame::OnAbout(wxCommandEvent&) {
  const shell::AppNames& names = context_.names;
  const shell::EditionOem& oem = setup_.edition.oem;
  about::AboutFacts facts;
  facts.application = names.application;
  facts.display = oem.appdisplay;
  facts.company = names.company;
  facts.applicationMark = oem.apptmr;
  facts.companyMark = oem.companytmr;
  facts.linkAddress = names.linkAddress;
  facts.linkText = names.linkText;
  facts.telephone = oem.tel;
  facts.email = oem.email;
  facts.version = names.version;
  facts.language = lorvan_current();
  facts.companyInTitle = oem.showcompanyonmainwindow;
  facts.displayInTitle = oem.showappdisplayonmainwindow;
  update::PendingUpdate pending{};
  update::vnupdate_pending(&pending);
  std::function<void()> runUpdate;
  if (pending.version[0] != 0) runUpdate = [] { update::vnupdate_execute(); };
  about::AboutDialog dialog(this, about::WithBuildStamp(facts), [](std::string_view key) { return ui::UiText(key); },
                            std::move(runUpdate));
  dialog.ShowModal();
}

void CMainFrame::OpenDocument(const wxString& path) {
  shell::DiagnosticLine(2, "open: " + path);
  FrameOpenServices services(*this, context_);
  opening::OpenPath(path, services);
}

view::ScopeView* CMainFrame::OpenImageWindow(image::PackedDib image, const wxString& name, bool temporary,
                                             double resolution, bool announce) {
  if (!image::IsValidPackedDib(image)) return nullptr;
  // A palette image whose header counts no colours has the full table of its bit count.
  image::BitmapInfoHeader h = image.Header();
  if (h.biClrUsed == 0 && h.biBitCount <= 8) {
    h.biClrUsed = 1u << h.biBitCount;
    image.SetHeader(h);
  }
  auto* child = dynamic_cast<frames::CImageFrame*>(CreateChildFrame(frames::FrameKind::Image, announce));
  if (!child) return nullptr;
  if (!child->ShowDib(std::move(image), name, temporary, resolution)) {
    child->Close();
    return nullptr;
  }
  return child->Scope();
}

bool CMainFrame::OpenImageBlock(image::PackedDib image, const wxString& name) {
  return OpenImageWindow(std::move(image), name, false, 0, true) != nullptr;
}

bool CMainFrame::OpenCaptureWindow(image::PackedDib image, const wxString& name, std::int32_t first,
                                   std::int32_t second) {
  const bool focusNew = !context_.profile || context_.profile->GetInt("Settings", "FousNew", 1) != 0;
  wxAuiMDIChildFrame* previous = focusNew ? nullptr : GetActiveChild();
  const double resolution =
      settings::CurrentCalibrationScale(context_.noseList.View(), context_.measure.magnifications.View(), first, second);
  const bool opened = OpenImageWindow(std::move(image), name, true, resolution, focusNew) != nullptr;
  // The new window opens behind the one that was active.
  if (previous) previous->Activate();
  return opened;
}

bool CMainFrame::OpenImageCopy(const image::PackedDib& image) {
  if (!image) return false;
  image::PackedDib copy = image::PackedDib::CopyOf(image.data(), image.size());
  return copy && OpenImageWindow(std::move(copy), wxString(), false, 0, true) != nullptr;
}

namespace {

view::ScopeView* ViewOfWindow(AppContext& context, const wxWindow* window) {
  if (!window) return nullptr;
  for (view::ScopeView* v : context.view.views.All())
    if (dynamic_cast<const wxWindow*>(v) == window) return v;
  return nullptr;
}

}  // namespace

int CMainFrame::OnCompositeResult(CompositeResult& record, LPARAM mode) {
  record.result = 0;
  // Views that are gone are no longer linked.
  std::erase_if(compositeLinked_, [this](const view::ScopeView* v) {
    const auto& all = context_.view.views.All();
    return std::find(all.begin(), all.end(), v) == all.end();
  });
  const auto repaint = [](view::ScopeView* v) {
    if (auto* w = dynamic_cast<wxWindow*>(v)) w->Refresh();
  };
  switch (mode) {
    case 0: {
      if (!record.image || !*record.image) {
        record.result = -1;
        return record.result;
      }
      if (view::ScopeView* v = ViewOfWindow(context_, record.view)) {
        // The pixels (palette included) are copied under the engine's lock, and only when
        // the size and bit count are those shown.
        auto* shown = dynamic_cast<view::ImageViewWindow*>(v);
        if (shown) {
          {
            std::unique_lock<std::mutex> held;
            if (record.lock) held = std::unique_lock<std::mutex>(*record.lock);
            shown->ReplacePixels(*record.image);
          }
          shown->SetResolution(record.resolution);
        }
        compositeLinked_.insert(v);
        if (shown) shown->SetCompositeLock(true);
        return record.result;
      }
      // The copy is taken under the engine's lock; nothing else waits on it here.
      image::PackedDib copy;
      {
        std::unique_lock<std::mutex> held;
        if (record.lock) held = std::unique_lock<std::mutex>(*record.lock);
        copy = image::PackedDib::CopyOf(record.image->data(), record.image->size());
      }
      if (!copy) return record.result;
      view::ScopeView* opened = OpenImageWindow(std::move(copy), ui::UiText("ids_comp"), false, record.resolution, true);
      if (!opened) return record.result;  // the copy went with the failed window
      record.view = dynamic_cast<wxWindow*>(opened);
      compositeLinked_.insert(opened);
      if (auto* shown = dynamic_cast<view::ImageViewWindow*>(opened)) shown->SetCompositeLock(true);
      return record.result;
    }
    case 1:
      if (view::ScopeView* v = ViewOfWindow(context_, record.view)) {
        compositeLinked_.erase(v);
        if (auto* shown = dynamic_cast<view::ImageViewWindow*>(v)) shown->SetCompositeLock(false);
        repaint(v);
        // The view's window closes without asking.
        for (wxWindow* w = dynamic_cast<wxWindow*>(v); w; w = w->GetParent())
          if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(w)) {
            child->Close(true);
            break;
          }
      }
      return record.result;
    case 2:
      if (record.image && *record.image)
        OpenImageWindow(std::move(*record.image), wxString(), false, record.resolution, true);
      return record.result;
    case 3:
      for (view::ScopeView* v : context_.view.views.All()) {
        compositeLinked_.erase(v);
        if (auto* shown = dynamic_cast<view::ImageViewWindow*>(v)) shown->SetCompositeLock(false);
        repaint(v);
      }
      return record.result;
    default:
      return record.result;
  }
}

wxWindow* CMainFrame::LiveWindow() const { return dynamic_cast<wxWindow*>(context_.capture.liveFrame.Get()); }

frames::LiveFrameActions* CMainFrame::LiveActions() const {
  return dynamic_cast<frames::LiveFrameActions*>(context_.capture.liveFrame.Get());
}

void CMainFrame::OnHotKey(HotKey key) {
  switch (HotKeyActionFor(key, LiveFrame().has_value())) {
    case HotKeyAction::CaptureStill:
      if (frames::LiveFrameActions* live = LiveActions()) live->CaptureStill();
      break;
    case HotKeyAction::ActivateLiveWindow:
      if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(LiveWindow())) child->Activate();
      break;
    case HotKeyAction::QuickSave:
      if (frames::LiveFrameActions* live = LiveActions()) live->QuickSave();
      break;
    case HotKeyAction::Nothing:
      break;
  }
}

namespace {

void SendToDescendants(wxWindow* window, UINT message, WPARAM wParam) {
  for (wxWindow* child : window->GetChildren()) {
    shell::ShellMessageEvent event(message, wParam, 0);
    event.SetEventObject(child);
    child->GetEventHandler()->ProcessEvent(event);
    SendToDescendants(child, message, wParam);
  }
}


}  // namespace

void CMainFrame::OnCancelMode(bool keepToolWindows) {
  SendToDescendants(this, shell::kMsgAbandonDrawing, keepToolWindows ? shell::kAbandonKeepToolWindows : 0);
}

void CMainFrame::OnOverlaySwitch(WPARAM value, LPARAM selector) {
  frames::LiveFrameActions* live = LiveFrame() ? LiveActions() : nullptr;
  if (!live) return;
  const auto which = static_cast<std::int32_t>(selector);
  if (frames::OverlaySwitchStored(live->Overlay(), which)) live->SetOverlaySwitch(which, value != 0);
  live->RepaintView();
  // The region group shows the size of the rectangle that has just come up.
  if (which == camerapane::kOverlayRoi)
    if (auto* pane = CameraPane())
      if (auto* roi = dynamic_cast<camerapane::CCameraRoiDlg*>(pane->Dialog(camerapane::DialogClass::Roi)))
        roi->ShowRoiSize();
}

frames::CChildFrame* CMainFrame::CreateChildFrame(frames::FrameKind kind, bool refresh) {
  if (!childFactory_.Knows(kind)) return nullptr;
  // Objects still being built in any view end before a window of any kind comes up.
  if (const auto& tools = context_.measure.drawingTools)
    for (measure::MeasurementSet* set : context_.measure.session.Sets()) tools->ResetTools(set, nullptr);
  creatingChild_ = true;
  frames::CChildFrame* child = childFactory_.Create(kind, this);
  creatingChild_ = false;
  if (child) RefreshTabGroups();
  if (child && refresh) {
    if (const auto message = frames::StatusMessageForKind(kind))
      shell::PostShellMessage(MessageHandle(), *message, 1, 0);
  }
  return child;
}

LiveState CMainFrame::LiveFrame() const {
  capture::LiveFrameWork* active = context_.capture.liveFrame.Get();
  if (!active) return std::nullopt;
  LiveFrameState state;
  auto* live = dynamic_cast<frames::CVideoFrame*>(active);
  if (!live) return state;  // a live frame of another class: a camera of the camera library
  state.kind = static_cast<CameraKind>(live->Device().kind);
  state.liveCameraWindow = !live->IsPlayback();
  if (RavekCapture* capture = live->Capture()) {
    state.previewing = ravek_fpreviewing(capture) != 0;
    state.sourceConnected = ravek_fsource(capture) != 0;
    state.recording = ravek_fcapturing(capture) != 0;
    state.broadcasting = ravek_fbroadcasting(capture) != 0;
  }
  state.stillGrabBusy = live->StillBusy();
  state.timeLapseRunning = state.timeLapseRunning || live->TimeLapseRunning();
  state.batchRecordRunning = live->BatchOn();
  state.canBroadcast = live->CanBroadcast();
  return state;
}

void CMainFrame::RaiseToUser() {
  if (IsIconized()) Iconize(false);
  Show();
  Raise();
  RequestUserAttention();
}

void CMainFrame::RebuildCameraList(bool enumerate) {
  if (enumerate && context_.capture.devices) context_.cameras.Refresh(*context_.capture.devices, {});
  if (auto* pane = CameraPane()) pane->ShowDevices(context_.cameras, ui::UiText("ids_nodevice"));
}

camerapane::CameraPaneWindow* CMainFrame::CameraPane() const {
  return docking_ ? dynamic_cast<camerapane::CameraPaneWindow*>(docking_->PaneWindow(kPaneCamera)) : nullptr;
}

void CMainFrame::ConfigureCameraPane() {
  camerapane::CameraPaneWindow* pane = CameraPane();
  if (!pane) return;
  camerapane::CameraPaneEnvironment env;
  env.profile = context_.profile.get();
  env.astronomy = setup_.astronomy;
  env.rgbGain = context_.settings.rgbGain;
  env.editionDeviceType = setup_.edition.oem.camerasidebar;
  env.editionHiddenGroups = setup_.edition.hiddenCameraGroups;
  env.nosepiece = context_.noseList.InUse() && !context_.noseList.objectives.empty();
  if (context_.capture.devices) env.enumDevices = context_.capture.devices->EnumV2();
  // The filter wheel is opened as a device of its own; the objective list is the application's.
  if (const auto open = reinterpret_cast<HVondra (*)(const vondra_char16*)>(context_.startup.camera.open))
    env.accessories.openDevice = [open](const std::u16string& id) { return open(id.c_str()); };
  env.accessories.noseList = &context_.noseList;
  env.accessories.objectiveChanged = [this] { OnMagnificationsChanged(0, 1); };
  env.accessories.editorOpen = [this] { return NoseEditorOpen(); };
  env.accessories.calibrateObjective = [this](std::size_t index) { CalibrateCurrentObjective(index); };
  env.overlay = [this](bool show, std::int32_t kind) {
    shell::PostShellMessage(MessageHandle(), shell::kMsgOverlaySwitch, show ? 1 : 0, kind);
  };
  env.command = [this](int command) {
    wxCommandEvent event(wxEVT_MENU, command);
    GetEventHandler()->AddPendingEvent(event);
  };
  env.quickSaveButton = context_.profile && context_.profile->GetInt("CameraSidebar", "button", 0) == 1;
  env.quickSaveMode = context_.settings.cameraSidebarButton;
  // The camera's own record button records quickly on the live window.
  env.startStopRecording = [this] {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow())) live->StartStopRecording(true);
  };
  env.liveCommand = [this](int command) {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    if (!live) return false;
    wxCommandEvent event(wxEVT_MENU, command);
    live->GetEventHandler()->AddPendingEvent(event);
    return true;
  };
  if (const auto getDevice = setup_.networkGetDevice)
    env.getNetworkDevice = [getDevice](void* camera, TarnelmDeviceInfo& out) {
      return getDevice(&out, camera) != nullptr;
    };
  env.getNetworkParam = setup_.networkGetPara;
  env.network = camerapane::NetworkCameraCalls::Bind(setup_.networkEntry);
  env.exposure.putNetworkParam = setup_.networkPutPara;
  env.exposure.defaultMaxAeGain = context_.startup.defaultAeTarget;
  env.exposure.decimalSeparator = context_.startup.decimalSeparator;
  env.exposure.startExposureProgress = [this](std::uint32_t tenths) {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow()))
      live->StartExposureProgress(tenths, frames::CountdownMode::Single);
  };
  env.liveWindowExists = [this] { return LiveWindow() != nullptr; };
  env.postToLiveWindow = [this](std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    if (!live || !live->FrameHandle()) return false;
    shell::PostShellMessage(live->FrameHandle(), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    return true;
  };
  env.codecCount = [this] {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    return live ? live->CodecCount() : 0;
  };
  // The live window follows a flip by drawing its picture and overlays again.
  env.liveFlipChanged = [this](int) {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow())) live->RepaintView();
  };
  env.setLiveRotation = [this](std::int32_t degrees, bool) -> HRESULT {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    return live ? live->SetCameraRotation(degrees) : E_UNEXPECTED;
  };
  env.triggerMode = [this] { return context_.capture.trigger.Triggered() ? 1 : 0; };
  // The trigger group owns the program's trigger state and drives the live window's texts.
  env.trigger.state = &context_.capture.trigger;
  env.trigger.sequence = &context_.capture.triggerSequence;
  env.trigger.statusText = [this] {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow())) live->UpdateStatusText();
  };
  env.trigger.exposureProgress = [this](std::uint32_t tenths, std::int32_t mode) {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow()))
      live->StartExposureProgress(tenths, static_cast<frames::CountdownMode>(std::clamp(mode, 0, 3)));
  };
  env.trigger.restartExposureProgress = [this] {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow())) live->RestartExposureProgress();
  };
  env.trigger.settingsChanged = [this] { capture::TriggerSettingsChanged(context_.capture); };
  env.trigger.startTriggerRecording = [this] {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    return live && live->StartTriggerRecording();
  };
  env.trigger.stopTriggerRecording = [this] {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow())) live->StopTriggerRecording();
  };
  env.trigger.openTriggerSheet = [this] {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    const camerapane::CameraPaneWindow* pane = CameraPane();
    if (!live || !live->Capture() || !pane) return;
    triggersheet::TriggerSheetSetup sheet;
    sheet.context = &context_;
    sheet.camera = static_cast<vondra::ICam*>(ravek_get_interface(live->Capture(), nullptr));
    sheet.ioLineCount = pane->Context().model.ioCtrol;
    sheet.captureFormat = pane->GetCaptureFormat();
    sheet.outputChanged = [this] { capture::TriggerSettingsChanged(context_.capture); };
    sheet.sequence = &context_.capture.triggerSequence;
    sheet.sequencerSupported = context_.capture.trigger.capabilities.sequencer;
    if (const vondra_char16* name = pane->Context().model.name)
      sheet.modelName = wxString::FromUTF8(platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(name)));
    sheet.showSequenceCount = [this](std::uint32_t steps) {
      camerapane::CameraPaneWindow* p = CameraPane();
      if (!p) return;
      for (auto c : {camerapane::DialogClass::Trigger8, camerapane::DialogClass::Trigger13,
                     camerapane::DialogClass::Trigger15})
        if (auto* group = dynamic_cast<camerapane::CCameraTriggerDlg*>(p->Dialog(c))) group->ShowSequenceCount(steps);
    };
    const capture::TriggerCapabilities& offered = context_.capture.trigger.capabilities;
    sheet.advanced.mixSupported = offered.mix;
    sheet.advanced.exposureActiveSupported = offered.exposureActive;
    sheet.advanced.uartSupported = offered.uart;
    sheet.advanced.triggerMix = &context_.capture.trigger.mix;
    sheet.advanced.uart = live->UartBytes();
    sheet.advanced.fullHeight = static_cast<std::uint32_t>(std::max(0, live->Geometry().full.height));
    sheet.advanced.refreshTriggerMode = [this] {
      camerapane::CameraPaneWindow* p = CameraPane();
      if (!p) return;
      for (auto c : {camerapane::DialogClass::Trigger8, camerapane::DialogClass::Trigger13,
                     camerapane::DialogClass::Trigger15})
        if (auto* group = dynamic_cast<camerapane::CCameraTriggerDlg*>(p->Dialog(c))) group->RefreshTriggerMode();
    };
    sheet.advanced.refreshLiveView = [this](int wParam) {
      if (auto* frame = dynamic_cast<frames::CVideoFrame*>(LiveWindow()); frame && frame->FrameHandle())
        shell::PostShellMessage(frame->FrameHandle(), frames::kMsgLivePictureFlipped, static_cast<WPARAM>(wParam), 0);
    };
    triggersheet::ShowTriggerSheet(live, std::move(sheet));
  };
  env.trigger.retryEnabled = context_.startup.triggerRetryEnabled;
  env.trigger.serviceMode = context_.capture.serviceMode;
  env.captureFormatChanged = [this] { capture::TriggerSettingsChanged(context_.capture); };
  env.setLiveCodec = [this](std::int32_t codec) -> HRESULT {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    return live ? live->SetCameraCodec(codec) : E_UNEXPECTED;
  };
  env.liveCodecCode = [this](std::uint32_t* code) {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    if (!live || !live->Capture()) return false;
    *code = ravek_get_fourcc(live->Capture());
    return true;
  };
  using GigeReadFn = HRESULT (*)(const vondra_char16*, const char*, int, void*);
  using GigeWriteFn = HRESULT (*)(const vondra_char16*, const char*, int, const void*);
  if (auto* read = reinterpret_cast<GigeReadFn>(setup_.gigeReadId))
    env.menu.gigeReadId = [read](const std::u16string& id, const char* key, int length, void* data) {
      return read(id.c_str(), key, length, data);
    };
  if (auto* write = reinterpret_cast<GigeWriteFn>(setup_.gigeWriteId))
    env.menu.gigeWriteId = [write](const std::u16string& id, const char* key, int length, const void* data) {
      return write(id.c_str(), key, length, data);
    };
  env.menu.liveCameraId = [this] {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    return live ? platform::Utf8ToUtf16(live->Device().id.utf8_string()) : std::u16string();
  };
  env.menu.deviceListChanged = [this] { shell::PostShellMessage(MessageHandle(), shell::kMsgDeviceListChanged, 0, 0); };
  // A UVC camera's device path is its id in the live window.
  env.devicePath = [this] {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    return live ? live->Device().id : wxString();
  };
  // The region group reaches the live window's view and camera.
  camerapane::LiveRoiHost roi;
  roi.view = [this]() -> std::optional<camerapane::LiveRoiView> {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    if (!live || live->IsPlayback() || !live->LiveView()) return std::nullopt;
    const frames::LiveGeometry& g = live->Geometry();
    camerapane::LiveRoiView v;
    v.bin = std::max(g.binning, 1);
    // What Apply would give the camera, so the size and the typed values are the camera's.
    if (const auto r = live->RegionToApply()) {
      const auto unbinned = [&v](std::int32_t e) { return static_cast<float>(e) * static_cast<float>(v.bin); };
      v.rect = camerapane::RoiEdges{unbinned((*r)[0]), unbinned((*r)[1]), unbinned((*r)[2]), unbinned((*r)[3])};
    }
    v.supported = live->LiveRoiSupported();
    v.liveWidth = frames::LiveImageWidth(g);
    v.liveHeight = frames::LiveImageHeight(g);
    const bool turned = g.rotation == 90 || g.rotation == 270;
    const frames::LiveSize picture = g.roiOn ? frames::LiveSize{g.roiWidth, g.roiHeight} : g.video;
    v.boundWidth = turned ? picture.height : picture.width;
    v.boundHeight = turned ? picture.width : picture.height;
    return v;
  };
  roi.setRect = [this](const camerapane::RoiEdges& r) {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow()))
      live->SetRegionRect(frames::OverlayRect{r.left, r.top, r.right, r.bottom});
  };
  roi.setLiveRoi = [this](bool apply) {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow())) live->SetLiveRoi(apply);
  };
  roi.applyPreset = [this](const std::array<std::int32_t, 4>& rect) {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow())) live->ApplyPresetRoi(rect);
  };
  roi.triggerCapturing = [this] { return context_.capture.trigger.run != capture::TriggerRun::Idle; };
  const settings::Profile* profile = context_.profile.get();
  env.dialogs.Register(camerapane::DialogClass::Roi, [roi, profile](const camerapane::CameraPaneContext& c) {
    return new camerapane::CCameraRoiDlg(c, roi, profile);
  });
  pane->Configure(std::move(env));
  // Message 1524 of the preferences: the next camera rebuilds the groups.
  pane->Bind(shell::EVT_SHELL_MESSAGE, [pane](shell::ShellMessageEvent& e) {
    if (e.Message() == 1524)
      pane->OnSidebarChanged();
    else
      e.Skip();
  });
}

void CMainFrame::OnMenuOpen(wxMenuEvent& event) {
  event.Skip();
  if (context_.recentFiles && recentMenu_) settings::UpdateRecentFileMenu(*context_.recentFiles, recentMenu_);
  FillPresetMenu();
  FillObjectTypeMenu();
  FillReportTemplateMenu();
}

void CMainFrame::FillReportTemplateMenu() {
  wxMenuBar* bar = GetMenuBar();
  wxMenu* templates = nullptr;
  if (!bar || !bar->FindItem(kCmdFirstReportTemplate, &templates) || !templates) return;
  const view::ImageViewWindow* view = ActiveImageView();
  frames::FillReportMenu(*templates, kCmdFirstReportTemplate, kCmdLastReportTemplate - kCmdFirstReportTemplate + 1,
                         database::ListReportTemplates(frames::ReportPlacesOf(context_).templateFolder),
                         view && view->HasImage());
}

void CMainFrame::FillObjectTypeMenu() {
  wxMenuBar* bar = GetMenuBar();
  wxMenu* custom = nullptr;
  if (!bar || !bar->FindItem(view::kCmdFirstObjectType, &custom) || !custom) return;
  FillObjectTypeItems(*custom);
}

void CMainFrame::FillObjectTypeItems(wxMenu& customMenu) {
  wxMenu* custom = &customMenu;
  auto* child = dynamic_cast<frames::CChildFrame*>(GetActiveChild());
  view::ImageViewWindow* v = child ? dynamic_cast<view::ImageViewWindow*>(child->Scope()) : nullptr;
  std::vector<view::ObjectTypeItem> items;
  if (v) {
    items = v->CustomObjectItems();
  } else {
    std::vector<std::string> names;
    if (const auto& types = context_.measure.definitions.objectTypes)
      for (const measure::ObjectType& t : *types) names.push_back(t.name);
    items = view::ObjectTypeItems(names, false, false, nullptr);
  }
  while (custom->GetMenuItemCount() > 0) custom->Destroy(custom->FindItemByPosition(0));
  for (const view::ObjectTypeItem& item : items) {
    wxMenuItem* added = item.text.empty() ? custom->Append(item.id, ui::UiText("ids_none"))
                                          : custom->AppendCheckItem(item.id, wxString::FromUTF8(item.text));
    added->Enable(item.enabled);
    if (added->IsCheckable()) added->Check(item.checked);
  }
}

void CMainFrame::FillPresetMenu() {
  wxMenuBar* bar = GetMenuBar();
  wxMenu* preset = nullptr;
  if (!bar || !bar->FindItem(view::kCmdGridPresetManager, &preset) || !preset) return;
  // The placeholder's id belongs to no command, so it stays disabled.
  static const int placeholder = wxWindow::NewControlId();
  view::FillGridPresetMenu(*preset, context_.view.gridPresets, placeholder, ui::UiText("ids_none"));
}

bool CMainFrame::MayCloseAndSave() {
  if (!MayClose()) return false;
  // The layout is kept before the last walk over the views, whatever it answers.
  OnClosingMainFrame();
  return SaveAllBeforeClosing();
}

void CMainFrame::OnClosingMainFrame() {
  context_.closing.suppressBarState = true;
  SaveWindowLayout();
}

void CMainFrame::OnClose(wxCloseEvent& event) {
  if (!MayCloseAndSave()) {
    if (event.CanVeto()) {
      event.Veto();
      return;
    }
    // The session ends regardless of the answer: unsaved images are kept, not dropped.
    KeepUnsavedImages();
    if (!context_.closing.suppressBarState) OnClosingMainFrame();
  }
  event.Skip();
}

// --- status bar ------------------------------------------------------------------------

bool CMainFrame::LiveCameraHasTemperature() const {
  auto frame = context_.capture.liveFrame.Acquire();
  if (!frame || !frame->Camera()) return false;
  capture::CameraObject* camera = frame->Camera();
  if (const VondraModel* model = camera->query_Model();
      model && (model->flags & VONDRA_FLAG_SENSOR_TEMPERATURE))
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
    // The activations of a creation are not layout changes, nor those of the frame's end.
    if (creatingChild_ || destroying_) return true;
    const StatusLayoutAction action = statusState_.OnLayoutMessage(message, wParam);
    if (action.build) BuildStatusLayout();
    if (action.repaint && statusBar_) statusBar_->Refresh();
    if (action.recalc) manager_.Update();
    return true;
  }
  switch (message) {
    case capture::kMsgAviClosed: {
      auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
      if (wParam == capture::kAviWriteFailed) {
        if (live)
          live->AviWriteFailed();
        else
          ui::ShowMessageBox(this, wxString::Format(ui::UiText("ids_aviwritefail"), wxString()), wxOK | wxICON_EXCLAMATION);
        return true;
      }
      // The writer closed the time-lapse's file: the run of the live window ends (again).
      if (live) live->EndAutoCapture();
      return true;
    }
    case shell::kMsgChildClosed: {
      if (destroying_) return true;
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
      reenumeration_->OnDeviceChange(static_cast<std::uint32_t>(wParam));
      if (wParam == kDeviceArrival) NoseDeviceArrival();
      return true;
    case shell::kMsgDeviceListChanged: {
      // From the engine with a device-change code: the re-enumeration timers run, and
      // their ticks come back here with their own ids.
      if (wParam == kDeviceNodesChanged || wParam == kDeviceArrival || wParam == kDeviceRemoveComplete) {
        reenumeration_->OnDeviceChange(static_cast<std::uint32_t>(wParam));
        // An arrival may be the nosepiece's serial adapter: its port is opened again.
        if (wParam == kDeviceArrival) NoseDeviceArrival();
        return true;
      }
      const bool changed = context_.capture.devices && context_.cameras.Refresh(*context_.capture.devices, {});
      shell::PostShellMessage(MessageHandle(), shell::kMsgRebuildCameraList, 0, changed ? 1 : 0);
      return true;
    }
    case kMsgSerPosition:
      if (statusBar_ && statusBar_->HasPane(kPaneFramePosition))
        statusBar_->SetPaneText(kPaneFramePosition,
                                frames::SerPositionText(static_cast<std::int32_t>(wParam), static_cast<std::int32_t>(lParam)));
      return true;
    case shell::kMsgOverlaySwitch:
      OnOverlaySwitch(wParam, lParam);
      return true;
    case shell::kMsgRunUpdate:
      update::vnupdate_execute();
      return true;
    case shell::kMsgShowPane:
      ShowPane(wParam);
      return true;
    case shell::kMsgJobResult:  // without a text
      OnJobResult(static_cast<std::int32_t>(wParam), wxString());
      return true;
    case shell::kMsgCloseOtherChildren:
      CloseOtherChildren(wParam);
      return true;
    case shell::kMsgMagnificationTable:
      OnMagnificationsChanged(wParam, lParam);
      return true;
    case shell::kMsgConnectDatabase:
      database::ConnectDatabase();
      ConnectImageDatabase();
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
  if (event.HasPayload()) {
    if (!HandleOwnedMessage(event)) event.Skip();  // the record goes with the event
    return;
  }
  if (!HandleMessage(event.Message(), event.WParam(), event.LParam())) event.Skip();
}

bool CMainFrame::HandleOwnedMessage(shell::ShellMessageEvent& event) {
  switch (event.Message()) {
    case shell::kMsgOpenFile:
      if (auto path = event.TakePayload<PathPayload>()) OpenDocument(path->value);
      return true;
    case shell::kMsgCreateLiveWindow: {
      auto record = event.TakePayload<CameraRecordPayload>();
      if (!record || record->value.id.empty() || record->value.name.empty()) return true;
      // The new window owns the record from here (it opens the device).
      const CameraListEntry& entry = record->value;
      if (frames::CChildFrame* child = CreateChildFrame(frames::FrameKind::Live, true))
        shell::QueueOwnedMessage(child, shell::kMsgCameraRecord, 0,
                                 std::make_unique<frames::LiveDevicePayload>(
                                     frames::LiveDevice{entry.id, entry.name, entry.kind, entry.subKind, entry.flags}));
      return true;
    }
    case shell::kMsgOpenVideoSource: {
      auto path = event.TakePayload<PathPayload>();
      if (!path || LiveFrame()) return true;  // one live or playback source at a time
      const bool stream = event.LParam() != 0;
      if (frames::CChildFrame* child = CreateChildFrame(stream ? frames::FrameKind::Live : frames::FrameKind::Playback,
                                                         true))
        shell::SendOwnedMessage(child, shell::kMsgVideoPath, 0, std::move(path), event.LParam());
      return true;
    }
    case shell::kMsgCompositeResult:
      if (auto record = event.TakePayload<shell::ValuePayload<CompositeResult*>>(); record && record->value)
        OnCompositeResult(*record->value, event.LParam());
      return true;
    case shell::kMsgLiveCaptureFailure:
      if (auto failure = event.TakePayload<FailurePayload>()) OnLiveCaptureFailure(failure->value);
      return true;
    case shell::kMsgJobResult: {
      auto text = event.TakePayload<PathPayload>();
      OnJobResult(static_cast<std::int32_t>(event.WParam()), text ? text->value : wxString());
      return true;
    }
    case shell::kMsgMosaicNotice: {
      // The window's view owns the image from here; without a window it is freed.
      auto image = event.TakePayload<shell::ValuePayload<image::PackedDib>>();
      if (image && image->value) OpenImageWindow(std::move(image->value), wxString(), false, 0, true);
      return true;
    }
    case shell::kMsgOpenImageBuffer: {
      auto buffer = event.TakePayload<ImagePayload>();
      if (!buffer || !buffer->value.image.IsOk()) return true;
      OpenImageWindow(image::ImageTo24(buffer->value.image), wxString(), buffer->value.temporary,
                      buffer->value.resolution, true);
      return true;
    }
    default:
      return false;
  }
}

void CMainFrame::OnJobResult(std::int32_t result, const wxString& detail) {
  UpdateWindowUI(wxUPDATE_UI_RECURSE);
  const auto box = JobFailureBox(result, detail, [](std::string_view key) { return ui::UiText(key); });
  if (!box) return;
  const long icon = box->kind == BoxKind::Warning       ? wxICON_EXCLAMATION
                    : box->kind == BoxKind::Information ? wxICON_INFORMATION
                                                        : 0;
  ui::ShowMessageBox(this, box->text, wxOK | icon, context_.names.application);
}

frames::LiveFrameHost CMainFrame::LiveHost() {
  frames::LiveFrameHost host;
  host.startFailed = [this](const wxString& name, bool isFile, std::uint32_t result) {
    shell::PostOwnedMessage(MessageHandle(), shell::kMsgLiveCaptureFailure, 0,
                            std::make_unique<FailurePayload>(LiveCaptureFailure{name, isFile, result}));
  };
  host.deviceGone = [this](const wxString& name) {
    ui::ShowMessageBox(this, wxString::Format(ui::UiText("ids_cameragone"), name), wxOK | wxICON_EXCLAMATION,
                       context_.names.application);
  };
  host.commandStatesChanged = [this] { shell::PostShellMessage(MessageHandle(), kMsgRefreshCommandUI, 1, 0); };
  // The region group, while open, shows the size of the rectangle being drawn.
  host.roiChanged = [this] {
    if (auto* pane = CameraPane())
      if (auto* dialog = dynamic_cast<camerapane::CCameraRoiDlg*>(pane->Dialog(camerapane::DialogClass::Roi)))
        dialog->ShowRoiSize();
  };
  host.cameraAttached = [this](RavekCapture* capture, void* camera, std::int32_t kind, std::int32_t family,
                               const void* model) {
    if (auto* pane = CameraPane())
      pane->AttachCamera(capture, camera, kind, camerapane::FamilyFlagsOfSession(capture, family),
                         static_cast<const VondraModel*>(model));
    // With the astronomy switch the histogram pane follows the live camera of the camera
    // library; any other session, and the end of one, empties it.
    if (context_.edition.switches.ascom)
      if (auto* histogram = dynamic_cast<processing::HistogramPaneWindow*>(context_.processing.histogramPane.get())) {
        const bool library = kind == 1 && camera;
        histogram->AttachCamera(library ? static_cast<vondra::ICam*>(camera) : nullptr, library ? 1 : -1);
      }
  };
  host.paneEvent = [this](frames::PaneGroup group, std::intptr_t code, std::intptr_t value) {
    if (group == frames::PaneGroup::FlatField || group == frames::PaneGroup::DarkField ||
        group == frames::PaneGroup::FixedPatternNoise || group == frames::PaneGroup::HistogramRange) {
      if (auto* pane = CameraPane()) camerapane::RouteGroupCameraEvent(*pane, code);
      return;
    }
    if (group != frames::PaneGroup::CameraParameter) return;
    if (auto* pane = CameraPane()) pane->OnCameraParamChanged(code, value);
  };
  host.triggerFrame = [this](bool arrived) {
    auto* pane = CameraPane();
    return pane && pane->OnTriggerFrame(arrived);
  };
  host.deviceStatus = [this](std::uint32_t bits) {
    if (auto* pane = CameraPane()) pane->OnDeviceStatus(bits);
  };
  host.recordingState = [this](bool recording) {
    if (auto* pane = CameraPane()) pane->BroadcastStateMask(recording, 0x1);  // bit 1: the engine records
  };
  host.correctionProgress = [this](bool dark, std::uint32_t done, std::uint32_t total) {
    if (auto* pane = CameraPane()) camerapane::ShowEngineCorrectionProgress(*pane, dark, done, total);
  };
  host.temperatureRead = [this](std::int64_t seconds, std::int16_t tenths) {
    if (auto* pane = CameraPane()) pane->AppendTemperature(seconds, tenths);
  };
  host.exposureProgress = [this](const wxString& text, std::int32_t show, std::int32_t percent) {
    SetStatusProgress(text, show, percent);
  };
  host.networkParam = setup_.networkGetPara;
  host.networkCaptureSize = setup_.networkGetCapSize;
  host.networkEntry = setup_.networkEntry;
  host.captureFormat = [this] {
    const auto* pane = CameraPane();
    return pane ? pane->GetCaptureFormat() : 0;
  };
  host.stillGrabNeeded = [this] {
    const auto* pane = CameraPane();
    return pane && pane->IsStillGrabNeeded();
  };
  host.afGroupCollapsed = [this] {
    const auto* pane = CameraPane();
    return pane && pane->IsAfGroupCollapsed() != 0;
  };
  host.roiChanged = [this] {
    if (auto* pane = CameraPane())
      if (auto* roi = dynamic_cast<camerapane::CCameraRoiDlg*>(pane->Dialog(camerapane::DialogClass::Roi)))
        roi->ShowRoiSize();
  };
  host.showCameraPane = [this] { ShowPane(kPaneCamera); };
  host.paneState = [this](bool set, std::uint32_t bits) {
    if (auto* pane = CameraPane()) pane->BroadcastStateMask(set, bits);
  };
  host.stateMask = host.paneState;
  // Time-lapse pictures are saved through the outlet (see SetUpSaving).
  host.captureOutlet = captureOutlet_;
  return host;
}

void CMainFrame::OnLiveCaptureFailure(const LiveCaptureFailure& failure) {
  // The live window that failed to start closes.
  if (wxWindow* live = LiveWindow()) live->Close(true);
  const auto box = LiveFailureBox(
      failure, [](std::string_view key) { return ui::UiText(key); },
      [](std::uint32_t code) { return ui::SystemErrorText(code); });
  if (box) ui::ShowMessageBox(this, box->text, wxOK | wxICON_EXCLAMATION, context_.names.application);
}

void CMainFrame::ShowPane(WPARAM pane) {
  if (IsFullScreen()) return;
  if (pane == shell::kShowAllPanes) {
    if (GetMenuBar() && !GetMenuBar()->IsShown()) GetMenuBar()->Show();
    if (toolBar_ && !manager_.GetPane(toolBar_).IsShown()) {
      manager_.GetPane(toolBar_).Show();
      manager_.Update();
    }
    return;
  }
  const int id = static_cast<int>(pane);
  if (!docking_->PaneWindow(id) || docking_->IsShown(id)) return;
  docking_->ShowAndActivate(id);
  if (wxAuiMDIChildFrame* child = GetActiveChild()) child->SetFocus();
}

void CMainFrame::OnStatusPaneMenu(int paneId, int x, int y) {
  const int id = PaneContextMenu(paneId);
  if (id == 0 || !statusBar_) return;
  MenuResource resource = ContextMenuResource(id);
  if (resource.empty()) return;
  std::vector<MenuNode> items = resource.front().children;
  TranslateMenu(items, [](const wxString& text) { return lorvan_menutext(text); });
  std::unique_ptr<wxMenu> menu = BuildWxMenu(items);
  // The unit drop-down: the first popup of the units menu holds the length units.
  if (id == kMenuUnitsAndGrids && menu->GetMenuItemCount() > 0 && menu->FindItemByPosition(0)->IsSubMenu())
    measure::BuildUnitMenu(*menu->FindItemByPosition(0)->GetSubMenu(), context_.measure.units,
                           ui::UiText("ids_toolbarcustomize"), ui::UiText("ids_angleunitmenu"));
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
  // Maximised before the first show, the window would lose its normal size.
  if (maximized) {
    if (IsShown()) Maximize();
    else maximizeOnShow_ = true;
  }
  return true;
}

void CMainFrame::SaveWindowLayout() {
  if (!context_.profile) return;
  const wxRect r = (IsMaximized() || IsFullScreen() || IsIconized()) ? normalRect_ : GetRect();
  const bool maximized = InFullScreen() ? fullScreen_.maximized : IsMaximized();
  context_.profile->WriteString(kLayoutSection, kPlacementValue,
                              wxString::Format("%d %d %d %d %d", r.x, r.y, r.width, r.height, maximized ? 1 : 0));
  // In full screen the layout stored on entry stands.
  if (docking_ && !InFullScreen()) docking_->SaveLayout(*context_.profile);
  if (auto* pane = CameraPane()) pane->SaveState();
  SaveToolBarState();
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
