// The white-balance, black-balance and colour-adjustment groups on the camera library's
// simulated colour cameras under a coloured light, beside a real live window: each group's
// controls drive the camera, and the live picture shows it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/slider.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/colour_balance_groups.h"
#include "dialog_controls.h"
#include "live_pane_fixture.h"
#include "ravek/ravek.h"
#include "testsupport/wx_session.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {
namespace {

using namespace std::chrono_literals;
using I = BalanceIds;
using testing::Region;
using testing::MoveSlider;
using testing::SetCheckBox;
using testing::SliderOf;
using testing::TextOf;

// The first bar (white) and the last one (black) of the colour bars, away from the bar
// edges and from the ramps below them.
constexpr Region kWhiteBar{0.02, 0.30, 0.10, 0.60};
constexpr Region kRedBar{0.65, 0.30, 0.73, 0.60};

class ColourGroupsLive : public testing::LivePaneTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("colour_balance_live_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  ColourGroupsLive() : LivePaneTest("camerapane-colour-live") {}
  // Read by the library once a process: three colour cameras, one of each mosaic order
  // (GBRG, RGGB, BGGR), under a warm light.
  testsupport::ScopedEnv cameras_{"VONDRA_SIMULATE",
                                  "usb/fps=20/light=115:100:85,usb-cmos13/fps=20/light=115:100:85,"
                                  "usb-cmos09/fps=20/light=115:100:85"};

  static std::vector<frames::LiveDevice> LibraryCameras() {
    std::vector<frames::LiveDevice> found;
    RavekDeviceEntry* list = ravek_enum_device();
    for (const RavekDeviceEntry* e = list; e && e->id; ++e)
      if (e->kind == RAVEK_KIND_CAMERA_LIBRARY)
        found.push_back({wxString::FromUTF8(platform::Utf16ToUtf8(e->id)),
                         wxString::FromUTF8(platform::Utf16ToUtf8(e->name)), RAVEK_KIND_CAMERA_LIBRARY, 0, 0});
    ravek_free_dsvi(list);
    return found;
  }
  vondra::ICam* Camera() const { return static_cast<vondra::ICam*>(ravek_get_interface(frame_->Capture(), nullptr)); }
  // The camera in a live window with a fixed exposure, half its standard one unless said
  // otherwise, so the bars stay well below white and only the groups change the picture.
  vondra::ICam* OpenCamera(const frames::LiveDevice& device, bool standardExposure = false) {
    CloseFrame();
    Open(device);
    vondra::ICam* cam = Camera();
    if (!cam) return nullptr;
    cam->put_AutoExpoEnable(0);
    std::uint32_t tMin = 0, tMax = 0, tStd = 0;
    std::uint16_t gMin = 0, gMax = 0, gStd = 0;
    EXPECT_EQ(cam->get_ExpTimeRange(&tMin, &tMax, &tStd), S_OK);
    EXPECT_EQ(cam->get_ExpoAGainRange(&gMin, &gMax, &gStd), S_OK);
    EXPECT_EQ(cam->put_ExpoAGain(gStd), S_OK);
    EXPECT_EQ(cam->put_ExpoTime(standardExposure ? tStd : std::max(tStd / 2, tMin)), S_OK);
    return cam;
  }
  template <class T>
  T* Group(DialogClass c) {
    auto* d = dynamic_cast<T*>(pane_->Dialog(c));
    EXPECT_NE(d, nullptr) << static_cast<int>(c);
    if (d) {
      EXPECT_TRUE(d->IsCreated());
    }
    return d;
  }
  // A click on an enabled button, and the events it leads to.
  void Press(wxWindow* d, int id) {
    ASSERT_TRUE(testing::EnabledOf(d, id)) << id;
    testing::PressButton(d, id);
    Pump();
  }
  // Button `id` of group `d` clicked as the toolkit clicks it: the GTK button's own
  // "clicked", which the toolkit turns into its button event.
  void ClickButton(wxWindow* d, int id) {
    wxWindow* button = d->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->IsEnabled()) << id;
    using Clicked = void (*)(void*);
    static const auto clicked = reinterpret_cast<Clicked>(dlsym(RTLD_DEFAULT, "gtk_button_clicked"));
    ASSERT_NE(clicked, nullptr) << "the toolkit's button library is not loaded";
    clicked(button->GetHandle());
    Pump();
  }
  // The white bar under the warm light: red well above green, blue well below it.
  void ExpectWarmCast() {
    const std::array<double, 3> cast = Means(kWhiteBar);
    EXPECT_GT(cast[0], cast[1] * 1.08) << cast[0] << " " << cast[1] << " " << cast[2];
    EXPECT_LT(cast[2], cast[1] * 0.92) << cast[0] << " " << cast[1] << " " << cast[2];
  }
  // Once of white-balance group `wb`, on the white bar.
  void OnceOnWhiteBar(vondra::ICam* cam, wxWindow* wb) {
    const VondraRect rect = RectOn(kWhiteBar);
    ASSERT_EQ(cam->put_AWBAuxRect(&rect), S_OK);
    Press(wb, I::kOnce);
  }
  // The statistics rectangle of a balance, in picture pixels, on region `r`.
  VondraRect RectOn(const Region& r) {
    int w = 0, h = 0;
    Camera()->get_Size(&w, &h);
    return {static_cast<int>(r.left * w) & ~1, static_cast<int>(r.top * h) & ~1, static_cast<int>(r.right * w) & ~1,
            static_cast<int>(r.bottom * h) & ~1};
  }
};

