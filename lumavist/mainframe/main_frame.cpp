// The main frame's construction and start-up wiring (menu, tool and status bars, panes,
// the capture engine, hot keys), its status panes and window placement, and its closing.
#include "mainframe/live_edf.h"
#include "mainframe/main_frame.h"
#include "mainframe/stitch_candidates.h"
#include "mainframe/live_stitch.h"
#include "compose/stitch_commands.h"
#include "mainframe/input_filter.h"

#include "processing/histogram_pane.h"
#include "vondra/icam.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "context/app_context.h"
#include "lorvan/lorvan.h"
#include "shell/command_ids.h"
#include "frames/close_group.h"
#include "frames/compare_frame.h"
#include "frames/thumbnail_frame.h"
#include "frames/ser_frame.h"
#include "frames/video_frame.h"
#include "frames/playback_frame.h"
#include "settings/calibration.h"
#include "triggersheet/trigger_sheet.h"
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
#include "camerapane/camera_pane_window.h"
#include "camerapane/roi_dialogs.h"
#include "frames/view_report.h"
#include "measure/measurement.h"
#include "measure/unit_menu.h"
#include "settings/profile.h"
#include "settings/recent_files_menu.h"
#include "shell_message.h"
#include "service/service_requests.h"
#include "opening/open_preview.h"
#include "ui/dpi.h"
#include "ui/style_apply.h"
#include "ui/tool_bar.h"
#include "ui/ui_style.h"
#include "ui/ui_text.h"
#include "database/db_setup.h"
#include "view/scope_ruler.h"
#include "platform/utf16.h"
#include "measure/tools/drawing_tools.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {

namespace {

constexpr const char* kPlacementValue = "Placement";

// A null key becomes the empty string before the lookup, so the lookup is not handed a null
// pointer. The docking host and the status bar take this function by address to name their panes.
wxString Translate(const char* key) { return lorvan_string(key ? key : ""); }

}  // namespace

// Null while the context has no main frame: before LoadFrame has created the window, and again
// once the destructor has cleared the pointer.
wxWindow* CountResultPane(const AppContext& context) {
  return context.mainFrame ? context.mainFrame->Docking().PaneWindow(kPaneObjectCount) : nullptr;
}

// The re-enumeration timers as window timers of the frame, ids 1164-1168.
class CMainFrame::FrameTimers final : public TimerService {
 public:
  // The timer at index i reports to the owner under id 1164 + i, so index 0 is 1164 and index 4 is
  // 1168. LoadFrame's timer handler gets the same number back from the event and passes it on
  // unchanged.
  explicit FrameTimers(wxEvtHandler* owner) {
    for (std::uint32_t i = 0; i < timers_.size(); ++i) timers_[i].SetOwner(owner, static_cast<int>(1164 + i));
  }
  // The timer repeats at this period until Stop; starting one that is already running restarts it
  // with the new period.
  void Start(std::uint32_t id, std::uint32_t periodMs) override { Timer(id).Start(static_cast<int>(periodMs)); }
  void Stop(std::uint32_t id) override { Timer(id).Stop(); }

 private:
  // The id must lie between 1164 and 1168; 1166, for example, gives index 2. There is no range
  // check, so an id outside that range would index past the array.
  wxTimer& Timer(std::uint32_t id) { return timers_[id - 1164]; }
  std::array<wxTimer, 5> timers_;
};

namespace {

// A modal dialog owned by the frame cancels what the frame's windows were doing: drags,
// objects being drawn and the views' tool windows. Dialogs owned by a tool window leave the
// frame alone.
class CancelModeOnModal final : public wxModalDialogHook {
 public:
  explicit CancelModeOnModal(CMainFrame& frame) : frame_(frame) {}
  int Enter(wxDialog* dialog) override {
    // The effective modal parent is compared, not the plain parent, because wxWidgets picks a
    // window itself for a dialog created without one.
    if (dialog && dialog->GetParentForModalDialog() == &frame_) frame_.OnCancelMode();
    // wxID_NONE lets the dialog open as usual. Any other value would be taken as the dialog's
    // result and it would not be shown.
    return wxID_NONE;
  }
  // Nothing is undone when the dialog closes: work that was cancelled on entry is not resumed.
  void Exit(wxDialog*) override {}

 private:
  CMainFrame& frame_;
};

}  // namespace

