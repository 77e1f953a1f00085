// The white-balance groups of the UVC camera families on the capture engine's simulated
// family cameras in a real live window: the sliders read and write the camera's gains, the
// region mode switches the live window's white-balance rectangle on, and a rectangle
// dragged over the picture is followed by the gains the camera balanced to.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/colour_balance_groups.h"
#include "camerapane/uvc_controls.h"
#include "camerapane/wb_family_groups.h"
#include "frames/live_overlays.h"
#include "dialog_controls.h"
#include "live_pane_fixture.h"
#include "ravek/ravek.h"
#include "testsupport/wx_session.h"

namespace lumavist::camerapane {
namespace {

using frames::OverlayKind;
using testing::ClickRadio;
using testing::EnabledOf;
using testing::MoveSlider;
using testing::PressButton;
using testing::SliderOf;
using testing::TextOf;
using I = FamilyWbIds;

class FamilyWbLive : public testing::LivePaneTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("wb_family_live_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  FamilyWbLive() : LivePaneTest("camerapane-wb-family-live") {}

  // The flags of the camera's own his level, so a level-1 camera is an nxp one.
  std::uint32_t AttachFlags(RavekCapture* capture, std::int32_t family) override {
    return FamilyFlagsOfSession(capture, family);
  }
  void ConfigurePane(CameraPaneEnvironment& env) override {
    // As the main frame does: the live window's overlay switch follows the pane.
    env.overlay = [this](bool show, std::int32_t kind) {
      if (frame_) frame_->SetOverlaySwitch(kind, show);
    };
  }
  void ExtendHost(frames::LiveFrameHost& host) override { ForwardDeviceStatus(host); }

  RavekCapture* OpenFamily(std::int32_t family, std::int32_t hisLevel = 11) {
    CloseFrame();
    ravek::sim::DetachAll();
    ravek::sim::SimUvcConfig config;
    config.sizes = {{320, 240}};
    config.name = "Sim Camera";
    config.family = family;
    config.hisLevel = hisLevel;
    const std::string id = ravek::sim::Attach(config);
    return Open({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, family, 0})->Capture();
  }
  void ExpandWhiteBalance() {
    const int index = pane_->SlotIndex(GroupSlot::WhiteBalance);
    ASSERT_GE(index, 0);
    pane_->Tasks()->CollapseGroup(index, false);
    pane_->UpdateGroupStates();
  }
};

// A family's gains as the camera holds them: red, green (-1 without one), blue.
using Gains = std::array<std::int32_t, 3>;
Gains DeviceGains(RavekCapture* c, std::uint32_t flags) {
  Gains g{-1, -1, -1};
  std::int32_t v = -1;
  if (flags & access::kFamilyVreld) {
    ravek_get_vreld(c, 69, &g[0]), ravek_get_vreld(c, 71, &g[2]);
  } else if (flags & access::kFamilyQuib) {
    ravek_get_quib(c, 18, &g[0]), ravek_get_quib(c, 19, &g[1]), ravek_get_quib(c, 20, &g[2]);
  } else if (flags & access::kFamilyHis) {
    ravek_get_his(c, 28, &g[0]), ravek_get_his(c, 29, &g[1]), ravek_get_his(c, 30, &g[2]);
  } else if (ravek_get_his(c, 14, &v) == S_OK) {
    g = {v & 0xFF, -1, (v >> 8) & 0xFF};
  }
  return g;
}
std::int32_t DeviceMode(RavekCapture* c, std::uint32_t flags) {
  std::int32_t v = -1;
  if (flags & access::kFamilyVreld) ravek_get_vreld(c, 8, &v);
  else if (flags & access::kFamilyQuib) ravek_get_quib(c, 13, &v);
  else ravek_get_his(c, 16, &v);
  return v;
}

struct FamilyCase {
  const char* name;
  std::int32_t family, hisLevel;
  DialogClass dialog;
  int maximum;       // of the red and blue sliders
  bool green;        // a green slider
  bool wbButton;     // the White Balance button
  Gains defaults;    // what Defaults shows and writes
  std::int32_t onceMode;  // what White Balance writes in region mode (0: no button)
};
const FamilyCase kFamilies[] = {
    {"vreld", 1, 0, DialogClass::WbVreldNxp, 63, false, true, {18, -1, 20}, 2},
    {"nxp", 2, 1, DialogClass::WbVreldNxp, 255, false, true, {128, -1, 128}, 2},
    {"his", 2, 11, DialogClass::WbHis, 255, true, false, {128, 128, 128}, 0},
    {"quib", 3, 0, DialogClass::WbQuib, 255, true, true, {128, 64, 128}, 3},
};

// Every family: the group shows the camera's gains and mode, manual mode enables the
// sliders and each move is written at once, Defaults writes the family's defaults, and the
// White Balance button re-sends the region mode (quib: 3, balance once).
TEST_F(FamilyWbLive, SlidersReadAndWriteTheCameraGains) {
  for (const FamilyCase& c : kFamilies) {
    SCOPED_TRACE(c.name);
    RavekCapture* capture = OpenFamily(c.family, c.hisLevel);
    ASSERT_NE(capture, nullptr);
    const std::uint32_t flags = pane_->Context().familyFlags;
    // Gains the camera holds before the group reads them (vreld within its 0 ... 63).
    if (c.family == 1) ravek_put_vreld(capture, 69, 40), ravek_put_vreld(capture, 71, 7);
    else if (c.hisLevel == 1) ravek_put_his(capture, 14, 16 | 42 << 8);
    else if (c.family == 2) ravek_put_his(capture, 28, 90), ravek_put_his(capture, 29, 91), ravek_put_his(capture, 30, 92);
    else ravek_put_quib(capture, 18, 90), ravek_put_quib(capture, 19, 91), ravek_put_quib(capture, 20, 92);
    CCameraBaseDlg* d = pane_->Dialog(c.dialog);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(pane_->GroupDialog(pane_->SlotIndex(GroupSlot::WhiteBalance)), d);
    d->RefreshFromCamera();
    const Gains start = DeviceGains(capture, flags);
    EXPECT_EQ(SliderOf(d, I::kRed)->GetValue(), start[0]);
    EXPECT_EQ(TextOf(d, I::kRedText), wxString::Format("%d", start[0]));
    EXPECT_EQ(SliderOf(d, I::kBlue)->GetValue(), start[2]);
    EXPECT_EQ(SliderOf(d, I::kRed)->GetMax(), c.maximum);
    EXPECT_EQ(d->FindWindow(I::kGreen) != nullptr, c.green);
    if (c.green) {
      EXPECT_EQ(SliderOf(d, I::kGreen)->GetValue(), start[1]);
    }
    EXPECT_EQ(d->FindWindow(I::kWhiteBalance) != nullptr, c.wbButton);
    // The camera starts in global auto: the sliders are the camera's.
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(d->FindWindow(I::kGlobalAuto))->GetValue());
    EXPECT_FALSE(EnabledOf(d, I::kRed));

    ClickRadio(d, I::kManual);
    EXPECT_EQ(DeviceMode(capture, flags), 0);
    EXPECT_TRUE(EnabledOf(d, I::kRed));
    EXPECT_TRUE(EnabledOf(d, I::kBlue));
    MoveSlider(d, I::kRed, 20);
    EXPECT_EQ(TextOf(d, I::kRedText), "20");
    // nxp: red and blue go packed into one property; blue stays as it was.
    EXPECT_EQ(DeviceGains(capture, flags), (Gains{20, start[1], start[2]}));
    MoveSlider(d, I::kBlue, 33);
    EXPECT_EQ(DeviceGains(capture, flags), (Gains{20, start[1], 33}));
    if (c.green) {
      MoveSlider(d, I::kGreen, 44);
      EXPECT_EQ(DeviceGains(capture, flags)[1], 44);
    }

    PressButton(d, I::kDefaults);
    EXPECT_EQ(DeviceGains(capture, flags), c.defaults);
    EXPECT_EQ(SliderOf(d, I::kRed)->GetValue(), c.defaults[0]);
    EXPECT_EQ(TextOf(d, I::kBlueText), wxString::Format("%d", c.defaults[2]));
    if (c.family == 2 && c.green) {
      // his Defaults also restores the default mode, global auto: the sliders are disabled.
      EXPECT_EQ(DeviceMode(capture, flags), 1);
      EXPECT_TRUE(dynamic_cast<wxRadioButton*>(d->FindWindow(I::kGlobalAuto))->GetValue());
      EXPECT_FALSE(EnabledOf(d, I::kRed));
      EXPECT_FALSE(EnabledOf(d, I::kGreen));
    }

    ClickRadio(d, I::kRoi);
    EXPECT_EQ(DeviceMode(capture, flags), 2);
    EXPECT_FALSE(EnabledOf(d, I::kRed));
    if (c.wbButton) {
      EXPECT_TRUE(EnabledOf(d, I::kWhiteBalance));
      if (c.family == 3) {
        EXPECT_FALSE(EnabledOf(d, I::kDefaults));
      }
      ravek_put_vreld(capture, 8, 0), ravek_put_his(capture, 16, 0), ravek_put_quib(capture, 13, 0);
      PressButton(d, I::kWhiteBalance);
      // The simulated quib camera balances on mode 3 and then reads back 2.
      EXPECT_EQ(DeviceMode(capture, flags), 2);
      ClickRadio(d, I::kManual);
      EXPECT_FALSE(EnabledOf(d, I::kWhiteBalance));
    }
  }
}

// Region mode switches the live window's white-balance rectangle on; a rectangle dragged
// over the picture reaches the camera, which balances on it, and the group then shows the
// gains it read back (vreld and his by their poll, quib on the camera's notice).
TEST_F(FamilyWbLive, RegionModeShowsTheRectangleAndADragIsFollowedByTheCameraGains) {
  for (const FamilyCase& c : kFamilies) {
    SCOPED_TRACE(c.name);
    RavekCapture* capture = OpenFamily(c.family, c.hisLevel);
    ASSERT_NE(capture, nullptr);
    const std::uint32_t flags = pane_->Context().familyFlags;
    frames::CVideoFrame* f = frame_;
    ASSERT_TRUE(PumpFor([&] { return f->Geometry().video == frames::LiveSize{320, 240}; }));
    CCameraBaseDlg* d = pane_->Dialog(c.dialog);
    ASSERT_NE(d, nullptr);
    ExpandWhiteBalance();
    ClickRadio(d, I::kManual);
    EXPECT_FALSE(f->OverlaySwitchOn(OverlayKind::WhiteBalance));
    ClickRadio(d, I::kRoi);
    ASSERT_TRUE(f->OverlaySwitchOn(OverlayKind::WhiteBalance));
    ASSERT_TRUE(f->GetOverlayRect(OverlayKind::WhiteBalance));

    view::ImageViewWindow* v = f->LiveView();
    v->SetZoom({1, 1});
    Pump();
    std::optional<frames::OverlayDraw> wb;
    for (const frames::OverlayDraw& o : f->OverlayPlan(v->PictureClientRect(), false))
      if (o.kind == OverlayKind::WhiteBalance) wb = o;
    ASSERT_TRUE(wb);
    const wxPoint from((wb->rect.left + wb->rect.right) / 2, (wb->rect.top + wb->rect.bottom) / 2);
    const wxPoint to = from + wxPoint(100, 80);
    const Gains before = DeviceGains(capture, flags);
    for (const auto& [type, at] : {std::pair{wxEVT_LEFT_DOWN, from}, {wxEVT_MOTION, to}, {wxEVT_LEFT_UP, to}}) {
      wxMouseEvent e(type);
      e.SetPosition(at);
      e.SetEventObject(v);
      v->GetEventHandler()->ProcessEvent(e);
    }
    // The camera balanced on the moved rectangle: its gains changed...
    const Gains after = DeviceGains(capture, flags);
    EXPECT_NE(after, before);
    // ...and the group shows them without being asked.
    const auto shown = [&] {
      return SliderOf(d, I::kRed)->GetValue() == after[0] && SliderOf(d, I::kBlue)->GetValue() == after[2] &&
             TextOf(d, I::kRedText) == wxString::Format("%d", after[0]) &&
             (!c.green || SliderOf(d, I::kGreen)->GetValue() == after[1]);
    };
    EXPECT_TRUE(PumpFor(shown, std::chrono::seconds(10)))
        << "red " << SliderOf(d, I::kRed)->GetValue() << " of " << after[0];
    // Manual mode takes the rectangle away.
    ClickRadio(d, I::kManual);
    EXPECT_FALSE(f->OverlaySwitchOn(OverlayKind::WhiteBalance));
  }
}

// In global auto the group follows the gains the camera sets by itself, once a second; an
// nxp camera only while the group is open (expanding it reads at once); in manual mode the
// sliders stay where the user put them.
TEST_F(FamilyWbLive, GlobalAutoFollowsTheCameraAndManualDoesNot) {
  for (const FamilyCase& c : kFamilies) {
    SCOPED_TRACE(c.name);
    RavekCapture* capture = OpenFamily(c.family, c.hisLevel);
    ASSERT_NE(capture, nullptr);
    CCameraBaseDlg* d = pane_->Dialog(c.dialog);
    ASSERT_NE(d, nullptr);
    const int index = pane_->SlotIndex(GroupSlot::WhiteBalance);
    ASSERT_GE(index, 0);
    const bool nxp = c.family == 2 && c.hisLevel == 1;
    pane_->Tasks()->CollapseGroup(index, nxp);
    pane_->UpdateGroupStates();
    ClickRadio(d, I::kGlobalAuto);
    // The camera's automatic balance moves its gains.
    const auto setGains = [&](std::int32_t red, std::int32_t blue) {
      if (c.family == 1) ravek_put_vreld(capture, 69, red), ravek_put_vreld(capture, 71, blue);
      else if (nxp) ravek_put_his(capture, 14, red | blue << 8);
      else if (c.family == 2) ravek_put_his(capture, 28, red), ravek_put_his(capture, 30, blue);
      else ravek_put_quib(capture, 18, red), ravek_put_quib(capture, 20, blue);
    };
    const auto showing = [&](int red, int blue) {
      return SliderOf(d, I::kRed)->GetValue() == red && SliderOf(d, I::kBlue)->GetValue() == blue &&
             TextOf(d, I::kBlueText) == wxString::Format("%d", blue);
    };
    setGains(21, 43);
    if (nxp) {
      // Collapsed: two polls' worth of time pass without a read.
      PumpFor([] { return false; }, std::chrono::milliseconds(2600));
      EXPECT_FALSE(showing(21, 43));
      pane_->Tasks()->CollapseGroup(index, false);
      pane_->UpdateGroupStates();
      EXPECT_TRUE(showing(21, 43));
    } else {
      EXPECT_TRUE(PumpFor([&] { return showing(21, 43); }, std::chrono::seconds(10)));
    }
    EXPECT_FALSE(EnabledOf(d, I::kRed));
    ClickRadio(d, I::kManual);
    setGains(30, 31);
    PumpFor([] { return false; }, std::chrono::milliseconds(2600));
    EXPECT_TRUE(showing(21, 43));
  }
}

// Without a camera of its family every control of a group is disabled, green included.
TEST_F(FamilyWbLive, AnotherCameraLeavesEveryControlDisabled) {
  OpenFamily(0);
  for (DialogClass k : {DialogClass::WbVreldNxp, DialogClass::WbHis, DialogClass::WbQuib}) {
    CameraPaneContext context = pane_->Context();
    std::unique_ptr<CCameraBaseDlg> d;
    if (k == DialogClass::WbVreldNxp) d = std::make_unique<CCameraWBVreldNxpDlg>(context);
    else if (k == DialogClass::WbHis) d = std::make_unique<CCameraWBHisDlg>(context);
    else d = std::make_unique<CCameraWBQuibDlg>(context);
    ASSERT_TRUE(d->CreateInPane(parent_));
    for (int id : {I::kGlobalAuto, I::kManual, I::kRoi, I::kRed, I::kGreen, I::kBlue, I::kDefaults, I::kWhiteBalance})
      if (d->FindWindow(id)) {
        EXPECT_FALSE(d->FindWindow(id)->IsEnabled()) << id;
      }
    d.release()->Destroy();
  }
}

// A plain UVC camera's white balance: the group takes the camera's range and value, the box
// switches the camera between automatic and manual, a move in manual mode is written, the
// poll follows a switch made elsewhere, and Defaults returns the camera to automatic.
TEST_F(FamilyWbLive, UvcGroupDrivesTheCamerasTemperatureAndAutomaticSwitch) {
  using B = BalanceIds;
  RavekCapture* capture = OpenFamily(0);
  ASSERT_NE(capture, nullptr);
  auto* wb = dynamic_cast<CCameraWBUvcDlg*>(pane_->Dialog(DialogClass::WbUvc));
  ASSERT_NE(wb, nullptr);
  const std::optional<uvc::Range> range = uvc::GetRange(capture, uvc::Property::WhiteBalance);
  ASSERT_TRUE(range);
  EXPECT_EQ(wb->Capabilities(), range->caps);
  EXPECT_EQ(SliderOf(wb, B::kTemp)->GetMin(), range->minimum);
  EXPECT_EQ(SliderOf(wb, B::kTemp)->GetMax(), range->maximum);
  auto* box = dynamic_cast<wxCheckBox*>(wb->FindWindow(B::kAutoCheck));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->IsEnabled());
  const auto value = [&] { return uvc::Get(capture, uvc::Property::WhiteBalance); };
  ASSERT_TRUE(value());
  EXPECT_EQ(box->GetValue(), (value()->flags & access::kRangeAuto) != 0);

