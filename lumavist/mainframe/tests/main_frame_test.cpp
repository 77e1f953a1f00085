// The main frame on a real display (run under Xvfb): panes per edition, status layouts
// switched by the layout messages, the layout kept across a restart, the engine start,
// and the status bar's mouse rules.
#include "mainframe/main_frame.h"
#include "main_frame_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <filesystem>
#include <fstream>
#include <thread>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/toolbar.h>
#include <wx/menu.h>
#include <wx/propgrid/propgrid.h>
#include <wx/modalhook.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "shell/command_ids.h"
#include "saving/view_save_as.h"
#include "mainframe/program_panes.h"
#include "modal_steps.h"
#include "toolkit_widgets.h"
#include "measure/panes/measure_panes.h"
#include "mainframe/status_bar.h"
#include "platform/message_sink.h"
#include "api/sources.h"
#include "hotplug/device_watcher.h"
#include "pixoran/pixoran.h"
#include "ravek/engine_start.h"
#include "ravek/ravek.h"
#include "context/app_context.h"
#include "settings/profile.h"
#include "shell_message.h"
#include "testsupport/temp_dir.h"
#include "testsupport/user_input.h"
#include "testsupport/wait.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/panes.h"
#include "ui/ui_text.h"
#include "ui/tool_bar.h"
#include "undo/undo_pane_window.h"

namespace lumavist::mainframe {
namespace {

constexpr const char* kProfileKey = "Software\\Varnoth\\FrameTest\\FrameTest";

class MainFrameWindow : public MainFrameFixture {
 protected:
  MainFrameWindow() : MainFrameFixture("mainframe-test", kProfileKey) {}
  void TearDown() override {
    CloseFrame();
    ravek_fini();
  }

  MainFrameSetup WindowSetup(bool astronomy) {
    MainFrameSetup s = FrameSetup(astronomy);
    s.cameraLibrary = "pelnora.dll";
    s.networkLibrary = "tarnelm.dll";
    s.startEngine = true;
    s.networkPriFlag = [this](std::uint32_t value, std::uint32_t mask) {
      priFlag_ = {value, mask};
      return value;
    };
    return s;
  }
  CMainFrame* Open(MainFrameSetup setup) { return OpenFrame(std::move(setup), wxSize(1200, 800)); }
  void CloseFrame() { MainFrameFixture::CloseFrame(true); }
  void Post(UINT message, WPARAM wParam, LPARAM lParam = 0) {
    ASSERT_TRUE(shell::PostShellMessage(frame_->MessageHandle(), message, wParam, lParam));
    Flush();
  }
  std::vector<int> StatusIds() const {
    std::vector<int> ids;
    for (const auto& p : frame_->StatusBar()->Panes()) ids.push_back(p.id);
    return ids;
  }
  bool Checked(int command) {
    wxUpdateUIEvent event(command);
    event.SetEventObject(frame_);
    frame_->ProcessWindowEvent(event);
    return event.GetSetChecked() && event.GetChecked();
  }
  wxAuiPaneInfo& ManagerPane(const wxString& name) { return frame_->DockManager().GetPane(name); }
  std::vector<int> GroupPages() {
    std::vector<int> ids;
    auto* notebook = frame_->Docking().GroupWindow(kPaneCamera);
    for (std::size_t i = 0; i < notebook->GetPageCount(); ++i) ids.push_back(notebook->GetPage(i)->GetId());
    return ids;
  }
  std::vector<int> StripButtons() {
    std::vector<int> ids;
    wxAuiToolBar* strip = frame_->Docking().Strip();
    for (std::size_t i = 0; i < strip->GetToolCount(); ++i) ids.push_back(strip->FindToolByIndex(i)->GetId());
    return ids;
  }

  std::pair<std::uint32_t, std::uint32_t> priFlag_{99, 99};
  ProgramPanes programPanes_;  // the program's own panes, for a test that sets it up
};

TEST_F(MainFrameWindow, MicroscopeFrameOnFirstStart) {
  auto setup = WindowSetup(false);
  setup.rtpOverRtsp = true;
  ASSERT_NE(nullptr, Open(std::move(setup)));
  EXPECT_EQ(frame_, context_.mainFrame);
  EXPECT_EQ("Lumavist", frame_->GetTitle());
  EXPECT_EQ(frame_->StatusBar(), frame_->GetStatusBar());
  EXPECT_EQ((std::vector<int>{122}), StatusIds());
  EXPECT_EQ("Lumavist", frame_->StatusBar()->PaneText(122));
  EXPECT_TRUE(frame_->StatusBar()->HasPaneIcon(122));
  EXPECT_EQ(10u, frame_->GetMenuBar()->GetMenuCount());
  EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>{1, 1}), priFlag_);

