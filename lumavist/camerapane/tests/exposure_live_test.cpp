// The exposure and anti-flicker groups of the cameras the capture engine drives, on its
// simulated UVC camera and camera families in a real live window: the controls reach the
// device's properties, the once-a-second poll follows what the camera does by itself.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "camerapane/anti_flicker.h"
#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/exposure_logic.h"
#include "camerapane/exposure_uvc_groups.h"
#include "camerapane/exposure_value_dialogs.h"
#include "camerapane/uvc_controls.h"
#include "context/app_context.h"
#include "live_pane_fixture.h"
#include "frames/video_frame.h"
#include "shell/shell_message.h"
#include "sim/sim_uvc.h"
#include "testsupport/on_screen.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "vondra/icam.h"

namespace lumavist::camerapane {
namespace {

using namespace std::chrono_literals;
using F = CCameraExposureBaseDlg;

class ExposureLive : public testing::LivePaneTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("exposure_live_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  ExposureLive() : LivePaneTest("camerapane-exposure-live") {}
  // A his camera attached with the flags of its own level (the simulator's 11), not level 10.
  std::uint32_t AttachFlags(RavekCapture* capture, std::int32_t family) override {
    return flagsOfSession_ ? FamilyFlagsOfSession(capture, family) : LivePaneTest::AttachFlags(capture, family);
  }
  void ConfigurePane(CameraPaneEnvironment& env) override {
    env.exposure.decimalSeparator = ',';
    env.exposure.runModal = [this](wxDialog& d) { return modal_ ? modal_(d) : static_cast<int>(wxID_CANCEL); };
  }
  // A live window on a simulated UVC camera of `family` (0 plain).
  RavekCapture* OpenFamily(std::int32_t family,
                           const std::function<void(ravek::sim::SimUvcConfig&)>& adjust = {}) {
    ravek::sim::SimUvcConfig config;
    config.sizes = {{64, 48}};
    config.name = "Sim Camera";
    config.family = family;
    if (adjust) adjust(config);
    const std::string id = ravek::sim::Attach(config);
    return Open({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, family, 0})->Capture();
  }
  static wxString TextOf(wxWindow* d, int id) { return d->FindWindow(id) ? d->FindWindow(id)->GetLabel() : "<missing>"; }
  static bool EnabledOf(wxWindow* d, int id) { return d->FindWindow(id) && d->FindWindow(id)->IsEnabled(); }
  static bool CheckedOf(wxWindow* d, int id) {
    auto* b = dynamic_cast<wxCheckBox*>(d->FindWindow(id));
    return b && b->GetValue();
  }
  static void Click(wxWindow* d, int id) {
    auto* radio = dynamic_cast<wxRadioButton*>(d->FindWindow(id));
    ASSERT_NE(radio, nullptr);
    radio->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, id);
    e.SetInt(1);
    radio->ProcessWindowEvent(e);
  }

  std::function<int(wxDialog&)> modal_;
  bool flagsOfSession_ = false;
};

TEST_F(ExposureLive, PlainUvcExposureGainPowerLineAndThePoll) {
  RavekCapture* capture = OpenFamily(0);
  ASSERT_NE(capture, nullptr);
  auto* g = dynamic_cast<CCameraExposureUvcDlg*>(pane_->Dialog(DialogClass::ExposureUvc));
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->ExposureSupported());
  EXPECT_TRUE(g->GainSupported());
  // The device starts automatic.
  EXPECT_TRUE(CheckedOf(g, CCameraExposureUvcDlg::kIdAuto));
  EXPECT_FALSE(EnabledOf(g, CCameraExposureUvcDlg::kIdExposure));
  EXPECT_EQ(TextOf(g, CCameraExposureUvcDlg::kIdExposureText), FormatUvcExposure(g->CurrentExposure()));

