// The pixel-format, three-choice, conversion-gain, heater, cooler and shutter groups on the
// simulated cameras that have those features: what each shows, what a click or a choice
// writes to the camera, the conversion-gain choices locked while an HDR format is active,
// the capture formats refilled only when a format changes its class, and the mechanical
// shutter that a dark-field capture closes and a refresh opens.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

// The simulator's cameras with those features, before the fixture names the default ones.
#define SIM_CAMERAS_SIMULATE "usb-formats,usb-threeformat,usb-mono-heat,usb-mono-shutter/scene=field"
#include "camerapane/group_messages.h"
#include "lorvan/lorvan.h"
#include "pane_window_fixture.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {
namespace {

// The simulator's feature records, by display name.
const std::u16string kFormatList = u"VD1300C-PF", kThreeFormat = u"VD1300C-3F", kHeatedMono = u"VD1400CCDM-H",
                     kShutterMono = u"VD1400CCDM-S";

using testing::ClickRadio;
using testing::ControlOf;
using testing::MoveSlider;
using testing::PressButton;
using testing::TextOf;

class FormatModelsTest : public testing::PaneWindowTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("format_models_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  FormatModelsTest() : PaneWindowTest("camerapane-formats"), boxes_([](const ui::MessageBoxRequest&) { return wxOK; }) {}
  void SetUp() override {
    PaneWindowTest::SetUp();
    if (HasFatalFailure()) return;
    OpenPaneIn(900, nullptr);
  }
  void TearDown() override {
    Detach();
    PaneWindowTest::TearDown();
  }
  using PaneWindowTest::Attach;
  // The simulated camera of that model name attached (null when the library lacks it).
  vondra::ICam* Attach(const std::u16string& product) {
    vondra::ICam* cam = CameraNamed(product);
    if (!cam) return nullptr;
    Attach(cam);
    Pump();
    return cam;
  }
  bool Shown(DialogClass c) const {
    CCameraBaseDlg* d = pane_->Dialog(c);
    for (std::size_t i = 1; i < pane_->GroupIds().size(); ++i)
      if (d && pane_->GroupDialog(static_cast<int>(i)) == d) return true;
    return false;
  }
  static void Choose(CCameraBaseDlg* d, int id, int entry) {
    auto* c = ControlOf<wxChoice>(d, id);
    ASSERT_NE(c, nullptr);
    c->SetSelection(entry);
    wxCommandEvent e(wxEVT_CHOICE, id);
    e.SetEventObject(c);
    e.SetInt(entry);
    c->GetEventHandler()->ProcessEvent(e);
  }
  static int Option(vondra::ICam* cam, unsigned option) {
    int v = -1;
    EXPECT_GE(cam->get_Option(option, &v), 0) << option;
    return v;
  }
  static void Started(unsigned, void*) {}
  static bool Start(vondra::ICam* cam) {
    return cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Started, nullptr, nullptr, nullptr, 0) >= 0;
  }
  static std::vector<wxString> Entries(wxChoice* list) {
    std::vector<wxString> out;
    for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i));
    return out;
  }
  static bool Enabled(CCameraBaseDlg* d, std::initializer_list<int> ids, bool on) {
    for (int id : ids) {
      wxWindow* w = d->FindWindow(id);
      if (!w || w->IsEnabled() != on) return false;
    }
    return true;
  }

  ui::ScopedMessageBoxHook boxes_;
};

TEST_F(FormatModelsTest, PixelFormatListWritesTheFormatAndLocksTheConversionGainUnderHdr) {
  vondra::ICam* cam = Attach(kFormatList);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(pane_->Context().formatType, kFormatPixel);
  ASSERT_TRUE(Shown(DialogClass::PixelFormat));
  EXPECT_FALSE(Shown(DialogClass::BitDepth));
  EXPECT_FALSE(Shown(DialogClass::PixelFormat3));
  CCameraBaseDlg* formats = pane_->Dialog(DialogClass::PixelFormat);
  auto* list = ControlOf<wxChoice>(formats, 1143);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->IsEnabled());
  // The model's formats in the list's order, then the device's own HDR format.
  const std::vector<wxString> expected = {"8 Bits", "10 Bits", "12 Bits", "16 Bits", "RGB888", "16 Bits (HDR12HL)"};
  ASSERT_EQ(list->GetCount(), expected.size());
  for (unsigned i = 0; i < expected.size(); ++i) EXPECT_EQ(list->GetString(i), expected[i]) << i;
  EXPECT_EQ(list->GetSelection(), 0) << "RAW8 is the camera's format";

  ASSERT_TRUE(Shown(DialogClass::Cg));
  EXPECT_FALSE(Shown(DialogClass::CgHdr));
  EXPECT_FALSE(Shown(DialogClass::CgHml));
  CCameraBaseDlg* cg = pane_->Dialog(DialogClass::Cg);
  ASSERT_TRUE(Enabled(cg, {1562, 1564}, true));
  ClickRadio(cg, 1562);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_CG), 1);
  ClickRadio(cg, 1564);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_CG), 0);

  // RAW12, then the HDR format: the conversion-gain choices lock once the change is
  // announced, and open again with a format that is not HDR.
  Choose(formats, 1143, 2);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_PIXEL_FORMAT), 2);
  Choose(formats, 1143, 5);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_PIXEL_FORMAT), 17);
  EXPECT_TRUE(PumpUntil([&] { return Enabled(cg, {1562, 1564}, false); }));
  Choose(formats, 1143, 3);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_PIXEL_FORMAT), 4);
  EXPECT_TRUE(PumpUntil([&] { return Enabled(cg, {1562, 1564}, true); }));

  // Read again from the camera, the list selects the format it has.
  formats->RefreshFromCamera();
  EXPECT_EQ(list->GetSelection(), 3);
}