  // The left group with every tab, the camera tab active; the bottom panes on the strip.
  EXPECT_TRUE(ManagerPane("group407").IsShown());
  EXPECT_EQ((std::vector<int>{407, 421, 420, 520, 535}), GroupPages());
  auto* notebook = frame_->Docking().GroupWindow(kPaneCamera);
  EXPECT_EQ(kPaneCamera, notebook->GetPage(notebook->GetSelection())->GetId());
  EXPECT_EQ(frame_->Docking().Caption(kPaneCamera), ManagerPane("group407").caption);
  for (const char* name : {"pane541", "pane489", "pane505"}) EXPECT_FALSE(ManagerPane(name).IsShown()) << name;
  EXPECT_TRUE(ManagerPane("autohide").IsShown());
  EXPECT_EQ((std::vector<int>{541, 489, 505}), StripButtons());
  for (int command : {30235, 30987, 30988, 31451, 31453, 31671, 30860, 30859, 30989})
    EXPECT_TRUE(Checked(command)) << command;
  EXPECT_NE(nullptr, CountResultPane(context_));
  EXPECT_TRUE(frame_->CountObjectDisplay());

  // The strip's button slides a pane out and back.
  frame_->Docking().OnStripButton(kPaneHistogram);
  Flush();
  EXPECT_TRUE(ManagerPane("pane505").IsShown());
  frame_->Docking().OnStripButton(kPaneHistogram);
  Flush();
  EXPECT_FALSE(ManagerPane("pane505").IsShown());

  // Toggles: a tab leaves its group and comes back without becoming active.
  Command(30987);
  EXPECT_FALSE(Checked(30987));
  EXPECT_EQ((std::vector<int>{407, 420, 520, 535}), GroupPages());
  Command(30987);
  EXPECT_EQ((std::vector<int>{407, 421, 420, 520, 535}), GroupPages());
  EXPECT_EQ(kPaneCamera, notebook->GetPage(notebook->GetSelection())->GetId());
  Command(31671);  // an auto-hidden pane leaves the strip
  EXPECT_EQ((std::vector<int>{541, 505}), StripButtons());
}

TEST_F(MainFrameWindow, SavingUsesTheProgramsDialogAndReportsFailedBackgroundSaves) {
  context_.profile->WriteInt("Timestamp", "Txt", 1);
  context_.profile->WriteInt("Settings", "FitsStretch", 0);
  ASSERT_NE(nullptr, Open(WindowSetup(true)));
  // File > Save As of image windows opens the program's dialog.
  EXPECT_NE(dynamic_cast<saving::ViewSaveAsDialog*>(context_.view.saveAsDialog.get()), nullptr);
  EXPECT_NE(dynamic_cast<saving::ProgramImageWriter*>(context_.view.imageWriter.get()), nullptr);
  const std::shared_ptr<const saving::SaveJobContext> jobs = frame_->SaveJobs();
  ASSERT_NE(jobs, nullptr);
  EXPECT_TRUE(jobs->astronomy);
  EXPECT_TRUE(jobs->timestampFile);
  EXPECT_EQ(jobs->fitsStretch, 0);
  EXPECT_EQ(jobs->fits.model, &context_.capture.metadata);

  std::vector<ui::MessageBoxRequest> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return wxOK;
  });
  // A job whose folder is missing fails on a save worker; the box comes on this thread.
  saving::SaveJobData job;
  image::BitmapInfoHeader h;
  h.biWidth = 2;
  h.biHeight = 2;
  h.biBitCount = 24;
  job.picture = image::NewPackedDib(h);
  job.path = folder_.path() / "missing" / "a.png";
  ASSERT_TRUE(saving::QueueSaveJob(context_.capture.saveQueue,
                                   std::make_unique<saving::CaptureSaveJob>(std::move(job), jobs), 8));
  for (int i = 0; i < 400 && boxes.empty(); ++i) Flush();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.Find(wxString::FromUTF8((folder_.path() / "missing" / "a.png").string())), wxNOT_FOUND);
  EXPECT_EQ(boxes[0].style, wxOK | wxICON_EXCLAMATION);

  // A capture handed to the frame's saver is named in the automatic folder and written.
  context_.profile->WriteString("Autoastro", "Path", wxString::FromUTF8(folder_.path().string()));
  context_.settings.naming.prefix = "sky";
  context_.settings.naming.fileNameFormat = 6;
  context_.settings.imageExtension = "png";
  context_.settings.autoastro.subdir = 0;
  ASSERT_NE(frame_->CaptureSaves(), nullptr);
  saving::CaptureToSave capture;
  capture.picture = image::NewPackedDib(h);
  capture.sequence = 5;
  ASSERT_TRUE(frame_->CaptureSaves()->Queue(std::move(capture)));
  const std::filesystem::path written = folder_.path() / "sky0005.png";
  for (int i = 0; i < 400 && !std::filesystem::exists(written); ++i) Flush();
  EXPECT_TRUE(std::filesystem::exists(written));
  EXPECT_EQ(boxes.size(), 1u);
  // A time-lapse picture handed to the frame's outlet goes to the same workers, named by
  // the same saver: a picture without a sequence number and a trigger capture without one
  // take consecutive numbers of the one running counter.
  ASSERT_NE(frame_->CaptureOutlet(), nullptr);
  saving::CaptureToSave step;
  step.picture = image::NewPackedDib(h);
  step.sequence = 6;
  EXPECT_TRUE(frame_->CaptureOutlet()->SaveCapture(std::move(step)));
  for (int i = 0; i < 400 && !std::filesystem::exists(folder_.path() / "sky0006.png"); ++i) Flush();
  EXPECT_TRUE(std::filesystem::exists(folder_.path() / "sky0006.png"));
  saving::CaptureToSave counted;
  counted.picture = image::NewPackedDib(h);
  ASSERT_TRUE(frame_->CaptureOutlet()->SaveCapture(std::move(counted)));
  saving::CaptureToSave trigger;
  trigger.picture = image::NewPackedDib(h);
  ASSERT_TRUE(frame_->CaptureSaves()->Queue(std::move(trigger)));
  std::vector<std::filesystem::path> numbered;
  for (int i = 0; i < 400 && numbered.size() < 2; ++i) {
    Flush();
    numbered.clear();
    for (const auto& e : std::filesystem::directory_iterator(folder_.path()))
      if (e.path().extension() == ".png" && e.path().filename() != "sky0005.png" && e.path().filename() != "sky0006.png")
        numbered.push_back(e.path().filename());
  }
  std::sort(numbered.begin(), numbered.end());
  ASSERT_EQ(numbered.size(), 2u);
  EXPECT_EQ(numbered[0], "sky0001.png");
  EXPECT_EQ(numbered[1], "sky0002.png");
  for (int i = 0; i < 400 && frame_->CaptureOutlet()->Pending() != 0; ++i) Flush();
  EXPECT_EQ(frame_->CaptureOutlet()->Pending(), 0u);
  // The memory gate passes with an empty queue whatever the memory.
  EXPECT_TRUE(frame_->CaptureOutlet()->CanQueue(false));
  EXPECT_TRUE(frame_->CaptureOutlet()->CanQueue(true));
  context_.capture.saveQueue.Stop();
}