  auto* box = dynamic_cast<wxCheckBox*>(g->FindWindow(CCameraExposureUvcDlg::kIdAuto));
  box->SetValue(false);
  g->OnAutoExposureClicked();
  EXPECT_TRUE(EnabledOf(g, CCameraExposureUvcDlg::kIdExposure));
  g->OnExposureScrolled(-5);
  EXPECT_EQ(TextOf(g, CCameraExposureUvcDlg::kIdExposureText), "31.250ms");
  const auto e = uvc::Get(capture, uvc::Property::Exposure);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->value, -5);
  EXPECT_EQ(e->flags, access::kRangeManual);
  g->OnGainScrolled(100);
  EXPECT_EQ(uvc::Get(capture, uvc::Property::Gain)->value, 100);
  EXPECT_EQ(TextOf(g, CCameraExposureUvcDlg::kIdGainText), "100");

  // The camera switched back to automatic elsewhere (its own property page): the poll shows it.
  ASSERT_GE(uvc::Put(capture, uvc::Property::Exposure, -5, access::kRangeAuto), 0);
  g->PollUvc();
  EXPECT_TRUE(CheckedOf(g, CCameraExposureUvcDlg::kIdAuto));
  EXPECT_FALSE(EnabledOf(g, CCameraExposureUvcDlg::kIdExposure));

  // Anti-flicker through the power-line frequency: 1 50 Hz, 2 60 Hz, 0 DC.
  auto* ls = dynamic_cast<CCameraLsUvcDlg*>(pane_->Dialog(DialogClass::LsUvc));
  ASSERT_NE(ls, nullptr);
  EXPECT_TRUE(ls->RadiosEnabled());
  EXPECT_EQ(ls->Checked(), FlickerFromCode(FlickerPath::VideoProcAmp, *uvc::ReadPowerLine(capture, true)));
  Click(ls, kIdFlicker60);
  EXPECT_EQ(uvc::ReadPowerLine(capture, true), 2);
  Click(ls, kIdFlickerDc);
  EXPECT_EQ(uvc::ReadPowerLine(capture, true), 0);
}

// A webcam whose controls differ from the usual one in `id` (its range replaced, or the
// control left out when `info` is empty).
void ChangeControl(ravek::sim::SimUvcConfig& config, std::uint32_t id, std::optional<ravek::ControlInfo> info) {
  auto& c = config.controls;
  const auto it = std::find_if(c.begin(), c.end(), [id](const ravek::sim::SimControl& s) { return s.id == id; });
  ASSERT_NE(it, c.end());
  if (info)
    it->info = *info;
  else
    c.erase(it);
}

TEST_F(ExposureLive, PowerLineOnItsAutomaticSettingChecksNoRadio) {
  RavekCapture* capture = OpenFamily(0, [](ravek::sim::SimUvcConfig& config) {
    ChangeControl(config, V4L2_CID_POWER_LINE_FREQUENCY, ravek::ControlInfo{0, 3, 1, 3});
  });
  ASSERT_NE(capture, nullptr);
  ASSERT_EQ(pane_->DeviceType(), kDeviceUvc);
  auto* ls = dynamic_cast<CCameraLsUvcDlg*>(pane_->Dialog(DialogClass::LsUvc));
  ASSERT_NE(ls, nullptr);
  EXPECT_EQ(uvc::ReadPowerLine(capture, true), uvc::kPowerLineAutomatic);
  EXPECT_TRUE(ls->RadiosEnabled());
  EXPECT_EQ(ls->Checked(), std::nullopt);
  // A choice is written as a manual value and shows; back on automatic (say from the
  // device's own page) the next size change shows no radio again.
  Click(ls, kIdFlicker60);
  EXPECT_EQ(uvc::ReadPowerLine(capture, true), 2);
  EXPECT_EQ(ls->Checked(), Flicker::Ac60);
  ASSERT_GE(uvc::Put(capture, uvc::Property::PowerLine, 1, access::kRangeAuto), 0);
  ls->OnStateMask(true, kStateSizeChanged);
  EXPECT_EQ(ls->Checked(), std::nullopt);
  EXPECT_TRUE(ls->RadiosEnabled());
}

TEST_F(ExposureLive, UvcExposureWithoutBothAutomaticAndManualLeavesOnlyTheGain) {
  // Without the exposure-mode control the exposure offers the manual setting alone.
  RavekCapture* capture = OpenFamily(0, [](ravek::sim::SimUvcConfig& config) {
    ChangeControl(config, V4L2_CID_EXPOSURE_AUTO, std::nullopt);
  });
  ASSERT_NE(capture, nullptr);
  ASSERT_EQ(pane_->DeviceType(), kDeviceUvc);
  const auto range = uvc::GetRange(capture, uvc::Property::Exposure);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->caps & 3, access::kRangeManual);
  auto* g = dynamic_cast<CCameraExposureUvcDlg*>(pane_->Dialog(DialogClass::ExposureUvc));
  ASSERT_NE(g, nullptr);
  using U = CCameraExposureUvcDlg;
  EXPECT_FALSE(EnabledOf(g, U::kIdAuto));
  EXPECT_FALSE(EnabledOf(g, U::kIdExposure));
  EXPECT_EQ(TextOf(g, U::kIdExposureText), "");
  // The exposure slider does not reach the camera; the gain still works, and so do Defaults.
  const auto before = uvc::Get(capture, uvc::Property::Exposure);
  ASSERT_TRUE(before);
  g->OnExposureScrolled(range->maximum);
  EXPECT_EQ(uvc::Get(capture, uvc::Property::Exposure)->value, before->value);
  EXPECT_EQ(TextOf(g, U::kIdExposureText), "");
  EXPECT_TRUE(EnabledOf(g, U::kIdGain));
  EXPECT_TRUE(EnabledOf(g, U::kIdDefaults));
  g->OnGainScrolled(90);
  EXPECT_EQ(uvc::Get(capture, uvc::Property::Gain)->value, 90);
  EXPECT_EQ(TextOf(g, U::kIdGainText), "90");
  g->OnDefaults();
  EXPECT_EQ(uvc::Get(capture, uvc::Property::Gain)->value, 32);
  EXPECT_EQ(uvc::Get(capture, uvc::Property::Exposure)->value, before->value);
}