bool Within(double a, double b, double fraction) { return std::abs(a - b) <= fraction * std::max(a, b); }

// On every mosaic order the warm light tints the white bar; Once in the white-balance group
// balances on the rectangle over it: the bar turns grey, and the group
// shows the temperature and tint the camera now holds. Defaults brings the cast back.
TEST_F(ColourGroupsLive, OnceTurnsTheWhiteBarGreyOnEveryMosaicOrder) {
  const std::vector<frames::LiveDevice> cameras = LibraryCameras();
  ASSERT_EQ(cameras.size(), 3u);
  for (const frames::LiveDevice& device : cameras) {
    SCOPED_TRACE(device.name.utf8_string());
    vondra::ICam* cam = OpenCamera(device);
    ASSERT_NE(cam, nullptr);
    auto* wb = Group<CCameraWBTemptintDlg>(DialogClass::WbTempTint);
    ASSERT_NE(wb, nullptr);
    ASSERT_TRUE(SliderOf(wb, I::kTemp)->IsEnabled());
    Press(wb, I::kDefaults);
    ExpectWarmCast();
    OnceOnWhiteBar(cam, wb);
    ASSERT_TRUE(PumpFor([&] { return SliderOf(wb, I::kTemp)->GetValue() != kTempDefault; }, 20s));
    int temp = 0, tint = 0;
    ASSERT_EQ(cam->get_TempTint(&temp, &tint), S_OK);
    EXPECT_EQ(SliderOf(wb, I::kTemp)->GetValue(), temp);
    EXPECT_EQ(SliderOf(wb, I::kTint)->GetValue(), tint);
    EXPECT_EQ(TextOf(wb, I::kTempText), wxString::Format("%d", temp));
    const std::array<double, 3> grey = Means(kWhiteBar);
    // Red and blue, the light's cast, within 2 % of each other; green within 3 %: the
    // measured gains and the gain tables are truncated, so on a flat bar each boosted
    // channel ends one raw level short (95 of 96 at this exposure), which the sensor's colour
    // matrix widens to about 2 %. At the standard exposure the same level is under 1.5 %
    // (RgbGainGroupLive below holds all three within 2 %).
    EXPECT_TRUE(Within(grey[0], grey[2], 0.02)) << grey[0] << " " << grey[1] << " " << grey[2];
    EXPECT_TRUE(Within(grey[0], grey[1], 0.03)) << grey[0] << " " << grey[1] << " " << grey[2];
    EXPECT_TRUE(Within(grey[2], grey[1], 0.03)) << grey[0] << " " << grey[1] << " " << grey[2];

    Press(wb, I::kDefaults);
    ASSERT_EQ(cam->get_TempTint(&temp, &tint), S_OK);
    EXPECT_EQ(temp, kTempDefault);
    EXPECT_EQ(tint, kTintDefault);
    EXPECT_EQ(SliderOf(wb, I::kTemp)->GetValue(), kTempDefault);
    const std::array<double, 3> back = Means(kWhiteBar);
    EXPECT_GT(back[0], back[1] * 1.08);
  }
}