// The constructor makes no native window; LoadFrame does that and can fail. context_ refers to
// what setup_.context points to, so setup_ has to be initialised first and the pointer must not be
// null, which CreateMainFrame checks beforehand.
CMainFrame::CMainFrame(MainFrameSetup setup) : setup_(std::move(setup)), context_(*setup_.context) {
  if (context_.profile) countObjectDisplay_ = context_.profile->GetInt("CountResult", "Object", 1) != 0;
  // Only the command of each key is noted here. RegisterHotKeys reads the table later, when there
  // is a window to take accelerators, and skips keys whose command is 0.
  for (const HotKeyEntry& entry : HotKeyTable()) hotKeyAtoms_[static_cast<int>(entry.key)] = entry.command;
  context_.capture.liveFrame.Set(nullptr);
  // With false the document is only looked for, not opened. LoadFrame passes the answer to the
  // menu edits.
  helpAvailable_ = OpenHelpDocument(false);
  cancelModeHook_ = std::make_unique<CancelModeOnModal>(*this);
  cancelModeHook_->Register();
  drawingGuard_ = std::make_unique<view::DrawingInputGuard>(
      [this]() -> wxWindow* {
        // The window is looked up at each call, because the drawing tools and their current window
        // change while the frame lives. Null means that nothing is being drawn.
        const auto& tools = context_.measure.drawingTools;
        return tools && tools->drawingWindow ? tools->drawingWindow->Window() : nullptr;
      },
      [](wxWindow* drawing) {
        // The guard deals in plain windows, so the cast picks out image views and leaves other
        // windows alone. The repaint removes what was left of the abandoned object.
        if (auto* v = dynamic_cast<view::ImageViewWindow*>(drawing)) {
          v->AbandonDrawing();
          v->Refresh(false);
        }
      },
      kComboZoom, kMainToolBarId);
  inputFilter_ = std::make_unique<InputPreFilter>(*this, context_);
}

// Takes the frame down in dependency order: live processing first, then the input hooks and
// callbacks that point at the frame, then the document windows, and last the timers, engine hooks,
// message target and dock manager. It also has to cope with a frame whose LoadFrame stopped half
// way, hence the checks on members that only LoadFrame fills.
CMainFrame::~CMainFrame() {
  // Must be set before the stitching is stopped: StopLiveStitch then returns as soon as the
  // session has ended and does not touch the status bar, the child frames or the camera pane.
  destroying_ = true;
  // Live focus stacking and live stitching let go of the live window's hook before any window goes.
  StopLiveEdf();
  // False drops the unfinished picture, since its window is about to be deleted anyway.
  StopLiveStitch(false);
  // StopLiveStitch returns early when nothing runs and then leaves this callback alone. It is
  // cleared here in either case, because it may hold a pointer to this frame.
  context_.compose.liveDetach = nullptr;
  inputFilter_.reset();
  drawingGuard_.reset();
  // The hook calls back into this frame, so it has to leave wxWidgets' list of modal hooks before
  // the frame is gone.
  cancelModeHook_->Unregister();
  CloseNoseEditor();
  // The callback reaches this frame's status bar. It goes before the document windows are deleted,
  // so a view that reports a text while closing finds no callback; the callers in this file test
  // for that.
  context_.view.setStatusText = nullptr;
  // The document windows go while the client area still stands: a child leaving
  // afterwards would reach for the client area's tabs after they are gone.
  if (wxAuiMDIClientWindow* client = GetClientWindow()) {
    while (client->GetPageCount() > 0) delete client->GetPage(0);
  }
  // The re-enumeration logic was built on a reference to the timers, so it is released before
  // them.
  reenumeration_.reset();
  timers_.reset();
  // What the hooks reach (the panes' lists among it) goes with the frame.
  if (engineRecord_) UninstallEngineHookServices();
  // The context may hold no frame, as when LoadFrame failed before the window was created, or
  // another frame. Only this frame's own entries are cleared.
  if (context_.mainFrame == this) {
    context_.mainFrame = nullptr;
    context_.view.openImageWindow = nullptr;
  }
  // Notices from other threads hold a copy of the handle and not the frame, so they can still fire
  // after this.
  messageTarget_.reset();
  // The dock manager hooks itself into the managed window's event handling and must be detached
  // before that window is destroyed.
  manager_.UnInit();
}