TEST_F(FormatModelsTest, ThreeChoicesAndThreeConversionGains) {
  vondra::ICam* cam = Attach(kThreeFormat);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(pane_->Context().formatType, kFormatThree);
  ASSERT_TRUE(Shown(DialogClass::PixelFormat3));
  EXPECT_FALSE(Shown(DialogClass::PixelFormat));
  CCameraBaseDlg* three = pane_->Dialog(DialogClass::PixelFormat3);
  EXPECT_EQ(three->FindWindow(1442)->GetLabel(), "8 Bits");
  EXPECT_EQ(three->FindWindow(1443)->GetLabel(), "12 Bits");
  EXPECT_EQ(three->FindWindow(1594)->GetLabel(), "16 Bits (HDR12HL)");
  ASSERT_TRUE(Enabled(three, {1442, 1443, 1594}, true));
  EXPECT_TRUE(ControlOf<wxRadioButton>(three, 1442)->GetValue());

  ASSERT_TRUE(Shown(DialogClass::CgHml));
  CCameraBaseDlg* cg = pane_->Dialog(DialogClass::CgHml);
  ASSERT_TRUE(Enabled(cg, {1562, 2006, 1564}, true));
  ClickRadio(cg, 2006);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_CG), 2);
  ClickRadio(cg, 1562);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_CG), 1);

  ClickRadio(three, 1443);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_PIXEL_FORMAT), 2);
  ClickRadio(three, 1594);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_PIXEL_FORMAT), 17);
  EXPECT_TRUE(PumpUntil([&] { return Enabled(cg, {1562, 2006, 1564}, false); }));
  three->RefreshFromCamera();
  EXPECT_TRUE(ControlOf<wxRadioButton>(three, 1594)->GetValue());
  ClickRadio(three, 1442);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_PIXEL_FORMAT), 0);
  EXPECT_TRUE(PumpUntil([&] { return Enabled(cg, {1562, 2006, 1564}, true); }));
}

TEST_F(FormatModelsTest, HeaterLevelAndConversionGainWithHdrOnTheCooledMonoCamera) {
  vondra::ICam* cam = Attach(kHeatedMono);
  ASSERT_NE(cam, nullptr);
  ASSERT_TRUE(Shown(DialogClass::Heat));
  ASSERT_TRUE(Shown(DialogClass::Cool));
  CCameraBaseDlg* heat = pane_->Dialog(DialogClass::Heat);
  EXPECT_EQ(heat->GetTemplateName(), "IDD_CAMERACOOL");
  auto* slider = ControlOf<wxSlider>(heat, 1409);
  ASSERT_NE(slider, nullptr);
  ASSERT_TRUE(slider->IsEnabled());
  EXPECT_EQ(slider->GetMin(), 0);
  EXPECT_EQ(slider->GetMax(), Option(cam, VONDRA_OPTION_HEATER_MAX));
  EXPECT_EQ(slider->GetMax(), 4);
  EXPECT_EQ(slider->GetValue(), Option(cam, VONDRA_OPTION_HEAT));
  MoveSlider(heat, 1409, 3);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_HEAT), 3);
  MoveSlider(heat, 1409, 0);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_HEAT), 0);
  heat->RefreshFromCamera();
  EXPECT_EQ(slider->GetValue(), 0);

  // With HDR the three choices are never locked by the pixel format.
  ASSERT_TRUE(Shown(DialogClass::CgHdr));
  EXPECT_FALSE(Shown(DialogClass::Cg));
  CCameraBaseDlg* cg = pane_->Dialog(DialogClass::CgHdr);
  ASSERT_TRUE(Enabled(cg, {1562, 1564, 1594}, true));
  ClickRadio(cg, 1594);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_CG), 2);
  ClickRadio(cg, 1564);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_CG), 0);
  cg->RefreshFromCamera();
  EXPECT_TRUE(ControlOf<wxRadioButton>(cg, 1564)->GetValue());
}

