// The colour-mode group of a network camera on the network library's loopback camera: with
// the library's own colour-mode calls, and through parameter 38 when it lacks them.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include <wx/radiobut.h>

#include "camerapane/network_calls.h"
#include "exposure_fixture.h"

namespace lumavist::camerapane {
namespace {

using testing::ExposurePaneTest;
using testing::SimNetworkLibrary;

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

}  // namespace
}  // namespace lumavist::camerapane