// Null before LoadFrame has made the target and after the destructor has released it. Code that
// keeps the handle has to fetch it between those two points.
platform::HWND CMainFrame::MessageHandle() const { return messageTarget_ ? messageTarget_->Handle() : nullptr; }

// The result says whether a help document exists, not whether a viewer opened: it is the same with
// and without `open`, and a failed launch does not change it.
bool CMainFrame::OpenHelpDocument(bool open) {
  const auto path = FindHelpDocument(setup_.executable, setup_.language,
                                     [](const std::filesystem::path& p) { return std::filesystem::is_regular_file(p); });
  if (path && open) wxLaunchDefaultApplication(wxString::FromUTF8(path->string()));
  return path.has_value();
}

// Builds the window and everything in it in a fixed order, each step using what the earlier ones
// made. On false the frame is unusable and CreateMainFrame disposes of it.
bool CMainFrame::LoadFrame() {
  // The one check for the profile during loading: the shortcuts, the pane layout and the engine
  // start read it without testing it again.
  if (!context_.profile) return false;
  // Before the window exists: the menu with its edits, the small icon.
  mainMenu_ = MainMenuResource(setup_.astronomy);
  // Translation comes before the edits. The titles of the extra programs are picked by language
  // already and do not go through the lookup.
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
  // Published only after the native window exists, so that nobody reaches a frame without one
  // through the context.
  context_.mainFrame = this;
  // The callback's arguments come in another order than OpenImageWindow's: here the resolution
  // stands before the temporary flag. An empty title is passed.
  context_.view.openImageWindow = [this](image::PackedDib image, double resolution, bool temporary) {
    return OpenImageWindow(std::move(image), wxString(), temporary, resolution, true);
  };
  SetUpSaving();
  // Has to exist before the steps below. The AVI notices, the status bar and the engine each fetch
  // the handle once, and made earlier they would keep a null one.
  messageTarget_ = std::make_unique<shell::WindowMessageTarget>(this);
  // The AVI writer's thread tells this frame when it closed the file; a post to a frame
  // that is gone is dropped.
  context_.capture.aviWriter.SetClosedNotice(
      [target = MessageHandle()] { shell::PostShellMessage(target, capture::kMsgAviClosed, 0, 0); });
  // Failure uses the same message as a normal close; the receiver tells them apart by wParam, 0
  // for closed and kAviWriteFailed for a failed write.
  context_.capture.aviWriter.SetFailedNotice([target = MessageHandle()] {
    shell::PostShellMessage(target, capture::kMsgAviClosed, capture::kAviWriteFailed, 0);
  });
  Bind(shell::EVT_SHELL_MESSAGE, &CMainFrame::OnShellMessage, this);
  timers_ = std::make_unique<FrameTimers>(this);
  // Keeps a reference to the timers made on the line before, which must therefore outlive it; the
  // destructor releases the two in reverse order.
  reenumeration_ = std::make_unique<ReenumerationTimers>(*timers_);
  Bind(wxEVT_TIMER, [this](wxTimerEvent& event) {
    const auto id = static_cast<std::uint32_t>(event.GetId());
    // A tick counts only while its id has something pending. OnTick then decides whether the
    // device list is announced as changed, with the timer id as wParam.
    if (reenumeration_->Pending(id) > 0 && reenumeration_->OnTick(id))
      shell::PostShellMessage(MessageHandle(), shell::kMsgDeviceListChanged, id, 0);
    // Lets other handlers of the frame see the event, since timers with other ids arrive here as
    // well.
    event.Skip();
  });
  // The factory only stores these functions; a child frame is made when its kind is asked for.
  // Capturing `this` works because the factory is a member of the frame.
  childFactory_.Register(frames::FrameKind::Image, [this](wxAuiMDIParentFrame* parent) -> frames::CChildFrame* {
    return new frames::CImageFrame(parent, context_);
  });
  childFactory_.Register(frames::FrameKind::Ser, [this](wxAuiMDIParentFrame* parent) -> frames::CChildFrame* {
    return new frames::CSerFrame(parent, context_);
  });
  childFactory_.Register(frames::FrameKind::Live, [this](wxAuiMDIParentFrame* parent) -> frames::CChildFrame* {
    // LiveHost is called anew for each live window, not once at registration.
    return new frames::CVideoFrame(parent, context_, LiveHost());
  });
  childFactory_.Register(frames::FrameKind::Playback, [this](wxAuiMDIParentFrame* parent) -> frames::CChildFrame* {
    return new frames::CPlaybackFrame(parent, context_, LiveHost());
  });
  childFactory_.Register(frames::FrameKind::Thumbnail, [this](wxAuiMDIParentFrame* parent) {
    frames::ThumbnailHost host;
    host.dropFiles = [this](const wxArrayString& files) { return DropFiles(files); };
    host.dropPicture = [this](const wxImage& picture) { return DropPicture(picture); };
    host.compare = [this](const std::vector<view::ImageViewWindow*>& views) { return OpenCompareWindow(views) != nullptr; };
    host.batchSave = [this](const std::vector<view::ImageViewWindow*>& views) { BatchSaveImages(views); };
    // Shared by the count and the command below, so that the number offered and the pictures
    // combined follow the same rule. The copy only turns the pointers into pointers to const.
    const auto candidates = [](const std::vector<view::ImageViewWindow*>& views) {
      return StitchCandidates(std::vector<const view::ImageViewWindow*>(views.begin(), views.end()));
    };
    host.combinable = [candidates](const std::vector<view::ImageViewWindow*>& views) {
      return candidates(views).entries.size();
    };
    host.combine = [this, candidates](const std::vector<view::ImageViewWindow*>& views, bool hdr) {
      // Worked out again when the command runs, because the views may have changed since the count
      // was asked for.
      const OpenCandidates c = candidates(views);
      // The tool's captured flag is handed on as OpenImageWindow's temporary argument, the same
      // place that openImageWindow fills above.
      const compose::OpenResult open = [this](image::PackedDib image, bool captured, double resolution) {
        OpenImageWindow(std::move(image), wxString(), captured, resolution, true);
      };
      if (hdr)
        compose::HdrImages(this, c.entries, open);
      else if (context_.profile)
        compose::StitchImagesWithSheet(this, *context_.profile, c.entries, c.captured, c.resolution, open);
    };
    host.focusStack = [this](const std::vector<view::ImageViewWindow*>& views) { RunEdfOverViews(views); };
    host.status = [this](const wxString& text) {
      // The destructor clears this callback before it deletes the thumbnail window, so it is
      // tested at each use.
      if (context_.view.setStatusText) context_.view.setStatusText(kPaneThumbnail, text);
    };
    return frames::CreateThumbnailFrame(parent, context_, std::move(host));
  });
  childFactory_.Register(frames::FrameKind::Database, [this](wxAuiMDIParentFrame* parent) {
    return frames::CreateViewFrame(parent, frames::FrameKind::Database, ui::UiText("ids_db"),
                                   [this](wxWindow* frame) { return DatabaseCommands().MakeWindow(frame); });
  });
  childFactory_.Register(frames::FrameKind::Compare, [this](wxAuiMDIParentFrame* parent) {
    frames::CChildFrame* child =
        frames::CreateCompareFrame(parent, context_, [this](const wxString& zoom, const wxString& size) {
          // Tested for the same reason as in the thumbnail window: a compare window can outlive
          // the callback while the frame closes.
          if (!context_.view.setStatusText) return;
          context_.view.setStatusText(kPaneZoom, zoom);
          context_.view.setStatusText(kPaneImageSize, size);
        });
    if (frames::CompareView* view = frames::CompareViewOf(child)) {
      view->dropFiles = [this](const wxArrayString& files) { return DropFiles(files); };
      view->dropPicture = [this](const wxImage& picture) { return DropPicture(picture); };
    }
    return child;
  });

  wxIconBundle icons;
  // Two sizes go into the bundle, so the desktop can choose the small one for the title bar and
  // the large one for task switching without scaling one picture.
  for (int size : {small, ui::ScaleX(32)}) {
    wxIcon icon;
    icon.CopyFromBitmap(IconResource(kIconApplication, size).GetBitmap(wxSize(size, size)));
    icons.AddIcon(icon);
  }
  SetIcons(icons);
  // Without a caption the title stays the application name given to Create.
  if (const auto caption = MainWindowCaption(setup_.edition, setup_.company, setup_.application, setup_.language))
    SetTitle(*caption);

  // The bars come before the panes because BuildPanes docks the tool bar. The chain stops at the
  // first failure.
  if (!BuildMenuBar() || !BuildStatusBar() || !BuildToolBar()) return false;
  BuildPanes();
  // Runs after BuildPanes, which makes the pane contents. The cast gives null when no histogram
  // pane was made, and then nothing is connected.
  if (auto* histogram = dynamic_cast<processing::HistogramPaneWindow*>(context_.processing.histogramPane.get()))
    histogram->SetShownWithoutCamera([this] {
      if (view::ImageViewWindow* view = ActiveImageView()) view->UpdateHistogramPane(true);
    });
  // Comes after the message target and the panes, as the engine is given the frame's handle and
  // may start reporting at once.
  StartEngine();
  if (setup_.networkPriFlag) setup_.networkPriFlag(setup_.rtpOverRtsp ? 1u : 0u, 1u);
  RegisterHotKeys();
  BindCommands();
  BindBarHandlers();
  // A first value, so that SaveWindowLayout has a normal size to write even when the window is
  // maximised before anything else records one.
  normalRect_ = GetRect();
  return true;
}

