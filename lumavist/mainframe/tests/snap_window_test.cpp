// A picture taken from the live window opens in an image window the main frame tracks: the
// new window is the active child, with the image tools and the temporary-image commands,
// and it stays so when the user goes back to it from the live window. The status bar
// follows the active window, F8 captures, and F8 feeds an open live colour composite
// instead. Runs the capture engine on its simulated camera under Xvfb.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include <wx/app.h>
#include <wx/aui/tabmdi.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include "camerapane/camera_pane_window.h"
#include "capture/capture_engine.h"
#include "context/app_context.h"
#include "compose/colour_composite_dialog.h"
#include "count/manual_count_window.h"
#include "image/clipboard_image.h"
#include "image/packed_dib.h"
#include "engine_frame_fixture.h"
#include "measure/measurement_blob.h"
#include "measure/point.h"
#include "quessel/quessel.h"
#include "frames/child_frame.h"
#include "frames/thumbnail_frame.h"
#include "frames/compare_frame.h"
#include "frames/video_frame.h"
#include "shell/command_ids.h"
#include "view/zoom.h"
#include "mainframe/command_rules.h"
#include "mainframe/main_frame.h"
#include "mainframe/program_panes.h"
#include "mainframe/status_bar.h"
#include "settings/profile.h"
#include "shell/shell_message.h"
#include "sim/sim_uvc.h"
#include "testsupport/private_display.h"
#include "testsupport/temp_dir.h"
#include "testsupport/user_input.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"
#include "window_answerers.h"

namespace lumavist::mainframe {
namespace {

using namespace std::chrono_literals;

// Tool-bar groups of measuring tools that are built: enabled while an image window is the
// active child (a live window takes measurements too, so they do not tell the two apart).
constexpr std::int32_t kImageToolGroups[] = {30927, 30854};

// The thumbnail window among the frame's documents; null when none is open.
frames::ThumbnailView* ThumbnailsOf(CMainFrame* frame);

class SnapWindow : public EngineFrameTest {
 protected:
  SnapWindow() : EngineFrameTest("snap_window_test") {}

  void SetUp() override {
    SetUpEngine("SnapWindowTest");
    MakeFrame(nullptr);
  }
  void TearDown() override {
    DestroyFrame();
    ravek::sim::DetachAll();
    EngineTest::TearDown();
  }
  void MakeFrame(PaneFactory* panes) { EngineFrameTest::MakeFrame(panes, wxSize(1000, 760)); }
  bool Enabled(int command) {
    wxUpdateUIEvent event(command);
    event.SetEventObject(frame_);
    frame_->ProcessWindowEvent(event);
    return event.GetSetEnabled() && event.GetEnabled();
  }

