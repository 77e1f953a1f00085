// The colour-mode, correction and live-histogram groups of a family camera of the capture
// engine (the simulated quib camera): the histogram comes from the engine's thread while the
// group is open, a grey mode reaches the histogram's channels, and the engine's own dark
// field is captured, switched and exported as a bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/group_messages.h"
#include "camerapane/histogram_graph.h"
#include "context/app_context.h"
#include "live_pane_fixture.h"
#include "frames/video_frame.h"
#include "platform/utf16.h"
#include "shell/shell_message.h"
#include "sim/sim_uvc.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"

namespace lumavist::camerapane {
namespace {

using namespace std::chrono_literals;

class SettingsGroupsLive : public testing::LivePaneTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("camera_settings_live_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  SettingsGroupsLive() : LivePaneTest("camerapane-settings-live") {}
  void ConfigurePane(CameraPaneEnvironment& env) override {
    env.startStopRecording = [this] { ++recordings_; };
    env.command = [this](int command) { commands_.push_back(command); };
  }
  void ExtendHost(frames::LiveFrameHost& host) override {
    ForwardDeviceStatus(host);
    host.correctionProgress = [this](bool dark, std::uint32_t done, std::uint32_t total) {
      ShowEngineCorrectionProgress(*pane_, dark, done, total);
      // What the group shows after each report: reports may come faster than the test
      // looks, so the test reads this record instead of the label between pumps.
      if (CCameraBaseDlg* group = pane_->Dialog(dark ? DialogClass::Dfc : DialogClass::Ffc))
        if (wxWindow* progress = group->FindWindow(1141)) progressShown_.push_back(progress->GetLabel());
    };
  }

  std::vector<wxString> progressShown_;
  int recordings_ = 0;
  std::vector<int> commands_;
};


TEST_F(SettingsGroupsLive, QuibHistogramGreyModeAndEngineDarkField) {
  ravek::sim::SimUvcConfig config;
  config.sizes = {{64, 48}};
  config.name = "Sim Camera";
  config.family = 3;
  const std::string id = ravek::sim::Attach(config);
  frames::CVideoFrame* f = Open({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, 3, 0});
  ASSERT_NE(f->Capture(), nullptr);
  ASSERT_EQ(pane_->DeviceType(), kDeviceQuib);

  CCameraBaseDlg* histogram = pane_->Dialog(DialogClass::Histogram);
  ASSERT_NE(histogram, nullptr);
  auto* graph = dynamic_cast<HistogramGraph*>(histogram->FindWindow(1060));
  ASSERT_NE(graph, nullptr);
  auto* channels = dynamic_cast<wxChoice*>(histogram->FindWindow(1106));
  ASSERT_NE(channels, nullptr);
  EXPECT_EQ(channels->GetCount(), 4u) << "a colour camera";
  EXPECT_TRUE(histogram->FindWindow(1039)->IsEnabled());
  const auto total = [&] {
    double sum = 0;
    for (float v : graph->Data().luminance) sum += v;
    return sum;
  };
  // Open: histograms come from the engine's thread through the two buffers.
  int index = -1;
  for (std::size_t i = 1; i < pane_->GroupIds().size(); ++i)
    if (pane_->GroupDialog(static_cast<int>(i)) == histogram) index = static_cast<int>(i);
  ASSERT_GE(index, 0);
  pane_->Tasks()->CollapseGroup(index, false);
  pane_->UpdateGroupStates();
  ASSERT_TRUE(PumpFor([&] { return total() > 0; }));
  // Closed: none any more. A histogram the engine's thread made before the close may still
  // be on its way, so the graph is cleared once a few frames went by, then watched.
  pane_->Tasks()->CollapseGroup(index, true);
  pane_->UpdateGroupStates();
  const auto framesGoBy = [&](int n) {
    const int before = static_cast<int>(f->FramesAnnounced());
    return PumpFor([&] { return static_cast<int>(f->FramesAnnounced()) >= before + n; });
  };
  ASSERT_TRUE(framesGoBy(5));
  graph->ClearHistogram();
  ASSERT_TRUE(framesGoBy(5));
  EXPECT_EQ(total(), 0.0) << "a closed group still receives histograms";

  // Grey through the mode group: the histogram's channel list follows.
  CCameraBaseDlg* mode = pane_->Dialog(DialogClass::Mode);
  ASSERT_NE(mode, nullptr);
  auto* grey = dynamic_cast<wxRadioButton*>(mode->FindWindow(1018));
  ASSERT_TRUE(grey && grey->IsEnabled());
  grey->SetValue(true);
  wxCommandEvent click(wxEVT_RADIOBUTTON, 1018);
  click.SetEventObject(grey);
  grey->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(ravek_get_chrome(f->Capture()), 1);
  ASSERT_TRUE(PumpFor([&] { return channels->GetCount() == 1u; }));
  EXPECT_EQ(graph->Channel(), kChannelGrey);

  // The engine's dark field: captured, then switched on, then saved as a bitmap.
  CCameraBaseDlg* dark = pane_->Dialog(DialogClass::Dfc);
  ASSERT_NE(dark, nullptr);
  EXPECT_FALSE(dark->FindWindow(1131)->IsEnabled()) << "no dark field yet";
  dynamic_cast<wxTextCtrl*>(dark->FindWindow(1039))->ChangeValue("2");
  wxCommandEvent capture(wxEVT_BUTTON, 1092);
  capture.SetEventObject(dark->FindWindow(1092));
  dark->FindWindow(1092)->GetEventHandler()->ProcessEvent(capture);
  EXPECT_EQ(profile_->GetInt("CameraDfc", "Num", -1), 2);
  // The live window hands the engine's progress to the group: "1 / 2", then ready.
  ASSERT_TRUE(PumpFor([&] { return dark->FindWindow(1131)->IsEnabled(); }));
  EXPECT_NE(std::find(progressShown_.begin(), progressShown_.end(), wxString("1 / 2")), progressShown_.end())
      << "the group never showed the first of two frames";
  EXPECT_EQ(dark->FindWindow(1141)->GetLabel(), "");
  EXPECT_TRUE(ravek_has_dfc(f->Capture()));
  EXPECT_TRUE(dark->FindWindow(1450)->IsEnabled());
  auto* enable = dynamic_cast<wxCheckBox*>(dark->FindWindow(1450));
  enable->SetValue(true);
  wxCommandEvent check(wxEVT_CHECKBOX, 1450);
  check.SetEventObject(enable);
  check.SetInt(1);
  enable->GetEventHandler()->ProcessEvent(check);
  EXPECT_TRUE(ravek_is_dfc(f->Capture()));
  const std::filesystem::path path = dir_.path() / "dark.bmp";
  {
    ScopedCorrectionFileHook files([&](const CorrectionFileRequest& r) -> std::optional<wxString> {
      EXPECT_EQ(r.extension, ".bmp");
      EXPECT_TRUE(r.wildcard.StartsWith("Bitmap Files|*.bmp|"));
      return wxString::FromUTF8(path.string());
    });
    wxCommandEvent exportClick(wxEVT_BUTTON, 1131);
    exportClick.SetEventObject(dark->FindWindow(1131));
    dark->FindWindow(1131)->GetEventHandler()->ProcessEvent(exportClick);
  }
  EXPECT_TRUE(std::filesystem::exists(path));
  // The fixed-pattern group is the camera library's only.
  for (std::size_t i = 1; i < pane_->GroupIds().size(); ++i) EXPECT_NE(pane_->GroupIds()[i], 37);
  CloseFrame();
  ravek::sim::Detach(id);
}

// The quib camera keeps its own flat field: the group sets the frame count and starts the
// capture through properties 23 and 24, follows the camera's state word on its notices, and
// switches the finished field on.
TEST_F(SettingsGroupsLive, QuibFlatFieldCapturedByTheCameraAndSwitchedOn) {
  ravek::sim::SimUvcConfig config;
  config.sizes = {{64, 48}};
  config.name = "Sim Camera";
  config.family = 3;
  const std::string id = ravek::sim::Attach(config);
  frames::CVideoFrame* f = Open({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, 3, 0});
  ASSERT_NE(f->Capture(), nullptr);
  CCameraBaseDlg* flat = pane_->Dialog(DialogClass::Ffc);
  ASSERT_NE(flat, nullptr);
  EXPECT_TRUE(flat->FindWindow(1570)->IsEnabled());
  EXPECT_FALSE(flat->FindWindow(1494)->IsEnabled()) << "no field yet";
  dynamic_cast<wxTextCtrl*>(flat->FindWindow(1039))->ChangeValue("3");
  wxCommandEvent capture(wxEVT_BUTTON, 1570);
  capture.SetEventObject(flat->FindWindow(1570));
  flat->FindWindow(1570)->GetEventHandler()->ProcessEvent(capture);
  EXPECT_EQ(profile_->GetInt("CameraFfc", "Num", -1), 3);
  std::int32_t word = 0;
  ASSERT_TRUE(PumpFor([&] { return flat->FindWindow(1494)->IsEnabled(); }));
  EXPECT_EQ(flat->FindWindow(1141)->GetLabel(), "");
  ASSERT_EQ(ravek_get_quib(f->Capture(), access::quib::kFfcState, &word), S_OK);
  EXPECT_EQ(word, 2) << "the field is there and off";
  auto* enable = dynamic_cast<wxCheckBox*>(flat->FindWindow(1494));
  EXPECT_FALSE(enable->GetValue());
  enable->SetValue(true);
  wxCommandEvent check(wxEVT_CHECKBOX, 1494);
  check.SetEventObject(enable);
  check.SetInt(1);
  enable->GetEventHandler()->ProcessEvent(check);
  ASSERT_EQ(ravek_get_quib(f->Capture(), access::quib::kFfcState, &word), S_OK);
  EXPECT_EQ(word, 1);
  CloseFrame();
  ravek::sim::Detach(id);
}

}  // namespace
}  // namespace lumavist::camerapane
