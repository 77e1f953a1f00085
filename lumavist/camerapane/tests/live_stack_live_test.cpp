// The live stacking group on the camera library's simulated camera beside a real live
// window: the engine's frames, made noisy by a frame hook as a real sensor's are, are
// stacked while Enable is ticked, and the live picture shows the stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "camerapane/live_stack_dialog.h"
#include "dialog_controls.h"
#include "live_pane_fixture.h"
#include "lorvan/lorvan.h"
#include "pixoran/livestack.h"
#include "ravek/ravek.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/num_edit.h"
#include "ui/num_edit_model.h"
#include "vondra/icam.h"

namespace lumavist::camerapane {
namespace {

using namespace std::chrono_literals;
using D = CCameraLiveStackDlg;
using testing::EnabledOf;
using testing::Region;
using testing::SetCheckBox;
using testing::TextOf;

// Inside the white bar of the colour bars, away from its edges: flat but for the noise.
constexpr Region kBar{0.02, 0.32, 0.10, 0.58};
constexpr double kNoise = 12;

// Gaussian noise on every sample, on the engine's thread (its only caller). The offsets are
// drawn once from the normal distribution and picked per sample by a cheap generator: drawing
// from the distribution for each of a frame's four million samples cost more than the rest of
// the frame's way to the screen, and on a loaded machine slowed the frames to a crawl.
struct Noise {
  std::array<std::int16_t, 1 << 16> offsets{};
  std::uint64_t state = 0x243F6A8885A308D3u;
  Noise() {
    std::mt19937 rng{11};
    std::normal_distribution<double> n{0, kNoise};
    for (std::int16_t& o : offsets) o = static_cast<std::int16_t>(std::lround(n(rng)));
  }
  // splitmix64: four 16-bit indexes a step.
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // Plain arithmetic: the tests build without optimisation.
  static void Hook(void* context, std::uint8_t* rows, std::int32_t w, std::int32_t h, std::int32_t) {
    auto* self = static_cast<Noise*>(context);
    const std::int16_t* offsets = self->offsets.data();
    std::uint8_t* const end = rows + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
    for (std::uint8_t* p = rows; p < end;) {
      std::uint64_t bits = self->Next();
      for (int k = 0; k < 4 && p < end; ++k, ++p, bits >>= 16) {
        const int value = *p + offsets[bits & 0xFFFF];
        *p = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
      }
    }
  }
};

// Per channel (red, green, blue): the mean and the deviation from it over a region.
struct Stats {
  std::array<double, 3> mean{}, deviation{};
};

class LiveStackLive : public testing::LivePaneTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("live_stack_live_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  LiveStackLive() : LivePaneTest("camerapane-livestack-live") {}
  // The group reads its options when the pane makes it: average, no alignment, and a
  // number beyond the range.
  void ConfigurePane(CameraPaneEnvironment& env) override {
    env.astronomy = true;
    profile_->WriteInt("LiveStack", "Number", 250);
    profile_->WriteInt("LiveStack", "Mode", 1);
    profile_->WriteInt("LiveStack", "Align", 0);
  }
  void TearDown() override {
    if (frame_ && frame_->Capture()) ravek_frame_pre(frame_->Capture(), 0, nullptr, nullptr);
    LivePaneTest::TearDown();
  }

  // The camera in a live window with noisy frames, and its live stacking group.
  D* OpenNoisy() {
    frames::LiveDevice device;
    if (!LastLibraryCamera(device)) return nullptr;
    Open(device);
    // Half the standard exposure: the white bar mid-grey, so the noise is not clipped.
    if (auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(frame_->Capture(), nullptr))) {
      cam->put_AutoExpoEnable(0);
      std::uint32_t tMin = 0, tMax = 0, tStd = 0;
      EXPECT_EQ(cam->get_ExpTimeRange(&tMin, &tMax, &tStd), S_OK);
      EXPECT_EQ(cam->put_ExpoTime(std::max(tStd / 2, tMin)), S_OK);
    }
    EXPECT_EQ(ravek_frame_pre(frame_->Capture(), 1, &Noise::Hook, &noise_), S_OK);
    auto* d = dynamic_cast<D*>(pane_->Dialog(DialogClass::LiveStack));
    EXPECT_TRUE(d && d->IsCreated());
    return d;
  }
  Stats Measure(const Region& r) {
    const std::uint64_t seen = frame_->FramesAnnounced();
    EXPECT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= seen + kFramesToSettle; }));
    const image::PackedDib dib = frame_->GrabImage(false, RAVEK_CAPTURE_RGB24, nullptr, false);
    Stats s;
    if (!dib) {
      ADD_FAILURE() << "no picture";
      return s;
    }
    const auto h = dib.Header();
    const int w = h.biWidth, height = std::abs(h.biHeight);
    std::vector<std::array<double, 3>> samples;
    for (int y = static_cast<int>(r.top * height); y < static_cast<int>(r.bottom * height); ++y) {
      const std::uint8_t* row = dib.Pixels() + dib.Stride() * static_cast<std::size_t>(height - 1 - y);
      for (int x = static_cast<int>(r.left * w); x < static_cast<int>(r.right * w); ++x)
        samples.push_back({double(row[3 * x + 2]), double(row[3 * x + 1]), double(row[3 * x])});
    }
    for (const auto& p : samples)
      for (int c = 0; c < 3; ++c) s.mean[c] += p[c] / static_cast<double>(samples.size());
    for (const auto& p : samples)
      for (int c = 0; c < 3; ++c) s.deviation[c] += std::pow(p[c] - s.mean[c], 2) / static_cast<double>(samples.size());
    for (double& v : s.deviation) v = std::sqrt(v);
    return s;
  }
  static void Choose(wxWindow* d, int id) {
    auto* radio = dynamic_cast<wxRadioButton*>(d->FindWindow(id));
    ASSERT_NE(radio, nullptr) << id;
    radio->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, id);
    e.SetEventObject(radio);
    radio->ProcessWindowEvent(e);
  }
  // Types `text` into the number edit and presses Return (the edit's finished entry).
  void EnterNumber(D* d, const wxString& text) {
    auto* edit = dynamic_cast<wxTextCtrl*>(d->FindWindow(D::kIdNumber));
    ASSERT_NE(edit, nullptr);
    edit->ChangeValue(text);
    wxKeyEvent enter(wxEVT_KEY_DOWN);
    enter.m_keyCode = WXK_RETURN;
    enter.SetEventObject(edit);
    edit->ProcessWindowEvent(enter);
    Pump();
  }
  std::int32_t StoredNumber() const { return profile_->GetInt("LiveStack", "Number", -1); }

  Noise noise_;
  // A box no test waits for fails the test instead of waiting for a click: the number edit
  // checks its text again whenever it loses the focus, which other programs' windows on the
  // shared display can take at any moment.
  ui::ScopedMessageBoxHook unexpectedBoxes_{[](const ui::MessageBoxRequest& r) {
    ADD_FAILURE() << "unexpected message box: " << r.text;
    return wxOK;
  }};
};