TEST_F(MainFrameWindow, AstronomyFrame) {
  context_.profile->WriteInt("CountResult", "Object", 0);
  auto setup = WindowSetup(true);
  setup.edition.titles["en"] = "Sky Watcher";
  ASSERT_NE(nullptr, Open(std::move(setup)));
  EXPECT_EQ("Sky Watcher", frame_->GetTitle());
  EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>{0, 1}), priFlag_);
  EXPECT_FALSE(frame_->CountObjectDisplay());
  EXPECT_EQ(9u, frame_->GetMenuBar()->GetMenuCount());
  EXPECT_EQ((std::vector<int>{407, 421, 420}), GroupPages());
  EXPECT_EQ((std::vector<int>{505}), StripButtons());
  EXPECT_EQ(nullptr, CountResultPane(context_));
  for (int command : {31671, 30860, 30859, 30989}) {
    Command(command);  // inert
    EXPECT_FALSE(Checked(command)) << command;
  }
  EXPECT_FALSE(ManagerPane("pane489").IsOk());
  // The astronomy tool bar loses its resume button; both images are kept.
  EXPECT_EQ(nullptr, frame_->MainToolBar()->FindTool(kCmdResume));
  EXPECT_NE(nullptr, frame_->MainToolBar()->FindTool(kCmdPause));
  EXPECT_TRUE(frame_->PauseImage().IsOk());
  EXPECT_TRUE(frame_->ResumeImage().IsOk());
}

TEST_F(MainFrameWindow, StatusLayoutsFollowTheLayoutMessages) {
  ASSERT_NE(nullptr, Open(WindowSetup(false)));
  Post(kMsgImageStatusLayout, 1);
  EXPECT_EQ((std::vector<int>{149, 154, 283, 152, 156, 179, 31259, 158}), StatusIds());
  EXPECT_EQ(8, frame_->StatusBar()->GetFieldsCount());
  EXPECT_TRUE(frame_->StatusBar()->HasPaneIcon(152));
  frame_->StatusBar()->SetPaneText(149, "first.png");
  Post(kMsgImageStatusLayout, 1);  // a second image window: nothing rebuilt
  EXPECT_EQ("first.png", frame_->StatusBar()->PaneText(149));

  Post(kMsgLiveStatusLayout, 1);
  EXPECT_EQ((std::vector<int>{140, 31263, 173, 147, 31262, 31259, 31260}), StatusIds());
  frame_->SetStatusProgress("12 s", 1, 40);
  ASSERT_NE(nullptr, frame_->StatusBar()->PaneProgress(31263));
  EXPECT_TRUE(frame_->StatusBar()->PaneProgress(31263)->on);
  EXPECT_EQ("12 s", frame_->StatusBar()->PaneText(31263));
  frame_->StatusBar()->SetPaneText(140, "Live");
  Post(kMsgLiveStatusLayout, 1);
  EXPECT_EQ("Live", frame_->StatusBar()->PaneText(140));
  Post(kMsgLiveStatusLayout, 2);  // rebuilt: the live layout empties its texts
  EXPECT_EQ("", frame_->StatusBar()->PaneText(140));

  Post(kMsgBrowseStatusLayout, 1);
  EXPECT_EQ((std::vector<int>{141, 144, 142}), StatusIds());
  frame_->SetStatusProgress("x", 1, 1);  // not the live layout: nothing
  EXPECT_EQ(nullptr, frame_->StatusBar()->PaneProgress(31263));
  Post(kMsgThumbnailStatusLayout, 1);
  EXPECT_EQ((std::vector<int>{169}), StatusIds());
  Post(kMsgStitchStatusLayout, 1);
  EXPECT_EQ((std::vector<int>{154, 151, 152}), StatusIds());
  frame_->SetStatusStateIcon(1);
  EXPECT_TRUE(frame_->StatusBar()->HasPaneIcon(151));
  frame_->SetStatusStateIcon(0);
  EXPECT_FALSE(frame_->StatusBar()->HasPaneIcon(151));
  EXPECT_EQ("", frame_->StatusBar()->PaneText(151));
  frame_->SetStatusStateIcon(1);
  EXPECT_TRUE(frame_->StatusBar()->HasPaneIcon(151));
  Post(kMsgEdfStatusLayout, 1);
  EXPECT_EQ((std::vector<int>{154, 152}), StatusIds());
  Post(kMsgCompareStatusLayout, 1);
  EXPECT_EQ((std::vector<int>{152, 154}), StatusIds());
  Post(kMsgDatabaseStatusLayout, 1);
  EXPECT_EQ((std::vector<int>{566, 563}), StatusIds());

  frame_->SetStatusLock(true);
  Post(kMsgImageStatusLayout, 1);
  EXPECT_EQ((std::vector<int>{566, 563}), StatusIds());
  frame_->SetStatusLock(false);
  Post(shell::kMsgChildClosed, 0);  // no child left: the idle pane returns
  EXPECT_EQ((std::vector<int>{122}), StatusIds());
  EXPECT_EQ("Lumavist", frame_->StatusBar()->PaneText(122));
}