// The capture formats follow the raw format's class: RAW8 offers no RGB48, the deeper raw
// formats do, RGB888 offers RGB24 alone. Between two formats of one class the list is
// left as it is (the mark put into it stays); a change of class fills it again.
TEST_F(FormatModelsTest, CaptureFormatsAreRefilledOnlyWhenTheFormatClassChanges) {
  vondra::ICam* cam = Attach(kFormatList);
  ASSERT_NE(cam, nullptr);
  CCameraBaseDlg* formats = pane_->Dialog(DialogClass::PixelFormat);
  auto* capture = ControlOf<wxChoice>(pane_->Dialog(DialogClass::Preview), 1152);
  ASSERT_TRUE(formats && capture);
  using List = std::vector<wxString>;
  EXPECT_EQ(Entries(capture), (List{"RGB24", "RAW"}));
  struct Step {
    int entry;      // in the pixel-format list: 8, 10, 12, 16 bits, RGB888, HDR12HL
    int code;
    bool refilled;  // the format class changed
    List offered;   // the capture formats after a refill
  };
  const Step steps[] = {
      {2, 2, true, {"RGB24", "RAW", "RGB48"}},   // RAW8 -> RAW12: class 3 -> 7
      {3, 4, false, {}},                         // RAW12 -> RAW16: 7 -> 7
      {5, 17, false, {}},                        // RAW16 -> HDR12HL: 7 -> 7
      {1, 1, false, {}},                         // HDR12HL -> RAW10: 7 -> 7
      {0, 0, true, {"RGB24", "RAW"}},            // RAW10 -> RAW8: 7 -> 3
      {4, 8, true, {"RGB24"}},                   // RAW8 -> RGB888: 3 -> 1
      {3, 4, true, {"RGB24", "RAW", "RGB48"}},   // RGB888 -> RAW16: 1 -> 7
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.code);
    capture->Append("mark");
    const List before = Entries(capture);
    Choose(formats, 1143, s.entry);
    ASSERT_EQ(Option(cam, VONDRA_OPTION_PIXEL_FORMAT), s.code);
    Pump();
    EXPECT_EQ(Entries(capture), s.refilled ? s.offered : before);
  }
}

// A cooler that always runs (no switch): "On" checked but disabled, no target to edit,
// full power; the power stays full on every poll.
TEST_F(FormatModelsTest, CoolerWithoutItsSwitchShowsOnDisabledAndFullPower) {
  vondra::ICam* cam = Attach(kShutterMono);
  ASSERT_NE(cam, nullptr);
  ASSERT_TRUE(Shown(DialogClass::Cool));
  const std::uint64_t flags = cam->query_Model()->flags;
  ASSERT_TRUE(flags & VONDRA_FLAG_TEC_TARGET);
  ASSERT_FALSE(flags & VONDRA_FLAG_TEC_ONOFF);
  CCameraBaseDlg* cool = pane_->Dialog(DialogClass::Cool);
  EXPECT_TRUE(ControlOf<wxRadioButton>(cool, 1215)->GetValue());
  EXPECT_FALSE(ControlOf<wxRadioButton>(cool, 1140)->GetValue());
  EXPECT_TRUE(Enabled(cool, {1215, 1140, 1039, 1092}, false));
  EXPECT_EQ(ControlOf<wxTextCtrl>(cool, 1039)->GetValue(), "");
  EXPECT_EQ(TextOf(cool, 1184), "100%");
  // The fan still works.
  auto* fan = ControlOf<wxSlider>(cool, 1409);
  ASSERT_TRUE(fan && fan->IsEnabled());
  MoveSlider(cool, 1409, 1);
  int speed = -1;
  ASSERT_GE(cam->get_Fan(&speed), 0);
  EXPECT_EQ(speed, 1);
  EXPECT_TRUE(ControlOf<wxRadioButton>(cool, 1215)->GetValue()) << "a fan move leaves the cooler on";
  wxTimer tick;
  wxTimerEvent poll(tick);
  cool->GetEventHandler()->ProcessEvent(poll);
  EXPECT_EQ(TextOf(cool, 1184), "100%");
}