  // Manual: the slider is the user's, each move written.
  box->SetValue(false);
  wb->OnAutoCheck();
  EXPECT_TRUE(EnabledOf(wb, B::kTemp));
  EXPECT_EQ(value()->flags & access::kRangeAuto, 0);
  MoveSlider(wb, B::kTemp, 3300);
  ASSERT_TRUE(value());
  EXPECT_EQ(value()->value, 3300);
  EXPECT_EQ(TextOf(wb, B::kTempText), "3300");
  // Switched to automatic elsewhere: the poll checks the box and takes the slider away.
  ASSERT_EQ(uvc::Put(capture, uvc::Property::WhiteBalance, range->defaultValue, access::kRangeAuto), S_OK);
  wb->Poll();
  EXPECT_TRUE(box->GetValue());
  EXPECT_FALSE(EnabledOf(wb, B::kTemp));
  // Defaults: automatic at the camera's default.
  box->SetValue(false);
  wb->OnAutoCheck();
  MoveSlider(wb, B::kTemp, 3000);
  wb->OnDefaults();
  EXPECT_NE(value()->flags & access::kRangeAuto, 0);
  EXPECT_TRUE(box->GetValue());
  EXPECT_FALSE(EnabledOf(wb, B::kTemp));
  EXPECT_EQ(SliderOf(wb, B::kTemp)->GetValue(), range->defaultValue);
}