  // Opens the simulated camera as a double-click in the camera pane does, and waits for it
  // to stream.
  frames::CVideoFrame* OpenCamera(ravek::sim::SimUvcConfig c) {
    c.name = "Sim Camera";
    if (c.sizes.size() == 3 && c.sizes[0].width == 640) c.sizes = {{64, 48}, {96, 64}};
    const std::string id = ravek::sim::Attach(c);
    CameraListEntry entry{wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, 0, 0};
    shell::PostOwnedMessage(frame_->MessageHandle(), shell::kMsgCreateLiveWindow, 0,
                            std::make_unique<shell::ValuePayload<CameraListEntry>>(entry));
    EXPECT_TRUE(PumpFor([&] { return Live() && Live()->FramesAnnounced() >= 3; }));
    return Live();
  }
  // Snap, sent to the live window as the camera pane's button sends it.
  void Snap(frames::CVideoFrame* live) {
    wxCommandEvent event(wxEVT_MENU, frames::kCmdCaptureImage);
    live->GetEventHandler()->AddPendingEvent(event);
  }
  // The image window that is the active child, or null.
  frames::CImageFrame* ActiveImage() const { return dynamic_cast<frames::CImageFrame*>(frame_->GetActiveChild()); }
  std::size_t Pages() const { return frame_->GetClientWindow()->GetPageCount(); }
  // Brings a document window to the front as a click on its tab does.
  void ShowTab(wxWindow* child) {
    wxAuiNotebook* notebook = frame_->GetNotebook();
    notebook->SetSelection(static_cast<std::size_t>(notebook->GetPageIndex(child)));
    ASSERT_TRUE(PumpFor([&] { return frame_->GetActiveChild() == child; }));
    Pump();
  }
  CMFCStatusBarMoreClick* Bar() const { return dynamic_cast<CMFCStatusBarMoreClick*>(frame_->GetStatusBar()); }
  void PressKey(wxWindow* over, int key) {
    testsupport::PressKeyOver(*over, key);
    Pump();
  }
  // Two points drawn on the live picture, as the point tool leaves them.
  static void MarkLive(frames::CVideoFrame* live) {
    measure::MeasurementSet& marks = live->LiveView()->Measurements();
    marks.AddLayer(u"marks");
    marks.SetCurrentLayer(0);
    marks.AddObject(std::make_unique<measure::Point>(measure::IPoint{10, 12}, 3));
    marks.AddObject(std::make_unique<measure::Point>(measure::IPoint{30, 20}, 3));
  }
  // Snaps and waits for the picture's window to be the active child.
  frames::CImageFrame* SnapToWindow(frames::CVideoFrame* live) {
    const std::size_t before = Pages();
    Snap(live);
    if (!PumpFor([&] { return Pages() == before + 1 && !live->StillBusy(); })) return nullptr;
    Pump();
    return ActiveImage();
  }
  void Run(wxWindow* target, int command) {
    wxCommandEvent event(wxEVT_MENU, command);
    event.SetEventObject(target);
    target->ProcessWindowEvent(event);
    Pump();
  }
  // The thumbnail window, opened over the live window: null unless it lists the live picture
  // first.
  frames::ThumbnailView* ThumbnailsWithLiveFirst(CMainFrame* frame, frames::CVideoFrame& live) {
    Run(frame, kCmdThumbnail);
    frames::ThumbnailView* thumbs = ThumbnailsOf(frame);
    return thumbs && thumbs->ViewAt(0) == live.LiveView() ? thumbs : nullptr;
  }
};

// Both ways a picture leaves the live window: a still from the camera's own still path
// and a grab of the live frame.
TEST_F(SnapWindow, TheSnappedPictureBecomesTheActiveTemporaryImageWindow) {
  for (const bool stillPath : {true, false}) {
    SCOPED_TRACE(stillPath);
    ravek::sim::SimUvcConfig c;
    if (stillPath) c.stillSizes = {{128, 96}};
    frames::CVideoFrame* live = OpenCamera(c);
    ASSERT_NE(live, nullptr);
    ASSERT_EQ(live->StillGrabNeeded(), stillPath);
    ASSERT_TRUE(PumpFor([&] { return frame_->GetActiveChild() == live; }));
    EXPECT_FALSE(Enabled(kCmdCloseTemporaryImages));

    const std::size_t before = frame_->GetClientWindow()->GetPageCount();
    Snap(live);
    ASSERT_TRUE(PumpFor([&] { return frame_->GetClientWindow()->GetPageCount() == before + 1 && !live->StillBusy(); }));
    Pump();
    frames::CImageFrame* image = ActiveImage();
    ASSERT_NE(image, nullptr) << "the live window stayed the active child";
    ASSERT_NE(image->ImageView(), nullptr);
    EXPECT_EQ(image->ImageView()->Image().Header().biWidth, stillPath ? 128 : 64);
    EXPECT_TRUE(image->IsTemporary());
    EXPECT_TRUE(Enabled(kCmdCloseTemporaryImages));
    for (std::int32_t group : kImageToolGroups) EXPECT_TRUE(Enabled(group)) << group;

    // Back to the live window and to the picture again, as a click on each tab does.
    wxAuiNotebook* notebook = frame_->GetNotebook();
    notebook->SetSelection(static_cast<std::size_t>(notebook->GetPageIndex(live)));
    ASSERT_TRUE(PumpFor([&] { return frame_->GetActiveChild() == live; }));
    notebook->SetSelection(static_cast<std::size_t>(notebook->GetPageIndex(image)));
    ASSERT_TRUE(PumpFor([&] { return frame_->GetActiveChild() == image; }));
    for (std::int32_t group : kImageToolGroups) EXPECT_TRUE(Enabled(group)) << group;

    // Close All Temporary Images takes the picture, once the user let it go unsaved, and
    // leaves the live window.
    std::vector<wxString> asked;
    ui::ScopedMessageBoxHook no([&](const ui::MessageBoxRequest& r) {
      asked.push_back(r.text);
      return wxNO;
    });
    wxCommandEvent close(wxEVT_MENU, kCmdCloseTemporaryImages);
    close.SetEventObject(frame_);
    frame_->ProcessWindowEvent(close);
    ASSERT_TRUE(PumpFor([&] { return frame_->GetClientWindow()->GetPageCount() == before; }));
    EXPECT_EQ(asked.size(), 1u) << "a capture exists only in memory";
    EXPECT_EQ(Live(), live);

    live->Close(true);
    ASSERT_TRUE(PumpFor([&] { return Live() == nullptr && frame_->GetClientWindow()->GetPageCount() == 0; }));
    ravek::sim::DetachAll();
  }
}

// The count's picture with its marks opens the same way: the new window is the active
// image window, not a window the main frame does not know.
TEST_F(SnapWindow, TheCountsExportedPictureBecomesTheActiveImageWindow) {
  image::BitmapInfoHeader h;
  h.biWidth = 100;
  h.biHeight = 80;
  h.biBitCount = 24;
  auto* source = dynamic_cast<view::ImageViewWindow*>(frame_->OpenImageWindow(image::NewPackedDib(h), "count", false, 0, true));
  ASSERT_NE(source, nullptr);
  Pump();
  count::ManualCountWindow* count = count::ManualCountWindow::Open(*source);
  ASSERT_NE(count, nullptr);
  Pump();
  view::ImageViewWindow* exported = count->ExportImage(1000, 700);
  ASSERT_NE(exported, nullptr);
  ASSERT_TRUE(PumpFor([&] { return frame_->GetClientWindow()->GetPageCount() == 2; }));
  frames::CImageFrame* image = ActiveImage();
  ASSERT_NE(image, nullptr) << "the exported picture's window is not an image window of the main frame";
  EXPECT_EQ(image->ImageView(), exported);
  EXPECT_EQ(exported->Image().Header().biWidth, 100);
  for (std::int32_t group : kImageToolGroups) EXPECT_TRUE(Enabled(group)) << group;
  count->Destroy();
  Pump();
}

// The simulated video-class cameras of VONDRA_SIMULATE reach the program's camera list
// beside the camera library's (the program lists what the engine lists), and a click on
// one in the camera pane opens it streaming.
TEST_F(SnapWindow, SimulatedUvcCamerasAreListedAndStream) {
  // The frame as the program makes it: its panes, and the device list start-up gives it.
  DestroyFrame();
  MakeFrame(&panes_);
  context_.capture.devices = std::make_unique<capture::EngineDevices>(nullptr);
  std::vector<std::string> problems;
  for (ravek::sim::SimUvcConfig& c : ravek::sim::ParseSimulate("usb,uvc/size=96x64", &problems))
    ravek::sim::Attach(std::move(c));
  ASSERT_TRUE(problems.empty());
  // The camera pane as start-up shows it, then the engine's device-list message, as it comes
  // when a camera arrives.
  shell::PostShellMessage(frame_->MessageHandle(), shell::kMsgShowPane, kPaneCamera, 0);
  Pump();
  auto* pane = dynamic_cast<camerapane::CameraPaneWindow*>(frame_->Docking().PaneWindow(kPaneCamera));
  ASSERT_NE(pane, nullptr);
  shell::PostShellMessage(frame_->MessageHandle(), shell::kMsgDeviceListChanged, 0, 0);
  int row = -1;
  ASSERT_TRUE(PumpFor([&] {
    const auto& rows = pane->DeviceList()->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].kind == camerapane::CameraListRow::Kind::Task && rows[i].label == "Simulated UVC Camera")
        row = static_cast<int>(i);
    return row >= 0;
  })) << "the simulated camera is not in the camera pane";

