// The white-balance, black-balance and colour-adjustment groups on the camera library's
// simulated colour cameras under a coloured light, beside a real live window: each group's
// controls drive the camera, and the live picture shows it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/slider.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/colour_balance_groups.h"
#include "live_pane_fixture.h"
#include "ravek/ravek.h"
#include "testsupport/wx_session.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {
namespace {

using namespace std::chrono_literals;
using I = BalanceIds;

// Means of a region of the live picture, in per cent of the picture's size (top-down).
struct Region {
  double left, top, right, bottom;
};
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
  // The camera in a live window with a fixed exposure, half its standard one, so the bars
  // stay well below white and only the groups change the picture.
  vondra::ICam* OpenCamera(const frames::LiveDevice& device) {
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
    EXPECT_EQ(cam->put_ExpoTime(std::max(tStd / 2, tMin)), S_OK);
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
  // Red, green and blue means of `r` of the live picture, a few frames after now.
  std::array<double, 3> Means(const Region& r) {
    const std::uint64_t seen = frame_->FramesAnnounced();
    EXPECT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= seen + 3; }));
    const image::PackedDib dib = frame_->GrabImage(false, RAVEK_CAPTURE_RGB24, nullptr, false);
    std::array<double, 3> sum{0, 0, 0};
    if (!dib) {
      ADD_FAILURE() << "no picture";
      return sum;
    }
    const auto h = dib.Header();
    const int w = h.biWidth, height = std::abs(h.biHeight);
    const int x0 = static_cast<int>(r.left * w), x1 = static_cast<int>(r.right * w);
    const int y0 = static_cast<int>(r.top * height), y1 = static_cast<int>(r.bottom * height);
    double n = 0;
    for (int y = y0; y < y1; ++y) {
      // Rows are stored bottom-up.
      const std::uint8_t* row = dib.Pixels() + dib.Stride() * static_cast<std::size_t>(height - 1 - y);
      for (int x = x0; x < x1; ++x) {
        sum[0] += row[3 * x + 2], sum[1] += row[3 * x + 1], sum[2] += row[3 * x];
        ++n;
      }
    }
    for (double& s : sum) s /= n;
    return sum;
  }
  static wxSlider* Slider(wxWindow* d, int id) { return dynamic_cast<wxSlider*>(d->FindWindow(id)); }
  static wxString TextOf(wxWindow* d, int id) { return d->FindWindow(id) ? d->FindWindow(id)->GetLabel() : "<none>"; }
  static void Move(wxWindow* d, int id, int value) {
    wxSlider* s = Slider(d, id);
    ASSERT_NE(s, nullptr) << id;
    s->SetValue(value);
    wxCommandEvent e(wxEVT_SLIDER, id);
    e.SetInt(value);
    e.SetEventObject(s);
    s->ProcessWindowEvent(e);
  }
  void Press(wxWindow* d, int id) {
    auto* b = dynamic_cast<wxButton*>(d->FindWindow(id));
    ASSERT_NE(b, nullptr) << id;
    ASSERT_TRUE(b->IsEnabled()) << id;
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(b);
    b->ProcessWindowEvent(e);
    Pump();
  }
  void SetBox(wxWindow* d, int id, bool on) {
    auto* box = dynamic_cast<wxCheckBox*>(d->FindWindow(id));
    ASSERT_NE(box, nullptr) << id;
    box->SetValue(on);
    wxCommandEvent e(wxEVT_CHECKBOX, id);
    e.SetEventObject(box);
    e.SetInt(on);
    box->ProcessWindowEvent(e);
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
    ASSERT_TRUE(Slider(wb, I::kTemp)->IsEnabled());
    Press(wb, I::kDefaults);
    const std::array<double, 3> cast = Means(kWhiteBar);
    EXPECT_GT(cast[0], cast[1] * 1.08) << cast[0] << " " << cast[1] << " " << cast[2];
    EXPECT_LT(cast[2], cast[1] * 0.92) << cast[0] << " " << cast[1] << " " << cast[2];

    const VondraRect rect = RectOn(kWhiteBar);
    ASSERT_EQ(cam->put_AWBAuxRect(&rect), S_OK);
    Press(wb, I::kOnce);
    ASSERT_TRUE(PumpFor([&] { return Slider(wb, I::kTemp)->GetValue() != kTempDefault; }, 20s));
    int temp = 0, tint = 0;
    ASSERT_EQ(cam->get_TempTint(&temp, &tint), S_OK);
    EXPECT_EQ(Slider(wb, I::kTemp)->GetValue(), temp);
    EXPECT_EQ(Slider(wb, I::kTint)->GetValue(), tint);
    EXPECT_EQ(TextOf(wb, I::kTempText), wxString::Format("%d", temp));
    const std::array<double, 3> grey = Means(kWhiteBar);
    // Red and blue, the light's cast, within 2 % of each other; green within 3 % (the
    // library's temperature and tint carry a green bias of about 2 % on some sensors).
    EXPECT_TRUE(Within(grey[0], grey[2], 0.02)) << grey[0] << " " << grey[1] << " " << grey[2];
    EXPECT_TRUE(Within(grey[0], grey[1], 0.03)) << grey[0] << " " << grey[1] << " " << grey[2];
    EXPECT_TRUE(Within(grey[2], grey[1], 0.03)) << grey[0] << " " << grey[1] << " " << grey[2];

    Press(wb, I::kDefaults);
    ASSERT_EQ(cam->get_TempTint(&temp, &tint), S_OK);
    EXPECT_EQ(temp, kTempDefault);
    EXPECT_EQ(tint, kTintDefault);
    EXPECT_EQ(Slider(wb, I::kTemp)->GetValue(), kTempDefault);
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
  Move(wb, I::kTemp, 4000);
  Move(wb, I::kTint, 1500);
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
  SetBox(wb, I::kContinuous, true);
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
  EXPECT_EQ(Slider(bb, I::kRed)->GetMax(), 255);  // 8-bit output
  Press(bb, I::kAbbDefaults);
  const std::array<double, 3> before = Means(kWhiteBar);
  Move(bb, I::kRed, 40);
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
  Move(bb, I::kGreen, 77);
  Press(bb, I::kBlackBalance);
  ASSERT_TRUE(PumpFor([&] { return Slider(bb, I::kGreen)->GetValue() != 77; }, 20s));
  ASSERT_EQ(cam->get_BlackBalance(levels), S_OK);
  EXPECT_EQ(Slider(bb, I::kRed)->GetValue(), levels[0]);
  EXPECT_EQ(Slider(bb, I::kGreen)->GetValue(), levels[1]);
  EXPECT_EQ(Slider(bb, I::kBlue)->GetValue(), levels[2]);

  Press(bb, I::kAbbDefaults);
  ASSERT_EQ(cam->get_BlackBalance(levels), S_OK);
  EXPECT_EQ(levels[0] + levels[1] + levels[2], 0);
  EXPECT_EQ(TextOf(bb, I::kGreenText), "0");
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

  Move(hsb, sat, 0);
  int v = -1;
  ASSERT_EQ(cam->get_Saturation(&v), S_OK);
  EXPECT_EQ(v, 0);
  const std::array<double, 3> grey = Means(kRedBar);
  EXPECT_NEAR(grey[0], grey[1], 3);
  EXPECT_NEAR(grey[2], grey[1], 3);
  Move(hsb, sat, 128);

  Move(hsb, gamma, 50);
  ASSERT_EQ(cam->get_Gamma(&v), S_OK);
  EXPECT_EQ(v, 50);
  EXPECT_EQ(TextOf(hsb, H::kRows[H::kGamma].text), "0.50");
  EXPECT_NEAR(Means(kWhiteBar)[1], 255.0 * std::sqrt(white / 255.0), 4);
  Move(hsb, gamma, 100);

  Move(hsb, hue, 180);
  ASSERT_EQ(cam->get_Hue(&v), S_OK);
  EXPECT_EQ(v, 180);
  const std::array<double, 3> turned = Means(kRedBar);
  EXPECT_LT(turned[0], std::max(turned[1], turned[2])) << turned[0] << " " << turned[1] << " " << turned[2];

  Press(hsb, H::kHsbDefaults);
  for (int p = 0; p < H::kPropertyCount; ++p)
    EXPECT_EQ(Slider(hsb, H::kRows[p].slider)->GetValue(), H::kRows[p].position) << p;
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
    wxSlider* s = Slider(d, c.slider);
    ASSERT_NE(s, nullptr) << c.slider;
    EXPECT_EQ(s->GetMin(), c.minimum) << c.slider;
    EXPECT_EQ(s->GetMax(), c.maximum) << c.slider;
    EXPECT_TRUE(s->IsEnabled()) << c.slider;
  }
  int saturation = 0;
  ASSERT_EQ(cam->get_Saturation(&saturation), S_OK);
  EXPECT_EQ(Slider(pane_->Dialog(DialogClass::Hsb), 1227)->GetValue(), saturation);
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
