// CMainFrame: the one top-level window of lumavist, an MDI frame with tabbed children
// that owns the menu bar, the main tool bar, the status bar, the docking panes, the hot
// keys and the start of the capture engine. It is built in a fixed order (LoadFrame);
// the logic of each piece lives in the plain classes it uses.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <wx/defs.h>
#include <wx/aui/auibook.h>
#include <wx/aui/tabmdi.h>

#include <wx/modalhook.h>
#include <wx/timer.h>

class wxComboBox;
namespace lumavist::database {
class DbCommands;
}
class wxDialog;
class wxEventFilter;

#include "browse/browse_list.h"
#include "edition_file.h"
#include "frames/child_frame.h"
#include "frames/live_actions.h"
#include "frames/video_frame.h"
#include "image/packed_dib.h"
#include "mainframe/command_rules.h"
#include "mainframe/command_table.h"
#include "mainframe/docking_host.h"
#include "mainframe/engine_hooks.h"
#include "mainframe/engine_start.h"
#include "mainframe/full_screen_state.h"
#include "mainframe/hot_keys.h"
#include "mainframe/customize_dialog.h"
#include "mainframe/document_opener.h"
#include "mainframe/keyboard_shortcuts.h"
#include "mainframe/main_frame_setup.h"
#include "mainframe/menu_resource.h"
#include "mainframe/reenumeration.h"
#include "mainframe/status_layout.h"
#include "mainframe/toolbar_customization.h"
#include "view/drawing_input_filter.h"
#include "saving/capture_save.h"
#include "saving/save_job.h"
#include "ui/panes.h"
#include "view/view_geometry.h"
#include "view/zoom.h"

namespace lumavist {
namespace camerapane {
class CameraPaneWindow;
class CNoseDlg;
}
namespace settings {
struct NoseList;
}
struct AppContext;
}
namespace lumavist::shell {
class ShellMessageEvent;
class WindowMessageTarget;
}  // namespace lumavist::shell
namespace lumavist::ui {
class CMFCToolBarEx;
}
namespace lumavist::frames {
class CompareDialog;
}
namespace lumavist::view {
class ScopeView;
class ImageViewWindow;
}

namespace lumavist::mainframe {

class CMFCStatusBarMoreClick;
class LiveEdfSession;
class LiveStitchSession;
struct LiveCaptureFailure;
struct DropContext;
struct DropPost;

class CMainFrame : public wxAuiMDIParentFrame, public DocumentHost, public ToolBarHost {
 public:
  explicit CMainFrame(MainFrameSetup setup);
  ~CMainFrame() override;

  // A background save failed: "ids_savefilefail2" with the path.
  void OnSaveFailed(const std::filesystem::path& path);
  // What the save workers' jobs share; failures come back to OnSaveFailed.
  std::shared_ptr<const saving::SaveJobContext> SaveJobs() const { return saveJobs_; }
  // Where producers hand captures for background writing (any thread).
  saving::CaptureSaver* CaptureSaves() const { return captureSaves_.get(); }
  // Where the live windows' time-lapse pictures go.
  autocapture::CaptureOutlet* CaptureOutlet() const { return captureOutlet_.get(); }

  // Creates the window and everything in it; false when the frame cannot be made (the
  // window is then destroyed).
  bool LoadFrame();

  // The window placement and the docking layout in the profile.
  bool RestoreWindowPlacement();
  // Shows the frame at its stored placement, maximised without one.
  void ShowRestored();
  void SaveWindowLayout();
  // The frame starts closing: from now on only a customised main tool bar keeps a stored
  // state; then the window layout is saved.
  void OnClosingMainFrame();

  // Status bar.
  StatusLayout CurrentStatusLayout() const { return statusState_.Layout(); }
  void SetStatusLock(bool locked) { statusState_.SetLocked(locked); }
  CMFCStatusBarMoreClick* StatusBar() const { return statusBar_; }
  void SetStatusStateIcon(std::int32_t state);
  void SetStatusProgress(const wxString& text, std::int32_t show, std::int32_t position);
  // A private message as the message target delivers it; true when the frame handled it.
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // Panes.
  DockingHost& Docking() { return *docking_; }
  ui::CDockingManagerEx& DockManager() { return manager_; }
  ui::CMFCToolBarEx* MainToolBar() const { return toolBar_; }