  ASSERT_TRUE(pane->DeviceList()->Activate(row));
  ASSERT_TRUE(PumpFor([&] { return Live() && Live()->FramesAnnounced() >= 3; })) << "no frames";
  EXPECT_EQ(Live()->Device().kind, RAVEK_KIND_UVC);
  EXPECT_EQ(Live()->Device().name, "Simulated UVC Camera");
  Live()->Close(true);
  ASSERT_TRUE(PumpFor([&] { return Live() == nullptr; }));
  DestroyFrame();
}

// The status bar shows the panes of the window in front: the image's file and size in
// front of the live window, the camera's rate and picture size in front of the image, and
// the program's name alone once every window has closed.
TEST_F(SnapWindow, TheStatusBarFollowsTheActiveWindow) {
  frames::CVideoFrame* live = OpenCamera({});
  ASSERT_NE(live, nullptr);
  CMFCStatusBarMoreClick* bar = Bar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(PumpFor([&] { return !bar->PaneText(frames::kPaneLiveStatus).empty(); }));
  const wxString liveSize = "64 " + ui::UiText("ids_mul") + " 48";
  EXPECT_EQ(bar->PaneText(frames::kPaneLiveSize), liveSize);

  const std::string picture = (folder_.path() / "picture.png").string();
  ASSERT_TRUE(wxImage(40, 30).SaveFile(wxString::FromUTF8(picture), wxBITMAP_TYPE_PNG));
  frame_->OpenDocument(wxString::FromUTF8(picture));
  ASSERT_TRUE(PumpFor([&] { return ActiveImage() && ActiveImage()->ImageView(); }));
  wxWindow* image = ActiveImage();
  const wxString imageSize = "40 " + ui::UiText("ids_mul") + " 30";
  const auto showsImage = [&] {
    return bar->PaneText(kPaneFileName) == wxString::FromUTF8(picture) && bar->PaneText(kPaneImageSize) == imageSize &&
           !bar->HasPane(frames::kPaneLiveStatus) && !bar->HasPane(frames::kPaneLiveSize);
  };
  const auto showsLive = [&] {
    return !bar->PaneText(frames::kPaneLiveStatus).empty() && bar->PaneText(frames::kPaneLiveSize) == liveSize &&
           !bar->HasPane(kPaneFileName) && !bar->HasPane(kPaneImageSize);
  };
  EXPECT_TRUE(PumpFor(showsImage));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ShowTab(live);
    EXPECT_TRUE(PumpFor(showsLive)) << bar->PaneText(frames::kPaneLiveSize);
    ShowTab(image);
    EXPECT_TRUE(PumpFor(showsImage)) << bar->PaneText(kPaneFileName);
  }

  wxCommandEvent closeAll(wxEVT_MENU, kCmdCloseAll);
  closeAll.SetEventObject(frame_);
  frame_->ProcessWindowEvent(closeAll);
  ASSERT_TRUE(PumpFor([&] { return Pages() == 0 && Live() == nullptr; }));
  EXPECT_TRUE(PumpFor([&] { return bar->GetFieldsCount() == 1 && bar->HasPane(kPaneName); }));
  EXPECT_EQ(bar->PaneText(kPaneName), "Lumavist");
  EXPECT_FALSE(bar->HasPane(kPaneFileName));
}

// F8 is Capture Image's key, and the Capture menu says so: pressed over the live window it
// opens the picture in a new image window.
TEST_F(SnapWindow, F8CapturesThePictureOfTheLiveWindow) {
  frames::CVideoFrame* live = OpenCamera({});
  ASSERT_NE(live, nullptr);
  ASSERT_TRUE(PumpFor([&] { return frame_->GetActiveChild() == live; }));
  wxMenuItem* item = frame_->GetMenuBar()->FindItem(frames::kCmdCaptureImage);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetItemLabel().AfterFirst('\t'), "F8");
  EXPECT_TRUE(Enabled(frames::kCmdCaptureImage));

  const std::size_t before = Pages();
  PressKey(live->LiveView(), WXK_F8);
  ASSERT_TRUE(PumpFor([&] { return Pages() == before + 1 && !live->StillBusy(); }));
  frames::CImageFrame* image = ActiveImage();
  ASSERT_NE(image, nullptr);
  ASSERT_NE(image->ImageView(), nullptr);
  EXPECT_EQ(image->ImageView()->Image().Header().biWidth, 64);

  // From the image window in front, F8 still takes the live window's picture.
  PressKey(image->ImageView(), WXK_F8);
  EXPECT_TRUE(PumpFor([&] { return Pages() == before + 2 && !live->StillBusy(); }));
}

// While the live colour composite is open, F8 adds the live picture to its waiting
// channel, and no image window opens.
TEST_F(SnapWindow, F8AddsTheLivePictureToAnOpenLiveColourComposite) {
  frames::CVideoFrame* live = OpenCamera({});
  ASSERT_NE(live, nullptr);
  view::ImageViewWindow* view = live->LiveView();
  ASSERT_TRUE(view->RunCompositeCommand());
  auto* composite = dynamic_cast<compose::CDialogColorComposite*>(
      context_.compose.compositeDialogs.Window(compose::CompositeKind::ColourComposite));
  ASSERT_NE(composite, nullptr);
  ASSERT_TRUE(composite->IsLive());
  composite->askAdd = [](const compose::CompositeChannel&, bool) {
    return compose::CDialogColorComposite::AddAnswer{0x2080FF, wxString(), false};
  };
  composite->OnDye();
  ASSERT_EQ(composite->Composite().channels.size(), 1u);
  const std::uint64_t seen = composite->Live()->FramesTaken();
  ASSERT_TRUE(PumpFor([&] { return composite->Live()->FramesTaken() >= seen + 2; }));
  ASSERT_FALSE(composite->Composite().channels[0].captured);

  const std::size_t before = Pages();
  PressKey(view, WXK_F8);
  EXPECT_TRUE(PumpFor([&] { return composite->Composite().channels[0].captured != nullptr; }));
  Pump();
  EXPECT_EQ(Pages(), before) << "F8 captured an image instead";
  composite->Destroy();
  Pump();
}

