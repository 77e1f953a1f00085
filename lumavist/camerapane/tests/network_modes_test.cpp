// The colour-mode group of a network camera on the network library's loopback camera: with
// the library's own colour-mode calls, and through parameter 38 when it lacks them. The
// sharpness and denoise sliders of its miscellaneous group, moved by keys, pages and drags.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/uiaction.h>

#include "camerapane/camera_misc_uvc_dialogs.h"
#include "camerapane/network_calls.h"
#include "exposure_fixture.h"

namespace lumavist::camerapane {
namespace {

using testing::ExposurePaneTest;
using testing::SimNetworkLibrary;
using testing::SliderOf;
using testing::TextOf;

const auto* const kWx = ::testing::AddGlobalTestEnvironment(new testing::WxProgramEnvironment);

void Click(wxWindow* dialog, int id) {
  auto* radio = dynamic_cast<wxRadioButton*>(dialog->FindWindow(id));
  ASSERT_NE(radio, nullptr);
  radio->SetValue(true);
  wxCommandEvent e(wxEVT_RADIOBUTTON, id);
  e.SetEventObject(radio);
  e.SetInt(1);
  radio->ProcessWindowEvent(e);
}
bool Checked(wxWindow* dialog, int id) { return dynamic_cast<wxRadioButton*>(dialog->FindWindow(id))->GetValue(); }

// The library's calls as the program binds them: by their plain names.
NetworkCameraCalls BoundCalls() {
  void* lib = dlopen(TARNELM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return NetworkCameraCalls::Bind([lib](const char* name) {
    return lib ? dlsym(lib, (std::string("Tarnelm_") + name).c_str()) : nullptr;
  });
}

TEST_F(ExposurePaneTest, NetworkColourModeGoesThroughTheLibraryOrParameter38) {
  struct Case {
    const char* what;
    bool chromeCalls;
  };
  for (const Case c : {Case{"library calls", true}, Case{"parameter 38", false}}) {
    SCOPED_TRACE(c.what);
    NetworkCameraCalls calls = BoundCalls();
    ASSERT_TRUE(calls.HasChrome());
    if (!c.chromeCalls) calls.getChrome = nullptr, calls.putChrome = nullptr;
    OpenPane([&calls](CameraPaneEnvironment& env) { env.network = calls; });
    void* cam = AttachNetwork();
    ASSERT_NE(cam, nullptr);
    CCameraBaseDlg* mode = pane_->Dialog(DialogClass::Mode);
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->FindWindow(1016)->IsEnabled());
    EXPECT_TRUE(mode->FindWindow(1018)->IsEnabled());
    EXPECT_TRUE(Checked(mode, 1016));
    Click(mode, 1018);
    EXPECT_EQ(Param(cam, TARNELM_PARA_GREY), 1);
    Click(mode, 1016);
    EXPECT_EQ(Param(cam, TARNELM_PARA_GREY), 0);
    // What the camera holds is shown on the next refresh.
    SimNetworkLibrary::Get().putPara(cam, TARNELM_PARA_GREY, 1);
    mode->RefreshFromCamera();
    EXPECT_TRUE(Checked(mode, 1018));
    EXPECT_FALSE(Checked(mode, 1016));
    ClosePane();
  }
}


// A slider change as wxGTK reports it: the scroll events of the change, then the move.
void ChangeSlider(wxSlider* slider, int position, const std::vector<wxEventType>& scrolls) {
  slider->SetValue(position);
  for (const wxEventType t : scrolls) {
    wxScrollEvent e(t, slider->GetId(), position, wxHORIZONTAL);
    e.SetEventObject(slider);
    slider->ProcessWindowEvent(e);
  }
  wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
  moved.SetInt(position);
  moved.SetEventObject(slider);
  slider->ProcessWindowEvent(moved);
}

// Only a thumb held by the mouse keeps the camera's notices off the slider: after a key, a
// page step or the end of a drag the slider follows the camera again.
TEST_F(ExposurePaneTest, NetworkSharpnessAndDenoiseFollowTheCameraAfterEveryKindOfChange) {
  OpenPane([](CameraPaneEnvironment& env) { env.network = BoundCalls(); });
  // Without the check white balance the camera has the sharpness and denoise group.
  void* cam = AttachNetwork([](TarnelmDeviceInfo& info) { info.flags &= ~TARNELM_FLAG_CHECK_WHITE_BALANCE; });
  ASSERT_NE(cam, nullptr);
  auto* misc = dynamic_cast<CCameraMiscUvcNetDlg*>(pane_->Dialog(DialogClass::MiscUvcNet));
  ASSERT_NE(misc, nullptr);
  struct Change {
    const char* what;
    std::vector<std::vector<wxEventType>> steps;  // one move per entry
  };
  const Change changes[] = {
      {"key", {{wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_CHANGED}}},
      {"page", {{wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_CHANGED}}},
      {"home key", {{wxEVT_SCROLL_TOP, wxEVT_SCROLL_CHANGED}}},
      {"drag", {{wxEVT_SCROLL_THUMBTRACK}, {wxEVT_SCROLL_THUMBTRACK}, {wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}}},
  };
  for (const int id : {CCameraMiscUvcNetDlg::kIdSharpness, CCameraMiscUvcNetDlg::kIdDenoise}) {
    const std::uint32_t para = id == CCameraMiscUvcNetDlg::kIdSharpness ? TARNELM_PARA_SHARPNESS : TARNELM_PARA_DENOISE;
    const int textId = id == CCameraMiscUvcNetDlg::kIdSharpness ? CCameraMiscUvcNetDlg::kIdSharpnessText
                                                                 : CCameraMiscUvcNetDlg::kIdDenoiseText;
    auto* slider = SliderOf(misc, id);
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->IsEnabled()) << id;
    int position = 10;
    for (const Change& c : changes) {
      SCOPED_TRACE(::testing::Message() << c.what << " on " << id);
      for (std::size_t i = 0; i < c.steps.size(); ++i) {
        // The thumb is let go where the last drag step left it.
        if (c.steps[i].front() != wxEVT_SCROLL_THUMBRELEASE) ++position;
        ChangeSlider(slider, position, c.steps[i]);
        EXPECT_EQ(Param(cam, para), position) << "every move reaches the camera";
        if (i + 1 < c.steps.size()) {
          // The thumb is held: a notice from the camera does not pull it away.
          EXPECT_TRUE(misc->Dragging(id));
          misc->OnNetworkParam(para, 3);
          EXPECT_EQ(slider->GetValue(), position);
        }
      }
      EXPECT_FALSE(misc->Dragging(id));
      EXPECT_EQ(slider->GetValue(), position);
      EXPECT_EQ(TextOf(misc, textId), wxString::Format("%d", position));
      // The camera changes the value itself and says so: the slider follows.
      SimNetworkLibrary::Get().putPara(cam, para, 7);
      misc->OnNetworkParam(para, 7);
      EXPECT_EQ(slider->GetValue(), 7);
      EXPECT_EQ(TextOf(misc, textId), "7");
    }
  }
  // The pane's own notice path (it passes sharpness only) reaches the group too.
  ChangeSlider(SliderOf(misc, CCameraMiscUvcNetDlg::kIdSharpness), 40, {wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_CHANGED});
  pane_->OnCameraParamChanged(TARNELM_PARA_SHARPNESS, 44);
  EXPECT_EQ(SliderOf(misc, CCameraMiscUvcNetDlg::kIdSharpness)->GetValue(), 44);
}

// The same with a real key press on the focused slider, as the toolkit delivers it.
TEST_F(ExposurePaneTest, NetworkSharpnessFollowsTheCameraAfterAnArrowKey) {
  OpenPane([](CameraPaneEnvironment& env) { env.network = BoundCalls(); });
  // Without the check white balance the camera has the sharpness and denoise group.
  void* cam = AttachNetwork([](TarnelmDeviceInfo& info) { info.flags &= ~TARNELM_FLAG_CHECK_WHITE_BALANCE; });
  ASSERT_NE(cam, nullptr);
  auto* misc = dynamic_cast<CCameraMiscUvcNetDlg*>(pane_->Dialog(DialogClass::MiscUvcNet));
  ASSERT_NE(misc, nullptr);
  wxSlider* slider = SliderOf(misc, CCameraMiscUvcNetDlg::kIdSharpness);
  ASSERT_NE(slider, nullptr);
  // Only the miscellaneous group open, so the slider is on the screen.
  const int misc18 = IndexOfGroup(18);
  ASSERT_GT(misc18, 0);
  for (int i = 1; i < static_cast<int>(pane_->GroupIds().size()); ++i) pane_->Tasks()->CollapseGroup(i, i != misc18);
  frame_->Raise();
  ASSERT_TRUE(PumpUntil([&] { return slider->IsShownOnScreen(); }));
  slider->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == slider; }));
  const int before = slider->GetValue();
  // Keys go to the window under the pointer when no window manager gives the focus.
  wxUIActionSimulator keys;
  keys.MouseMove(slider->GetScreenRect().GetBottomRight() - wxPoint(2, 2));
  Pump();
  keys.Char(WXK_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return slider->GetValue() != before; }));
  Pump();
  EXPECT_EQ(Param(cam, TARNELM_PARA_SHARPNESS), slider->GetValue());
  EXPECT_FALSE(misc->Dragging(CCameraMiscUvcNetDlg::kIdSharpness));
  SimNetworkLibrary::Get().putPara(cam, TARNELM_PARA_SHARPNESS, 123);
  pane_->OnCameraParamChanged(TARNELM_PARA_SHARPNESS, 123);
  EXPECT_EQ(slider->GetValue(), 123);
}

}  // namespace
}  // namespace lumavist::camerapane