// Sliders, continuous mode and Defaults of the temperature group reach the camera.
TEST_F(ColourGroupsLive, TemperatureGroupWritesWhatItShows) {
  vondra::ICam* cam = OpenCamera(LibraryCameras().at(0));
  ASSERT_NE(cam, nullptr);
  auto* wb = Group<CCameraWBTemptintDlg>(DialogClass::WbTempTint);
  ASSERT_NE(wb, nullptr);
  MoveSlider(wb, I::kTemp, 4000);
  MoveSlider(wb, I::kTint, 1500);
  int temp = 0, tint = 0;
  ASSERT_EQ(cam->get_TempTint(&temp, &tint), S_OK);
  EXPECT_EQ(temp, 4000);
  EXPECT_EQ(tint, 1500);
  EXPECT_EQ(TextOf(wb, I::kTintText), "1500");
  // A lower temperature than the light's makes the picture bluer.
  const std::array<double, 3> cool = Means(kWhiteBar);
  EXPECT_GT(cool[2], cool[0]) << cool[0] << " " << cool[2];

  // Continuous mode takes the stored interval, held within 100 ... 600000.
  profile_->WriteInt("CameraWB", "AwbContinous", 50);
  SetCheckBox(wb, I::kContinuous, true);
  int interval = 0;
  ASSERT_EQ(cam->get_Option(VONDRA_OPTION_AWB_CONTINUOUS, &interval), S_OK);
  EXPECT_EQ(interval, 100);
  Press(wb, I::kDefaults);
  ASSERT_EQ(cam->get_Option(VONDRA_OPTION_AWB_CONTINUOUS, &interval), S_OK);
  EXPECT_EQ(interval, 0);
  EXPECT_FALSE(dynamic_cast<wxCheckBox*>(wb->FindWindow(I::kContinuous))->GetValue());
  ASSERT_EQ(cam->get_TempTint(&temp, &tint), S_OK);
  EXPECT_EQ(temp, kTempDefault);
  EXPECT_EQ(tint, kTintDefault);
}

// Black offsets: a slider writes all three, the picture's channel falls by the offset,
// Black Balance re-reads what the camera measured, Defaults writes zeros.
TEST_F(ColourGroupsLive, BlackBalanceOffsetsReachThePicture) {
  vondra::ICam* cam = OpenCamera(LibraryCameras().at(0));
  ASSERT_NE(cam, nullptr);
  auto* bb = Group<CCameraAbbRgbDlg>(DialogClass::AbbRgb);
  ASSERT_NE(bb, nullptr);
  EXPECT_EQ(SliderOf(bb, I::kRed)->GetMax(), 255);  // 8-bit output
  Press(bb, I::kAbbDefaults);
  const std::array<double, 3> before = Means(kWhiteBar);
  MoveSlider(bb, I::kRed, 40);
  std::uint16_t levels[3] = {9, 9, 9};
  ASSERT_EQ(cam->get_BlackBalance(levels), S_OK);
  EXPECT_EQ(levels[0], 40);
  EXPECT_EQ(levels[1], 0);
  EXPECT_EQ(levels[2], 0);
  EXPECT_EQ(TextOf(bb, I::kRedText), "40");
  const std::array<double, 3> after = Means(kWhiteBar);
  EXPECT_LT(after[0], before[0] - 20) << before[0] << " -> " << after[0];
  // The colour matrix spreads an offset a little; red falls most.
  EXPECT_GT(before[0] - after[0], std::abs(before[1] - after[1]) + 10);
  EXPECT_GT(before[0] - after[0], std::abs(before[2] - after[2]) + 10);

  // One push on the black bar: the group shows what the camera measured.
  const VondraRect black = RectOn({0.90, 0.30, 0.98, 0.60});
  ASSERT_EQ(cam->put_ABBAuxRect(&black), S_OK);
  MoveSlider(bb, I::kGreen, 77);
  Press(bb, I::kBlackBalance);
  ASSERT_TRUE(PumpFor([&] { return SliderOf(bb, I::kGreen)->GetValue() != 77; }, 20s));
  ASSERT_EQ(cam->get_BlackBalance(levels), S_OK);
  EXPECT_EQ(SliderOf(bb, I::kRed)->GetValue(), levels[0]);
  EXPECT_EQ(SliderOf(bb, I::kGreen)->GetValue(), levels[1]);
  EXPECT_EQ(SliderOf(bb, I::kBlue)->GetValue(), levels[2]);

  // Levels of the user's own in all three, then Defaults clicked: the camera's black
  // levels are its defaults (zero) again, and the group shows them.
  MoveSlider(bb, I::kRed, 30);
  MoveSlider(bb, I::kGreen, 25);
  MoveSlider(bb, I::kBlue, 20);
  ASSERT_EQ(cam->get_BlackBalance(levels), S_OK);
  ASSERT_EQ(std::vector<int>(levels, levels + 3), (std::vector<int>{30, 25, 20}));
  ClickButton(bb, I::kAbbDefaults);
  ASSERT_TRUE(PumpFor(
      [&] {
        cam->get_BlackBalance(levels);
        return levels[0] + levels[1] + levels[2] == 0;
      },
      10s))
      << levels[0] << " " << levels[1] << " " << levels[2];
  for (int t : {I::kRedText, I::kGreenText, I::kBlueText}) EXPECT_EQ(TextOf(bb, t), "0") << t;
}