TEST(LiveStackOptions, StoredValuesAreClampedAsTheyAreRead) {
  testsupport::TempDir dir("camerapane-livestack-options");
  testsupport::ScopedEnv hkcu("VONDRA_HKCU_DIR", dir.path().string());
  const settings::Profile profile("Software\\Varnoth\\Lumavist\\Lumavist");
  const LiveStackOptions defaults = ReadLiveStackOptions(&profile);
  EXPECT_EQ(defaults.number, 10);
  EXPECT_FALSE(defaults.average);
  EXPECT_FALSE(defaults.deepSky);
  EXPECT_TRUE(defaults.align);
  const struct {
    std::uint32_t stored;
    std::int32_t read;
  } cases[] = {{0, 1}, {1, 1}, {42, 42}, {99, 99}, {100, 99}, {250, 99}};
  for (const auto& c : cases) {
    ASSERT_TRUE(profile.WriteInt("LiveStack", "Number", c.stored));
    EXPECT_EQ(ReadLiveStackOptions(&profile).number, c.read) << c.stored;
  }
  profile.WriteInt("LiveStack", "Mode", 1);
  profile.WriteInt("LiveStack", "Type", 1);
  profile.WriteInt("LiveStack", "Align", 0);
  const LiveStackOptions o = ReadLiveStackOptions(&profile);
  EXPECT_TRUE(o.average);
  EXPECT_TRUE(o.deepSky);
  EXPECT_FALSE(o.align);
}