TEST_F(ExposureLive, VreldExposureGainTargetDefaultsAndAntiFlicker) {
  RavekCapture* capture = OpenFamily(1);
  ASSERT_NE(capture, nullptr);
  ASSERT_EQ(pane_->DeviceType(), kDeviceVreld);
  auto* g = dynamic_cast<CCameraExposureVreldHisQuibDlg*>(pane_->Dialog(DialogClass::ExposureFamily));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->ExposureMinimum(), 1);
  EXPECT_EQ(g->ExposureMaximum(), 999);
  g->SetAutoExposure(false);
  std::int32_t v = -1;
  ravek_get_vreld(capture, access::vreld::kAutoExposure, &v);
  EXPECT_EQ(v, 0);
  g->OnExposureScrolled(250);
  ravek_get_vreld(capture, access::vreld::kExposureMs, &v);
  EXPECT_EQ(v, 250);
  EXPECT_EQ(TextOf(g, F::kIdExposureText), "250ms");
  g->OnGainScrolled(40);
  ravek_get_vreld(capture, access::vreld::kGain, &v);
  EXPECT_EQ(v, 40);
  // Typed milliseconds: out of range is refused, nothing written.
  modal_ = [](wxDialog& d) {
    dynamic_cast<wxTextCtrl*>(d.FindWindow(kIdValueEdit))->ChangeValue("1000");
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    d.ProcessWindowEvent(ok);
    return d.GetReturnCode() == wxID_OK ? wxID_OK : wxID_CANCEL;
  };
  {
    ui::ScopedMessageBoxHook boxes([](const ui::MessageBoxRequest&) { return wxOK; });
    g->OnExposureButton();
  }
  ravek_get_vreld(capture, access::vreld::kExposureMs, &v);
  EXPECT_EQ(v, 250);
  g->OnDefaults();
  ravek_get_vreld(capture, access::vreld::kExposureMs, &v);
  EXPECT_EQ(v, 16);
  ravek_get_vreld(capture, access::vreld::kAeTarget, &v);
  EXPECT_EQ(v, 9);
  ravek_get_vreld(capture, access::vreld::kGain, &v);
  EXPECT_EQ(v, 0);
  // The poll while auto exposure runs follows the camera.
  g->SetAutoExposure(true);
  ravek_put_vreld(capture, access::vreld::kExposureMs, 77);
  g->PollFamilyValues();
  EXPECT_EQ(TextOf(g, F::kIdExposureText), "77ms");

  auto* ls = dynamic_cast<CCameraLsUvcDlg*>(pane_->Dialog(DialogClass::LsUvc));
  ASSERT_NE(ls, nullptr);
  Click(ls, kIdFlicker60);
  ravek_get_vreld(capture, access::vreld::kAntiFlicker, &v);
  EXPECT_EQ(v, 1);
  Click(ls, kIdFlicker50);
  ravek_get_vreld(capture, access::vreld::kAntiFlicker, &v);
  EXPECT_EQ(v, 0);
}

