// Playing back what was just recorded, as a user does it: the camera library's simulated
// camera recorded to AVI and MP4 from the main window, then each file opened as File > Open
// Image opens the chosen path. A video opened while the camera window still stands names that window;
// once it is closed the video plays in the playback window. Runs the capture engine under Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_frame_fixture.h"
#include "frames/live_frame_host.h"
#include "frames/video_frame.h"
#include "shell/command_ids.h"
#include "testsupport/scoped_env.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::mainframe {
namespace {

using namespace std::chrono_literals;

class PlaybackAfterRecording : public EngineFrameTest {
 protected:
  PlaybackAfterRecording() : EngineFrameTest("playback_window_test") {}

  void SetUp() override {
    UseTestCameraLibrary();
    SetUpEngine("PlaybackWindowTest");
    ASSERT_TRUE(context_.profile->WriteString("Record", "Path", wxString::FromUTF8(RecordDir().string())));
    context_.edition.switches.ascom = true;
    context_.settings.recordRenameDlg = false;
    context_.settings.record.title = "run";
    context_.settings.record.format = 6;
    context_.settings.record.subdir = 0;
    context_.settings.record.limitFrameOn = true;
    context_.settings.record.limitFrame = 10;
    MakeFrame(nullptr, wxSize(1000, 700));
  }
  std::filesystem::path RecordDir() const { return folder_.path() / "rec"; }
  bool Recording() { return Live() && Live()->Capture() && ravek_fcapturing(Live()->Capture()); }

  // Record (the main window's command) until the frame limit ends it; the new file.
  std::filesystem::path Record(std::int32_t fileType) {
    std::vector<std::filesystem::path> before = Files();
    context_.settings.record.ext = fileType;
    EXPECT_TRUE(Enabled(frames::kCmdRecord));
    Command(frames::kCmdRecord);
    EXPECT_TRUE(PumpFor([&] { return !Recording(); }, 60s)) << "the recording did not end";
    for (const auto& f : Files())
      if (std::find(before.begin(), before.end(), f) == before.end()) return f;
    ADD_FAILURE() << "no file recorded";
    return {};
  }
  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(RecordDir(), ec)) out.push_back(e.path());
    return out;
  }

  // What File > Open Image does with the path chosen in its dialog (the toolkit's file
  // chooser itself is not driven here).
  void OpenThroughOpenImage(const std::filesystem::path& path) {
    frame_->OpenDocument(wxString::FromUTF8(path.string()));
    Pump();
  }

  testsupport::ScopedEnv simulate_{"VONDRA_SIMULATE", "usb/fps=20"};
};

// The program's own AVI and MP4: refused by Open Image before (an image window that cannot
// read them); now played. While the camera window stands, the box names it and nothing
// opens; Open Video stays offered.
TEST_F(PlaybackAfterRecording, ARecordingOpenedFromOpenImagePlaysOnceTheCameraWindowIsClosed) {
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  for (const std::int32_t fileType : {1, 2}) {
    SCOPED_TRACE(fileType == 1 ? "AVI" : "MP4");
    frames::CVideoFrame* camera = OpenLibraryCamera();
    ASSERT_NE(camera, nullptr);
    const wxString cameraTitle = camera->GetTitle();
    const std::filesystem::path recorded = Record(fileType);
    ASSERT_FALSE(recorded.empty());
    ASSERT_GT(std::filesystem::file_size(recorded), 1000u);

    EXPECT_TRUE(Enabled(kCmdOpenVideo)) << "Open Video is offered while the camera window is open";
    boxes.clear();
    OpenThroughOpenImage(recorded);
    Pump();
    ASSERT_EQ(boxes.size(), 1u) << "no word about the camera window";
    EXPECT_NE(boxes[0].find(cameraTitle), wxString::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(wxString::FromUTF8(recorded.string())), wxString::npos) << boxes[0];
    EXPECT_EQ(Live(), camera) << "the camera window keeps the source";
    ASSERT_EQ(frame_->GetClientWindow()->GetPageCount(), 1u) << "a window opened for the video";

    camera->Close(true);
    ASSERT_TRUE(PumpFor([&] { return Live() == nullptr && frame_->GetClientWindow()->GetPageCount() == 0; }));
    boxes.clear();
    OpenThroughOpenImage(recorded);
    ASSERT_TRUE(PumpFor([&] { return Live() && Live()->IsPlayback() && Live()->FramesAnnounced() >= 3; }))
        << "the recording does not play";
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_NE(Live()->GetTitle().find(wxString::FromUTF8(recorded.filename().string())), wxString::npos);

    // The same file asked for again: its window comes to the front, no box.
    OpenThroughOpenImage(recorded);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    Live()->Close(true);
    ASSERT_TRUE(PumpFor([&] { return Live() == nullptr && frame_->GetClientWindow()->GetPageCount() == 0; }));
  }
}

}  // namespace
}  // namespace lumavist::mainframe