// A few pixels of the simulated scene whose colours differ widely (red about 112, green 155,
// blue 38 on a 320 x 240 picture).
constexpr testing::Region kColourPatch{0.10, 0.50, 0.12, 0.52};

constexpr uvc::Property kColourProperties[CCameraHSBDlg::kPropertyCount] = {
    uvc::Property::Hue, uvc::Property::Saturation, uvc::Property::Brightness, uvc::Property::Contrast,
    uvc::Property::Gamma};

// A UVC camera's colour adjustment: each row takes the camera's range and value; a move is
// written to the camera and the picture follows (saturation 0 turns the patch grey, a
// higher brightness lifts it); Defaults writes the camera's own defaults back.
TEST_F(FamilyWbLive, UvcColourGroupDrivesTheCameraAndThePicture) {
  using H = CCameraHSBDlg;
  RavekCapture* capture = OpenFamily(0);
  ASSERT_NE(capture, nullptr);
  auto* hsb = dynamic_cast<CCameraHSBUvcDlg*>(pane_->Dialog(DialogClass::HsbUvc));
  ASSERT_NE(hsb, nullptr);
  for (int p = 0; p < H::kPropertyCount; ++p) {
    SCOPED_TRACE(p);
    const std::optional<uvc::Range> range = uvc::GetRange(capture, kColourProperties[p]);
    const std::optional<uvc::Value> value = uvc::Get(capture, kColourProperties[p]);
    ASSERT_TRUE(range && value);
    wxSlider* s = SliderOf(hsb, H::kRows[p].slider);
    EXPECT_TRUE(s->IsEnabled());
    EXPECT_EQ(s->GetMin(), range->minimum);
    EXPECT_EQ(s->GetMax(), range->maximum);
    EXPECT_EQ(s->GetValue(), value->value);
    EXPECT_EQ(TextOf(hsb, H::kRows[p].text), wxString::Format("%d", value->value));
    EXPECT_EQ(hsb->RememberedDefault(static_cast<H::Property>(p)), range->defaultValue);
  }
  const std::array<double, 3> before = Means(kColourPatch);
  ASSERT_GT(before[1] - before[2], 60) << before[1] << " " << before[2];

  const int sat = H::kRows[H::kSaturation].slider, bright = H::kRows[H::kBrightness].slider;
  MoveSlider(hsb, sat, 0);
  EXPECT_EQ(uvc::Get(capture, uvc::Property::Saturation)->value, 0);
  EXPECT_EQ(TextOf(hsb, H::kRows[H::kSaturation].text), "0");
  const std::array<double, 3> grey = Means(kColourPatch);
  EXPECT_NEAR(grey[0], grey[1], 1.5) << grey[0] << " " << grey[1] << " " << grey[2];
  EXPECT_NEAR(grey[2], grey[1], 1.5) << grey[0] << " " << grey[1] << " " << grey[2];
  MoveSlider(hsb, bright, 40);
  EXPECT_EQ(uvc::Get(capture, uvc::Property::Brightness)->value, 40);
  EXPECT_NEAR(Means(kColourPatch)[1], grey[1] + 40, 2);

  PressButton(hsb, H::kHsbDefaults);
  for (int p = 0; p < H::kPropertyCount; ++p) {
    const std::optional<uvc::Range> range = uvc::GetRange(capture, kColourProperties[p]);
    EXPECT_EQ(uvc::Get(capture, kColourProperties[p])->value, range->defaultValue) << p;
    EXPECT_EQ(SliderOf(hsb, H::kRows[p].slider)->GetValue(), range->defaultValue) << p;
  }
  const std::array<double, 3> back = Means(kColourPatch);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[c], before[c], 1) << c;
}

