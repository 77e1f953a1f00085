// Broadcasting from the program as a user does it: Start/Stop Broadcast on the live window
// of the capture engine's simulated camera asks for the address in the engine's dialog,
// the camera pane's broadcasting bit and the command's text follow, a taken port is said
// in the dialog, and Open Broadcast shows a served broadcast in a live window of its own.
#include <gtest/gtest.h>


#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "api/handles.h"
#include "camerapane/camera_pane_window.h"
#include "engine_frame_fixture.h"
#include "frames/live_frame_host.h"
#include "platform/utf16.h"
#include "shell/command_ids.h"
#include "sim/sim_uvc.h"
#include "support/loopback_port.h"
#include "ui/ui_text.h"

namespace lumavist::mainframe {
namespace {

using ravek::testing::LoopbackPort;
int FreePort() { return ravek::testing::FreeLoopbackPort(); }

// The user in front of one of the engine's dialogs: once it shows, `fill` types into it and
// OK is clicked (the dialog's own check runs). A dialog that stays open refused the entry:
// its error line is kept and Cancel ends it.
class EngineDialogUser {
 public:
  EngineDialogUser(wxString name, std::function<void(wxDialog&)> fill) : name_(std::move(name)), fill_(std::move(fill)) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Answer(); });
    timer_.Start(20);
  }
  int shown = 0;
  std::vector<wxString> errors;

 private:
  void Answer() {
    for (wxWindow* top : wxTopLevelWindows) {
      auto* d = dynamic_cast<wxDialog*>(top);
      if (!d || !d->IsModal() || d->GetName() != name_) continue;
      ++shown;
      fill_(*d);
      wxWindow* ok = d->FindWindow(wxID_OK);
      wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
      click.SetEventObject(ok);
      ok->GetEventHandler()->ProcessEvent(click);
      if (d->IsModal()) {
        auto* error = dynamic_cast<wxStaticText*>(d->FindWindow("error"));
        errors.push_back(error ? error->GetLabel() : wxString("?"));
        d->EndModal(wxID_CANCEL);
      }
      return;
    }
  }
  wxString name_;
  std::function<void(wxDialog&)> fill_;
  wxTimer timer_;
};

class BroadcastWindow : public EngineFrameTest {
 protected:
  BroadcastWindow() : EngineFrameTest("broadcast_window_test") {}
  void SetUp() override {
    SetUpEngine("BroadcastWindowTest");
    MakeProgramFrame(wxSize(1000, 760));  // the real camera pane
  }
  void TearDown() override {
    DestroyFrame();
    if (serving_) ravek_free(serving_);
    ravek::sim::DetachAll();
    EngineTest::TearDown();
  }
  camerapane::CameraPaneWindow* Pane() const { return FindChild<camerapane::CameraPaneWindow>(frame_); }
  static std::string SimId(std::int32_t width, std::int32_t height) {
    ravek::sim::SimUvcConfig c;
    c.name = "Sim Camera";
    c.sizes = {{width, height}};
    c.fps = 30;
    return ravek::sim::Attach(c);
  }
  // The simulated camera in a live window, as a double-click in the camera list opens it.
  frames::CVideoFrame* OpenCamera() {
    const CameraListEntry entry{wxString::FromUTF8(SimId(96, 64)), "Sim Camera", RAVEK_KIND_UVC, 0, 0};
    shell::PostOwnedMessage(frame_->MessageHandle(), shell::kMsgCreateLiveWindow, 0,
                            std::make_unique<shell::ValuePayload<CameraListEntry>>(entry));
    EXPECT_TRUE(PumpFor([&] { return Live() && Live()->FramesAnnounced() >= 3; }));
    return Live();
  }
  wxUpdateUIEvent Update(int command) {
    wxUpdateUIEvent event(command);
    event.SetEventObject(frame_);
    frame_->ProcessWindowEvent(event);
    return event;
  }
  bool Enabled(int command) {
    const wxUpdateUIEvent e = Update(command);
    return e.GetSetEnabled() && e.GetEnabled();
  }
  wxString Text(int command) { return Update(command).GetText(); }
  void Run(int command) {
    wxCommandEvent event(wxEVT_MENU, command);
    event.SetEventObject(frame_);
    frame_->ProcessWindowEvent(event);
    Pump();
  }
  bool PaneBroadcasting() const { return Pane() && (Pane()->Context().stateMask & frames::kPaneBroadcasting) != 0; }
  static std::function<void(wxDialog&)> Serve(const wxString& address, int port) {
    return [address, port](wxDialog& d) {
      dynamic_cast<wxTextCtrl*>(d.FindWindow("address"))->SetValue(address);
      dynamic_cast<wxSpinCtrl*>(d.FindWindow("port"))->SetValue(port);
    };
  }
  static std::function<void(wxDialog&)> Address(const wxString& url) {
    return [url](wxDialog& d) { dynamic_cast<wxTextCtrl*>(d.FindWindow("address"))->SetValue(url); };
  }

  RavekCapture* serving_ = nullptr;
};