TEST_F(MainFrameWindow, StatusBarMouse) {
  ASSERT_NE(nullptr, Open(WindowSetup(false)));
  Post(kMsgImageStatusLayout, 1);
  CMFCStatusBarMoreClick* bar = frame_->StatusBar();
  wxRect rect;
  ASSERT_TRUE(bar->GetFieldRect(bar->PaneIndex(149), rect));
  EXPECT_EQ(149, bar->PaneIdAt(rect.GetPosition() + wxSize(3, 3)));

  int properties = 0;
  frame_->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++properties; }, 31190);
  wxMouseEvent dclick(wxEVT_LEFT_DCLICK);
  dclick.SetPosition(rect.GetPosition() + wxSize(3, 3));
  bar->ProcessWindowEvent(dclick);
  Flush();
  EXPECT_EQ(1, properties);

  // A right-click goes to the owner as 1324 with the pane and the point.
  platform::MessageQueue queue;
  std::vector<std::tuple<UINT, WPARAM, LPARAM>> received;
  platform::HWND owner = queue.Register([&](UINT m, WPARAM w, LPARAM l) { received.emplace_back(m, w, l); });
  bar->SetOwnerTarget(owner);
  wxMouseEvent up(wxEVT_RIGHT_UP);
  up.SetPosition(rect.GetPosition() + wxSize(5, 2));
  bar->ProcessWindowEvent(up);
  up.SetPosition(wxPoint(-20, -20));  // outside every pane: nothing
  bar->ProcessWindowEvent(up);
  queue.Pump();
  ASSERT_EQ(1u, received.size());
  EXPECT_EQ(kMsgStatusPaneMenu, std::get<0>(received[0]));
  EXPECT_EQ(149u, std::get<1>(received[0]));
  EXPECT_EQ(PackPanePoint(rect.x + 5, rect.y + 2), std::get<2>(received[0]));
  queue.Unregister(owner);
}

TEST_F(MainFrameWindow, LayoutSurvivesARestart) {
  ASSERT_NE(nullptr, Open(WindowSetup(false)));
  Command(30987);                                        // folders hidden
  frame_->Docking().State().SetAutoHide(kPaneHistogram, false);  // histogram pinned open
  frame_->Docking().Apply();
  frame_->Docking().GroupWindow(kPaneCamera)->SetSelection(1);  // undo/redo tab active
  Command(31671);                                        // count pane gone
  Flush();
  const DockState before = frame_->Docking().State();
  frame_->SetSize(wxRect(40, 30, 1000, 700));
  Flush();
  CloseFrame();
  EXPECT_FALSE(context_.profile->GetString(kLayoutSection, kLayoutPerspective).empty());

  ASSERT_NE(nullptr, Open(WindowSetup(false)));
  EXPECT_EQ(before, frame_->Docking().State());
  EXPECT_EQ((std::vector<int>{407, 420, 520, 535}), GroupPages());
  auto* notebook = frame_->Docking().GroupWindow(kPaneCamera);
  EXPECT_EQ(kPaneUndoRedo, notebook->GetPage(notebook->GetSelection())->GetId());
  EXPECT_TRUE(ManagerPane("pane505").IsShown());
  EXPECT_EQ((std::vector<int>{541}), StripButtons());
  EXPECT_FALSE(Checked(30987));
  EXPECT_FALSE(Checked(31671));
  EXPECT_TRUE(Checked(31451));

  // The window comes back where it was.
  ASSERT_TRUE(frame_->RestoreWindowPlacement());
  Flush();
  EXPECT_EQ(wxSize(1000, 700), frame_->GetSize());
}