// The objects on the live picture travel into the capture and from there into its file:
// Save proposes a type that keeps them, the TIFF holds the measurement tag, and the file
// opens again with the objects where they were.
TEST_F(SnapWindow, MeasurementsCarriedIntoACaptureAreSavedAndReopen) {
  measure::RegisterPointKind(context_.measure.session);
  auto saveAs = std::make_shared<ScriptedSaveAs>();
  context_.view.saveAsDialog = saveAs;
  frames::CVideoFrame* live = OpenCamera({});
  ASSERT_NE(live, nullptr);
  MarkLive(live);
  frames::CImageFrame* capture = SnapToWindow(live);
  ASSERT_NE(capture, nullptr);
  ASSERT_EQ(capture->ImageView()->Measurements().CountObjects(), 2);
  EXPECT_TRUE(capture->GetTitle().EndsWith("*")) << capture->GetTitle();

  const std::filesystem::path target = folder_.path() / "capture.tif";
  viewfile::SaveAsChoice choice;
  choice.path = wxString::FromUTF8(target.string());
  saveAs->choices.push_back(choice);
  Run(capture, wxID_SAVE);
  ASSERT_EQ(saveAs->requests.size(), 1u);
  EXPECT_GT(saveAs->requests[0].blobSize, 0u) << "Save As was not told of the measurements";
  EXPECT_NE(saveAs->requests[0].defaultExtension.Lower(), "bmp") << "a type that drops them was proposed";
  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(capture->GetTitle(), "capture.tif");

  // The file's measurement tag holds the set with both objects.
  QuesselOptions options{};
  options.blobSize = 1;  // hand over a stored blob
  void* reread = Quessel_Open(target.c_str(), &options);
  ASSERT_NE(reread, nullptr);
  Quessel_Free(reread);
  ASSERT_NE(options.blob, nullptr) << "the TIFF has no measurement tag";
  const auto* bytes = static_cast<const std::uint8_t*>(options.blob);
  const std::vector<std::uint8_t> blob(bytes, bytes + options.blobSize);
  Quessel_Free(options.blob);
  EXPECT_EQ(measure::BlobVersionOfTag(blob), measure::kBlobVersionCount);
  measure::MeasurementSet stored(context_.measure.session, nullptr, nullptr);
  ASSERT_TRUE(measure::ReadMeasurementBlob(stored, blob));
  EXPECT_EQ(stored.CountObjects(), 2);

  // Saved, it closes without a question; opened again, the objects are where they were drawn.
  const std::size_t open = Pages();
  capture->Close();
  ASSERT_TRUE(PumpFor([&] { return Pages() == open - 1; }));
  frame_->OpenDocument(wxString::FromUTF8(target.string()));
  ASSERT_TRUE(PumpFor([&] { return Pages() == open && ActiveImage(); }));
  view::ImageViewWindow* reopened = ActiveImage()->ImageView();
  ASSERT_EQ(reopened->Measurements().Layers().size(), 1u);
  const auto& objects = reopened->Measurements().Layers()[0]->Objects();
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(static_cast<measure::Point&>(*objects[0]).Position(), (measure::IPoint{10, 12}));
  EXPECT_EQ(static_cast<measure::Point&>(*objects[1]).Position(), (measure::IPoint{30, 20}));
  context_.closing.promptSaveAnswer = view::SaveAnswer::No;  // the rest closes unsaved
}

// "Set the DPI of the captured image to" 300: F8's picture says 300 where Image > DPI reads
// it, its TIFF carries 300 dots per inch, and the file opened again says 300.
TEST_F(SnapWindow, ACaptureCarriesTheDpiSetForCaptures) {
  ASSERT_TRUE(context_.profile->WriteInt("Settings", "CaptureDPI", 300));
  auto saveAs = std::make_shared<ScriptedSaveAs>();
  context_.view.saveAsDialog = saveAs;
  frames::CVideoFrame* live = OpenCamera({});
  ASSERT_NE(live, nullptr);
  ASSERT_TRUE(PumpFor([&] { return frame_->GetActiveChild() == live; }));
  const std::size_t before = Pages();
  PressKey(live->LiveView(), WXK_F8);
  ASSERT_TRUE(PumpFor([&] { return Pages() == before + 1 && !live->StillBusy() && ActiveImage(); }));
  frames::CImageFrame* capture = ActiveImage();
  EXPECT_EQ(capture->ImageView()->Image().Header().biXPelsPerMeter, 300);
  EXPECT_EQ(capture->ImageView()->Image().Header().biYPelsPerMeter, 300);

  const std::filesystem::path target = folder_.path() / "dpi.tif";
  viewfile::SaveAsChoice choice;
  choice.path = wxString::FromUTF8(target.string());
  saveAs->choices.push_back(choice);
  Run(capture, wxID_SAVE);
  ASSERT_TRUE(std::filesystem::exists(target));
  QuesselOptions options{};
  void* reread = Quessel_Open(target.c_str(), &options);
  ASSERT_NE(reread, nullptr);
  const image::PackedDib file = image::PackedDib::CopyOf(reread, Quessel_BlockSize(reread));
  Quessel_Free(reread);
  EXPECT_EQ(file.Header().biXPelsPerMeter, 300) << "dots per inch in the file";
  EXPECT_EQ(file.Header().biYPelsPerMeter, 300);

  const std::size_t open = Pages();
  capture->Close();
  ASSERT_TRUE(PumpFor([&] { return Pages() == open - 1; }));
  frame_->OpenDocument(wxString::FromUTF8(target.string()));
  ASSERT_TRUE(PumpFor([&] { return Pages() == open && ActiveImage(); }));
  EXPECT_EQ(ActiveImage()->ImageView()->Image().Header().biXPelsPerMeter, 300);
  context_.closing.promptSaveAnswer = view::SaveAnswer::No;
}