TEST_F(ExposureLive, QuibMicrosecondsOnTheCubeRootScale) {
  RavekCapture* capture = OpenFamily(3);
  ASSERT_NE(capture, nullptr);
  ASSERT_EQ(pane_->DeviceType(), kDeviceQuib);
  auto* g = dynamic_cast<CCameraExposureVreldHisQuibDlg*>(pane_->Dialog(DialogClass::ExposureFamily));
  ASSERT_NE(g, nullptr);
  std::int32_t lo = 0, hi = 0, def = 0;
  ravek_range_quib(capture, access::quib::kExposureUs, &lo, &hi, &def);
  EXPECT_EQ(g->ExposureMinimum(), lo);
  EXPECT_EQ(g->ExposureMaximum(), hi);
  g->SetAutoExposure(false);
  const ExposureSliderRange r = ExposureSliderRangeOf(lo, hi);
  g->OnExposureScrolled(static_cast<int>(r.hi / 10));
  std::int32_t v = 0;
  ravek_get_quib(capture, access::quib::kExposureUs, &v);
  EXPECT_EQ(v, static_cast<std::int32_t>(SliderToExposureTime(r.hi / 10, lo, hi)));
  // The start-up's decimal separator (a comma here).
  EXPECT_EQ(TextOf(g, F::kIdExposureText), FormatQuibExposure(v, ','));
  modal_ = [](wxDialog& d) {
    dynamic_cast<wxTextCtrl*>(d.FindWindow(kIdValueEdit))->ChangeValue("1.5");
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    d.ProcessWindowEvent(ok);
    return d.GetReturnCode() == wxID_OK ? wxID_OK : wxID_CANCEL;
  };
  g->OnExposureButton();
  ravek_get_quib(capture, access::quib::kExposureUs, &v);
  EXPECT_EQ(v, 1500);
  EXPECT_EQ(TextOf(g, F::kIdExposureText), "1,5ms");
  EXPECT_TRUE(pane_->ApplyExposure(2000, 300, 0));
  ravek_get_quib(capture, access::quib::kExposureUs, &v);
  EXPECT_EQ(v, 2000);
  ravek_get_quib(capture, access::quib::kGain, &v);
  EXPECT_EQ(v, 300);
  // With auto exposure on, what the camera's own control sets shows as soon as a group is
  // opened or closed, before the next second's poll.
  g->SetAutoExposure(true);
  ASSERT_GE(ravek_put_quib(capture, access::quib::kExposureUs, 3000), 0);
  ASSERT_GE(ravek_put_quib(capture, access::quib::kGain, 250), 0);
  pane_->UpdateGroupStates();
  EXPECT_EQ(TextOf(g, F::kIdExposureText), "3ms");
  EXPECT_EQ(TextOf(g, F::kIdGainText), "250");
  // Open in a wide pane, the texts that lead to the typed dialogs stay in sight.
  for (int i = 0; i < pane_->Tasks()->GetGroupCount(); ++i)
    if (pane_->Tasks()->GetGroupWindow(i) == g) pane_->Tasks()->CollapseGroup(i, false);
  pane_->SetSize(640, 650);
  Pump();
  ASSERT_GT(g->GetClientSize().x, 500);
  for (int id : {F::kIdExposureText, F::kIdGainText}) EXPECT_TRUE(testsupport::SeenInside(g->FindWindow(id), g)) << id;
}

TEST_F(ExposureLive, HisMillisecondsAndAntiFlicker) {
  RavekCapture* capture = OpenFamily(2);
  ASSERT_NE(capture, nullptr);
  ASSERT_EQ(pane_->DeviceType(), kDeviceHis);
  auto* g = dynamic_cast<CCameraExposureVreldHisQuibDlg*>(pane_->Dialog(DialogClass::ExposureFamily));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(TextOf(g, F::kIdTargetLabel), "Exposure Compensation:");
  g->SetAutoExposure(false);
  std::int32_t v = -1;
  ravek_get_his(capture, access::his::kAutoExposure, &v);
  EXPECT_EQ(v, 0);
  g->ApplyExposureAndGain(120000, 0);
  ravek_get_his(capture, access::his::kExposureMs, &v);
  EXPECT_EQ(v, 120);
  EXPECT_EQ(TextOf(g, F::kIdExposureText), "120ms");
  auto* ls = dynamic_cast<CCameraLsUvcDlg*>(pane_->Dialog(DialogClass::LsUvc));
  ASSERT_NE(ls, nullptr);
  Click(ls, kIdFlickerDc);
  ravek_get_his(capture, access::his::kAntiFlicker, &v);
  EXPECT_EQ(v, 2);
  Click(ls, kIdFlicker50);
  ravek_get_his(capture, access::his::kAntiFlicker, &v);
  EXPECT_EQ(v, 1);
}