// Averaging: the live picture is the stack (the noise well down, the bar's colour kept),
// the counters grow once a second, a bad number is refused with the range and the stacker
// keeps its own; unticking shows the noisy live picture again.
TEST_F(LiveStackLive, AveragingCutsTheNoiseOfTheLivePicture) {
  D* d = OpenNoisy();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(dynamic_cast<wxTextCtrl*>(d->FindWindow(D::kIdNumber))->GetValue(), "99");
  EXPECT_TRUE(dynamic_cast<wxRadioButton*>(d->FindWindow(D::kIdAverage))->GetValue());
  EXPECT_TRUE(dynamic_cast<wxRadioButton*>(d->FindWindow(D::kIdPlanet))->GetValue());
  EXPECT_FALSE(dynamic_cast<wxCheckBox*>(d->FindWindow(D::kIdAlign))->GetValue());
  ASSERT_TRUE(EnabledOf(d, D::kIdEnable));
  const Stats raw = Measure(kBar);
  for (int c = 0; c < 3; ++c) EXPECT_GT(raw.deviation[c], kNoise * 0.6) << c;

  dynamic_cast<wxTextCtrl*>(d->FindWindow(D::kIdNumber))->ChangeValue("16");
  SetCheckBox(d, D::kIdEnable, true);
  ASSERT_TRUE(d->Running());
  EXPECT_EQ(StoredNumber(), 16);
  EXPECT_EQ(pixoran_livestack_getnum(d->Stacker()), 16);
  EXPECT_TRUE(pane_->Context().stateMask & kStateLiveStack);
  for (int id : {D::kIdAdditive, D::kIdAverage, D::kIdPlanet, D::kIdDeepSky}) EXPECT_FALSE(EnabledOf(d, id)) << id;
  for (int id : {D::kIdNumber, D::kIdSpin, D::kIdAlign}) EXPECT_TRUE(EnabledOf(d, id)) << id;

  ASSERT_TRUE(PumpFor([&] { return d->FramesStacked() >= 24; }, 120s));
  ASSERT_TRUE(PumpFor([&] { return TextOf(d, D::kIdOutput) != ""; }, 15s));
  const long shown = std::stol(TextOf(d, D::kIdOutput).utf8_string());
  ASSERT_TRUE(PumpFor([&] { return std::stol(TextOf(d, D::kIdOutput).utf8_string()) > shown; }, 15s));
  EXPECT_GE(std::stol(TextOf(d, D::kIdInput).utf8_string()), std::stol(TextOf(d, D::kIdOutput).utf8_string()));
  EXPECT_EQ(TextOf(d, D::kIdStatus), lorvan_string("ids_livestacknormal"));

  const Stats stacked = Measure(kBar);
  for (int c = 0; c < 3; ++c) {
    // Sixteen frames: a quarter of the noise, with room for the rounding.
    EXPECT_LT(stacked.deviation[c], raw.deviation[c] / 2.5) << c << " " << raw.deviation[c];
    EXPECT_NEAR(stacked.mean[c], raw.mean[c], 3.0) << c;
  }

  // 0, 100 and letters while stacking: the box with the range, the focus back on the edit.
  std::vector<ui::MessageBoxRequest> boxes;
  {
    ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
      boxes.push_back(r);
      return wxOK;
    });
    for (const char* text : {"0", "100", "x"}) EnterNumber(d, text);
    // The refused text stays in the edit; put a good number back before the focus moves on.
    dynamic_cast<wxTextCtrl*>(d->FindWindow(D::kIdNumber))->ChangeValue("16");
  }
  // One box for each Return; the edit asks again when it loses the focus with the refused text
  // in it, which other programs' windows on a shared display may cause.
  ASSERT_GE(boxes.size(), 3u);
  for (const auto& b : boxes) {
    EXPECT_EQ(b.text, ui::RangeMessageText(ui::RangeMessage::MinMax, 1, 99));
    EXPECT_TRUE(b.style & wxICON_EXCLAMATION);
  }
  EXPECT_EQ(pixoran_livestack_getnum(d->Stacker()), 16);
  EXPECT_EQ(StoredNumber(), 16);
  // A good one reaches the stacker while it runs.
  EnterNumber(d, "8");
  EXPECT_EQ(pixoran_livestack_getnum(d->Stacker()), 8);
  EXPECT_EQ(StoredNumber(), 8);
  // So does a step of the spin control.
  auto* spin = dynamic_cast<wxSpinButton*>(d->FindWindow(D::kIdSpin));
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->GetValue(), 8);
  wxSpinEvent up(wxEVT_SPIN, D::kIdSpin);
  up.SetPosition(9);
  up.SetEventObject(spin);
  spin->ProcessWindowEvent(up);
  EXPECT_EQ(dynamic_cast<wxTextCtrl*>(d->FindWindow(D::kIdNumber))->GetValue(), "9");
  EXPECT_EQ(pixoran_livestack_getnum(d->Stacker()), 9);
  EXPECT_EQ(StoredNumber(), 9);
  // Alignment may change while stacking; the stacking goes on.
  SetCheckBox(d, D::kIdAlign, true);
  EXPECT_EQ(profile_->GetInt("LiveStack", "Align", -1), 1);
  const std::int32_t before = d->FramesStacked();
  ASSERT_TRUE(PumpFor([&] { return d->FramesStacked() >= before + 12; }, 30s));
  // The scene holds still: aligned, the bar stays where it is, its noise down as before.
  const Stats aligned = Measure(kBar);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(aligned.mean[c], raw.mean[c], 3.0) << c;
    EXPECT_LT(aligned.deviation[c], raw.deviation[c] / 2.0) << c;
  }

  SetCheckBox(d, D::kIdEnable, false);
  EXPECT_FALSE(d->Running());
  EXPECT_FALSE(pane_->Context().stateMask & kStateLiveStack);
  for (int id : {D::kIdInput, D::kIdOutput, D::kIdStatus}) EXPECT_EQ(TextOf(d, id), "") << id;
  const std::int32_t stopped = d->FramesStacked();
  const Stats again = Measure(kBar);
  EXPECT_EQ(d->FramesStacked(), stopped);
  for (int c = 0; c < 3; ++c) EXPECT_GT(again.deviation[c], raw.deviation[c] * 0.8) << c;
  for (int id : {D::kIdAdditive, D::kIdAverage, D::kIdNumber}) EXPECT_TRUE(EnabledOf(d, id)) << id;
  // While not stacking a number is not checked.
  std::vector<ui::MessageBoxRequest> none;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    none.push_back(r);
    return wxOK;
  });
  EnterNumber(d, "0");
  EXPECT_TRUE(none.empty());
}