bool CMainFrame::BuildMenuBar() {
  std::unique_ptr<wxMenuBar> bar = BuildWxMenuBar(mainMenu_);
  if (!bar) return false;
  wxMenu* holder = nullptr;
  // Finds the menu that holds the first recent-file entry, whichever menu that is. It has to be
  // done while `bar` still owns the menu bar, because the release below empties it.
  if (bar->FindItem(wxID_FILE1, &holder)) recentMenu_ = holder;
  SetMenuBar(bar.release());
  FillPresetMenu();
  // The user's shortcuts replace the menu's own.
  defaultShortcuts_ = ShortcutTable::FromMenu(mainMenu_);
  const int menuId = setup_.astronomy ? kMainMenuAstronomy : kMainMenuMicroscope;
  // Shortcuts are stored per menu, so the astronomy and microscope layouts do not overwrite each
  // other's. Without a stored set the menu's own apply.
  shortcuts_ = LoadShortcuts(*context_.profile, menuId).value_or(defaultShortcuts_);
  if (shortcuts_ != defaultShortcuts_) ApplyShortcutsToMenuBar(*GetMenuBar(), shortcuts_);
  return true;
}

bool CMainFrame::BuildStatusBar() {
  statusBar_ = new CMFCStatusBarMoreClick(this, wxID_ANY);
  // Copies the handle, so the message target must exist by now.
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
  // Shown even when every tool fits, since the customise entry can be reached only through the
  // overflow button.
  toolBar_->SetOverflowVisible(true);
  if (const wxAuiToolBarItem* pause = toolBar_->FindTool(kCmdPause)) pauseImage_ = pause->GetBitmapBundle();
  // The button is used only for its picture and then deleted, so the bar keeps a single pause
  // button. The picture is copied first because deleting the tool invalidates the pointer.
  if (const wxAuiToolBarItem* resume = toolBar_->FindTool(kCmdResume)) {
    resumeImage_ = resume->GetBitmapBundle();
    toolBar_->DeleteTool(kCmdResume);
  }
  for (const ToolMenuButton& b : MainToolBarMenuButtons(setup_.astronomy)) {
    const int resource = b.menu;
    // The menu is built each time it drops down, not now. The resource number is copied because
    // `b` ends with the loop.
    toolBar_->SetDropDownMenu(static_cast<std::uint32_t>(b.command), [this, resource] { return ToolButtonMenu(resource); });
  }
  // The pictures follow the style while the program runs.
  toolBar_->SetImageMaker([](std::uint32_t id, const wxString& text) {
    return ToolImage(FromWxId(static_cast<int>(id)), text, ui::ScaleX(16));
  });
  // Needed after the tools, drop-downs and overflow settings change: the bar computes its layout
  // here. The user's stored customisation is then applied to the complete bar.
  toolBar_->Realize();
  toolBarCustomization_.LoadState(*toolBar_);
  BuildToolBarControls();
  return true;
}

