// The exposure groups of camera-library and network cameras on their simulated cameras,
// and the value and auto-exposure option dialogs: what the controls write, what the
// camera's changes show, the validation of typed values (one box, the dialog stays open,
// the focus on the field, nothing written), suspension while stitching.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include <wx/checkbox.h>
#include <wx/utils.h>
#include <wx/statbox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "camerapane/exposure_group.h"
#include "camerapane/exposure_logic.h"
#include "camerapane/exposure_uvc_groups.h"
#include "camerapane/exposure_value_dialogs.h"
#include "exposure_fixture.h"
#include "lorvan/lorvan.h"
#include "option_cam.h"
#include "testsupport/on_screen.h"
#include "vondra/options.h"

namespace lumavist::camerapane {
namespace {

using testing::ExposurePaneTest;
using testing::SimCamera;
using testing::SimNetworkLibrary;
using E = CCameraExposureBaseDlg;

const auto* const kWx = ::testing::AddGlobalTestEnvironment(new testing::WxProgramEnvironment);

using testing::BoxOf;
using testing::EditOf;
using testing::EnabledOf;
using testing::MoveSlider;
using testing::PressButton;
using testing::RadioOf;
using testing::SliderOf;
using testing::TextOf;

class ValueDialogTest : public ExposurePaneTest {
 protected:
  // A value dialog shown (not modal) over the frame.
  template <typename D>
  D* Open(std::uint32_t minimum, std::uint32_t maximum, std::uint32_t current) {
    auto* d = new D();
    d->SetLimits(minimum, maximum, current);
    return Show(d);
  }
  // A dialog built over the frame and shown, destroyed when the test ends.
  template <typename D>
  D* Show(D* d) {
    EXPECT_TRUE(d->Build(frame_));
    d->Show();
    Pump();
    dialogs_.push_back(d);
    return d;
  }
  void TearDown() override {
    for (wxDialog* d : dialogs_) d->Destroy();
    ExposurePaneTest::TearDown();
  }
  std::vector<wxDialog*> dialogs_;
};

TEST_F(ValueDialogTest, MillisecondEntriesAreParsedAndRejectedWithTheirMessage) {
  OpenPane();
  auto* d = Open<CExposureTimeDlg>(10, 1000000, 12500);
  EXPECT_EQ(TextOf(d, kIdRangeText), "range: [0.010, 1000.000] ms");
  EXPECT_EQ(EditOf(d, kIdValueEdit)->GetValue(), "12.500");
  struct Case {
    const char* text;
    bool accepted;
    std::uint32_t result;
    wxString box;
  };
  const wxString outOfRange = "The exposure time must lie between 0.01ms and 1s.";
  for (const Case& c : {Case{"0.0095", false, 0, outOfRange}, Case{"12.5", true, 12500, ""},
                        Case{"1e3", true, 1000000, ""}, Case{"", false, 0, lorvan_string("ids_exptimeempty")},
                        Case{"12,5", false, 0, lorvan_string("ids_exptimeinvalid")},
                        Case{"1000.5", false, 0, outOfRange}}) {
    boxes_.clear();
    if (c.accepted) {
      EXPECT_TRUE(TypeAndOk(*d, kIdValueEdit, c.text)) << c.text;
      EXPECT_EQ(d->Result(), c.result) << c.text;
      EXPECT_TRUE(boxes_.empty()) << c.text;
    } else {
      // The focus starts elsewhere, so a rejected entry must bring it back.
      ExpectRefused(*d, kIdValueEdit, c.text, c.box);
    }
  }
}

TEST_F(ValueDialogTest, SecondsMillisecondsAndMicrosecondsFields) {
  OpenPane();
  auto* d = Open<CExposureTimeSecDlg>(100, 60000000, 2000500);
  EXPECT_EQ(TextOf(d, kIdRangeText), "range: [0.1ms, 60s]");
  EXPECT_EQ(EditOf(d, kIdSecondsEdit)->GetValue(), "2");
  EXPECT_EQ(EditOf(d, kIdValueEdit)->GetValue(), "0");
  EXPECT_EQ(EditOf(d, kIdMicrosecondsEdit)->GetValue(), "500");
  EXPECT_TRUE(TypeAndOk(*d, kIdSecondsEdit, "2"));
  EXPECT_EQ(d->Result(), 2000500u);
  EditOf(d, kIdValueEdit)->ChangeValue("");
  EditOf(d, kIdMicrosecondsEdit)->ChangeValue("");
  EXPECT_TRUE(TypeAndOk(*d, kIdSecondsEdit, "1.5"));
  EXPECT_EQ(d->Result(), 1500000u);
  // A field that is not a number: its own edit gets the focus.
  EditOf(d, kIdSecondsEdit)->ChangeValue("1");
  ExpectRefused(*d, kIdValueEdit, "x", lorvan_string("ids_exptimeinvalid"));
  // Each field holds six characters; 61 s is beyond the maximum (the seconds get the focus).
  EditOf(d, kIdValueEdit)->ChangeValue("");
  ExpectRefused(*d, kIdSecondsEdit, "61", "The exposure time must lie between 0.1ms and 60s.");
  EXPECT_EQ(boxes_.size(), 2u);
}

TEST_F(ValueDialogTest, QuibMillisecondTimesAndWholeMilliseconds) {
  OpenPane();
  auto* q = Open<CExposureTimeQuibDlg>(5, 2000, 1250);
  EXPECT_EQ(TextOf(q, kIdRangeText), "range: [0.005, 2] ms");
  EXPECT_EQ(EditOf(q, kIdValueEdit)->GetValue(), "1.25");
  EXPECT_TRUE(TypeAndOk(*q, kIdValueEdit, "0.005"));
  EXPECT_EQ(q->Result(), 5u);

  auto* v = Open<CExposureTimeVreldHisDlg>(1, 999, 16);
  EXPECT_EQ(TextOf(v, kIdRangeText), "range: [1, 999] ms");
  EXPECT_TRUE(TypeAndOk(*v, kIdValueEdit, "250"));
  EXPECT_EQ(v->Result(), 250u);
  // The limits are milliseconds; the message takes them as microseconds.
  ExpectRefused(*v, kIdValueEdit, "1000", "The exposure time must lie between 1ms and 999ms.");
  EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(ValueDialogTest, GainEntries) {
  OpenPane();
  auto* g = Open<CGainDlg>(100, 1600, 250);
  EXPECT_EQ(TextOf(g, kIdRangeText), "range: [100, 1600]");
  EXPECT_TRUE(TypeAndOk(*g, kIdValueEdit, "400"));
  EXPECT_EQ(g->Result(), 400u);
  struct Case {
    const char* text;
    const char* key;
  };
  for (const Case c : {Case{"abc", "ids_inputv"}, Case{"70000", "ids_inputv"}, Case{"99", "ids_outofrange"},
                       Case{"1601", "ids_outofrange"}, Case{"", "ids_outofrange"}}) {
    ExpectRefused(*g, kIdValueEdit, c.text, lorvan_string(c.key));
  }
}

// What the user sees of every value dialog: no control lies over another (the unit labels
// and fields after the toolkit's spin buttons), each inside the dialog.
TEST_F(ValueDialogTest, NoControlOfAValueDialogCoversAnother) {
  OpenPane();
  testing::OptionCam cam;
  const std::pair<const char*, wxDialog*> dialogs[] = {
      {"time", Open<CExposureTimeDlg>(10, 1000000, 12500)},
      {"time-seconds", Open<CExposureTimeSecDlg>(10, 60000000, 1500000)},
      {"time-whole-ms", Open<CExposureTimeVreldHisDlg>(1, 5000, 20)},
      {"time-no-spin", Open<CExposureTimeQuibDlg>(10, 1000000, 12500)},
      {"gain", Open<CGainDlg>(100, 500, 120)},
      {"auto-exposure", Show(new CAeOptionDlg(&cam, true, 500, profile_.get()))},
  };
  for (const auto& [name, d] : dialogs) {
    SCOPED_TRACE(name);
    d->Raise();
    d->Update();
    for (int i = 0; i < 5; ++i) {
      wxMilliSleep(20);
      Pump();
    }
    const wxRect client(d->ClientToScreen(wxPoint(0, 0)), d->GetClientSize());
    std::vector<wxWindow*> shown;
    for (wxWindow* c : d->GetChildren())
      if (c->IsShown() && !c->IsTopLevel() && !dynamic_cast<wxStaticBox*>(c)) shown.push_back(c);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const wxRect a = shown[i]->GetScreenRect();
      EXPECT_TRUE(client.Contains(a)) << shown[i]->GetId() << " " << shown[i]->GetLabel();
      for (std::size_t j = i + 1; j < shown.size(); ++j)
        EXPECT_FALSE(a.Intersects(shown[j]->GetScreenRect()))
            << shown[i]->GetId() << " \"" << shown[i]->GetLabel() << "\" and " << shown[j]->GetId() << " \""
            << shown[j]->GetLabel() << "\"";
    }
  }
}

// Empty fields are taken as 0 (maximum time, threshold, percent) and 0 goes to the camera;
// a camera answering percent 0 is offered the stored "AePercent" with the peak disabled.
TEST_F(ValueDialogTest, EmptyAutoExposureFieldsWriteZero) {
  OpenPane();
  testing::OptionCam cam;
  cam.options[VONDRA_OPTION_AUTOEXPOSURE_PERCENT] = 0;
  cam.options[VONDRA_OPTION_AUTOEXP_THRESHOLD] = 5;
  cam.options[VONDRA_OPTION_AUTOEXP_POLICY] = 1;
  profile_->WriteInt("Settings", "AePercent", 17);
  auto* d = Show(new CAeOptionDlg(&cam, true, 500, profile_.get()));
  EXPECT_EQ(EditOf(d, CAeOptionDlg::kIdPercentEdit)->GetValue(), "17");
  EXPECT_TRUE(RadioOf(d, CAeOptionDlg::kIdPeakDisable)->GetValue());
  EXPECT_EQ(EditOf(d, CAeOptionDlg::kIdMaxGainEdit)->GetValue(), "500");  // the camera has no answer: G
  RadioOf(d, CAeOptionDlg::kIdPeakEnable)->SetValue(true);
  EditOf(d, CAeOptionDlg::kIdMaxTimeEdit)->ChangeValue("");
  EditOf(d, CAeOptionDlg::kIdThresholdEdit)->ChangeValue("");
  cam.TakeLog();
  EXPECT_TRUE(TypeAndOk(*d, CAeOptionDlg::kIdPercentEdit, ""));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(cam.TakeLog(), (std::vector<std::string>{
                               "max auto exposure 0 us, gain 500",
                               "option " + std::to_string(VONDRA_OPTION_AUTOEXP_POLICY) + " = 1",
                               "option " + std::to_string(VONDRA_OPTION_AUTOEXP_THRESHOLD) + " = 0",
                               "option " + std::to_string(VONDRA_OPTION_AUTOEXPOSURE_PERCENT) + " = 0",
                           }));
  EXPECT_EQ(profile_->GetInt("Settings", "AePercent", -1), 0);
}

// A caller that does not offer the policy (the trigger dialog's flag off): the policy and the
// maximum gain cannot be changed, OK writes G as the maximum gain and leaves the policy
// alone. A camera that cannot tell its maxima is offered the defaults, 350 ms and G, and OK
// as it stands is accepted.
TEST_F(ValueDialogTest, AutoExposureOptionsWithoutThePolicy) {
  OpenPane();
  testing::OptionCam cam;
  cam.options[VONDRA_OPTION_AUTOEXP_POLICY] = 2;
  cam.options[VONDRA_OPTION_AUTOEXPOSURE_PERCENT] = 40;
  cam.options[VONDRA_OPTION_AUTOEXP_THRESHOLD] = 9;
  using A = CAeOptionDlg;
  auto* d = Show(new CAeOptionDlg(&cam, false, 500, profile_.get()));
  EXPECT_EQ(RadioOf(d, A::kIdPolicy1)->GetLabel(), lorvan_string("ids_ae1"));
  EXPECT_TRUE(RadioOf(d, A::kIdPolicy0)->GetValue());
  for (int id : {A::kIdPolicy1, A::kIdPolicy2, A::kIdPolicy3, A::kIdMaxGainEdit, A::kIdMaxGainSpin})
    EXPECT_FALSE(EnabledOf(d, id)) << id;
  for (int id : {A::kIdPolicy0, A::kIdMaxTimeEdit, A::kIdThresholdEdit, A::kIdPercentEdit, A::kIdPeakEnable})
    EXPECT_TRUE(EnabledOf(d, id)) << id;
  EXPECT_EQ(EditOf(d, A::kIdMaxTimeEdit)->GetValue(), "350");
  EXPECT_EQ(EditOf(d, A::kIdMaxGainEdit)->GetValue(), "500");
  EXPECT_TRUE(RadioOf(d, A::kIdPeakEnable)->GetValue());
  EXPECT_EQ(EditOf(d, A::kIdPercentEdit)->GetValue(), "40");
  EXPECT_EQ(EditOf(d, A::kIdThresholdEdit)->GetValue(), "9");
  EXPECT_EQ(TextOf(d, A::kIdMaxTimeHint), "(range:[10, 5000], Default:350ms)");
  EXPECT_EQ(TextOf(d, A::kIdThresholdHint), "(range:[2, 15], Default:5)");

  // The disabled gain field is not read: what it holds is neither refused nor written.
  EditOf(d, A::kIdMaxGainEdit)->ChangeValue("x");
  cam.TakeLog();
  EXPECT_TRUE(TypeAndOk(*d, A::kIdThresholdEdit, "9"));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(cam.TakeLog(), (std::vector<std::string>{
                               "max auto exposure 350000 us, gain 500",
                               "option " + std::to_string(VONDRA_OPTION_AUTOEXP_THRESHOLD) + " = 9",
                               "option " + std::to_string(VONDRA_OPTION_AUTOEXPOSURE_PERCENT) + " = 40",
                           }));
  EXPECT_EQ(cam.options[VONDRA_OPTION_AUTOEXP_POLICY], 2);
  EXPECT_EQ(profile_->GetInt("Settings", "AePercent", -1), 40);

  // Defaults touch neither the policy nor the gain field.
  PressButton(d, A::kIdDefaults);
  EXPECT_TRUE(RadioOf(d, A::kIdPolicy0)->GetValue());
  EXPECT_EQ(EditOf(d, A::kIdMaxGainEdit)->GetValue(), "x");
  EXPECT_EQ(EditOf(d, A::kIdMaxTimeEdit)->GetValue(), "350");
  EXPECT_EQ(EditOf(d, A::kIdThresholdEdit)->GetValue(), "5");
  EXPECT_EQ(EditOf(d, A::kIdPercentEdit)->GetValue(), "1");
  EXPECT_TRUE(RadioOf(d, A::kIdPeakDisable)->GetValue());
}

// ---- the camera-library group ------------------------------------------------------------------

class LibraryExposureTest : public ExposurePaneTest {
 protected:
  E* Group() { return dynamic_cast<E*>(pane_->Dialog(DialogClass::Exposure)); }
  // The simulated colour camera, its auto exposure switched as asked (unless nullopt),
  // attached; false when the camera or its exposure group is missing.
  bool AttachColour(std::optional<bool> autoExposure) {
    cam_ = Camera(SimCamera::Colour);
    if (!cam_) return false;
    if (autoExposure) cam_->put_AutoExpoEnable(*autoExposure ? 1 : 0);
    Attach(cam_);
    return Group() != nullptr;
  }
  vondra::ICam* cam_ = nullptr;
};

TEST_F(LibraryExposureTest, SlidersWriteTheCameraAndTextsFollowIt) {
  OpenPane();
  ASSERT_TRUE(AttachColour(false));
  vondra::ICam* cam = cam_;
  E* g = Group();
  std::uint32_t lo = 0, hi = 0, def = 0;
  ASSERT_GE(cam->get_ExpTimeRange(&lo, &hi, &def), 0);
  EXPECT_EQ(g->ExposureMinimum(), lo);
  EXPECT_EQ(g->ExposureMaximum(), hi);
  const ExposureSliderRange range = ExposureSliderRangeOf(lo, hi);
  EXPECT_EQ(SliderOf(g, E::kIdExposure)->GetMin(), static_cast<int>(range.lo));
  EXPECT_EQ(SliderOf(g, E::kIdExposure)->GetMax(), static_cast<int>(range.hi));
  EXPECT_FALSE(BoxOf(g, E::kIdAuto)->GetValue());
  EXPECT_TRUE(EnabledOf(g, E::kIdExposure));

  const int position = static_cast<int>(range.hi / 2);
  MoveSlider(g, E::kIdExposure, position);
  const std::uint32_t t = SliderToExposureTime(position, lo, hi);
  std::uint32_t now = 0, real = 0;
  cam->get_ExpoTime(&now);
  EXPECT_EQ(now, t);
  cam->get_RealExpoTime(&real);
  EXPECT_EQ(TextOf(g, E::kIdExposureText), FormatExposureTime(real));
  // The slider stays where it was put although the camera rounds the time.
  EXPECT_EQ(SliderOf(g, E::kIdExposure)->GetValue(), position);

  std::uint16_t gmin = 0, gmax = 0, gdef = 0;
  cam->get_ExpoAGainRange(&gmin, &gmax, &gdef);
  g->OnGainScrolled(gmin * 2);
  std::uint16_t gain = 0;
  cam->get_ExpoAGain(&gain);
  EXPECT_EQ(gain, gmin * 2);
  EXPECT_EQ(TextOf(g, E::kIdGainText), "200%");
  profile_->WriteInt("Settings", "GainShow", 2);
  pane_->RefreshGainUnit();
  EXPECT_EQ(TextOf(g, E::kIdGainText), "3.01dB");

  g->OnTargetScrolled(150);
  std::uint16_t target = 0;
  cam->get_AutoExpoTarget(&target);
  EXPECT_EQ(target, 150);
  EXPECT_EQ(TextOf(g, E::kIdTargetValue), "150");

  g->OnDefaults();
  cam->get_ExpoTime(&now);
  cam->get_ExpoAGain(&gain);
  cam->get_AutoExpoTarget(&target);
  EXPECT_EQ(now, def);
  EXPECT_EQ(gain, gdef);
  EXPECT_EQ(target, kAeTargetDefault);
  EXPECT_EQ(SliderOf(g, E::kIdTarget)->GetValue(), kAeTargetDefault);
}

// The value buttons are as wide as the longest time of the attached camera needs, measured
// again for every camera: a short maximum after a long one narrows them again.
TEST_F(LibraryExposureTest, ValueButtonsFitTheLongestTimeOfEachCamera) {
  OpenPane();
  testing::OptionCam slow, quick;
  slow.expMin = quick.expMin = 100;
  slow.expMax = 3600u * 1000000u;
  quick.expMax = 1000000u;
  slow.expDef = quick.expDef = 10000;
  const auto left = [this](int id) { return Group()->AnchorRectOf(id)->left; };
  const auto fits = [this](std::uint32_t maximum) {
    wxWindow* button = Group()->FindWindow(E::kIdExposureText);
    const int w = button->GetTextExtent(wxString::Format("%us999.999ms", maximum / 1000000u)).x;
    for (int id : {E::kIdExposureText, E::kIdGainText}) {
      const auto r = Group()->AnchorRectOf(id);
      ASSERT_TRUE(r) << id;
      EXPECT_EQ(r->right - r->left, w + button->FromDIP(16)) << id << " " << maximum;
    }
  };
  Attach(&slow);
  ASSERT_NE(Group(), nullptr);
  fits(slow.expMax);
  const int wide = left(E::kIdExposureText);
  Attach(&quick);
  fits(quick.expMax);
  EXPECT_GT(left(E::kIdExposureText), wide);
  EXPECT_EQ(left(E::kIdGainText), left(E::kIdExposureText));
  Attach(&slow);
  EXPECT_EQ(left(E::kIdExposureText), wide);
  pane_->AttachCamera(nullptr, nullptr, kKindNone, 0, nullptr);  // the cameras end with the test
}

// The exposure and gain texts, the only way into the typed dialogs, stay in sight whatever
// the pane's width: after widening it, and when the pane starts wide with the group open.
TEST_F(LibraryExposureTest, ValueTextsStayInSightWhenThePaneIsWide) {
  vondra::ICam* cam = Camera(SimCamera::Colour);
  ASSERT_NE(cam, nullptr);
  struct Case {
    const char* name;
    bool openAtStart;  // the group was left open: the pane starts wide with it expanded
  };
  for (const Case& c : {Case{"widened", false}, Case{"open at start", true}}) {
    SCOPED_TRACE(c.name);
    if (c.openAtStart) {
      // A first run leaves the group open.
      OpenPane();
      Attach(cam);
      pane_->Tasks()->CollapseGroup(pane_->SlotIndex(GroupSlot::Exposure), false);
      pane_->SaveState();
      Detach();
      ClosePane();
      Frame(900)->SetSize(640, 900);
    }
    OpenPane();
    Attach(cam);
    ASSERT_NE(Group(), nullptr);
    const int index = pane_->SlotIndex(GroupSlot::Exposure);
    if (!c.openAtStart) {
      pane_->Tasks()->CollapseGroup(index, false);
      Pump();
      frame_->SetSize(640, 900);
      frame_->Layout();
    }
    Pump();
    ASSERT_FALSE(pane_->Tasks()->IsGroupCollapsed(index));
    E* g = Group();
    ASSERT_GT(g->GetClientSize().x, 500);
    for (int id : {E::kIdExposureText, E::kIdGainText}) {
      wxWindow* text = g->FindWindow(id);
      EXPECT_TRUE(testsupport::SeenInside(text, g)) << id;
      // The whole value fits its button.
      ASSERT_NE(text, nullptr);
      EXPECT_FALSE(text->GetLabel().empty()) << id;
      EXPECT_LE(text->GetTextExtent(text->GetLabel()).x, text->GetClientSize().x) << id;
    }
    Detach();
    ClosePane();
  }
}

TEST_F(LibraryExposureTest, AutoExposureAndItsPolicyDecideWhatTheUserMoves) {
  OpenPane();
  ASSERT_TRUE(AttachColour(false));
  vondra::ICam* cam = cam_;
  E* g = Group();
  struct Case {
    int policy;
    bool exposure, gain;
  };
  for (const Case c : {Case{0, false, true}, Case{1, false, false}, Case{2, true, false}, Case{3, false, false}}) {
    ASSERT_GE(cam->putAccessoryOption(VONDRA_OPTION_AUTOEXP_POLICY, c.policy), 0);
    g->SetAutoExposure(true);
    int on = 0;
    cam->get_AutoExpoEnable(&on);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(EnabledOf(g, E::kIdExposure), c.exposure) << c.policy;
    EXPECT_EQ(EnabledOf(g, E::kIdExposureText), c.exposure) << c.policy;
    EXPECT_EQ(EnabledOf(g, E::kIdGain), c.gain) << c.policy;
    EXPECT_EQ(EnabledOf(g, E::kIdTarget), true);
    g->SetAutoExposure(false);
    EXPECT_TRUE(EnabledOf(g, E::kIdExposure));
    EXPECT_TRUE(EnabledOf(g, E::kIdGain));
    EXPECT_FALSE(EnabledOf(g, E::kIdTarget));
  }
}

TEST_F(LibraryExposureTest, TypedExposureIsValidatedBeforeAnythingReachesTheCamera) {
  OpenPane();
  ASSERT_TRUE(AttachColour(false));
  vondra::ICam* cam = cam_;
  E* g = Group();
  std::uint32_t before = 0;
  cam->get_ExpoTime(&before);
  const std::uint32_t lo = g->ExposureMinimum();
  ASSERT_LT(g->ExposureMaximum(), 10000000u);  // the millisecond dialog
  bool stayedOpen = false;
  wxWindow* focused = nullptr;
  wxWindow* field = nullptr;
  modal_ = [&](wxDialog& d) {
    // Too short, then not a number: each time one box and the dialog stays.
    const wxString tooShort = wxString::Format("%.4f", (lo - 1) / 1000.0);
    d.FindWindow(wxID_CANCEL)->SetFocus();
    const bool first = TypeAndOk(d, kIdValueEdit, lo > 0 ? tooShort : wxString("-1"));
    stayedOpen = !first && d.IsShown();
    ExpectRefused(d, kIdValueEdit, "fast", lorvan_string("ids_exptimeinvalid"));
    field = d.FindWindow(kIdValueEdit);
    focused = wxWindow::FindFocus();
    return static_cast<int>(wxID_CANCEL);
  };
  PressButton(g, E::kIdExposureText);
  EXPECT_EQ(modalRuns_, 1);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(focused, field);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1], lorvan_string("ids_exptimeinvalid"));
  std::uint32_t after = 0;
  cam->get_ExpoTime(&after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(g->CurrentExposure(), before);

  // An accepted entry reaches the camera and the text.
  modal_ = [](wxDialog& d) { return TypeAndOk(d, kIdValueEdit, "12.5") ? wxID_OK : wxID_CANCEL; };
  g->OnExposureButton();
  cam->get_ExpoTime(&after);
  EXPECT_EQ(after, 12500u);
  std::uint32_t real = 0;
  cam->get_RealExpoTime(&real);
  EXPECT_EQ(TextOf(g, E::kIdExposureText), FormatExposureTime(real));

  // The gain dialog: out of range is refused, nothing written.
  std::uint16_t gainBefore = 0, gainAfter = 0;
  cam->get_ExpoAGain(&gainBefore);
  boxes_.clear();
  modal_ = [](wxDialog& d) { return TypeAndOk(d, kIdValueEdit, "65535") ? wxID_OK : wxID_CANCEL; };
  g->OnGainButton();
  cam->get_ExpoAGain(&gainAfter);
  EXPECT_EQ(gainAfter, gainBefore);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], lorvan_string("ids_outofrange"));
}

