// The digital binning group beside a live window of the simulated camera: the camera bins,
// the shown picture halves and each shown pixel covers twice the length.
#include <gtest/gtest.h>

#include <wx/choice.h>

#include "camerapane/binning_dialogs.h"
#include "camerapane/camera_pane_window.h"
#include "frames/live_scale.h"
#include "frames/video_frame.h"
#include "live_pane_fixture.h"
#include "testsupport/wx_session.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {
namespace {

class BinningLive : public testing::LivePaneTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("binning_live_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  BinningLive() : LivePaneTest("camerapane-binning-live") {}
  void ConfigurePane(CameraPaneEnvironment& env) override {
    env.setLiveBinning = [this](std::int32_t value, bool forced) -> HRESULT {
      return frame_ ? frame_->SetLiveBinning(value, forced) : E_UNEXPECTED;
    };
  }
};

TEST_F(BinningLive, TwoByTwoHalvesTheLivePictureAndDoublesEachPixelsLength) {
  frames::LiveDevice device;
  ASSERT_TRUE(LastLibraryCamera(device));
  frames::CVideoFrame* f = Open(device);
  ASSERT_NE(f, nullptr);
  auto* bin = dynamic_cast<CCameraBinDlg*>(pane_->Dialog(DialogClass::DigitalBin));
  ASSERT_NE(bin, nullptr);
  const std::int32_t width = frames::LiveImageWidth(f->Geometry()), height = frames::LiveImageHeight(f->Geometry());
  ASSERT_GT(width, 0);
  frames::LiveScale scale;
  scale.resolution = 1e6;  // a calibrated objective: a million pixels per metre
  scale.unitRatio = 1e6;
  const double before = frames::LiveShownResolution(f->Geometry(), scale);
  ASSERT_GT(before, 0);

  auto* number = dynamic_cast<wxChoice*>(bin->FindWindow(CCameraBinDlg::kIdNumber));
  ASSERT_NE(number, nullptr);
  number->SetSelection(1);
  wxCommandEvent e(wxEVT_CHOICE, CCameraBinDlg::kIdNumber);
  e.SetEventObject(number);
  e.SetInt(1);
  number->GetEventHandler()->ProcessEvent(e);
  ASSERT_TRUE(PumpFor([&] { return frames::LiveImageWidth(f->Geometry()) != width; }));

  auto* cam = static_cast<vondra::ICam*>(pane_->Context().camera);
  int held = 0;
  ASSERT_GE(cam->get_Option(VONDRA_OPTION_BINNING, &held), 0);
  EXPECT_EQ(held, 2);
  EXPECT_NEAR(frames::LiveImageWidth(f->Geometry()), width / 2, 1);
  EXPECT_NEAR(frames::LiveImageHeight(f->Geometry()), height / 2, 1);
  // Pixels per metre halve: each shown pixel is twice as long.
  EXPECT_DOUBLE_EQ(frames::LiveShownResolution(f->Geometry(), scale), before / 2);
  // Frames still flow at the new size.
  const std::size_t seen = f->FramesAnnounced();
  EXPECT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= seen + 2; }, std::chrono::seconds(60)));
}

}  // namespace
}  // namespace lumavist::camerapane
