// The anti-flicker groups on the simulated camera-library and network cameras: the radios
// follow the camera, a click writes the path's code and asks the exposure group to re-read
// (or, for network cameras that want it, to switch auto exposure on again).
#include <gtest/gtest.h>

#include <algorithm>

#include <wx/arrstr.h>
#include <wx/radiobut.h>

#include "camerapane/anti_flicker.h"
#include "camerapane/exposure_group.h"
#include "camerapane/exposure_logic.h"
#include "exposure_fixture.h"
#include "option_cam.h"

namespace lumavist::camerapane {
namespace {

using testing::ExposurePaneTest;
using testing::SimCamera;
using testing::SimNetworkLibrary;

const auto* const kWx = ::testing::AddGlobalTestEnvironment(new testing::WxProgramEnvironment);


// The description as written: its wrapped lines joined again.
wxString Unwrapped(wxString label) {
  label.Replace("\n", " ");
  return label;
}

// The description wraps into lines no wider than its control, the control is tall enough
// for all of them and ends inside the dialog; a wider pane wraps it again at the new width.
TEST_F(ExposurePaneTest, LibraryDescriptionWrapsInsideTheDialogAsItIsLaidOut) {
  OpenPane();
  vondra::ICam* cam = Camera(SimCamera::Colour);
  ASSERT_NE(cam, nullptr);
  Attach(cam);
  auto* ls = dynamic_cast<CCameraLsDlg*>(pane_->Dialog(DialogClass::Ls));
  ASSERT_NE(ls, nullptr);
  for (int g = 0; g < pane_->Tasks()->GetGroupCount(); ++g)
    if (pane_->Tasks()->GetGroupWindow(g) == ls) pane_->Tasks()->CollapseGroup(g, false);
  ASSERT_TRUE(ls->IsShownOnScreen());
  Pump();
  wxWindow* text = ls->FindWindow(kIdFlickerText);
  ASSERT_NE(text, nullptr);
  const auto check = [&](const char* when) -> std::size_t {
    SCOPED_TRACE(when);
    const wxString label = text->GetLabel();
    EXPECT_EQ(Unwrapped(label), kAntiFlickerDescription);
    const wxArrayString lines = wxSplit(label, '\n', '\0');
    int tallest = 0, height = 0;
    for (const wxString& line : lines) {
      const wxSize extent = text->GetTextExtent(line);
      EXPECT_LE(extent.x, text->GetSize().x) << line;
      tallest = std::max(tallest, extent.y);
      height += extent.y;
    }
    EXPECT_GE(text->GetSize().y, height);
    // No blank space under the text: less than a line to spare, and the dialog ends at the
    // text's bottom plus the layout's own margin.
    EXPECT_LT(text->GetSize().y, height + tallest);
    const auto anchor = ls->AnchorRectOf(kIdFlickerText);
    EXPECT_TRUE(anchor);
    if (anchor) {
      EXPECT_EQ(ls->GetClientSize().y, text->GetRect().GetBottom() + 1 + (ls->InitialRect().Height() - anchor->bottom));
    }
    EXPECT_EQ(text->GetRect().GetRight(), ls->GetClientSize().x - (ls->InitialRect().Width() - 212) - 1);
    return lines.size();
  };
  const std::size_t narrow = check("as created");
  EXPECT_GE(narrow, 5u);
  const int before = text->GetSize().x;
  frame_->SetSize(frame_->GetSize().x + 160, frame_->GetSize().y);
  ASSERT_TRUE(PumpUntil([&] { return text->GetSize().x >= before + 100; }));
  const std::size_t wide = check("wider");
  EXPECT_LT(wide, narrow);
}

TEST_F(ExposurePaneTest, LibraryRadiosWriteTheCameraAndTheExposureGroupReReads) {
  OpenPane();
  vondra::ICam* cam = Camera(SimCamera::Colour);
  ASSERT_NE(cam, nullptr);
  cam->put_AutoExpoEnable(0);
  ASSERT_GE(cam->put_HZ(2), 0);
  Attach(cam);
  auto* ls = dynamic_cast<CCameraLsDlg*>(pane_->Dialog(DialogClass::Ls));
  auto* exposure = dynamic_cast<CCameraExposureBaseDlg*>(pane_->Dialog(DialogClass::Exposure));
  ASSERT_NE(ls, nullptr);
  ASSERT_NE(exposure, nullptr);
  EXPECT_TRUE(ls->RadiosEnabled());
  EXPECT_EQ(ls->Checked(), Flicker::Dc);
  EXPECT_EQ(Unwrapped(ls->FindWindow(kIdFlickerText)->GetLabel()), kAntiFlickerDescription);
  struct Case {
    int radio;
    int code;
    Flicker state;
  };
  for (const Case c : {Case{kIdFlicker50, 1, Flicker::Ac50}, Case{kIdFlicker60, 0, Flicker::Ac60},
                       Case{kIdFlickerDc, 2, Flicker::Dc}}) {
    // The camera's exposure changes behind the group's back; the notice makes it re-read.
    const std::uint32_t t = 20000u + static_cast<std::uint32_t>(c.code) * 1000u;
    cam->put_ExpoTime(t);
    testing::ClickRadio(ls, c.radio);
    int mode = -1;
    cam->get_HZ(&mode);
    EXPECT_EQ(mode, c.code);
    EXPECT_TRUE(PumpUntil([&] { return exposure->CurrentExposure() == t; })) << c.code;
    pane_->BroadcastSettingsReloaded(0);
    EXPECT_EQ(ls->Checked(), c.state);
  }
}

// Only an answer of exactly S_OK counts as a reading: S_FALSE (a success code) or a failure
// disables the radios and leaves their checks alone.
TEST_F(ExposurePaneTest, LibraryRadiosNeedAnAnswerOfExactlyOk) {
  OpenPane();
  testing::OptionCam cam;
  CameraPaneContext context;
  context.kind = kKindLibrary;
  context.camera = &cam;
  context.captureHandle = SessionMark();
  cam.hzAnswer = S_OK;
  cam.hz = 1;
  auto* ls = new CCameraLsDlg(context);
  ASSERT_TRUE(ls->CreateInPane(frame_));
  ls->RefreshFromCamera();
  ASSERT_TRUE(ls->RadiosEnabled());
  ASSERT_EQ(ls->Checked(), Flicker::Ac50);
  struct Case {
    HRESULT answer;
    int code;
    bool enabled;
    std::optional<Flicker> checked;
  };
  const Case cases[] = {
      {S_FALSE, 0, false, Flicker::Ac50},  // the value is not taken either
      {S_OK, 0, true, Flicker::Ac60},      {E_FAIL, 2, false, Flicker::Ac60},
      {E_NOTIMPL, 2, false, Flicker::Ac60}, {S_OK, 2, true, Flicker::Dc},
  };
  for (const Case& c : cases) {
    cam.hzAnswer = c.answer;
    cam.hz = c.code;
    ls->RefreshFromCamera();
    EXPECT_EQ(ls->RadiosEnabled(), c.enabled) << std::hex << c.answer;
    EXPECT_EQ(ls->Checked(), c.checked) << std::hex << c.answer;
  }
  // The same on a settings reload; nothing was written to the camera by reading.
  cam.hzAnswer = S_FALSE;
  ls->OnSettingsReloaded(0);
  EXPECT_FALSE(ls->RadiosEnabled());
  EXPECT_TRUE(cam.TakeLog().empty());
  ls->Destroy();
}

TEST_F(ExposurePaneTest, NetworkRadiosAndTheAutoExposureTheyMaySwitchOn) {
  OpenPane();
  struct Case {
    bool reenables;
    int radio;
    int code;
    bool autoAfter;
  };
  for (const Case c : {Case{true, kIdFlicker50, 1, true}, Case{true, kIdFlicker60, 0, true},
                       Case{true, kIdFlickerDc, 2, false}, Case{false, kIdFlicker50, 1, false}}) {
    void* cam = AttachNetwork([&](TarnelmDeviceInfo& info) {
      if (c.reenables) info.flags |= TARNELM_FLAG_FLICKER_REENABLES_AE;
    });
    ASSERT_NE(cam, nullptr);
    auto* ls = dynamic_cast<CCameraLsUvcDlg*>(pane_->Dialog(DialogClass::LsUvc));
    auto* exposure = dynamic_cast<CCameraExposureBaseDlg*>(pane_->Dialog(DialogClass::ExposureNet));
    ASSERT_NE(ls, nullptr);
    ASSERT_NE(exposure, nullptr);
    EXPECT_TRUE(ls->RadiosEnabled());
    EXPECT_EQ(ls->Checked(), FlickerFromCode(FlickerPath::Network, Param(cam, TARNELM_PARA_ANTI_FLICKER)));
    exposure->SetAutoExposure(false);
    testing::ClickRadio(ls, c.radio);
    EXPECT_EQ(Param(cam, TARNELM_PARA_ANTI_FLICKER), c.code);
    Pump();
    if (c.autoAfter) {
      EXPECT_TRUE(PumpUntil([&] { return exposure->AutoExposureOn(); }));
    }
    EXPECT_EQ(exposure->AutoExposureOn(), c.autoAfter) << c.code << " " << c.reenables;
    EXPECT_EQ(Param(cam, TARNELM_PARA_AUTO_EXPOSURE), c.autoAfter ? 1 : 0);
  }
  // The camera's own change shows; a camera without the parameter has no radios.
  pane_->OnCameraParamChanged(TARNELM_PARA_ANTI_FLICKER, 0);
  EXPECT_EQ(dynamic_cast<CCameraLsUvcDlg*>(pane_->Dialog(DialogClass::LsUvc))->Checked(), Flicker::Ac60);
  AttachNetwork([](TarnelmDeviceInfo& info) { info.parameters[TARNELM_PARA_ANTI_FLICKER].unsupported = 1; });
  EXPECT_FALSE(dynamic_cast<CCameraLsUvcDlg*>(pane_->Dialog(DialogClass::LsUvc))->RadiosEnabled());
}

}  // namespace
}  // namespace lumavist::camerapane