// Additive stacking of four frames sums them (clipped); the choice is stored; detaching
// the camera ends the stacking and unticks Enable.
TEST_F(LiveStackLive, AdditiveSumsAndDetachingUnticksEnable) {
  D* d = OpenNoisy();
  ASSERT_NE(d, nullptr);
  Choose(d, D::kIdAdditive);
  Choose(d, D::kIdDeepSky);
  Choose(d, D::kIdPlanet);
  EXPECT_EQ(profile_->GetInt("LiveStack", "Mode", -1), 0);
  EXPECT_EQ(profile_->GetInt("LiveStack", "Type", -1), 0);
  SetCheckBox(d, D::kIdAlign, false);
  EXPECT_EQ(profile_->GetInt("LiveStack", "Align", -1), 0);
  // The stacker's statuses as its thread reports them: a repeated one is not posted again,
  // status 0 without a frame and unknown codes change nothing.
  D::OnStackEvent(d, 4, 4, 1, kLiveStackNoStars, nullptr);
  Pump();
  EXPECT_EQ(TextOf(d, D::kIdStatus), lorvan_string("ids_livestacknostars"));
  d->FindWindow(D::kIdStatus)->SetLabel("");
  D::OnStackEvent(d, 4, 4, 1, kLiveStackNoStars, nullptr);
  D::OnStackEvent(d, 4, 4, 1, kLiveStackNormal, nullptr);
  D::OnStackEvent(d, 4, 4, 1, 7, nullptr);
  Pump();
  EXPECT_EQ(TextOf(d, D::kIdStatus), "");
  EXPECT_EQ(d->FramesStacked(), 0);
  D::OnStackEvent(d, 4, 4, 1, kLiveStackNoMatches, nullptr);
  Pump();
  EXPECT_EQ(TextOf(d, D::kIdStatus), lorvan_string("ids_livestacknomatches"));
  D::OnStackEvent(d, 4, 4, 1, kLiveStackUnusable, nullptr);
  Pump();
  EXPECT_EQ(TextOf(d, D::kIdStatus), lorvan_string("ids_livestackvalfail"));

  const Stats raw = Measure(kBar);
  dynamic_cast<wxTextCtrl*>(d->FindWindow(D::kIdNumber))->ChangeValue("4");
  SetCheckBox(d, D::kIdEnable, true);
  ASSERT_TRUE(d->Running());
  ASSERT_TRUE(PumpFor([&] { return d->FramesStacked() >= 8; }, 60s));
  EXPECT_TRUE(PumpFor([&] { return TextOf(d, D::kIdStatus) == lorvan_string("ids_livestacknormal"); }, 5s));
  const Stats summed = Measure(kBar);
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(summed.mean[c], std::min(4 * raw.mean[c], 255.0), std::max(4 * raw.mean[c] * 0.08, 2.0))
        << c << " " << raw.mean[c];

  pane_->AttachCamera(nullptr, nullptr, kKindNone, 0, nullptr);
  Pump();
  // The pane keeps its groups; this one let the camera go.
  ASSERT_EQ(dynamic_cast<D*>(pane_->Dialog(DialogClass::LiveStack)), d);
  EXPECT_FALSE(d->Running());
  EXPECT_FALSE(pane_->Context().stateMask & kStateLiveStack);
  EXPECT_FALSE(dynamic_cast<wxCheckBox*>(d->FindWindow(D::kIdEnable))->GetValue());
  EXPECT_FALSE(EnabledOf(d, D::kIdEnable));
  for (int id : {D::kIdInput, D::kIdOutput, D::kIdStatus}) EXPECT_EQ(TextOf(d, id), "") << id;
  // The live picture is the camera's own again.
  const Stats plain = Measure(kBar);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(plain.mean[c], raw.mean[c], 3.0) << c;
}

}  // namespace
}  // namespace lumavist::camerapane