// The dark field of a camera with a mechanical shutter: a refresh opens the shutter, a
// capture closes it (the shutter group shows both), and the frames taken behind the
// closed shutter are dark and make the dark field; the next refresh opens it again and
// the light comes back.
TEST_F(FormatModelsTest, DarkFieldCaptureClosesTheShutterAndRefreshOpensIt) {
  vondra::ICam* cam = Attach(kShutterMono);
  ASSERT_NE(cam, nullptr);
  ASSERT_TRUE(Shown(DialogClass::Shutter));
  ASSERT_TRUE(Shown(DialogClass::Dfc));
  CCameraBaseDlg* dfc = pane_->Dialog(DialogClass::Dfc);
  CCameraBaseDlg* shutter = pane_->Dialog(DialogClass::Shutter);
  auto* mechanical = ControlOf<wxChoice>(shutter, 1156);
  ASSERT_TRUE(mechanical && mechanical->IsEnabled());
  EXPECT_EQ(Entries(mechanical), (std::vector<wxString>{lorvan_string("ids_open"), lorvan_string("ids_close")}));

  int w = 0, h = 0;
  ASSERT_GE(cam->get_Size(&w, &h), 0);
  ASSERT_TRUE(Start(cam));
  // The mean of a fresh 8-bit picture (the ones already waiting are passed over).
  const std::size_t pitch = (static_cast<std::size_t>(w) + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> image(pitch * h);
  const auto mean = [&] {
    int pulled = 0;
    EXPECT_TRUE(PumpUntil([&] {
      if (cam->pull_image_wait(0, image.data(), 8, 0, nullptr) == S_OK) ++pulled;
      return pulled >= 3;
    }));
    double sum = 0;
    for (int y = 0; y < h; ++y)
      sum = std::accumulate(image.begin() + static_cast<std::ptrdiff_t>(pitch * y),
                            image.begin() + static_cast<std::ptrdiff_t>(pitch * y + w), sum);
    return sum / (static_cast<double>(w) * h);
  };

  // Closed by hand, then a refresh of the dark-field group without a capture opens it.
  ASSERT_EQ(cam->putAccessoryOption(VONDRA_OPTION_MECHANICAL_SHUTTER, 1), S_OK);
  ASSERT_LT(mean(), 20) << "behind the closed shutter only the dark signal";
  dfc->RefreshFromCamera();
  EXPECT_EQ(Option(cam, VONDRA_OPTION_MECHANICAL_SHUTTER), 0);
  EXPECT_TRUE(PumpUntil([&] { return mechanical->GetSelection() == 0; }));
  const double lit = mean();
  EXPECT_GT(lit, 100) << "the shutter open, the field is lit";

  // Capture: the shutter closes and the group says so; only the dark frames behind it
  // count, so the capture ends only because the shutter reached the camera.
  ControlOf<wxTextCtrl>(dfc, 1039)->ChangeValue("4");
  PressButton(dfc, 1092);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_MECHANICAL_SHUTTER), 1);
  EXPECT_TRUE(PumpUntil([&] { return mechanical->GetSelection() == 1; }));
  EXPECT_LT(mean(), 20) << "the capture keeps the shutter closed while frames come";
  std::vector<std::uint8_t> frame(pitch * h);
  ASSERT_TRUE(PumpUntil([&] {
    cam->pull_image_wait(0, frame.data(), 8, 0, nullptr);
    RouteGroupCameraEvent(*pane_, VONDRA_EVENT_DFC);
    const int word = Option(cam, VONDRA_OPTION_DFC);
    return (word & 0xFF) == 2 && (word >> 16) == 0;
  }));

  // The end of the capture is shown by the same routine that opens the shutter again.
  RouteGroupCameraEvent(*pane_, VONDRA_EVENT_DFC);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_MECHANICAL_SHUTTER), 0);
  EXPECT_TRUE(PumpUntil([&] { return mechanical->GetSelection() == 0; }));
  EXPECT_TRUE(dfc->FindWindow(1450)->IsEnabled()) << "dark field present";
  EXPECT_NEAR(mean(), lit, 2);
  // Switched on, the dark signal (8 to 11 levels of the field) leaves the picture.
  auto* enable = ControlOf<wxCheckBox>(dfc, 1450);
  enable->SetValue(true);
  wxCommandEvent on(wxEVT_CHECKBOX, 1450);
  on.SetEventObject(enable);
  on.SetInt(1);
  enable->ProcessWindowEvent(on);
  ASSERT_EQ(Option(cam, VONDRA_OPTION_DFC) & 0xFF, 1);
  const double corrected = mean();
  EXPECT_LT(corrected, lit - 7);
  EXPECT_GT(corrected, lit - 12);
}

// A camera without the heater keeps the heater group away and its slider disabled.
TEST_F(FormatModelsTest, NoHeaterGroupWithoutTheHeater) {
  ASSERT_NE(Attach(kFormatList), nullptr);
  EXPECT_FALSE(Shown(DialogClass::Heat));
  EXPECT_FALSE(Shown(DialogClass::Cool));
}

}  // namespace
}  // namespace lumavist::camerapane