std::unique_ptr<wxMenu> CMainFrame::ToolButtonMenu(int resource) {
  std::unique_ptr<wxMenu> menu = BuildWxMenu(ToolBarDropDownMenu(resource));
  // Filled on every opening, as the menu itself is built anew each time.
  if (resource == kMenuCustomObjects) FillObjectTypeItems(*menu);
  return menu;
}

void CMainFrame::DropDownToolbarMenu(std::int32_t command) {
  // Commands whose button has no menu in the current edition are ignored.
  if (toolBar_ && MenuOfToolButton(command, setup_.astronomy)) toolBar_->DropDownMenu(static_cast<std::uint32_t>(command));
}

void CMainFrame::BuildPanes() {
  // The manager makes the MDI client its centre pane ("mdiclient") by itself.
  manager_.SetManagedWindow(this);
  // ToolbarPane resets the docking flags to their defaults, so the three restrictions have to
  // follow it. Together they leave the top edge as the only place to dock.
  manager_.AddPane(toolBar_, wxAuiPaneInfo()
                                 .Name("toolbar")
                                 .Caption(Translate("ids_toolbar"))
                                 .ToolbarPane()
                                 .Top()
                                 .LeftDockable(false)
                                 .RightDockable(false)
                                 .BottomDockable(false));
  ui::ApplyStyleToDockManager(manager_);

  // Without a factory in the setup an empty member stands in, which lets the code below run
  // unchanged and without null checks.
  PaneFactory& factory = setup_.paneFactory ? *setup_.paneFactory : emptyPanes_;
  docking_ = std::make_unique<DockingHost>(this, manager_, setup_.astronomy, &Translate, ui::ScreenDpiX());
  docking_->CreatePanes(factory);
  if (!setup_.astronomy)
    factory.SetMeasurementPaneColors(ui::StyleTextColor(), ui::StyleBackgroundColor(), ui::StyleDarkFlag());
  // Without a stored layout the defaults stand, with the camera pane shown and active.
  if (!docking_->LoadLayout(*context_.profile)) docking_->ShowAndActivate(kPaneCamera);
  // The panes hidden at start make their content when first shown.
  docking_->MakeShownContent();
  ui::EnablePaneMenuButtons(manager_);
  // wxAUI shows changes to panes only on Update, so the layout, the styles and the pane buttons
  // appear together here.
  manager_.Update();
  ConfigureCameraPaneWhenShown();
  RebuildCameraList(false);
}