  platform::HWND MessageHandle() const override;
  int HotKeyAtom(HotKey key) const { return hotKeyAtoms_[static_cast<int>(key)]; }
  const MenuResource& MainMenu() const { return mainMenu_; }
  bool CountObjectDisplay() const { return countObjectDisplay_; }
  const wxBitmapBundle& PauseImage() const { return pauseImage_; }
  const wxBitmapBundle& ResumeImage() const { return resumeImage_; }
  bool Astronomy() const { return setup_.astronomy; }
  // The engine's start record as the frame filled it (null before creation).
  const RavekInitParams* EngineRecord() const { return engineRecord_ ? &engineRecord_->Params() : nullptr; }

  // Help Contents: opens the help PDF when there is one; false when there is none.
  bool OpenHelpDocument(bool open);
  // Whether a help document was found when the frame was built.
  bool HelpAvailable() const { return helpAvailable_; }

  // Opening documents and the colour composite's result (DocumentOpener).
  DocumentOpener& Documents() { return documents_; }
  void OpenDocument(const wxString& path) { documents_.OpenDocument(path); }
  // Focus stacking of picture files (the folder browser's ED&F): the wizard, then the run.
  void RunEdfOverFiles(std::vector<std::filesystem::path> files);
  // The colour composite of picture files (the folder browser's Color Composite): each opens
  // in an image window, or its open window comes to the front; the channels follow the files'
  // selection numbers. False when a file is missing (told) or the composite did not open.
  bool ColourCompositeOverFiles(const std::vector<browse::CompositeFile>& files);
  view::ScopeView* OpenImageWindow(image::PackedDib image, const wxString& name, bool temporary, double resolution,
                                   bool announce) {
    return documents_.OpenImageWindow(std::move(image), name, temporary, resolution, announce);
  }
  bool OpenImageBlock(image::PackedDib image, const wxString& name) {
    return documents_.OpenImageBlock(std::move(image), name);
  }
  bool OpenCaptureWindow(image::PackedDib image, const wxString& name, std::int32_t first, std::int32_t second) {
    return documents_.OpenCaptureWindow(std::move(image), name, first, second);
  }
  bool OpenImageCopy(const image::PackedDib& image) { return documents_.OpenImageCopy(image); }
  int OnCompositeResult(CompositeResult& record, LPARAM mode) { return documents_.OnCompositeResult(record, mode); }
  bool IsCompositeLinked(const view::ScopeView* view) const { return documents_.IsCompositeLinked(view); }

  // Closes every document window but `except` (null: all), asking about unsaved work.
  void CloseAllChildren(wxWindow* except = nullptr);
  // Closes the windows of temporary images that have no file.
  void CloseTemporaryImages();
  // Closes every document window but the one `keep` names (message 1924); a value that
  // names no open document window closes nothing.
  void CloseOtherChildren(WPARAM keep);
  // The hot key's work on the active live frame.
  void OnHotKey(HotKey key);
  // Every window of the frame abandons a measurement being drawn (message 1144): when a
  // modal dialog opens over the frame (the views also close their tool windows) and, with
  // `keepToolWindows`, when the frame loses the activation.
  void OnCancelMode(bool keepToolWindows = false);

  // Creates a document window of `kind` (null when none can be made). With `refresh` the
  // window's status-bar layout message is posted to the frame.
  frames::CChildFrame* CreateChildFrame(frames::FrameKind kind, bool refresh) override;
  // The document-window makers (tests add their own kinds).
  frames::ChildFrameFactory& ChildFactory() { return childFactory_; }
  // DocumentHost and ToolBarHost: the frame as opening documents and the tool bar's
  // customisation see it.
  wxWindow& Window() override { return *this; }
  wxAuiMDIChildFrame* ActiveDocument() const override { return GetActiveChild(); }
  // The frame's own commands with their enable rules.
  const CommandTable& Commands() const { return commands_; }
  // The active live frame's state for the enable rules; nothing without one.
  LiveState LiveFrame() const;

  // Commands reach the active document window first, then the frame's table; a menu item
  // or tool button that nobody claims is disabled.
  bool ProcessEvent(wxEvent& event) override;
  // The client area is our own: its background, tab colours and button tips follow the style.
  wxAuiMDIClientWindow* OnCreateClient() override;
  // The client area's tab groups got new members: colours and tips.
  void RefreshTabGroups();
  // Brings the window to the user (another instance handed files over).
  void RaiseToUser();