// Saturation 0 makes the red bar grey; gamma 50 lifts the white bar as 255 x (v / 255)^0.5;
// hue half-way round takes red away from the red bar; Defaults puts all five back.
TEST_F(ColourGroupsLive, ColourAdjustmentMovesThePictureAsTheRuleSays) {
  vondra::ICam* cam = OpenCamera(LibraryCameras().at(0));
  ASSERT_NE(cam, nullptr);
  auto* hsb = Group<CCameraHSBDlg>(DialogClass::Hsb);
  ASSERT_NE(hsb, nullptr);
  using H = CCameraHSBDlg;
  const int sat = H::kRows[H::kSaturation].slider, gamma = H::kRows[H::kGamma].slider,
            hue = H::kRows[H::kHue].slider;
  Press(hsb, H::kHsbDefaults);
  const std::array<double, 3> red = Means(kRedBar);
  ASSERT_GT(red[0], red[1] + 60) << red[0] << " " << red[1];
  const double white = Means(kWhiteBar)[1];

  MoveSlider(hsb, sat, 0);
  int v = -1;
  ASSERT_EQ(cam->get_Saturation(&v), S_OK);
  EXPECT_EQ(v, 0);
  const std::array<double, 3> grey = Means(kRedBar);
  EXPECT_NEAR(grey[0], grey[1], 3);
  EXPECT_NEAR(grey[2], grey[1], 3);
  MoveSlider(hsb, sat, 128);

  MoveSlider(hsb, gamma, 50);
  ASSERT_EQ(cam->get_Gamma(&v), S_OK);
  EXPECT_EQ(v, 50);
  EXPECT_EQ(TextOf(hsb, H::kRows[H::kGamma].text), "0.50");
  EXPECT_NEAR(Means(kWhiteBar)[1], 255.0 * std::sqrt(white / 255.0), 4);
  MoveSlider(hsb, gamma, 100);

  MoveSlider(hsb, hue, 180);
  ASSERT_EQ(cam->get_Hue(&v), S_OK);
  EXPECT_EQ(v, 180);
  const std::array<double, 3> turned = Means(kRedBar);
  EXPECT_LT(turned[0], std::max(turned[1], turned[2])) << turned[0] << " " << turned[1] << " " << turned[2];

  Press(hsb, H::kHsbDefaults);
  for (int p = 0; p < H::kPropertyCount; ++p)
    EXPECT_EQ(SliderOf(hsb, H::kRows[p].slider)->GetValue(), H::kRows[p].position) << p;
  ASSERT_EQ(cam->get_Hue(&v), S_OK);
  EXPECT_EQ(v, 0);
  const std::array<double, 3> again = Means(kRedBar);
  EXPECT_NEAR(again[0], red[0], 3);
}