// A capture and a merge exist only in memory: closing asks about them by name, and Exit or
// Close All closes nothing, the live window included, before the user has answered.
TEST_F(SnapWindow, UnsavedCapturesAreAskedAboutByNameBeforeAnythingCloses) {
  measure::RegisterPointKind(context_.measure.session);
  frames::CVideoFrame* live = OpenCamera({});
  ASSERT_NE(live, nullptr);
  MarkLive(live);
  frames::CImageFrame* capture = SnapToWindow(live);
  ASSERT_NE(capture, nullptr);
  const wxString name = capture->ImageView()->DisplayName();
  EXPECT_EQ(capture->GetTitle(), name + "*");

  // Its own close asks, naming it; Cancel keeps it.
  std::vector<wxString> boxes;
  int answer = wxCANCEL;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return answer;
  });
  capture->Close();
  Pump();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], wxString::Format(ui::UiText("ids_saveboth"), name));
  EXPECT_NE(boxes[0].Find("\"" + name + "\""), wxNOT_FOUND) << boxes[0];
  ASSERT_EQ(Pages(), 2u);

  // Merge to Image makes a second picture that exists only in memory.
  context_.profile->WriteInt("ExportOptions", "ShowDlg", 0);
  Run(capture, kCmdMergeToImage);
  ASSERT_EQ(Pages(), 3u);
  frames::CImageFrame* merged = ActiveImage();
  ASSERT_NE(merged, nullptr);
  ASSERT_NE(merged, capture);
  const wxString mergedName = merged->ImageView()->DisplayName();
  EXPECT_TRUE(merged->ImageView()->NeedsSaving());

  // Exit: one prompt names both; Cancel leaves every window open, the live one streaming.
  boxes.clear();
  {
    PromptAnswerer prompt(kPromptCancel);
    EXPECT_FALSE(frame_->Close());
    Pump();
    ASSERT_EQ(prompt.shown, 1);
    EXPECT_EQ(prompt.names[0], name + "\n" + mergedName);
  }
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Pages(), 3u);
  ASSERT_EQ(Live(), live);
  const std::uint64_t frames = live->FramesAnnounced();
  EXPECT_TRUE(PumpFor([&] { return live->FramesAnnounced() > frames; })) << "the camera stopped";

  // Close All, the same; No to All then closes everything.
  {
    PromptAnswerer prompt(kPromptCancel);
    Run(frame_, kCmdCloseAll);
    EXPECT_EQ(prompt.shown, 1);
  }
  EXPECT_EQ(Pages(), 3u);
  EXPECT_EQ(Live(), live);
  {
    PromptAnswerer prompt(kPromptNoToAll);
    Run(frame_, kCmdCloseAll);
    EXPECT_EQ(prompt.shown, 1);
  }
  EXPECT_TRUE(boxes.empty());
  ASSERT_TRUE(PumpFor([&] { return Live() == nullptr && Pages() == 0; }));
}

// The thumbnail window lists the live picture: appended when the live window opens after
// it, first when it opens after the live window. The cell shows the camera's frame, is named
// after the source, and goes with the live window.
TEST_F(SnapWindow, TheThumbnailWindowListsTheLivePicture) {
  image::BitmapInfoHeader h;
  h.biWidth = 40;
  h.biHeight = 30;
  h.biBitCount = 24;
  auto* still = dynamic_cast<view::ImageViewWindow*>(frame_->OpenImageWindow(image::NewPackedDib(h), "still", false, 0, true));
  ASSERT_NE(still, nullptr);
  Run(frame_, kCmdThumbnail);
  const auto thumbnails = [&]() -> frames::ThumbnailView* {
    for (std::size_t i = 0; i < Pages(); ++i)
      if (auto* child = dynamic_cast<frames::CChildFrame*>(frame_->GetNotebook()->GetPage(i)))
        if (auto* v = dynamic_cast<frames::ThumbnailView*>(child->View())) return v;
    return nullptr;
  };
  frames::ThumbnailView* thumbs = thumbnails();
  ASSERT_NE(thumbs, nullptr);
  ASSERT_EQ(thumbs->List().Records().size(), 1u);

  frames::CVideoFrame* live = OpenCamera({});
  ASSERT_NE(live, nullptr);
  ASSERT_EQ(thumbs->List().Records().size(), 2u);
  EXPECT_EQ(thumbs->ViewAt(1), live->LiveView());

  // Opened again, the thumbnail window has the live picture first.
  for (wxWindow* w = thumbs; w; w = w->GetParent())
    if (auto* f = dynamic_cast<frames::CChildFrame*>(w)) {
      f->Close(true);
      break;
    }
  ASSERT_TRUE(PumpFor([&] { return thumbnails() == nullptr; }));
  Run(frame_, kCmdThumbnail);
  thumbs = thumbnails();
  ASSERT_NE(thumbs, nullptr);
  ASSERT_EQ(thumbs->List().Records().size(), 2u);
  EXPECT_EQ(thumbs->ViewAt(0), live->LiveView());
  EXPECT_EQ(thumbs->ViewAt(1), still);
  EXPECT_EQ(thumbs->Caption(0), ui::UiText("ids_video") + " [Sim Camera]");

  // The 64 x 48 frame at its own size in the middle of the box, from the simulated scene
  // (below the moving block of its top rows).
  const browse::OpenThumbMetrics& m = thumbs->List().Metrics();
  const wxRect fit = browse::OpenThumbPictureRect(m, browse::OpenThumbCell(m, 0, thumbs->List().Columns()), 64, 48);
  const wxImage shot = thumbs->Snapshot().ConvertToImage();
  for (const wxPoint at : {wxPoint(5, 20), wxPoint(40, 30), wxPoint(63, 47)}) {
    std::uint8_t bgr[3];
    ravek::sim::SceneBgr(at.x, at.y, bgr);
    EXPECT_NEAR(shot.GetRed(fit.x + at.x, fit.y + at.y), bgr[2], 4) << at.x << "," << at.y;
    EXPECT_NEAR(shot.GetGreen(fit.x + at.x, fit.y + at.y), bgr[1], 4) << at.x << "," << at.y;
    EXPECT_NEAR(shot.GetBlue(fit.x + at.x, fit.y + at.y), bgr[0], 4) << at.x << "," << at.y;
  }
  const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  EXPECT_EQ(wxColour(shot.GetRed(fit.x - 2, fit.y), shot.GetGreen(fit.x - 2, fit.y), shot.GetBlue(fit.x - 2, fit.y)), window);

  // The live picture has no file: no path to copy.
  const wxRect hit = browse::OpenThumbHitArea(m, 0, thumbs->List().Columns());
  thumbs->ClickAt(thumbs->CalcScrolledPosition(hit.GetPosition() + wxSize(4, 4)), false);
  ASSERT_EQ(thumbs->SelectedViews().size(), 1u);
  EXPECT_FALSE(thumbs->CommandEnabled(kCmdCopyFullPath));

  live->Close(true);
  ASSERT_TRUE(PumpFor([&] { return Live() == nullptr; }));
  ASSERT_EQ(thumbs->List().Records().size(), 1u);
  EXPECT_EQ(thumbs->ViewAt(0), still);
}