TEST_F(LibraryExposureTest, AutoExposureOptionsValidateThenWrite) {
  OpenPane([](CameraPaneEnvironment& env) { env.exposure.defaultMaxAeGain = 400; });
  ASSERT_TRUE(AttachColour(std::nullopt));
  vondra::ICam* cam = cam_;
  E* g = Group();
  ASSERT_GE(cam->putAccessoryOption(VONDRA_OPTION_AUTOEXPOSURE_PERCENT, 0), 0);
  profile_->WriteInt("Settings", "AePercent", 42);
  int thresholdBefore = 0;
  cam->get_Option(VONDRA_OPTION_AUTOEXP_THRESHOLD, &thresholdBefore);
  wxString percentShown, gainHint;
  bool disableChosen = false;
  modal_ = [&](wxDialog& d) {
    percentShown = EditOf(&d, CAeOptionDlg::kIdPercentEdit)->GetValue();
    disableChosen = RadioOf(&d, CAeOptionDlg::kIdPeakDisable)->GetValue();
    gainHint = TextOf(&d, CAeOptionDlg::kIdMaxGainHint);
    // The gain limit is 10 x 400; the field out of range gets the focus, whichever was typed.
    const wxString outOfRange = lorvan_string("ids_outofrange");
    EditOf(&d, CAeOptionDlg::kIdMaxGainEdit)->ChangeValue("4001");
    ExpectRefused(d, CAeOptionDlg::kIdThresholdEdit, "9", outOfRange, CAeOptionDlg::kIdMaxGainEdit);
    EditOf(&d, CAeOptionDlg::kIdMaxGainEdit)->ChangeValue("800");
    ExpectRefused(d, CAeOptionDlg::kIdThresholdEdit, "16", outOfRange);
    ExpectRefused(d, CAeOptionDlg::kIdMaxTimeEdit, "9", outOfRange);
    return static_cast<int>(wxID_CANCEL);
  };
  g->OnOptions();
  EXPECT_EQ(percentShown, "42");
  EXPECT_TRUE(disableChosen);
  EXPECT_EQ(gainHint, "(range:[100, 4000], Default:400)");
  ASSERT_EQ(boxes_.size(), 3u);
  for (const wxString& b : boxes_) EXPECT_EQ(b, lorvan_string("ids_outofrange"));
  int threshold = 0;
  cam->get_Option(VONDRA_OPTION_AUTOEXP_THRESHOLD, &threshold);
  EXPECT_EQ(threshold, thresholdBefore);

  modal_ = [&](wxDialog& d) {
    RadioOf(&d, CAeOptionDlg::kIdPolicy2)->SetValue(true);
    RadioOf(&d, CAeOptionDlg::kIdPeakEnable)->SetValue(true);
    EditOf(&d, CAeOptionDlg::kIdPercentEdit)->ChangeValue("30");
    EditOf(&d, CAeOptionDlg::kIdMaxTimeEdit)->ChangeValue("200");
    EditOf(&d, CAeOptionDlg::kIdMaxGainEdit)->ChangeValue("800");
    return TypeAndOk(d, CAeOptionDlg::kIdThresholdEdit, "7") ? wxID_OK : wxID_CANCEL;
  };
  g->SetAutoExposure(true);
  g->OnOptions();
  int policy = 0, percent = 0;
  cam->get_Option(VONDRA_OPTION_AUTOEXP_POLICY, &policy);
  cam->get_Option(VONDRA_OPTION_AUTOEXP_THRESHOLD, &threshold);
  cam->get_Option(VONDRA_OPTION_AUTOEXPOSURE_PERCENT, &percent);
  EXPECT_EQ(policy, 2);
  EXPECT_EQ(threshold, 7);
  EXPECT_EQ(percent, 30);
  std::uint32_t maxTime = 0;
  std::uint16_t maxGain = 0;
  cam->get_MaxAutoExpoTimeAGain(&maxTime, &maxGain);
  EXPECT_EQ(maxTime, 200000u);
  EXPECT_EQ(maxGain, 800);
  EXPECT_EQ(profile_->GetInt("Settings", "AePercent", 0), 30);
  // The new policy leaves the exposure to the user.
  EXPECT_TRUE(EnabledOf(g, E::kIdExposure));
  EXPECT_FALSE(EnabledOf(g, E::kIdGain));

  // Defaults in the dialog.
  wxString time, gain, thr, pct;
  modal_ = [&](wxDialog& d) {
    PressButton(&d, CAeOptionDlg::kIdDefaults);
    time = EditOf(&d, CAeOptionDlg::kIdMaxTimeEdit)->GetValue();
    gain = EditOf(&d, CAeOptionDlg::kIdMaxGainEdit)->GetValue();
    thr = EditOf(&d, CAeOptionDlg::kIdThresholdEdit)->GetValue();
    pct = EditOf(&d, CAeOptionDlg::kIdPercentEdit)->GetValue();
    EXPECT_TRUE(RadioOf(&d, CAeOptionDlg::kIdPolicy1)->GetValue());
    EXPECT_TRUE(RadioOf(&d, CAeOptionDlg::kIdPeakDisable)->GetValue());
    return static_cast<int>(wxID_CANCEL);
  };
  g->OnOptions();
  EXPECT_EQ(time, "350");
  EXPECT_EQ(gain, "400");
  EXPECT_EQ(thr, "5");
  EXPECT_EQ(pct, "1");
}

