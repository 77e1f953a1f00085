// The lens group on the camera library's simulated camera with a lens port, beside a live
// window: the lens is identified, the focus slider moves the lens and blurs the picture, and
// one-shot and continuous auto focus from the group bring back the sharpest picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <wx/slider.h>
#include <wx/textctrl.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/focus_groups.h"
#include "frames/video_frame.h"
#include "dialog_controls.h"
#include "live_pane_fixture.h"
#include "testsupport/scoped_env.h"
#include "testsupport/wx_session.h"
#include "view/image_view_window.h"

namespace lumavist::camerapane {
namespace {

// Where the simulated lens is sharpest, in steps from its low end (of 3000).
constexpr int kBestFocus = 1800;

class FocusLive : public testing::LivePaneTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("focus_live_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  FocusLive() : LivePaneTest("camerapane-focus-live") {}
  // As the main window does: a his camera's flags follow its level, and a focus group's auto
  // focus marks the live window.
  std::uint32_t AttachFlags(RavekCapture* capture, std::int32_t family) override {
    return FamilyFlagsOfSession(capture, family);
  }
  void ConfigurePane(CameraPaneEnvironment& env) override {
    env.autoFocusStarted = [this] {
      if (frame_) frame_->MarkAutoFocusStarted();
    };
  }

  // The live picture's sharpness a few frames from now: the mean square difference of green
  // samples two pixels apart along the rows.
  double Sharpness() {
    const std::uint64_t seen = frame_->FramesAnnounced();
    EXPECT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= seen + 6; }));
    const image::PackedDib dib = frame_->GrabImage(false, RAVEK_CAPTURE_RGB24, nullptr, false);
    if (!dib) {
      ADD_FAILURE() << "no picture";
      return 0;
    }
    const auto h = dib.Header();
    const int w = h.biWidth, height = std::abs(h.biHeight);
    double sum = 0;
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = dib.Pixels() + dib.Stride() * static_cast<std::size_t>(y);
      for (int x = 0; x + 2 < w; ++x) {
        const double d = double(row[3 * (x + 2) + 1]) - row[3 * x + 1];
        sum += d * d;
      }
    }
    return sum / (double(w - 2) * height);
  }
  // The group's shown focus position.
  int ShownPosition(CCameraEflDlg* d) { return std::atoi(testing::TextOf(d, CCameraEflDlg::kIdPosition).utf8_str()); }
  // The focus slider moved to `p` until the lens reports it there (the lens's manual loop
  // takes its own position as its target when it starts, right after the identification).
  bool FocusTo(CCameraEflDlg* d, int p) {
    return PumpFor([&] {
      if (d->Current().position == p) return true;
      testing::MoveSlider(d, CCameraEflDlg::kIdFocus, p);
      return false;
    });
  }
  bool Radio(CCameraEflDlg* d, int id) {
    auto* r = testing::RadioOf(d, id);
    return r && r->GetValue();
  }

  // Read by the library once a process, before the first enumeration.
  testsupport::ScopedEnv lens_{"VONDRA_SIMULATE", "usb-lens/fps=20"};
};

TEST_F(FocusLive, AutoFocusFromTheGroupFindsTheSharpestPicture) {
  frames::LiveDevice device;
  ASSERT_TRUE(LastLibraryCamera(device));
  ASSERT_NE(Open(device), nullptr);
  auto* d = dynamic_cast<CCameraEflDlg*>(pane_->Dialog(DialogClass::Efl));
  ASSERT_NE(d, nullptr) << "the lens group of a camera with a lens port";
  ASSERT_TRUE(d->IsLensAvailable());
  // The lens is identified: its name, EFL, travel and aperture names show, the controls work.
  ASSERT_TRUE(PumpFor([&] { return d->LensRead() && Radio(d, CCameraEflDlg::kIdManual); }, std::chrono::seconds(60)));
  EXPECT_FALSE(testing::EditOf(d, CCameraEflDlg::kIdLensName)->GetValue().empty());
  EXPECT_EQ(testing::EditOf(d, CCameraEflDlg::kIdEfl)->GetValue(), "50mm");
  EXPECT_EQ(testing::EditOf(d, CCameraEflDlg::kIdSwitch)->GetValue(), "AF");
  EXPECT_EQ(testing::TextOf(d, CCameraEflDlg::kIdHighest), "3000");
  EXPECT_EQ(testing::TextOf(d, CCameraEflDlg::kIdLowest), "0");
  EXPECT_FALSE(testing::TextOf(d, CCameraEflDlg::kIdFirstF).empty());
  EXPECT_TRUE(testing::EnabledOf(d, CCameraEflDlg::kIdFocus));

  // The slider moves the lens: sharp at the best focus, blurred far from it.
  ASSERT_TRUE(FocusTo(d, kBestFocus)) << d->Current().position;
  const double best = Sharpness();
  ASSERT_TRUE(FocusTo(d, 300)) << d->Current().position;
  const double blurred = Sharpness();
  ASSERT_LT(blurred, best * 0.5) << "best " << best;

  // Once: the button reads Stop while the lens searches, and the group is back in manual
  // mode at the sharpest position when it has found it.
  testing::PressButton(d, CCameraEflDlg::kIdOnce);
  EXPECT_FALSE(testing::EnabledOf(d, CCameraEflDlg::kIdFocus));
  ASSERT_TRUE(PumpFor([&] { return Radio(d, CCameraEflDlg::kIdManual) && testing::EnabledOf(d, CCameraEflDlg::kIdFocus); },
                      std::chrono::seconds(60)))
      << "at " << d->Current().position << " manual " << Radio(d, CCameraEflDlg::kIdManual) << " auto "
      << Radio(d, CCameraEflDlg::kIdAuto) << " once '" << testing::TextOf(d, CCameraEflDlg::kIdOnce) << "' focus "
      << testing::EnabledOf(d, CCameraEflDlg::kIdFocus);
  // Within three fine steps: on a loaded machine a frame can show the lens a step late, so the
  // search may settle a step or two off the peak; the sharpness check is what the user sees.
  EXPECT_LE(std::abs(ShownPosition(d) - kBestFocus), 60);
  EXPECT_GE(Sharpness(), best * 0.95);

  // Auto: the lens focuses and follows on its own; the group shows where it goes.
  ASSERT_TRUE(FocusTo(d, 2900)) << d->Current().position;
  EXPECT_LT(Sharpness(), best * 0.5);
  testing::ClickRadio(d, CCameraEflDlg::kIdAuto);
  EXPECT_FALSE(testing::EnabledOf(d, CCameraEflDlg::kIdFocus));
  EXPECT_FALSE(testing::EnabledOf(d, CCameraEflDlg::kIdOnce));
  // The search keeps moving the lens a while: the picture gets as sharp as the best one.
  double focused = 0;
  EXPECT_TRUE(PumpFor([&] {
    return std::abs(ShownPosition(d) - kBestFocus) < 40 && (focused = Sharpness()) >= best * 0.95;
  }, std::chrono::seconds(60))) << "at " << ShownPosition(d) << ", " << focused << " of " << best;
  testing::ClickRadio(d, CCameraEflDlg::kIdManual);
  EXPECT_TRUE(testing::EnabledOf(d, CCameraEflDlg::kIdFocus));
}