// An image of `w` x `h` in one colour, opened in a new untitled window; its view.
// Red 30, green 20, blue 10.
view::ImageViewWindow* OpenPlainImage(CMainFrame* frame, int w, int h, const char* name) {
  wxImage picture(w, h, false);
  picture.SetRGB(wxRect(0, 0, w, h), 30, 20, 10);
  return dynamic_cast<view::ImageViewWindow*>(frame->OpenImageWindow(image::ImageTo24(picture), name, false, 0, true));
}

frames::ThumbnailView* ThumbnailsOf(CMainFrame* frame) {
  for (std::size_t i = 0; i < frame->GetNotebook()->GetPageCount(); ++i)
    if (auto* child = dynamic_cast<frames::CChildFrame*>(frame->GetNotebook()->GetPage(i)))
      if (auto* v = dynamic_cast<frames::ThumbnailView*>(child->View())) return v;
  return nullptr;
}

// The middle of record i's picture in the thumbnail view, in client coordinates.
wxPoint ThumbCentre(const frames::ThumbnailView& thumbs, std::size_t i) {
  const wxRect hit = browse::OpenThumbHitArea(thumbs.List().Metrics(), i, thumbs.List().Columns());
  return thumbs.CalcScrolledPosition(hit.GetPosition() + wxSize(hit.width / 2, hit.height / 2));
}

// The scene's colour at (x, y) against a pixel of a shot, within the engine's rounding.
void ExpectScene(const wxImage& shot, int sx, int sy, int x, int y, const std::string& where) {
  std::uint8_t bgr[3];
  ravek::sim::SceneBgr(sx, sy, bgr);
  EXPECT_NEAR(shot.GetRed(x, y), bgr[2], 4) << where << " scene " << sx << "," << sy;
  EXPECT_NEAR(shot.GetGreen(x, y), bgr[1], 4) << where << " scene " << sx << "," << sy;
  EXPECT_NEAR(shot.GetBlue(x, y), bgr[0], 4) << where << " scene " << sx << "," << sy;
}

