// The pixel-format, three-choice, conversion-gain and heater groups on the simulated
// cameras that have those features: what each shows, what a click or a choice writes to
// the camera, and the conversion-gain choices locked while an HDR format is active.
#include <gtest/gtest.h>

#include <string>

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/slider.h>

// The simulator's cameras with those features, before the fixture names the default ones.
#define SIM_CAMERAS_SIMULATE "usb-formats,usb-threeformat,usb-mono-heat"
#include "pane_window_fixture.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {
namespace {

// The simulator's feature records, by display name.
const std::u16string kFormatList = u"VD1300C-PF", kThreeFormat = u"VD1300C-3F", kHeatedMono = u"VD1400CCDM-H";

using testing::ClickRadio;
using testing::ControlOf;
using testing::MoveSlider;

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

// A camera without the heater keeps the heater group away and its slider disabled.
TEST_F(FormatModelsTest, NoHeaterGroupWithoutTheHeater) {
  ASSERT_NE(Attach(kFormatList), nullptr);
  EXPECT_FALSE(Shown(DialogClass::Heat));
  EXPECT_FALSE(Shown(DialogClass::Cool));
}

}  // namespace
}  // namespace lumavist::camerapane