// The Undo pane (its list and the theme's tool pictures) is not made at the start, where its
// tab is hidden; picked through the X server, the tab shows it whole, each picture on the screen.
TEST_F(MainFrameWindow, TheUndoPaneIsMadeWithItsToolPicturesWhenItsTabIsFirstPicked) {
  programPanes_.histories = &context_.undo;
  auto setup = WindowSetup(false);
  setup.paneFactory = &programPanes_;
  ASSERT_NE(nullptr, Open(std::move(setup)));
  ui::CTabbedPaneEx* notebook = frame_->Docking().GroupWindow(kPaneCamera);
  ASSERT_EQ(kPaneCamera, notebook->GetPage(notebook->GetSelection())->GetId());
  auto* dock = dynamic_cast<ui::CLazyDockablePane*>(frame_->Docking().PaneWindow(kPaneUndoRedo));
  ASSERT_NE(nullptr, dock);
  EXPECT_FALSE(dock->IsContentBuilt());

  wxAuiTabCtrl* tabs = nullptr;
  int index = -1;
  ASSERT_TRUE(notebook->FindTab(dock, &tabs, &index));
  const wxRect tab = tabs->GetPage(static_cast<std::size_t>(index)).rect;
  wxUIActionSimulator input;
  input.MouseMove(tabs->ClientToScreen(wxPoint(tab.x + tab.width / 2, tab.y + tab.height / 2)));
  input.MouseClick();
  undo::UndoPaneWindow* pane = nullptr;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    Flush();
    pane = dynamic_cast<undo::UndoPaneWindow*>(dock->IsContentBuilt() ? dock->Content() : nullptr);
    return notebook->GetPage(notebook->GetSelection()) == dock && pane && pane->IsShownOnScreen();
  })) << "the Undo tab was not picked";

  // Every tool's picture drawn: on the screen, its square holds more than the bar's colour.
  wxToolBar* tools = pane->Tools();
  for (const int id : {undo::kCmdUndoBackward, undo::kCmdUndoForward, undo::kCmdUndoOpenCopy, undo::kCmdUndoRemove}) {
    const wxToolBarToolBase* tool = tools->FindById(id);
    ASSERT_NE(nullptr, tool) << id;
    const wxImage picture = tool->GetNormalBitmap().ConvertToImage();
    ASSERT_TRUE(picture.IsOk()) << id;
    bool inked = false;
    for (int y = 0; y < picture.GetHeight() && !inked; ++y)
      for (int x = 0; x < picture.GetWidth() && !inked; ++x) inked = !picture.HasAlpha() || picture.GetAlpha(x, y) > 128;
    EXPECT_TRUE(inked) << "tool " << id << " has a clear picture";
  }
  const wxRect bar = tools->GetScreenRect();
  bool drawn = false;
  testsupport::WaitUntil([&] {
    Flush();
    wxBitmap shot(bar.GetSize());
    {
      wxMemoryDC memory(shot);
      wxScreenDC screen;
      memory.Blit(0, 0, bar.width, bar.height, &screen, bar.x, bar.y);
    }
    // The first tool (its picture greyed: nothing to go back to) sits in the bar's left part,
    // which the clear picture would leave in the bar's colour.
    const wxImage seen = shot.ConvertToImage();
    const int r0 = seen.GetRed(1, 1), g0 = seen.GetGreen(1, 1), b0 = seen.GetBlue(1, 1);
    int inked = 0;
    for (int y = 0; y < seen.GetHeight(); ++y)
      for (int x = 0; x < std::min(seen.GetWidth(), 40); ++x)
        if (std::abs(seen.GetRed(x, y) - r0) + std::abs(seen.GetGreen(x, y) - g0) + std::abs(seen.GetBlue(x, y) - b0) > 60)
          ++inked;
    return (drawn = inked >= 6);
  }, std::chrono::milliseconds(5000));
  EXPECT_TRUE(drawn) << "no tool picture on the screen";
}