// Each group's sliders span the camera's ranges and start at its values.
TEST_F(ColourGroupsLive, SliderRangesOfEachGroup) {
  vondra::ICam* cam = OpenCamera(LibraryCameras().at(0));
  ASSERT_NE(cam, nullptr);
  struct Case {
    DialogClass group;
    int slider, minimum, maximum;
  };
  const Case cases[] = {
      {DialogClass::WbTempTint, I::kTemp, 2000, 15000},   {DialogClass::WbTempTint, I::kTint, 200, 2500},
      {DialogClass::AbbRgb, I::kRed, 0, 255},              {DialogClass::AbbRgb, I::kBlue, 0, 255},
      {DialogClass::Hsb, 1388, -180, 180},                 {DialogClass::Hsb, 1227, 0, 255},
      {DialogClass::Hsb, 1389, -255, 255},                 {DialogClass::Hsb, 1223, -255, 255},
      {DialogClass::Hsb, 1217, 20, 180},
  };
  for (const Case& c : cases) {
    CCameraBaseDlg* d = pane_->Dialog(c.group);
    ASSERT_NE(d, nullptr);
    wxSlider* s = SliderOf(d, c.slider);
    ASSERT_NE(s, nullptr) << c.slider;
    EXPECT_EQ(s->GetMin(), c.minimum) << c.slider;
    EXPECT_EQ(s->GetMax(), c.maximum) << c.slider;
    EXPECT_TRUE(s->IsEnabled()) << c.slider;
  }
  int saturation = 0;
  ASSERT_EQ(cam->get_Saturation(&saturation), S_OK);
  EXPECT_EQ(SliderOf(pane_->Dialog(DialogClass::Hsb), 1227)->GetValue(), saturation);
}

// A one-push balance whose answer arrives after its group is gone: the answer finds no
// window (nothing is queued to the freed one, nothing crashes), and a group made afterwards
// still hears its own.
TEST_F(ColourGroupsLive, OnePushAnswerAfterTheGroupIsGoneReachesNoWindow) {
  vondra::ICam* cam = OpenCamera(LibraryCameras().at(0));
  ASSERT_NE(cam, nullptr);
  const VondraRect rect = RectOn(kWhiteBar);
  ASSERT_EQ(cam->put_AWBAuxRect(&rect), S_OK);
  const auto held = [cam] {
    int temp = 0, tint = 0;
    cam->get_TempTint(&temp, &tint);
    return std::pair{temp, tint};
  };
  ASSERT_TRUE(SUCCEEDED(cam->put_TempTint(kTempDefault, kTintDefault)));
  {
    auto* gone = new CCameraWBTemptintDlg(pane_->Context());
    ASSERT_TRUE(gone->CreateInPane(parent_));
    gone->RefreshFromCamera();
    gone->OnOnce();
    // Destroyed before the library measured the next frame.
    delete gone;
  }
  ASSERT_TRUE(PumpFor([&] { return held().first != kTempDefault; }, 20s));
  PumpFor([] { return false; }, 300ms);

  // A group of today: its own Once is heard and shown.
  ASSERT_TRUE(SUCCEEDED(cam->put_TempTint(kTempDefault, kTintDefault)));
  auto* fresh = new CCameraWBTemptintDlg(pane_->Context());
  ASSERT_TRUE(fresh->CreateInPane(parent_));
  fresh->RefreshFromCamera();
  EXPECT_EQ(SliderOf(fresh, I::kTemp)->GetValue(), kTempDefault);
  fresh->OnOnce();
  EXPECT_TRUE(PumpFor(
      [&] { return held().first != kTempDefault && SliderOf(fresh, I::kTemp)->GetValue() == held().first; }, 20s));
  fresh->Destroy();
  Pump();
}

// The same cameras with the program set to balance by RGB gains: the engine opens them in
// that mode and the pane shows the gain group.
class RgbGainGroupLive : public ColourGroupsLive {
 protected:
  RgbGainGroupLive() { rgbGain_ = true; }
  void ConfigurePane(CameraPaneEnvironment& env) override { env.rgbGain = true; }
};