TEST_F(LibraryExposureTest, StitchingSuspendsAutoExposureWhenTheSettingSaysSo) {
  OpenPane();
  ASSERT_TRUE(AttachColour(true));
  vondra::ICam* cam = cam_;
  E* g = Group();
  ASSERT_TRUE(g->AutoExposureOn());
  int on = 0;
  pane_->BroadcastStateMask(true, kStateLiveStitch);
  EXPECT_FALSE(g->AutoExposureOn());
  EXPECT_TRUE(g->Suspended());
  cam->get_AutoExpoEnable(&on);
  EXPECT_EQ(on, 0);
  pane_->BroadcastStateMask(false, kStateLiveStitch);
  EXPECT_TRUE(g->AutoExposureOn());
  EXPECT_FALSE(g->Suspended());
  cam->get_AutoExpoEnable(&on);
  EXPECT_EQ(on, 1);

  // The user switching auto exposure in between keeps the choice.
  pane_->BroadcastStateMask(true, kStateLiveFocusStack);
  EXPECT_FALSE(g->AutoExposureOn());
  g->SetAutoExposure(false);
  EXPECT_FALSE(g->Suspended());
  pane_->BroadcastStateMask(false, kStateLiveFocusStack);
  EXPECT_FALSE(g->AutoExposureOn());

  // "DisableAutoExpo" off leaves auto exposure alone.
  g->SetAutoExposure(true);
  profile_->WriteInt("Stitch", "DisableAutoExpo", 0);
  pane_->BroadcastStateMask(true, kStateLiveStitch);
  EXPECT_TRUE(g->AutoExposureOn());
  pane_->BroadcastStateMask(false, kStateLiveStitch);
}