// The measurement panes and the Undo pane hidden at start are made when first shown: the
// Measurement Sheet, kept pinned but closed, is shown whole through View > Measurement Sheet
// picked with the mouse; after a restart the stored layout shows it whole from the first
// paint, while the tabs behind the Camera pane still wait.
TEST_F(MainFrameWindow, HiddenPanesAreMadeWhenFirstShownAndAStoredLayoutShowsThemWhole) {
  programPanes_.histories = &context_.undo;
  programPanes_.measurement = &context_.measure.session;
  programPanes_.measureState = &context_.measure;
  auto setup = [this] {
    auto s = WindowSetup(false);
    s.paneFactory = &programPanes_;
    return s;
  };
  ASSERT_NE(nullptr, Open(setup()));
  // The frame's own at each call: the restart below makes a new one.
  const auto dock = [this](int id) {
    return dynamic_cast<ui::CLazyDockablePane*>(frame_->Docking().PaneWindow(id));
  };
  DockingHost& docking = frame_->Docking();
  for (int id : {kPaneUndoRedo, kPaneMeasurementSheet, kPaneLayer, kPaneProperty}) {
    ASSERT_NE(nullptr, dock(id)) << id;
    EXPECT_FALSE(dock(id)->IsContentBuilt()) << "pane " << id << " was made at the start";
  }
  docking.State().SetAutoHide(kPaneMeasurementSheet, false);
  docking.State().Hide(kPaneMeasurementSheet);
  docking.Apply();
  Flush();
  EXPECT_FALSE(dock(kPaneMeasurementSheet)->IsContentBuilt());

  const auto pump = [](const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return testsupport::WaitUntil([&] {
      Flush();
      return done();
    }, limit);
  };
  ASSERT_TRUE(ChooseMenu(frame_, {"View", "Measurement Sheet"}, pump));
  // Whole: the sheet with its tools and list fills the pane on the screen.
  const auto whole = [&] {
    ui::CLazyDockablePane* pane = dock(kPaneMeasurementSheet);
    auto* sheet = Within<measure::MeasurementPane>(pane);
    if (!sheet || !sheet->IsShownOnScreen() || sheet->GetSize() != pane->GetClientSize()) return false;
    return std::all_of(sheet->GetChildren().begin(), sheet->GetChildren().end(), [](const wxWindow* part) {
      return part->IsShownOnScreen() && part->GetSize().x > 0 && part->GetSize().y > 0;
    }) && sheet->GetChildren().size() >= 2;
  };
  ASSERT_TRUE(pump(whole, std::chrono::seconds(10))) << "the sheet did not show whole";
  EXPECT_TRUE(Checked(30860));
  EXPECT_FALSE(dock(kPaneLayer)->IsContentBuilt());
  // The dark style's group colour, given before the property grid is made, reaches it.
  programPanes_.SetMeasurementPaneColors(*wxWHITE, *wxBLACK, 0x00404040u);
  ASSERT_NE(nullptr, programPanes_.PropertyPane());
  const auto* grid = Within<wxPropertyGrid>(dock(kPaneProperty));
  ASSERT_NE(nullptr, grid);
  EXPECT_EQ(wxColour(0x40, 0x40, 0x40), grid->GetCaptionBackgroundColour());
  CloseFrame();

  // Made before the window first shows, not after its first paint.
  frame_ = CreateMainFrame(setup());
  ASSERT_NE(nullptr, frame_);
  EXPECT_TRUE(dock(kPaneMeasurementSheet)->IsContentBuilt());
  for (int id : {kPaneUndoRedo, kPaneLayer, kPaneProperty})
    EXPECT_FALSE(dock(id)->IsContentBuilt()) << "pane " << id << " behind the Camera tab was made";
  frame_->SetSize(wxSize(1200, 800));
  frame_->Show();
  ASSERT_TRUE(pump(whole, std::chrono::seconds(10))) << "the restored sheet did not show whole";
  EXPECT_NE(nullptr, programPanes_.MeasurementPane());
}

TEST_F(MainFrameWindow, ABadStoredLayoutGivesTheDefaults) {
  context_.profile->WriteString(kLayoutSection, kLayoutDocking, "{garbage");
  context_.profile->WriteString(kLayoutSection, kLayoutPerspective, "layout2|nonsense");
  context_.profile->WriteString(kLayoutSection, "Placement", "1 2 3");
  ASSERT_NE(nullptr, Open(WindowSetup(true)));
  EXPECT_EQ((std::vector<int>{407, 421, 420}), GroupPages());
  EXPECT_EQ((std::vector<int>{505}), StripButtons());
  EXPECT_FALSE(frame_->RestoreWindowPlacement());
}

TEST_F(MainFrameWindow, EngineStartsWithTheFrameWindow) {
  auto setup = WindowSetup(false);
  setup.edition.oem.dorvil = 0x55;
  ASSERT_NE(nullptr, Open(std::move(setup)));
  const auto start = ravek::CurrentStart();
  ASSERT_TRUE(start);
  EXPECT_EQ(frame_->MessageHandle(), start->mainWindow);
  EXPECT_EQ(u"Varnoth", start->company);
  EXPECT_EQ(u"pelnora.dll", start->cameraLibrary);
  EXPECT_EQ(0x55u, start->dorvil);
  EXPECT_EQ(nullptr, start->demosaic);  // no service switch, no demosaic library
  EXPECT_NE(nullptr, start->frameReady);

  // The engine's device-list message reaches the frame's message target.
  int deviceMessages = 0;
  frame_->Bind(shell::EVT_SHELL_MESSAGE, [&](shell::ShellMessageEvent& e) {
    if (e.Message() == 1164) ++deviceMessages;
    e.Skip();
  });
  EXPECT_TRUE(ravek::PostDeviceListChanged());
  Flush();
  EXPECT_EQ(1, deviceMessages);
}

// The developer settings (Ctrl+Alt+Shift+S while the space bar is held) reach the capture
// engine and the image-processing library: factory mode, the frame-rate value and the
// library's accelerated kernels, besides the network library's flag.
TEST_F(MainFrameWindow, DeveloperSettingsReachTheEngineAndTheProcessingLibrary) {
  auto setup = WindowSetup(false);
  setup.spaceBarDown = [] { return true; };
  ASSERT_NE(nullptr, Open(std::move(setup)));
  ASSERT_EQ(100u, ravek_get_framerate());
  ASSERT_EQ(1, quex_get_ipp());
  ASSERT_FALSE(ravek::FactoryMode());
  struct Hook final : wxModalDialogHook {
    int shown = 0;
    int Enter(wxDialog* dialog) override {
      if (dialog->GetTitle() != "Secret") return wxID_CANCEL;
      ++shown;
      auto* rate = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(1041));
      auto* processing = dynamic_cast<wxCheckBox*>(dialog->FindWindow(1172));
      auto* enable = dynamic_cast<wxRadioButton*>(dialog->FindWindow(1207));
      if (!rate || !processing || !enable || rate->GetValue() != "100" || !processing->GetValue()) return wxID_CANCEL;
      rate->ChangeValue("250");
      processing->SetValue(false);
      enable->SetValue(true);
      return wxID_OK;
    }
    void Exit(wxDialog*) override {}
  } hook;
  hook.Register();
  testsupport::PressKeyOver(*frame_->GetNotebook(), 'S', wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT);
  for (int i = 0; i < 10 && hook.shown == 0; ++i) Flush();
  hook.Unregister();
  EXPECT_EQ(hook.shown, 1);
  EXPECT_EQ(250u, ravek_get_framerate());
  EXPECT_EQ(0, quex_get_ipp());
  EXPECT_TRUE(ravek::FactoryMode());
  EXPECT_EQ(priFlag_, (std::pair<std::uint32_t, std::uint32_t>{0x20, 0x20}));
  ravek_set_framerate(100);
  quex_set_ipp(1);
  ravek_factorymode(0);
}