  // Tool-bar combo boxes: the box of a command, or null when the bar has none (removed
  // by customisation). The zoom box shows `numerator`/`denominator` as a percentage.
  wxComboBox* ToolBarCombo(std::int32_t command) const;
  void ShowZoomPercent(std::uint64_t numerator, std::uint64_t denominator);
  // The zoom box's text entered or chosen: applied to the active image view.
  void ApplyZoomText(const wxString& text);
  // Tool-bar customisation (ToolBarCustomization).
  void ApplyToolBarOrder(const std::vector<std::uint32_t>& order) { toolBarCustomization_.ApplyOrder(order); }
  const std::vector<std::uint32_t>& DefaultToolBarOrder() const { return toolBarCustomization_.DefaultOrder(); }
  CMFCToolBarsCustomizeDialogEx* CustomizeDialog() const { return toolBarCustomization_.Dialog(); }
  std::unique_ptr<wxMenu> ToolBarOverflowMenu() { return toolBarCustomization_.OverflowMenu(); }
  void ToggleToolBarButton(std::uint32_t id) { toolBarCustomization_.ToggleButton(id); }
  // Keyboard shortcuts of the menu commands: the current ones and the menu's own. A change
  // is stored in the profile (only while it differs from the menu's own) and put on the menus.
  const ShortcutTable& Shortcuts() const { return shortcuts_; }
  const ShortcutTable& DefaultShortcuts() const { return defaultShortcuts_; }
  void SetShortcuts(const ShortcutTable& table);
  // Full-screen mode: the panes and bars go, the frame covers the monitor, a small
  // floating bar (Settings/FullScreenToolbar) offers the way back; leaving restores the
  // rectangle and the pane layout exactly.
  void EnterFullScreen();
  void LeaveFullScreen();
  bool InFullScreen() const { return fullScreen_.on; }
  wxFrame* FullScreenBar() const { return fullScreen_.bar; }
  // Files dropped on the frame or its status bar; false when none is opened.
  bool DropFiles(const wxArrayString& files);
  // View > Thumbnail: the thumbnail window of the open images, made when missing.
  frames::CChildFrame* ShowThumbnailWindow();
  // A compare window of two or four views of one size; null when none was made.
  frames::CChildFrame* OpenCompareWindow(const std::vector<view::ImageViewWindow*>& views);
  // An image or live window's Compare: the pictures of its size to pick from, then the
  // window. `choose` stands in for the dialog (true for OK); empty runs it.
  bool CanCompareActiveImage() const;
  // Batch Save of these images (the thumbnail window's selection).
  bool BatchSaveImages(const std::vector<view::ImageViewWindow*>& views);
  void CompareActiveImage(const std::function<bool(frames::CompareDialog&)>& choose = {});
  // The bars' right-click menu for `bar` (none in full-screen mode), and showing it.
  std::unique_ptr<wxMenu> BarsContextMenuFor(const wxWindow* bar) const;
  void ShowBarsContextMenu(wxWindow* bar);
  // A picture dropped on the frame opens in a new image window: its view, null when none
  // opened.
  view::ImageViewWindow* DropPicture(const wxImage& picture);

  // Rebuilds the menu bar's grid preset list (done whenever a menu opens).
  void FillPresetMenu();
  // The Custom popup: the user object types, for the active view or none.
  void FillObjectTypeMenu();
  // The "Report" submenu: the templates of the report folder, enabled for an image window.
  void FillReportTemplateMenu();
  // The custom-object items (commands 32000 on) of the active view, into `custom`.
  void FillObjectTypeItems(wxMenu& custom);
  // Opens the drop-down menu of the main tool bar's menu button `command`.
  void DropDownToolbarMenu(std::int32_t command);
  // The menu of one of the edition's menu buttons, its custom objects filled.
  std::unique_ptr<wxMenu> ToolButtonMenu(int resource);
  // The target box from the program's target list (after it changed), the current target
  // selected; a current target the list lost becomes none.
  void RefillTargetCombo();

 private:
  bool BuildMenuBar();
  bool BuildStatusBar();
  bool BuildToolBar();
  void BuildPanes();
  void StartEngine();
  void RegisterHotKeys();
  void BindCommands();