TEST_F(LibraryExposureTest, CameraNoticesFromAnotherThreadReachOnlyALiveDialog) {
  OpenPane();
  ASSERT_TRUE(AttachColour(false));
  vondra::ICam* cam = cam_;
  E* g = Group();
  // The camera changes by itself; the notice arrives from a library thread.
  std::uint16_t gmin = 0, gmax = 0, gdef = 0;
  cam->get_ExpoAGainRange(&gmin, &gmax, &gdef);
  cam->put_ExpoAGain(gmin * 3);
  std::atomic<int> calls = 0;
  std::thread library([&] {
    ExposureNoticeRegistry::Callback(ExposureNoticeRegistry::Register(g));
    ++calls;
  });
  library.join();
  EXPECT_TRUE(PumpUntil([&] { return SliderOf(g, E::kIdGain)->GetValue() == gmin * 3; }));
  EXPECT_EQ(TextOf(g, E::kIdGainText), "300%");
  // A context no longer registered reaches nobody.
  void* gone = ExposureNoticeRegistry::Register(g);
  ExposureNoticeRegistry::Unregister(gone);
  std::thread late([&] { ExposureNoticeRegistry::Callback(gone); });
  late.join();
  Pump();
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(LibraryExposureTest, ExternalExposureGoesThroughTheGroup) {
  OpenPane();
  ASSERT_TRUE(AttachColour(false));
  vondra::ICam* cam = cam_;
  E* g = Group();
  std::uint16_t gmin = 0, gmax = 0, gdef = 0;
  cam->get_ExpoAGainRange(&gmin, &gmax, &gdef);
  EXPECT_TRUE(pane_->ApplyExposure(20000, gmin + 10, 0));
  std::uint32_t t = 0;
  std::uint16_t gain = 0;
  cam->get_ExpoTime(&t);
  cam->get_ExpoAGain(&gain);
  EXPECT_EQ(t, 20000u);
  EXPECT_EQ(gain, gmin + 10);
  // Out of range values are ignored.
  EXPECT_TRUE(pane_->ApplyExposure(g->ExposureMaximum() + 1, 0, 0));
  cam->get_ExpoTime(&t);
  EXPECT_EQ(t, 20000u);
}

// ---- the network group ---------------------------------------------------------------------------

class NetworkExposureTest : public ExposurePaneTest {
 protected:
  E* Group() { return dynamic_cast<E*>(pane_->Dialog(DialogClass::ExposureNet)); }
  // The simulated network camera attached (its record changed by `adjust`); false when the
  // camera or its exposure group is missing.
  bool AttachNetworkGroup(const std::function<void(TarnelmDeviceInfo&)>& adjust = {}) {
    net_ = AttachNetwork(adjust);
    return net_ && Group();
  }
  void* net_ = nullptr;
};

TEST_F(NetworkExposureTest, ParametersFollowTheControlsAndNoticesRespectADrag) {
  OpenPane();
  ASSERT_TRUE(AttachNetworkGroup());
  void* cam = net_;
  E* g = Group();
  EXPECT_TRUE(g->ControlsActive());
  EXPECT_EQ(TextOf(g, E::kIdTargetLabel), "Exposure Target:");
  // The simulated camera starts in auto exposure.
  EXPECT_TRUE(g->AutoExposureOn());
  EXPECT_FALSE(EnabledOf(g, E::kIdExposure));
  g->SetAutoExposure(false);
  EXPECT_EQ(Param(cam, TARNELM_PARA_AUTO_EXPOSURE), 0);
  EXPECT_TRUE(EnabledOf(g, E::kIdExposure));
  EXPECT_TRUE(EnabledOf(g, E::kIdGainText));

  const ExposureSliderRange r = ExposureSliderRangeOf(g->ExposureMinimum(), g->ExposureMaximum());
  // A drag: the first scroll marks the slider pending, notices leave it alone.
  wxScrollEvent track(wxEVT_SCROLL_THUMBTRACK, E::kIdExposure, static_cast<int>(r.hi / 2));
  g->ProcessWindowEvent(track);
  g->OnExposureScrolled(static_cast<int>(r.hi / 2));
  const std::uint32_t t = SliderToExposureTime(r.hi / 2, g->ExposureMinimum(), g->ExposureMaximum());
  EXPECT_EQ(Param(cam, TARNELM_PARA_EXPOSURE), static_cast<std::int32_t>(t));
  EXPECT_TRUE(g->ExposurePending());
  SliderOf(g, E::kIdExposure)->SetValue(static_cast<int>(r.hi / 2));
  pane_->OnCameraParamChanged(TARNELM_PARA_EXPOSURE, g->ExposureMaximum());
  EXPECT_EQ(SliderOf(g, E::kIdExposure)->GetValue(), static_cast<int>(r.hi / 2));
  // The release shows what the camera has.
  g->OnSliderReleased(E::kIdExposure);
  EXPECT_FALSE(g->ExposurePending());
  EXPECT_EQ(TextOf(g, E::kIdExposureText), FormatExposureTime(t));
  // The camera's own change, noticed without a drag, moves it.
  SimNetworkLibrary::Get().putPara(cam, TARNELM_PARA_EXPOSURE, static_cast<std::int32_t>(g->ExposureMaximum()));
  pane_->OnCameraParamChanged(TARNELM_PARA_EXPOSURE, g->ExposureMaximum());
  EXPECT_EQ(TextOf(g, E::kIdExposureText), FormatExposureTime(g->ExposureMaximum()));
  EXPECT_EQ(SliderOf(g, E::kIdExposure)->GetValue(), static_cast<int>(r.hi));

  g->OnGainScrolled(400);
  EXPECT_EQ(Param(cam, TARNELM_PARA_GAIN), 400);
  EXPECT_EQ(TextOf(g, E::kIdGainText), "400%");
  pane_->OnCameraParamChanged(TARNELM_PARA_AUTO_EXPOSURE, 1);
  EXPECT_TRUE(g->AutoExposureOn());
  EXPECT_FALSE(EnabledOf(g, E::kIdGain));

  // Defaults: target, exposure and gain defaults, auto exposure back to its default.
  g->SetAutoExposure(false);
  g->OnDefaults();
  TarnelmDeviceInfo info{};
  SimNetworkLibrary::Get().getDevice(&info, cam);
  EXPECT_EQ(Param(cam, TARNELM_PARA_EXPOSURE), info.parameters[TARNELM_PARA_EXPOSURE].defaultValue);
  EXPECT_EQ(Param(cam, TARNELM_PARA_GAIN), info.parameters[TARNELM_PARA_GAIN].defaultValue);
  EXPECT_EQ(Param(cam, TARNELM_PARA_AE_TARGET), info.parameters[TARNELM_PARA_AE_TARGET].defaultValue);
  EXPECT_EQ(Param(cam, TARNELM_PARA_AUTO_EXPOSURE), info.parameters[TARNELM_PARA_AUTO_EXPOSURE].defaultValue);
  EXPECT_EQ(g->AutoExposureOn(), info.parameters[TARNELM_PARA_AUTO_EXPOSURE].defaultValue != 0);
}

TEST_F(NetworkExposureTest, ACameraWhoseAutoExposureCannotBeSwitchedHasNoActiveControls) {
  OpenPane();
  ASSERT_TRUE(AttachNetworkGroup([](TarnelmDeviceInfo& info) {
    info.parameters[TARNELM_PARA_AUTO_EXPOSURE].unsupported = 1;
    info.parameters[TARNELM_PARA_AUTO_EXPOSURE].defaultValue = 1;
  }));
  void* cam = net_;
  E* g = Group();
  EXPECT_FALSE(g->ControlsActive());
  for (int id : {E::kIdAuto, E::kIdExposure, E::kIdGain, E::kIdExposureText, E::kIdGainText, E::kIdDefaults})
    EXPECT_FALSE(EnabledOf(g, id)) << id;
  const std::int32_t before = Param(cam, TARNELM_PARA_EXPOSURE);
  g->OnExposureScrolled(SliderOf(g, E::kIdExposure)->GetMax());
  g->OnDefaults();
  EXPECT_EQ(Param(cam, TARNELM_PARA_EXPOSURE), before);
}

TEST_F(NetworkExposureTest, TargetThroughExposureCompensationOrNone) {
  OpenPane();
  // Without parameter 3 and 17 the target slider is off.
  ASSERT_TRUE(
      AttachNetworkGroup([](TarnelmDeviceInfo& info) { info.parameters[TARNELM_PARA_AE_TARGET].unsupported = 1; }));
  void* cam = net_;
  E* g = Group();
  EXPECT_FALSE(EnabledOf(g, E::kIdTarget));
  EXPECT_EQ(TextOf(g, E::kIdTargetLabel), "Exposure Target:");
  const std::int32_t before = Param(cam, TARNELM_PARA_AE_TARGET);
  g->OnTargetScrolled(100);
  EXPECT_EQ(Param(cam, TARNELM_PARA_AE_TARGET), before);
  // With parameter 17 the label names exposure compensation.
  AttachNetwork([](TarnelmDeviceInfo& info) {
    info.parameters[TARNELM_PARA_AE_TARGET].unsupported = 1;
    info.parameters[17] = {0, -8, 8, 0};
  });
  EXPECT_EQ(TextOf(g, E::kIdTargetLabel), "Exposure Compensation:");
  EXPECT_EQ(SliderOf(g, E::kIdTarget)->GetMin(), -8);
  EXPECT_EQ(SliderOf(g, E::kIdTarget)->GetMax(), 8);
}

}  // namespace
}  // namespace lumavist::camerapane