// Device events a test fires by hand, standing for udev under the engine.
struct HandDeviceEvents final : ravek::DeviceEvents {
  static inline std::mutex mutex;
  static inline Callback fire;
  bool Start(Callback callback) override {
    std::lock_guard lock(mutex);
    fire = std::move(callback);
    return true;
  }
  void Stop() override {
    std::lock_guard lock(mutex);
    fire = nullptr;
  }
  static void Plug(std::uint32_t code) {
    std::lock_guard lock(mutex);
    if (fire) fire(code);
  }
};

// The engine is the one watch on devices: one plug is one engine message, which runs the
// frame's re-enumeration timers once: three passes (after 300, 600 and 1200 ms), each
// rebuilding the camera list once, and nothing more.
TEST_F(MainFrameWindow, OnePlugIsOneReenumeration) {
  ravek::SetDeviceEventsFactory([]() -> std::unique_ptr<ravek::DeviceEvents> { return std::make_unique<HandDeviceEvents>(); });
  ASSERT_NE(nullptr, Open(WindowSetup(false)));
  std::vector<WPARAM> deviceMessages;
  int rebuilds = 0;
  frame_->Bind(shell::EVT_SHELL_MESSAGE, [&](shell::ShellMessageEvent& e) {
    if (e.Message() == 1164) deviceMessages.push_back(e.WParam());
    if (e.Message() == shell::kMsgRebuildCameraList) ++rebuilds;
    e.Skip();
  });
  HandDeviceEvents::Plug(0x8004);  // a camera pulled out
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  while (std::chrono::steady_clock::now() < until) Flush();
  ravek_fini();
  ravek::SetDeviceEventsFactory(nullptr);
  EXPECT_EQ((std::vector<WPARAM>{0x8004, 1164, 1165, 1166}), deviceMessages);
  EXPECT_EQ(3, rebuilds);
}

TEST_F(MainFrameWindow, WaitDialogRunsOnTheInterfaceThread) {
  auto setup = WindowSetup(true);
  std::atomic<bool> onMain{false};
  std::atomic<int> duration{0};
  setup.hooks.waitDialog = [&](std::int32_t ms, std::uint32_t) {
    onMain = wxIsMainThread();
    duration = ms;
  };
  ASSERT_NE(nullptr, Open(std::move(setup)));
  std::atomic<bool> returned{false};
  std::thread engine([&] {
    ravek::CallWaitDialog(1500);
    returned = true;
  });
  for (int i = 0; i < 200 && !returned; ++i) Flush();
  engine.join();
  EXPECT_TRUE(returned.load());
  EXPECT_TRUE(onMain.load());
  EXPECT_EQ(1500, duration.load());
}

TEST_F(MainFrameWindow, MenuWithoutHelpFileAndWithHelpFile) {
  ASSERT_NE(nullptr, Open(WindowSetup(false)));
  EXPECT_FALSE(frame_->HelpAvailable());
  wxMenuBar* bar = frame_->GetMenuBar();
  EXPECT_EQ("About", wxMenuItem::GetLabelText(bar->GetMenuLabel(bar->GetMenuCount() - 1)));
  EXPECT_EQ(wxNOT_FOUND, bar->FindMenuItem("About", "Help Contents"));
  EXPECT_NE(nullptr, bar->FindItem(wxID_ABOUT));
  EXPECT_EQ(nullptr, bar->FindItem(wxID_HELP_CONTENTS));
  CloseFrame();

  std::filesystem::create_directories(folder_.path() / "help");
  { std::ofstream(folder_.path() / "help" / "en.pdf") << "%PDF-1.4"; }
  ASSERT_NE(nullptr, Open(WindowSetup(false)));
  EXPECT_TRUE(frame_->HelpAvailable());
  EXPECT_NE(nullptr, frame_->GetMenuBar()->FindItem(wxID_HELP_CONTENTS));
}

// Every item of a menu tree, with its wx id.
void CollectItems(wxMenu* menu, std::vector<int>& ids) {
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    if (item->IsSubMenu()) CollectItems(item->GetSubMenu(), ids);
    else ids.push_back(item->GetId());
  }
}