  void BuildStatusLayout();
  // A new current length unit: the status bar and every open image window's rulers follow.
  void CurrentUnitChanged();
  StatusSizing Sizing() const;
  bool LiveCameraHasTemperature() const;
  void OnStatusPaneMenu(int paneId, int x, int y);
  void OnShellMessage(shell::ShellMessageEvent& event);
  bool HandleOwnedMessage(shell::ShellMessageEvent& event);
  void OnJobResult(std::int32_t result, const wxString& detail);
  // A video asked for while a live or playback window is open: that window comes to the
  // front when it plays the same file, else a box names it as the one to close.
  void SayLiveSourceTaken(const wxString& path);
  void OnLiveCaptureFailure(const LiveCaptureFailure& failure);
  // What a live window asks of this frame.
  frames::LiveFrameHost LiveHost();
  void ShowPane(WPARAM pane);
  void OnTabRightDown(wxAuiNotebookEvent& event);
  void SplitActiveTab(int direction);
  void OnClose(wxCloseEvent& event);
  // Closing (main_frame_closing.cpp): the questions and the document windows with one save
  // answer, then (after the layout is stored) the save-all walk; false keeps the frame open.
  bool MayClose();
  bool SaveAllBeforeClosing();
  bool MayCloseAndSave();
  bool SaveAllModified();
  // A close that cannot be refused: what is still unsaved goes to a folder of its own.
  void KeepUnsavedImages();
  // Batch Save over every open view; false when something still needs saving.
  bool BatchSaveAll();
  bool CanBatchSaveAll() const;
  // The application's own commands (app_commands.cpp).
  void BindApplicationCommands();
  // Focus stacking of the open 24-bit images: the wizard, then the run (edf_command.cpp);
  // nothing with fewer than two such images.
  void RunEdfOverOpenImages();
  // Focus stacking of these views' images (24-bit, of one size: the thumbnail window's
  // choice), without the image page; nothing with fewer than two.
  void RunEdfOverViews(const std::vector<view::ImageViewWindow*>& views);
  // Live focus stacking over the active live window (live_edf_commands.cpp).
  void StartLiveEdf();
  void StopLiveEdf();
  bool LiveEdfRunning() const;
  void OnLiveEdfMessage(UINT message, WPARAM wParam);
  // Live stitching over the active live window (live_stitch_commands.cpp).
  void StartLiveStitch();
  void StopLiveStitch(bool keepResult);
  bool LiveStitchRunning() const;
  view::ImageViewWindow* LiveStitchView() const;
  void OnLiveStitchMessage(UINT message, WPARAM wParam);
  // The stitching panes: the match state's icon, the canvas size and the zoom.
  void ShowLiveStitchStatus();
  void BindMeasurementCommands();
  // The objective list editor and the objective calibrations (nose_commands.cpp).
  void BindNoseCommands();
  void OpenNoseEditor();
  bool NoseEditorOpen() const;
  void CloseNoseEditor();
  void ApplyEditedNoseList(settings::NoseList edited);
  void CalibrateCurrentObjective(std::size_t index);
  void NoseDeviceArrival();
  // The hidden service commands (service_commands.cpp).
  void BindServiceCommands();
  void RunDeveloperSettings();
  void ShowVendorRequest();
  void RunAdOffset();
  bool SpaceBarDown() const;
  int LiveCameraKind() const;
  capture::CameraObject* LiveLibraryCamera() const;
  void OnMenuOpen(wxMenuEvent& event);
  void OnBrowse(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  // Shows the context's camera list in the camera pane, enumerating the devices first
  // when `enumerate` is set.
  void RebuildCameraList(bool enumerate);
  // The camera pane when it exists, handed the program's settings (ConfigureCameraPane) at
  // the latest by this call: its groups are made right after the window first shows.
  camerapane::CameraPaneWindow* CameraPane() const;
  // The pane as it stands: its camera list needs no settings.
  camerapane::CameraPaneWindow* CameraPaneAsMade() const;
  void ConfigureCameraPane();
  void ConfigureCameraPaneWhenShown();
  // The live window's actions, when the active live frame is a window that offers them.
  frames::LiveFrameActions* LiveActions() const;
  wxWindow* LiveWindow() const;
  // Start/Stop Broadcast of the live window, and Open Broadcast into a new live window.
  void ToggleBroadcast();
  void OpenBroadcast();
  void OnOverlaySwitch(WPARAM value, LPARAM selector);
  // The bars (main_frame_bars.cpp).
  void BuildToolBarControls() override;
  void FillShortcutPage(CustomizeHost& host) override;
  void RefreshUnitAndMagnificationCombos();
  // The target box's item `index` becomes the current target ("NA" for the last), kept in
  // the profile for the naming of captures and the next start.
  void ChooseTarget(std::int32_t index);
  // The magnification table, the objective list or the current entry changed: refill the
  // box (or only reselect), take the entry's unit and tell the live window.
  void OnMagnificationsChanged(WPARAM refill, LPARAM lParam);
  // Connects the image database of the "Db" settings (the embedded SQLite driver).
  void ConnectImageDatabase();
  // View > Database's commands and the database window (made on first use).
  database::DbCommands& DatabaseCommands();
  std::shared_ptr<database::DbCommands> dbCommands_;
  // Makes the unit whose abbreviation is the current magnification's unit text current.
  void SelectMagnificationUnit();
  void FocusActiveChild();
  // The view of the active image, live or playback window (null without one).
  view::ImageViewWindow* ActiveImageView();
  void KeepKeyboardFocus();
  DropContext CurrentDropContext() const;
  void PostDrop(const DropPost& post);
  void BindBarHandlers();

  MainFrameSetup setup_;
  AppContext& context_;
  DocumentOpener documents_{*this, context_, setup_.astronomy};
  ToolBarCustomization toolBarCustomization_{*this, context_};
  bool helpAvailable_ = false;
  PaneFactory emptyPanes_;
  StatusLayoutState statusState_;
  std::array<int, 3> hotKeyAtoms_{};
  StitchStateIcon stitchIcon_;
  ProgressPane progress_;
  CMFCStatusBarMoreClick* statusBar_ = nullptr;
  ui::CMFCToolBarEx* toolBar_ = nullptr;
  bool countObjectDisplay_ = true;
  wxBitmapBundle smallIcon_;
  wxBitmapBundle pauseImage_, resumeImage_;
  MenuResource mainMenu_;
  CommandTable commands_;
  frames::ChildFrameFactory childFactory_;
  bool creatingChild_ = false;
  // Set while the frame goes: the document windows leaving then change no layout.
  bool destroying_ = false;
  bool cameraPaneConfigured_ = false;
  bool clipboardAsked_ = false, clipboardHasPicture_ = false;  // layout messages from the activations of a creation are ignored
  int eventDepth_ = 0;
  class FrameTimers;
  std::unique_ptr<FrameTimers> timers_;
  std::unique_ptr<ReenumerationTimers> reenumeration_;
  wxMenu* recentMenu_ = nullptr;
  ui::CDockingManagerEx manager_;
  std::unique_ptr<DockingHost> docking_;
  std::unique_ptr<shell::WindowMessageTarget> messageTarget_;
  std::unique_ptr<wxModalDialogHook> cancelModeHook_;
  // Input elsewhere while an object is being built in a view.
  std::unique_ptr<view::DrawingInputGuard> drawingGuard_;
  // Tab double clicks, wheel turns over dialog sliders, F8 to the live colour composite.
  std::unique_ptr<wxEventFilter> inputFilter_;
  std::unique_ptr<EngineStartRecord> engineRecord_;
  std::unique_ptr<LiveEdfSession> liveEdf_;
  std::uint32_t liveEdfWindows_ = 0;  // live focus-stacking windows opened, for their titles
  std::unique_ptr<LiveStitchSession> liveStitch_;
  std::uint32_t liveStitchWindows_ = 0;  // live stitching windows opened, for their titles
  std::shared_ptr<saving::SaveJobContext> saveJobs_;
  std::shared_ptr<saving::CaptureSaver> captureSaves_;
  // Where the live windows' time-lapse pictures go.
  std::shared_ptr<autocapture::CaptureOutlet> captureOutlet_;
  void SetUpSaving();
  wxRect normalRect_;  // the frame's rectangle when last neither maximised nor full screen
  wxString zoomText_;  // the last text shown in the zoom box
  bool barsMenuOpen_ = false;
  bool maximizeOnShow_ = false;
  // The last developer-settings choice; start-up does not tell the libraries.
  bool factoryModeDisabled_ = true;
  wxDialog* vendorRequest_ = nullptr;  // a child of the frame, kept for the run
  camerapane::CNoseDlg* noseEditor_ = nullptr;  // the open objective list editor
  ShortcutTable shortcuts_, defaultShortcuts_;
  FullScreenState fullScreen_;
};

// The count result pane's window of the context's main frame (microscope edition), or null.
wxWindow* CountResultPane(const AppContext& context);

// Creates, loads and returns the main frame (not shown); null when it cannot be made or
// the setup has no context.
CMainFrame* CreateMainFrame(MainFrameSetup setup);

}  // namespace lumavist::mainframe