// The live picture in a compare window: chosen in the live window's Compare or from the
// thumbnail window, drawn by the capture engine at the shared zoom and scroll, drawn again
// with each frame; one compare window at a time shows it, and closing the live window
// closes a compare window of two.
TEST_F(SnapWindow, TheLivePictureIsComparedAndDrawnWithEachFrame) {
  view::ImageViewWindow* still = OpenPlainImage(frame_, 64, 48, "still.png");
  ASSERT_NE(still, nullptr);
  OpenPlainImage(frame_, 60, 48, "other.png");
  frames::CVideoFrame* live = OpenCamera({});
  ASSERT_NE(live, nullptr);
  view::ImageViewWindow* liveView = live->LiveView();
  ASSERT_EQ(liveView->ImageSize(), (view::PixelSize{64, 48}));
  ShowTab(live);

  // The live window's Compare lists the image of the live picture's size only.
  ASSERT_TRUE(Enabled(kCmdCompare));
  bool asked = false;
  frame_->CompareActiveImage([&](frames::CompareDialog& dialog) {
    asked = true;
    EXPECT_EQ(dialog.List().GetCount(), 1u);
    EXPECT_EQ(dialog.List().GetString(0), "still.png");
    EXPECT_TRUE(dialog.List().IsChecked(0));
    return true;
  });
  ASSERT_TRUE(asked);
  auto* window = dynamic_cast<frames::CChildFrame*>(frame_->GetActiveChild());
  frames::CompareView* compare = frames::CompareViewOf(window);
  ASSERT_NE(compare, nullptr);
  EXPECT_EQ(compare->Source(0), liveView);
  EXPECT_EQ(compare->Source(1), still);
  EXPECT_TRUE(compare->ShowsLive());
  EXPECT_EQ(context_.view.liveCompareView, compare);
  Pump();

  // At 100 % the live cell is the camera's frame (below the moving block of its top rows).
  const view::CompareLayout& g = compare->Geometry();
  ASSERT_EQ(g.Zoom(), (view::ZoomFraction{1, 1}));
  {
    const wxImage shot = compare->Snapshot().ConvertToImage();
    const view::IntRect r = g.ImageRect(0);
    for (const wxPoint at : {wxPoint(5, 20), wxPoint(40, 30), wxPoint(63, 47)})
      ExpectScene(shot, at.x, at.y, r.left + at.x, r.top + at.y, "100 %");
    const view::IntRect s = g.ImageRect(1);
    EXPECT_EQ(wxColour(shot.GetRed(s.left + 3, s.top + 3), shot.GetGreen(s.left + 3, s.top + 3),
                       shot.GetBlue(s.left + 3, s.top + 3)),
              wxColour(30, 20, 10));
  }
  // At 16/1 the cells scroll together: with the scroll at (160, 128) the cell's pixel
  // (16 i + 8, 16 j + 8) shows the scene's point (10 + i, 8 + j) in the live cell and the
  // image's pixel in the other.
  for (int i = 0; i < 40 && !(g.Zoom() == view::ZoomFraction{16, 1}); ++i) compare->ZoomCommand(view::kCmdZoomIn);
  ASSERT_EQ(g.Zoom(), (view::ZoomFraction{16, 1}));
  compare->PanBy(10000, 10000);
  compare->PanBy(-160, -128);
  ASSERT_EQ(g.ScrollX(), 160);
  ASSERT_EQ(g.ScrollY(), 128);
  {
    const wxImage shot = compare->Snapshot().ConvertToImage();
    const view::IntRect r = g.ImageRect(0);
    for (const wxPoint cell : {wxPoint(0, 9), wxPoint(5, 12), wxPoint(12, 20)}) {
      const int x = 16 * cell.x + 8, y = 16 * cell.y + 8;
      ASSERT_LT(x, r.Width());
      ASSERT_LT(y, r.Height());
      ExpectScene(shot, 10 + cell.x, 8 + cell.y, r.left + x, r.top + y, "16/1");
    }
  }

  // Each frame the live window shows has the live cell drawn again.
  const std::uint64_t drawn = compare->LiveFramesDrawn(), redraws = compare->LiveRedraws();
  const std::uint64_t shown = live->FramesAnnounced();
  EXPECT_TRUE(PumpFor([&] {
    return live->FramesAnnounced() >= shown + 3 && compare->LiveRedraws() >= redraws + 3 &&
           compare->LiveFramesDrawn() >= drawn + 3;
  })) << compare->LiveRedraws() - redraws << " redraws, " << compare->LiveFramesDrawn() - drawn << " drawn";

  // Binned 2 x 2 the live picture has another size: its cell is left empty until the picture
  // has the compared size again.
  ASSERT_TRUE(SUCCEEDED(live->Picture().OnBinChanged(2, 2)));
  ASSERT_TRUE(PumpFor([&] { return liveView->ImageSize() == view::PixelSize{32, 24}; }));
  {
    const wxImage shot = compare->Snapshot().ConvertToImage();
    const view::IntRect r = g.ImageRect(0);
    const wxColour empty = wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE);
    for (const wxPoint at : {wxPoint(8, 8), wxPoint(200, 300)})
      EXPECT_EQ(wxColour(shot.GetRed(r.left + at.x, r.top + at.y), shot.GetGreen(r.left + at.x, r.top + at.y),
                         shot.GetBlue(r.left + at.x, r.top + at.y)),
                empty);
  }
  ASSERT_TRUE(SUCCEEDED(live->Picture().OnBinChanged(1, 1)));
  ASSERT_TRUE(PumpFor([&] { return liveView->ImageSize() == view::PixelSize{64, 48}; }));
  ExpectScene(compare->Snapshot().ConvertToImage(), 15, 20, g.ImageRect(0).left + 5 * 16 + 8,
              g.ImageRect(0).top + 12 * 16 + 8, "binned back");

  // One compare window shows the live picture: the live window's Compare is off, the
  // image no longer lists it, and a second window with it is refused.
  ShowTab(live);
  EXPECT_FALSE(Enabled(kCmdCompare));
  EXPECT_TRUE(frames::CompareCandidates(context_, still).empty());
  EXPECT_EQ(frame_->OpenCompareWindow({still, liveView}), nullptr);

  // Closed, the compare window lets the live picture go; the thumbnail window's Compare
  // then takes the live picture and the image selected together.
  window->Close(true);
  ASSERT_TRUE(PumpFor([&] { return context_.view.liveCompareView == nullptr; }));
  Run(frame_, kCmdThumbnail);
  frames::ThumbnailView* thumbs = ThumbnailsOf(frame_);
  ASSERT_NE(thumbs, nullptr);
  ASSERT_EQ(thumbs->ViewAt(0), liveView);
  thumbs->ClickAt(ThumbCentre(*thumbs, 0), false);
  thumbs->ClickAt(ThumbCentre(*thumbs, 2), true);
  EXPECT_FALSE(Enabled(kCmdCompare)) << "the live picture and a 60 x 48 image";
  thumbs->ClickAt(ThumbCentre(*thumbs, 2), true);
  thumbs->ClickAt(ThumbCentre(*thumbs, 1), true);
  ASSERT_EQ(thumbs->SelectedViews(), (std::vector<view::ImageViewWindow*>{liveView, still}));
  ASSERT_TRUE(Enabled(kCmdCompare));
  Run(frame_, kCmdCompare);
  compare = frames::CompareViewOf(dynamic_cast<frames::CChildFrame*>(frame_->GetActiveChild()));
  ASSERT_NE(compare, nullptr);
  EXPECT_EQ(compare->Source(0), liveView);
  EXPECT_EQ(context_.view.liveCompareView, compare);
  EXPECT_FALSE(thumbs->CommandEnabled(kCmdCompare)) << "the live picture is compared already";

  // The live window goes: one picture is left, and the compare window closes.
  const std::size_t pages = Pages();
  live->Close(true);
  ASSERT_TRUE(PumpFor([&] { return Live() == nullptr && Pages() == pages - 2; }));
  EXPECT_EQ(context_.view.liveCompareView, nullptr);
}