// The vreld family's saturation, contrast and gamma on their fixed ranges: read from the
// camera, written as the sliders move (the picture follows), and Defaults writes 8, 8, 32.
TEST_F(FamilyWbLive, VreldColourGroupDrivesTheCameraAndThePicture) {
  using V = CCameraHSBVreldDlg;
  RavekCapture* capture = OpenFamily(1);
  ASSERT_NE(capture, nullptr);
  ASSERT_EQ(ravek_put_vreld(capture, access::vreld::kContrast, 6), S_OK);
  auto* hsb = dynamic_cast<V*>(pane_->Dialog(DialogClass::HsbVreld));
  ASSERT_NE(hsb, nullptr);
  hsb->RefreshFromCamera();
  EXPECT_EQ(hsb->FindWindow(CCameraHSBDlg::kRows[CCameraHSBDlg::kHue].slider), nullptr);
  EXPECT_EQ(hsb->FindWindow(CCameraHSBDlg::kRows[CCameraHSBDlg::kBrightness].slider), nullptr);
  for (const V::Row& r : V::kRows) {
    std::int32_t held = -1;
    ASSERT_EQ(ravek_get_vreld(capture, r.property, &held), S_OK);
    EXPECT_TRUE(EnabledOf(hsb, r.slider)) << r.property;
    EXPECT_EQ(SliderOf(hsb, r.slider)->GetMin(), 0) << r.property;
    EXPECT_EQ(SliderOf(hsb, r.slider)->GetMax(), r.maximum) << r.property;
    EXPECT_EQ(SliderOf(hsb, r.slider)->GetValue(), held) << r.property;
  }
  EXPECT_EQ(TextOf(hsb, V::kRows[1].text), "6");
  PressButton(hsb, CCameraHSBDlg::kHsbDefaults);
  const std::array<double, 3> before = Means(kColourPatch);
  ASSERT_GT(before[1] - before[2], 60) << before[1] << " " << before[2];

  MoveSlider(hsb, V::kRows[0].slider, 0);
  std::int32_t v = -1;
  ASSERT_EQ(ravek_get_vreld(capture, access::vreld::kSaturation, &v), S_OK);
  EXPECT_EQ(v, 0);
  const std::array<double, 3> grey = Means(kColourPatch);
  EXPECT_NEAR(grey[0], grey[1], 1.5) << grey[0] << " " << grey[1] << " " << grey[2];
  EXPECT_NEAR(grey[2], grey[1], 1.5) << grey[0] << " " << grey[1] << " " << grey[2];
  // Gamma 63 of neutral 32: the grey patch lifts as 255 x (v / 255)^(32 / 63).
  MoveSlider(hsb, V::kRows[2].slider, 63);
  ASSERT_EQ(ravek_get_vreld(capture, access::vreld::kGamma, &v), S_OK);
  EXPECT_EQ(v, 63);
  EXPECT_EQ(TextOf(hsb, V::kRows[2].text), "63");
  EXPECT_NEAR(Means(kColourPatch)[1], 255.0 * std::pow(grey[1] / 255.0, 32.0 / 63.0), 2);

  PressButton(hsb, CCameraHSBDlg::kHsbDefaults);
  for (const V::Row& r : V::kRows) {
    ASSERT_EQ(ravek_get_vreld(capture, r.property, &v), S_OK);
    EXPECT_EQ(v, r.neutral) << r.property;
    EXPECT_EQ(SliderOf(hsb, r.slider)->GetValue(), r.neutral) << r.property;
  }
  const std::array<double, 3> back = Means(kColourPatch);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[c], before[c], 1) << c;
}