// Above level 10 a his camera may round its exposure to the new light period: after an
// anti-flicker choice the group reads the exposure again (with auto exposure off nothing
// else would show it).
TEST_F(ExposureLive, HisAboveLevelTenReadsTheExposureAgainAfterAnAntiFlickerChoice) {
  flagsOfSession_ = true;
  RavekCapture* capture = OpenFamily(2);
  ASSERT_NE(capture, nullptr);
  ASSERT_EQ(pane_->Context().familyFlags & access::kFamilyHisAbove10, access::kFamilyHisAbove10);
  auto* g = dynamic_cast<CCameraExposureVreldHisQuibDlg*>(pane_->Dialog(DialogClass::ExposureFamily));
  auto* ls = dynamic_cast<CCameraLsUvcDlg*>(pane_->Dialog(DialogClass::LsUvc));
  ASSERT_NE(g, nullptr);
  ASSERT_NE(ls, nullptr);
  g->SetAutoExposure(false);
  g->ApplyExposureAndGain(120000, 0);
  ASSERT_EQ(TextOf(g, F::kIdExposureText), "120ms");
  struct Case {
    int radio;
    std::int32_t code, exposureMs;
  };
  for (const Case c : {Case{kIdFlicker50, 1, 130}, Case{kIdFlicker60, 0, 125}, Case{kIdFlickerDc, 2, 127}}) {
    ASSERT_GE(ravek_put_his(capture, access::his::kExposureMs, c.exposureMs), 0);
    Click(ls, c.radio);
    std::int32_t v = -1;
    ravek_get_his(capture, access::his::kAntiFlicker, &v);
    EXPECT_EQ(v, c.code);
    const wxString wanted = wxString::Format("%dms", c.exposureMs);
    EXPECT_TRUE(PumpFor([&] { return TextOf(g, F::kIdExposureText) == wanted; }, 5s))
        << c.code << ": " << TextOf(g, F::kIdExposureText);
  }
}

// The exposure slider of the camera-library group on the simulated camera in a live window:
// a longer time brightens the live picture, a shorter one darkens it again.
TEST_F(ExposureLive, TheExposureSliderChangesTheLivePicturesBrightness) {
  frames::LiveDevice device;
  ASSERT_TRUE(LastLibraryCamera(device));
  frames::CVideoFrame* f = Open(device);
  ASSERT_NE(f->Capture(), nullptr);
  auto* cam = static_cast<vondra::ICam*>(pane_->Context().camera);
  ASSERT_NE(cam, nullptr);
  auto* g = dynamic_cast<CCameraExposureBaseDlg*>(pane_->Dialog(DialogClass::Exposure));
  ASSERT_NE(g, nullptr);
  g->SetAutoExposure(false);
  // Half-way along the green ramp of the simulated scene (its bottom strip): a mid level.
  const auto level = [&] {
    const frames::LiveSize size = f->Geometry().video;
    const RavekPoint p{size.width * 45 / 100, size.height - size.height / 16};
    std::uint16_t samples[3] = {}, maximum = 0;
    if (ravek_get_pixel(f->Capture(), &p, 1, samples, &maximum, nullptr) != 1 || maximum == 0) return -1;
    return samples[1] * 255 / maximum;
  };
  const auto settled = [&] {
    const std::uint64_t n = f->FramesAnnounced();
    return PumpFor([&] { return f->FramesAnnounced() >= n + 3; }, 60s);
  };
  const std::uint32_t lo = g->ExposureMinimum(), hi = g->ExposureMaximum(), t0 = g->CurrentExposure();
  ASSERT_LE(t0 * 2, hi);
  ASSERT_TRUE(settled());
  const int before = level();
  ASSERT_GT(before, 40);
  ASSERT_LT(before, 160);
  const auto slide = [&](std::uint32_t time) {
    const int position = static_cast<int>(ExposureTimeToSlider(time, lo, hi));
    auto* slider = dynamic_cast<wxSlider*>(g->FindWindow(F::kIdExposure));
    ASSERT_NE(slider, nullptr);
    slider->SetValue(position);
    wxCommandEvent moved(wxEVT_SLIDER, F::kIdExposure);
    moved.SetInt(position);
    moved.SetEventObject(slider);
    slider->ProcessWindowEvent(moved);
    std::uint32_t now = 0;
    cam->get_ExpoTime(&now);
    EXPECT_EQ(now, SliderToExposureTime(static_cast<std::uint32_t>(position), lo, hi));
  };
  slide(t0 * 2);
  EXPECT_TRUE(PumpFor([&] { return level() > before + 30; })) << before << " -> " << level();
  slide(t0 / 2);
  EXPECT_TRUE(PumpFor([&] { return level() < before - 20; })) << before << " -> " << level();
}

}  // namespace
}  // namespace lumavist::camerapane