// Quick Save in the thumbnail window captures a selected live picture through its window,
// into the Quick Save folder under the automatic name, beside the selected images; a live
// picture alone does not enable it.
TEST_F(SnapWindow, ThumbnailQuickSaveCapturesTheSelectedLivePicture) {
  const std::filesystem::path quick = folder_.path() / "quick";
  ASSERT_TRUE(context_.profile->WriteString("QuickSave", "Path", wxString::FromUTF8(quick.string())));
  context_.settings.imageExtension = "png";
  context_.settings.naming.prefix = "cap";
  context_.settings.naming.fileNameFormat = 1;  // YYYYMMDDhhmmss
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  view::ImageViewWindow* still = OpenPlainImage(frame_, 40, 30, "still");
  ASSERT_NE(still, nullptr);
  still->SetImageModified(true);
  frames::CVideoFrame* live = OpenCamera({});
  ASSERT_NE(live, nullptr);
  frames::ThumbnailView* thumbs = ThumbnailsWithLiveFirst(frame_, *live);
  ASSERT_NE(thumbs, nullptr);
  thumbs->ClickAt(ThumbCentre(*thumbs, 0), false);
  EXPECT_FALSE(Enabled(kCmdQuickSave)) << "a live picture alone";
  thumbs->ClickAt(ThumbCentre(*thumbs, 1), true);
  ASSERT_TRUE(Enabled(kCmdQuickSave));
  // The windows that follow the image are told of its new name (the thumbnail caption).
  int toldOfStill = 0;
  const std::uint64_t watcher = context_.view.watchers.Add([&](view::ScopeView* v, bool gone) {
    if (v == still && !gone) ++toldOfStill;
  });
  Run(frame_, kCmdQuickSave);
  context_.view.watchers.Remove(watcher);
  EXPECT_GE(toldOfStill, 1);
  ASSERT_TRUE(PumpFor([&] { return !live->LastQuickSave().empty() || !boxes.empty(); }));
  ASSERT_TRUE(boxes.empty()) << boxes.front();

  // The capture's file: in the Quick Save folder, the prefix, a 14-digit time stamp, PNG.
  const std::filesystem::path written(live->LastQuickSave().utf8_string());
  EXPECT_EQ(written.parent_path(), quick);
  const std::string stem = written.stem().string();
  ASSERT_GE(stem.size(), 17u) << stem;
  EXPECT_EQ(stem.substr(0, 3), "cap");
  EXPECT_TRUE(std::all_of(stem.begin() + 3, stem.begin() + 17, [](char c) { return c >= '0' && c <= '9'; })) << stem;
  EXPECT_EQ(written.extension(), ".png");
  const wxImage saved(wxString::FromUTF8(written.string()));
  ASSERT_TRUE(saved.IsOk()) << written;
  ASSERT_EQ(saved.GetWidth(), 64);
  ASSERT_EQ(saved.GetHeight(), 48);
  for (const wxPoint at : {wxPoint(0, 16), wxPoint(5, 20), wxPoint(40, 30), wxPoint(63, 47)})
    ExpectScene(saved, at.x, at.y, at.x, at.y, "saved");
  // The image was saved beside it.
  ASSERT_TRUE(still->File().hasFile);
  const std::filesystem::path image(still->File().path.utf8_string());
  EXPECT_EQ(image.parent_path(), quick);
  EXPECT_NE(image, written);
  const wxImage other(still->File().path);
  ASSERT_TRUE(other.IsOk());
  EXPECT_EQ(other.GetWidth(), 40);
  EXPECT_EQ(wxColour(other.GetRed(7, 7), other.GetGreen(7, 7), other.GetBlue(7, 7)), wxColour(30, 20, 10));
}

// The thumbnail window's Color Composite: the live picture selected alone opens the live
// composite over its frames; with an image selected as well, the composite of the images.
TEST_F(SnapWindow, ThumbnailColourCompositeOfTheLivePictureOrOfTheImages) {
  view::ImageViewWindow* still = OpenPlainImage(frame_, 40, 30, "still");
  ASSERT_NE(still, nullptr);
  frames::CVideoFrame* live = OpenCamera({});
  ASSERT_NE(live, nullptr);
  frames::ThumbnailView* thumbs = ThumbnailsWithLiveFirst(frame_, *live);
  ASSERT_NE(thumbs, nullptr);
  const auto dialog = [&] {
    return dynamic_cast<compose::CDialogColorComposite*>(
        context_.compose.compositeDialogs.Window(compose::CompositeKind::ColourComposite));
  };

  thumbs->ClickAt(ThumbCentre(*thumbs, 0), false);
  ASSERT_TRUE(Enabled(frames::kCmdThumbColourComposite));
  Run(frame_, frames::kCmdThumbColourComposite);
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(dialog()->IsLive());
  EXPECT_EQ(live->LiveView()->LiveComposite(), dialog());
  EXPECT_FALSE(Enabled(frames::kCmdThumbColourComposite)) << "one composite at a time";
  dialog()->Destroy();
  ASSERT_TRUE(PumpFor([&] { return dialog() == nullptr; }));

  thumbs->ClickAt(ThumbCentre(*thumbs, 1), true);
  ASSERT_EQ(thumbs->SelectedViews().size(), 2u);
  ASSERT_TRUE(Enabled(frames::kCmdThumbColourComposite));
  Run(frame_, frames::kCmdThumbColourComposite);
  ASSERT_NE(dialog(), nullptr);
  EXPECT_FALSE(dialog()->IsLive());
  ASSERT_EQ(dialog()->Composite().channels.size(), 1u);
  EXPECT_EQ(dialog()->Composite().channels[0].image, &still->Image());
  EXPECT_TRUE(still->IsCompositeLocked());
  dialog()->Close();
  ASSERT_TRUE(PumpFor([&] { return dialog() == nullptr && !still->IsCompositeLocked(); }));
}

}  // namespace
}  // namespace lumavist::mainframe