TEST_F(BroadcastWindow, StartAndStopFollowTheEngineTwice) {
  frames::CVideoFrame* live = OpenCamera();
  ASSERT_NE(live, nullptr);
  ASSERT_NE(Pane(), nullptr);
  const int port = FreePort();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(Enabled(kCmdStartStopBroadcast));
    EXPECT_EQ(Text(kCmdStartStopBroadcast), ui::UiText("ids_startbroadcast"));
    {
      EngineDialogUser user("ravek_start_broadcast", Serve("127.0.0.1", port));
      Run(kCmdStartStopBroadcast);
      EXPECT_EQ(user.shown, 1);
      EXPECT_TRUE(user.errors.empty()) << user.errors.front();
    }
    EXPECT_TRUE(ravek_fbroadcasting(live->Capture()));
    EXPECT_TRUE(PaneBroadcasting());
    EXPECT_EQ(Text(kCmdStartStopBroadcast), ui::UiText("ids_stopbroadcast"));
    EXPECT_TRUE(Enabled(kCmdStartStopBroadcast));
    EXPECT_FALSE(Enabled(frames::kCmdRecord)) << "no recording while broadcasting";
    char16_t url[128];
    ASSERT_TRUE(ravek_broadcast_url(live->Capture(), url, 128));
    EXPECT_EQ(platform::Utf16ToUtf8(url), std::string("http://127.0.0.1:").append(std::to_string(port)).append("/"));

    Run(kCmdStartStopBroadcast);  // stops without asking
    EXPECT_FALSE(ravek_fbroadcasting(live->Capture()));
    EXPECT_FALSE(PaneBroadcasting());
    EXPECT_EQ(Text(kCmdStartStopBroadcast), ui::UiText("ids_startbroadcast"));
  }
}

TEST_F(BroadcastWindow, ATakenPortIsSaidAndNothingStarts) {
  frames::CVideoFrame* live = OpenCamera();
  ASSERT_NE(live, nullptr);
  const LoopbackPort taken(true);
  EngineDialogUser user("ravek_start_broadcast", Serve("127.0.0.1", taken.port));
  Run(kCmdStartStopBroadcast);
  ASSERT_EQ(user.errors.size(), 1u);
  EXPECT_TRUE(user.errors[0].Contains("already in use")) << user.errors[0];
  EXPECT_TRUE(user.errors[0].Contains(wxString::Format("%d", taken.port))) << user.errors[0];
  EXPECT_FALSE(ravek_fbroadcasting(live->Capture()));
  EXPECT_FALSE(PaneBroadcasting());
  EXPECT_EQ(Text(kCmdStartStopBroadcast), ui::UiText("ids_startbroadcast"));
}

TEST_F(BroadcastWindow, OpenBroadcastShowsTheServedPictureInALiveWindow) {
  // The broadcast: the engine serving the simulated camera outside any window.
  const std::string id = SimId(160, 120);
  const std::u16string wide(id.begin(), id.end());
  const RavekDeviceEntry entry{wide.c_str(), u"Sim", RAVEK_KIND_UVC, 0, {nullptr}};
  serving_ = ravek_device(view_, view_, -1, &entry);  // the fixture's message targets
  ASSERT_NE(serving_, nullptr);
  ASSERT_EQ(ravek_start(serving_, 4, 4, 0), S_OK);
  ASSERT_TRUE(PumpFor([&] { return ravek_fsource(serving_) != 0; }));
  const int port = FreePort();
  ASSERT_EQ(ravek_serve_broadcast(serving_, u"127.0.0.1", port), S_OK);
  const wxString url = wxString::Format("http://127.0.0.1:%d/", port);

  // A file is no broadcast: the dialog says so and no window opens.
  ASSERT_TRUE(Enabled(kCmdOpenBroadcast));
  {
    EngineDialogUser user("ravek_open_broadcast", Address("file:///etc/passwd"));
    Run(kCmdOpenBroadcast);
    ASSERT_EQ(user.errors.size(), 1u);
    EXPECT_TRUE(user.errors[0].Contains("Only http")) << user.errors[0];
  }
  EXPECT_EQ(frame_->GetClientWindow()->GetPageCount(), 0u);

  {
    EngineDialogUser user("ravek_open_broadcast", Address(url));
    Run(kCmdOpenBroadcast);
    EXPECT_TRUE(user.errors.empty());
  }
  ASSERT_TRUE(PumpFor([&] { return Live() && Live()->FramesAnnounced() >= 3; }));
  frames::CVideoFrame* live = Live();
  EXPECT_EQ(live->Device().kind, RAVEK_KIND_BROADCAST);
  EXPECT_EQ(live->Device().id, url);
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_video_size(live->Capture(), &w, &h));
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);
  // The picture the window shows is the camera's scene (H.264 at 4:2:0 moves it a little).
  const RavekPoint points[] = {{20, 40}, {100, 90}};
  std::uint16_t samples[6] = {};
  std::uint16_t maximum = 0;
  ASSERT_EQ(ravek_get_pixel(live->Capture(), points, 2, samples, &maximum, nullptr), 2);
  for (int i = 0; i < 2; ++i) {
    std::uint8_t scene[3];
    ravek::sim::SceneBgr(points[i].x, points[i].y, scene);
    EXPECT_NEAR(samples[i * 3], scene[2], 12) << "red " << i;
    EXPECT_NEAR(samples[i * 3 + 1], scene[1], 12) << "green " << i;
    EXPECT_NEAR(samples[i * 3 + 2], scene[0], 12) << "blue " << i;
  }
  // One live window at a time; a broadcast source is not broadcast again.
  EXPECT_FALSE(Enabled(kCmdOpenBroadcast));
  EXPECT_FALSE(Enabled(kCmdStartStopBroadcast));
  const auto server = ravek::FindSession(serving_)->LastBroadcast();
  EXPECT_EQ(server->counts().playersNow, 1u);

  // Closing the window ends its reader: the server loses its player.
  live->Close(true);
  ASSERT_TRUE(PumpFor([&] { return Live() == nullptr; }));
  EXPECT_TRUE(PumpFor([&] { return server->counts().playersNow == 0; }));
  EXPECT_TRUE(Enabled(kCmdOpenBroadcast));
}

}  // namespace
}  // namespace lumavist::mainframe