void CMainFrame::StartEngine() {
  // Works on a copy of the setup's hooks: those the caller supplied stay, and the missing
  // live-frame and wait-dialog ones are filled in below.
  EngineHookServices services = setup_.hooks;
  if (!services.liveFrame) services.liveFrame = &context_.capture.liveFrame;
  if (!services.waitDialog)
    services.waitDialog = [](std::int32_t ms, std::uint32_t start) {
      RunWaitDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, ms, start);
    };
  // Must be read before the services are moved away on the next line. The hook needs both a
  // supplied function and the switch being on; otherwise the engine is given a null pointer for
  // it.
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
  // Kept as a member because the engine is handed a pointer into it. The destructor also takes its
  // existence as the sign that hook services were installed and must be removed.
  engineRecord_ = std::make_unique<EngineStartRecord>(in, hooks);
  if (setup_.startEngine) ravek_init(&engineRecord_->Params());  // its result is not examined
}

void CMainFrame::RegisterHotKeys() {
  // Global hot keys do not exist on this desktop: the keys work while the frame has the
  // focus, through its accelerators.
  std::vector<wxAcceleratorEntry> entries;
  // The entries are gathered in one list because a window has a single accelerator table, and
  // setting a second one would replace the first.
  for (const HotKeyEntry& entry : HotKeyTable()) {
    const int atom = hotKeyAtoms_[static_cast<int>(entry.key)];
    // 0 marks a key without a command.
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

namespace {

// Delivers the message at once, parent before children, to everything below `window` but not to
// `window` itself. Each window gets its own event, so what one handler does to it does not carry
// over. Handlers must not add or remove windows in the lists being walked.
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
  // The switch means nothing without a live window.
  if (!live) return;
  const auto which = static_cast<std::int32_t>(selector);
  // Selectors the overlay does not store change nothing, but the view is repainted for them too.
  if (frames::OverlaySwitchStored(live->Overlay(), which)) live->SetOverlaySwitch(which, value != 0);
  live->RepaintView();
  // The region group shows the size of the rectangle that has just come up.
  if (which == camerapane::kOverlayRoi)
    if (auto* pane = CameraPane())
      if (auto* roi = dynamic_cast<camerapane::CCameraRoiDlg*>(pane->Dialog(camerapane::DialogClass::Roi)))
        roi->ShowRoiSize();
}

// Two questions with the layout saved in between: a refusal from the first leaves the stored
// layout untouched, a refusal from the second does not.
bool CMainFrame::MayCloseAndSave() {
  if (!MayClose()) return false;
  // The layout is kept before the last walk over the views, whatever it answers.
  OnClosingMainFrame();
  return SaveAllBeforeClosing();
}

void CMainFrame::OnClosingMainFrame() {
  // OnClose also reads this flag as the sign that the layout has already been saved.
  context_.closing.suppressBarState = true;
  SaveWindowLayout();
}

void CMainFrame::OnClose(wxCloseEvent& event) {
  if (!MayCloseAndSave()) {
    // A close that cannot be vetoed, such as the end of the session, goes on to the lines below
    // despite the refusal.
    if (event.CanVeto()) {
      event.Veto();
      return;
    }
    // The session ends regardless of the answer: unsaved images are kept, not dropped.
    KeepUnsavedImages();
    // The layout is still unsaved here when the first question was the one refused; after a
    // refusal of the second it has been saved already.
    if (!context_.closing.suppressBarState) OnClosingMainFrame();
  }
  // Leaves the closing to the default handler, which destroys the frame.
  event.Skip();
}

// Collects what the layout function needs to size panes by their widest text. It needs the status
// bar, since text is measured with that bar's font; BuildStatusLayout checks for the bar first.
StatusSizing CMainFrame::Sizing() const {
  StatusSizing s;
  const wxDisplay display(this);
  // Clamped at 0 before the cast, because a negative width would become a huge unsigned one: -1
  // would turn into 4294967295.
  s.maximizedWidth = static_cast<std::uint32_t>(std::max(display.GetClientArea().width, 0));
  s.dpi = ui::ScreenDpiX();
  s.textWidth = [this](const wxString& text) { return statusBar_->TextWidth(text); };
  s.text = [](std::string_view key) { return lorvan_string(key); };
  s.celsius = context_.settings.centigrade;
  s.liveTemperature = LiveCameraHasTemperature();
  const measure::LengthUnitTable& units = context_.measure.units;
  // Entry 0 is left out and the list ends at the first undefined unit. With entries 1 and 2
  // defined and 3 not, two names are added even if entry 4 is defined.
  for (std::size_t i = 1; i < units.units.size() && units.units[i].defined; ++i) s.unitNames.push_back(units.units[i].name);
  for (const settings::MagnificationEntry& entry : context_.measure.magnifications.entries)
    s.magnifications.push_back({entry.name, entry.resolution});
  return s;
}

void CMainFrame::BuildStatusLayout() {
  if (!statusBar_) return;
  const StatusLayout layout = statusState_.Layout();
  // The qualified name calls the free function that computes the panes; without it the call would
  // find this member of the same name.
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
  // The panes have just been replaced, so the remembered state is dropped and the next
  // SetStatusStateIcon sets its icon even for the same state.
  if (layout == StatusLayout::Stitch) stitchIcon_.Forget();
  if (layout == StatusLayout::Live) progress_ = {};
  statusBar_->Refresh();
}

// Does nothing in full screen, where the bars and panes are hidden on purpose.
void CMainFrame::ShowPane(WPARAM pane) {
  if (IsFullScreen()) return;
  // Despite its name this value brings back only the menu bar and the tool bar; docked panes are
  // left as they are.
  if (pane == shell::kShowAllPanes) {
    if (GetMenuBar() && !GetMenuBar()->IsShown()) GetMenuBar()->Show();
    if (toolBar_ && !manager_.GetPane(toolBar_).IsShown()) {
      manager_.GetPane(toolBar_).Show();
      manager_.Update();
    }
    return;
  }
  const int id = static_cast<int>(pane);
  // Covers ids without a pane and panes already in view, so a repeated request does not move the
  // focus.
  if (!docking_->PaneWindow(id) || docking_->IsShown(id)) return;
  docking_->ShowAndActivate(id);
  // Activating a pane can take the keyboard focus, so it is given back to the active document.
  if (wxAuiMDIChildFrame* child = GetActiveChild()) child->SetFocus();
}

void CMainFrame::OnStatusPaneMenu(int paneId, int x, int y) {
  // 0 means that the pane has no context menu.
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
  // The point arrives in the status bar's coordinates, while the popup wants the frame's, so it
  // goes through screen coordinates. With the bar at (0, 800) in the frame, (10, 5) becomes (10,
  // 805). The call returns once the menu is closed, so the menu can be freed right after it.
  PopupMenu(menu.get(), ScreenToClient(statusBar_->ClientToScreen(wxPoint(x, y))));
}

void CMainFrame::SetStatusStateIcon(std::int32_t state) {
  if (!statusBar_ || statusState_.Layout() != StatusLayout::Stitch) return;
  // Live stitching calls this for each update it shows, so the bar is touched only when the state
  // differs from the one on display.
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
  // The progress is kept between calls and each call changes it in place; building the Live layout
  // again resets it.
  ApplyStatusProgress(progress_, text, show, position);
  statusBar_->SetPaneProgress(kPaneCountdown, progress_);
}

// --- layout in the profile ---------------------------------------------------------------

bool CMainFrame::RestoreWindowPlacement() {
  // Five numbers separated by spaces: x, y, width, height and 1 for maximised, such as "100 80
  // 1280 860 1". A missing value gives one part, fails the test below and leaves the window as it
  // was created.
  const wxString text = context_.profile->GetString(kLayoutSection, kPlacementValue);
  long x = 0, y = 0, w = 0, h = 0, maximized = 0;
  wxArrayString parts = wxSplit(text, ' ');
  // Widths under 200 and heights under 150 are refused, as is anything above 65535. Positions are
  // not limited here, because a screen to the left of the main one has negative coordinates.
  if (parts.size() != 5 || !parts[0].ToLong(&x) || !parts[1].ToLong(&y) || !parts[2].ToLong(&w) ||
      !parts[3].ToLong(&h) || !parts[4].ToLong(&maximized) || w < 200 || h < 150 || w > 65535 || h > 65535)
    return false;
  wxRect rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
  // A placement on a screen that is gone comes back to the first screen.
  if (wxDisplay::GetFromPoint(rect.GetPosition() + wxSize(40, 20)) == wxNOT_FOUND)
    rect.SetPosition(wxDisplay(0u).GetClientArea().GetPosition());
  SetSize(rect);
  // Kept for SaveWindowLayout, which writes this rectangle if the window is closed while
  // maximised.
  normalRect_ = rect;
  // Maximised before the first show, the window would lose its normal size.
  if (maximized) {
    // A window already on screen is maximised now; otherwise the wish is noted and left for the
    // first show.
    if (IsShown()) Maximize();
    else maximizeOnShow_ = true;
  }
  return true;
}

void CMainFrame::SaveWindowLayout() {
  if (!context_.profile) return;
  // While the window is maximised, in full screen or minimised, its current rectangle is not the
  // one to return to, so the last normal one is written.
  const wxRect r = (IsMaximized() || IsFullScreen() || IsIconized()) ? normalRect_ : GetRect();
  // In full screen the window's own state says nothing about what it was before, so the value
  // recorded on entry is used.
  const bool maximized = InFullScreen() ? fullScreen_.maximized : IsMaximized();
  context_.profile->WriteString(kLayoutSection, kPlacementValue,
                              wxString::Format("%d %d %d %d %d", r.x, r.y, r.width, r.height, maximized ? 1 : 0));
  // In full screen the layout stored on entry stands.
  if (docking_ && !InFullScreen()) docking_->SaveLayout(*context_.profile);
  if (auto* pane = CameraPane()) pane->SaveState();
  toolBarCustomization_.SaveState();
}

// Returns a fully loaded frame or null. The context is tested first because the constructor
// dereferences it.
CMainFrame* CreateMainFrame(MainFrameSetup setup) {
  if (!setup.context) return nullptr;
  auto* frame = new CMainFrame(std::move(setup));
  if (!frame->LoadFrame()) {
    // Once a native window exists, Destroy is the way to close it, and wxWidgets deletes the
    // object later. If loading failed before that there is no window to close, and the object is
    // deleted directly.
    if (frame->GetHandle()) frame->Destroy();
    else delete frame;
    return nullptr;
  }
  return frame;
}

}  // namespace lumavist::mainframe