// Which properties each kind of engine camera offers in the colour group, and where a move
// and Defaults go: the his family through its own properties (ranges and defaults its
// own), the others through the video-processing interface; an nxp camera never offers hue
// or brightness.
TEST_F(FamilyWbLive, ColourGroupOfEachFamily) {
  using H = CCameraHSBDlg;
  struct Case {
    const char* name;
    std::int32_t family, hisLevel;
    bool hue, brightness;
    bool his;
  };
  const Case cases[] = {
      {"uvc", 0, 11, true, true, false},
      {"nxp", 2, 1, false, false, false},
      {"his", 2, 11, true, true, true},
      {"quib", 3, 0, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RavekCapture* capture = OpenFamily(c.family, c.hisLevel);
    ASSERT_NE(capture, nullptr);
    auto* hsb = dynamic_cast<CCameraHSBUvcDlg*>(pane_->Dialog(DialogClass::HsbUvc));
    ASSERT_NE(hsb, nullptr);
    EXPECT_EQ(hsb->Usable(H::kHue), c.hue);
    EXPECT_EQ(hsb->Usable(H::kBrightness), c.brightness);
    EXPECT_EQ(EnabledOf(hsb, H::kRows[H::kHue].slider), c.hue);
    EXPECT_TRUE(hsb->Usable(H::kSaturation));
    EXPECT_TRUE(hsb->Usable(H::kContrast));
    EXPECT_TRUE(hsb->Usable(H::kGamma));
    if (!c.hue) {
      EXPECT_EQ(SliderOf(hsb, H::kRows[H::kHue].slider)->GetMin(), -180);
      EXPECT_EQ(TextOf(hsb, H::kRows[H::kHue].text), "0");
    }
    // The contrast the camera holds, in the store the group reaches it through.
    const auto contrast = [&] {
      std::int32_t v = -9999;
      if (c.his) {
        ravek_get_his(capture, access::his::kContrast, &v);
      } else if (const std::optional<uvc::Value> got = uvc::Get(capture, uvc::Property::Contrast)) {
        v = got->value;
      }
      return v;
    };
    std::int32_t minimum = 0, maximum = 0, fallback = 0;
    if (c.his) {
      ASSERT_EQ(ravek_range_his(capture, access::his::kContrast, &minimum, &maximum, &fallback), S_OK);
    } else {
      const std::optional<uvc::Range> r = uvc::GetRange(capture, uvc::Property::Contrast);
      ASSERT_TRUE(r);
      minimum = r->minimum, maximum = r->maximum, fallback = r->defaultValue;
    }
    wxSlider* s = SliderOf(hsb, H::kRows[H::kContrast].slider);
    EXPECT_EQ(s->GetMin(), minimum);
    EXPECT_EQ(s->GetMax(), maximum);
    EXPECT_EQ(s->GetValue(), contrast());
    MoveSlider(hsb, H::kRows[H::kContrast].slider, minimum + 3);
    EXPECT_EQ(contrast(), minimum + 3);
    PressButton(hsb, H::kHsbDefaults);
    EXPECT_EQ(contrast(), fallback);
    EXPECT_EQ(s->GetValue(), fallback);
  }
}

}  // namespace
}  // namespace lumavist::camerapane