// Once in the auto-focus group of a his camera marks the start of the auto focus on the live
// window: a focus zone picked a while ago shows again.
TEST_F(FocusLive, OnceFromTheAutoFocusGroupShowsThePickedZoneAgain) {
  ravek::sim::SimUvcConfig config;
  config.sizes = {{96, 64}};
  config.name = "Sim Camera";
  config.family = 2;
  config.hisLevel = 40;
  const std::string id = ravek::sim::Attach(config);
  frames::CVideoFrame* f = Open({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, 2, 0});
  ASSERT_NE(f, nullptr);
  auto* d = dynamic_cast<CCameraAfDlg*>(pane_->Dialog(DialogClass::Af));
  ASSERT_NE(d, nullptr) << "the auto-focus group of a his camera";
  const view::IntRect picture = f->LiveView()->PictureClientRect();
  f->PickFocusZone(4);
  const std::optional<view::IntRect> picked = f->FocusZoneClientRect(picture);
  ASSERT_TRUE(picked);
  ASSERT_TRUE(PumpFor([&] { return !f->FocusZoneClientRect(picture); }, std::chrono::seconds(10)))
      << "a picked zone shows for a while only";
  testing::PressButton(d, CCameraAfDlg::kIdOnce);
  const std::optional<view::IntRect> marked = f->FocusZoneClientRect(picture);
  ASSERT_TRUE(marked) << "the auto-focus area is marked";
  EXPECT_EQ(marked->left, picked->left);
  EXPECT_EQ(marked->top, picked->top);
  CloseFrame();
  ravek::sim::Detach(id);
}

// The focus-motor group on the simulated camera with a focus motor of its own (end stops
// 100 and 3900, standing at 2000): the slider spans the camera's range, the buttons move the
// motor ("+" lowers the position) and stop at the ends.
class FocusMotorLive : public testing::LivePaneTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("focus_motor_live_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  FocusMotorLive() : LivePaneTest("camerapane-focus-motor-live") {}
  testsupport::ScopedEnv motor_{"VONDRA_SIMULATE", "usb-focus/fps=20"};
};

TEST_F(FocusMotorLive, TheGroupShowsTheCamerasRangeAndKeepsTheMotorWithinIt) {
  frames::LiveDevice device;
  ASSERT_TRUE(LastLibraryCamera(device));
  ASSERT_NE(Open(device), nullptr);
  auto* d = dynamic_cast<CCameraMotorDlg*>(pane_->Dialog(DialogClass::Motor));
  ASSERT_NE(d, nullptr) << "the focus-motor group of a camera with a focus motor";
  wxSlider* slider = testing::SliderOf(d, CCameraMotorDlg::kIdFocus);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetMin(), 100);
  EXPECT_EQ(slider->GetMax(), 3900);
  EXPECT_EQ(slider->GetValue(), 2000);
  EXPECT_TRUE(testing::EnabledOf(d, CCameraMotorDlg::kIdFocus));

  // Each press moves the motor; the group read again shows where the camera says it is.
  struct Press {
    int slider;  // where the slider is put first, 0: left where it is
    std::size_t button;
    int at;
  } presses[] = {
      {0, 0, 1990},     // "+" coarse
      {0, 3, 1993},     // "-" medium
      {0, 5, 1994},     // "-" fine
      {105, 0, 100},    // "+" coarse stops at the lowest position
      {0, 0, 100},      // and stays there
      {3895, 1, 3900},  // "-" coarse stops at the highest
      {0, 5, 3900},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(::testing::Message() << p.slider << " button " << p.button);
    if (p.slider) testing::MoveSlider(d, CCameraMotorDlg::kIdFocus, p.slider);
    testing::PressButton(d, CCameraMotorDlg::kIds[p.button]);
    EXPECT_EQ(slider->GetValue(), p.at);
    d->RefreshFromCamera();
    EXPECT_EQ(slider->GetValue(), p.at) << "the camera's own position";
  }
}

}  // namespace
}  // namespace lumavist::camerapane