// On every mosaic order Once balances on the white bar: the three channels come within 2 %
// (at the standard exposure), and the sliders show the gains the camera holds.
TEST_F(RgbGainGroupLive, OnceTurnsTheWhiteBarGreyOnEveryMosaicOrder) {
  const std::vector<frames::LiveDevice> cameras = LibraryCameras();
  ASSERT_EQ(cameras.size(), 3u);
  const int sliders[3] = {I::kRed, I::kGreen, I::kBlue}, texts[3] = {I::kRedText, I::kGreenText, I::kBlueText};
  for (const frames::LiveDevice& device : cameras) {
    SCOPED_TRACE(device.name.utf8_string());
    vondra::ICam* cam = OpenCamera(device, true);
    ASSERT_NE(cam, nullptr);
    int gains[3] = {1, 1, 1}, temp = 0, tint = 0;
    ASSERT_EQ(cam->get_WhiteBalanceGain(gains), S_OK);
    EXPECT_EQ(cam->get_TempTint(&temp, &tint), E_NOTIMPL);
    ASSERT_EQ(pane_->Dialog(DialogClass::WbTempTint), nullptr);
    auto* wb = Group<CCameraWBRgbgainDlg>(DialogClass::WbRgbGain);
    ASSERT_NE(wb, nullptr);
    Press(wb, I::kDefaults);
    ASSERT_EQ(cam->get_WhiteBalanceGain(gains), S_OK);
    EXPECT_EQ(gains[0] | gains[1] | gains[2], 0);
    ExpectWarmCast();
    OnceOnWhiteBar(cam, wb);
    ASSERT_TRUE(PumpFor([&] { return SliderOf(wb, I::kRed)->GetValue() != 0 || SliderOf(wb, I::kGreen)->GetValue() != 0; },
                        20s));
    ASSERT_EQ(cam->get_WhiteBalanceGain(gains), S_OK);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(SliderOf(wb, sliders[c])->GetValue(), gains[c]) << c;
      EXPECT_EQ(TextOf(wb, texts[c]), wxString::Format("%d", gains[c])) << c;
    }
    const std::array<double, 3> grey = Means(kWhiteBar);
    for (const auto& [a, b] : std::initializer_list<std::pair<int, int>>{{0, 1}, {2, 1}, {0, 2}})
      EXPECT_TRUE(Within(grey[a], grey[b], 0.02)) << grey[0] << " " << grey[1] << " " << grey[2];
  }
}

// Each gain slider writes the three gains and takes its own channel down against the others.
TEST_F(RgbGainGroupLive, EachGainSliderMovesItsChannel) {
  vondra::ICam* cam = OpenCamera(LibraryCameras().at(0));
  ASSERT_NE(cam, nullptr);
  auto* wb = Group<CCameraWBRgbgainDlg>(DialogClass::WbRgbGain);
  ASSERT_NE(wb, nullptr);
  struct Case {
    int slider, text, channel, other;
  };
  for (const Case& c : {Case{I::kRed, I::kRedText, 0, 1}, Case{I::kGreen, I::kGreenText, 1, 2},
                        Case{I::kBlue, I::kBlueText, 2, 0}}) {
    SCOPED_TRACE(c.channel);
    Press(wb, I::kDefaults);
    const std::array<double, 3> before = Means(kWhiteBar);
    MoveSlider(wb, c.slider, -60);
    int gains[3] = {9, 9, 9};
    ASSERT_EQ(cam->get_WhiteBalanceGain(gains), S_OK);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(gains[k], k == c.channel ? -60 : 0) << k;
    EXPECT_EQ(TextOf(wb, c.text), "-60");
    // Gain 68 of 128 against the others' 128.
    const std::array<double, 3> after = Means(kWhiteBar);
    const double ratio = (after[c.channel] / after[c.other]) / (before[c.channel] / before[c.other]);
    EXPECT_LT(ratio, 0.8) << before[c.channel] << "/" << before[c.other] << " -> " << after[c.channel] << "/"
                          << after[c.other];
  }
}

TEST(ColourGroupRules, IntervalEntryAndBlackBalanceMaximum) {
  struct Entry {
    const char* text;
    std::int32_t interval;  // 0: refused
    const char* refusal;
  };
  for (const Entry& e : {Entry{"100", 100, nullptr}, Entry{"600000", 600000, nullptr}, Entry{"99", 0, "ids_outofrange"},
                         Entry{"600001", 0, "ids_outofrange"}, Entry{"", 0, "ids_inputv"}, Entry{"12a", 0, "ids_inputv"},
                         Entry{"-5", 0, "ids_inputv"}}) {
    const IntervalEntry got = ParseAwbInterval(e.text);
    EXPECT_EQ(got.interval.value_or(0), e.interval) << e.text;
    EXPECT_STREQ(got.refusal ? got.refusal : "", e.refusal ? e.refusal : "") << e.text;
  }
  EXPECT_EQ(ClampAwbInterval(50), 100);
  EXPECT_EQ(ClampAwbInterval(700000), 600000);
  struct Depth {
    bool high;
    std::int32_t depth, maximum;
  };
  for (const Depth& d : {Depth{false, 12, 255}, Depth{true, 10, 1023}, Depth{true, 12, 4095}, Depth{true, 14, 16383},
                         Depth{true, 16, 65535}, Depth{true, 8, 255}})
    EXPECT_EQ(BlackBalanceMaximum(d.high, d.depth), d.maximum) << d.high << " " << d.depth;
}

}  // namespace
}  // namespace lumavist::camerapane