namespace lumavist::camerapane {
namespace {

// A network camera that behaves like a UVC camera: microseconds on the cube-root scale,
// parameter 17 as low-light compensation.
TEST_F(ExposurePaneTest, NetworkUvcCameraThroughItsParameters) {
  OpenPane();
  void* cam = AttachNetwork([](TarnelmDeviceInfo& info) {
    info.flags |= TARNELM_FLAG_NETWORK_UVC;
    info.parameters[17] = {0, 0, 1, 0};
  });
  ASSERT_NE(cam, nullptr);
  ASSERT_EQ(pane_->DeviceType(), kDeviceNetUvc);
  auto* g = dynamic_cast<CCameraExposureUvcDlg*>(pane_->Dialog(DialogClass::ExposureUvc));
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->ExposureSupported());
  EXPECT_TRUE(g->GainSupported());
  using U = CCameraExposureUvcDlg;
  auto* box = dynamic_cast<wxCheckBox*>(g->FindWindow(U::kIdAuto));
  box->SetValue(false);
  g->OnAutoExposureClicked();
  EXPECT_EQ(Param(cam, TARNELM_PARA_AUTO_EXPOSURE), 0);
  TarnelmDeviceInfo info{};
  SimNetworkLibrary::Get().getDevice(&info, cam);
  const auto lo = static_cast<std::uint32_t>(info.parameters[TARNELM_PARA_EXPOSURE].minimum);
  const auto hi = static_cast<std::uint32_t>(info.parameters[TARNELM_PARA_EXPOSURE].maximum);
  const ExposureSliderRange r = ExposureSliderRangeOf(lo, hi);
  EXPECT_EQ(SliderOf(g, U::kIdExposure)->GetMax(), static_cast<int>(r.hi));
  g->OnExposureScrolled(static_cast<int>(r.hi / 2));
  const std::uint32_t t = SliderToExposureTime(r.hi / 2, lo, hi);
  EXPECT_EQ(Param(cam, TARNELM_PARA_EXPOSURE), static_cast<std::int32_t>(t));
  EXPECT_EQ(TextOf(g, U::kIdExposureText), FormatNetworkUvcExposure(static_cast<std::int32_t>(t)));
  g->OnGainScrolled(300);
  EXPECT_EQ(Param(cam, TARNELM_PARA_GAIN), 300);
  EXPECT_EQ(TextOf(g, U::kIdGainText), "300");
  // Notices from the camera.
  pane_->OnCameraParamChanged(TARNELM_PARA_AUTO_EXPOSURE, 1);
  EXPECT_TRUE(box->GetValue());
  g->OnDefaults();
  EXPECT_EQ(Param(cam, TARNELM_PARA_EXPOSURE), info.parameters[TARNELM_PARA_EXPOSURE].defaultValue);
  EXPECT_EQ(Param(cam, TARNELM_PARA_GAIN), info.parameters[TARNELM_PARA_GAIN].defaultValue);
}

}  // namespace
}  // namespace lumavist::camerapane