TEST_F(MainFrameWindow, EveryMenuItemAndButtonIsHandledOrDisabled) {
  for (bool astronomy : {false, true}) {
    ASSERT_NE(nullptr, Open(WindowSetup(astronomy)));
    std::vector<int> ids;
    wxMenuBar* bar = frame_->GetMenuBar();
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) CollectItems(bar->GetMenu(i), ids);
    ui::CMFCToolBarEx* tools = frame_->MainToolBar();
    for (size_t i = 0; i < tools->GetToolCount(); ++i) {
      wxAuiToolBarItem* tool = tools->FindToolByIndex(static_cast<int>(i));
      if (tool->GetKind() != wxITEM_SEPARATOR && !tool->GetWindow() && tool->GetId() > 0)
        ids.push_back(tool->GetId());
    }
    ASSERT_GT(ids.size(), 40u);
    int enabled = 0;
    for (int id : ids) {
      wxUpdateUIEvent event(id);
      event.SetEventObject(frame_);
      frame_->ProcessWindowEvent(event);
      // Every item gets a state: nobody leaves an item as it happens to be.
      EXPECT_TRUE(event.GetSetEnabled()) << id;
      if (!event.GetEnabled()) continue;
      ++enabled;
      EXPECT_TRUE(frame_->Commands().Claims(id)) << "enabled but nobody handles " << id << " astronomy " << astronomy;
    }
    EXPECT_GT(enabled, 5);
    // The windows' own updates are not commands: after idle time the frame and its
    // panes still take input.
    frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    Flush();
    EXPECT_TRUE(frame_->IsEnabled());
    EXPECT_TRUE(frame_->GetNotebook()->IsEnabled());
    EXPECT_TRUE(frame_->Docking().GroupWindow(kPaneCamera)->IsEnabled());
    EXPECT_TRUE(frame_->MainToolBar()->IsEnabled());
    // The menu itself, after the update pass a menu opening runs.
    bar->GetMenu(0)->UpdateUI(frame_);
    EXPECT_TRUE(bar->IsEnabled(wxID_OPEN));
    EXPECT_TRUE(bar->IsEnabled(wxID_EXIT));
    EXPECT_FALSE(bar->IsEnabled(wxID_SAVE));         // saving belongs to a document window
    // A playback window opens videos while no live window is open.
    if (bar->FindItem(kCmdOpenVideo)) {
      EXPECT_TRUE(bar->IsEnabled(kCmdOpenVideo));
    }
    CloseFrame();
  }
}

TEST_F(MainFrameWindow, OpeningPathsMakesWindowsThroughTheRule) {
  ASSERT_NE(nullptr, Open(WindowSetup(false)));
  std::vector<ui::MessageBoxRequest> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return wxOK;
  });
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  const std::filesystem::path png = folder_.path() / "small.png";
  wxImage image(8, 6);
  image.SetRGB(wxRect(0, 0, 8, 6), 200, 30, 10);
  ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(png.string()), wxBITMAP_TYPE_PNG));
  std::filesystem::create_symlink(png, folder_.path() / "link.png");
  std::ofstream(folder_.path() / "clip.SER") << "not really";

  frame_->OpenDocument(wxString::FromUTF8(png.string()));
  Flush();
  ASSERT_EQ(context_.view.views.All().size(), 1u);
  ASSERT_NE(frame_->GetActiveChild(), nullptr);
  EXPECT_EQ(frame_->GetActiveChild()->GetTitle(), "small.png");
  EXPECT_EQ(frame_->CurrentStatusLayout(), StatusLayout::Image);  // the window posted its layout

  // Through a link, and by a path in another form: the open window comes forward.
  frame_->OpenDocument(wxString::FromUTF8((folder_.path() / "link.png").string()));
  frame_->OpenDocument(wxString::FromUTF8((folder_.path() / "." / "small.png").string()));
  Flush();
  EXPECT_EQ(context_.view.views.All().size(), 1u);
  EXPECT_EQ(frame_->GetNotebook()->GetPageCount(), 1u);

  // A missing file: the box names it, nothing opens.
  const wxString missing = wxString::FromUTF8((folder_.path() / "gone.png").string());
  frame_->OpenDocument(missing);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.EndsWith("\n" + missing));
  EXPECT_TRUE(boxes[0].style & wxICON_INFORMATION);

  // A SER file (the extension in capitals) goes to a SER window, which refuses a file
  // that is no sequence with its own box and closes.
  frame_->OpenDocument(wxString::FromUTF8((folder_.path() / "clip.SER").string()));
  Flush();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, ui::UiText("ids_errorfile"));
  EXPECT_TRUE(boxes[1].style & wxICON_EXCLAMATION);
  EXPECT_EQ(frame_->GetNotebook()->GetPageCount(), 1u);
  boxes.erase(boxes.begin() + 1);

  // The same path handed over as message 1125 with an owned copy.
  ASSERT_TRUE(shell::PostOwnedMessage(frame_->MessageHandle(), shell::kMsgOpenFile, 0,
                                      std::make_unique<shell::ValuePayload<wxString>>(missing)));
  Flush();
  EXPECT_EQ(boxes.size(), 2u);

  // The job result box follows its table; results of 0 and above show none.
  ASSERT_TRUE(shell::PostShellMessage(frame_->MessageHandle(), shell::kMsgJobResult, static_cast<WPARAM>(-4), 0));
  Flush();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].text, ui::UiText("ids_actioncanceld"));
  ASSERT_TRUE(shell::PostShellMessage(frame_->MessageHandle(), shell::kMsgJobResult, 3, 0));
  Flush();
  EXPECT_EQ(boxes.size(), 3u);

}

}  // namespace
}  // namespace lumavist::mainframe
