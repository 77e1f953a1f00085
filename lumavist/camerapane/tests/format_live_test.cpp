// The pixel-format list of a simulated camera with a format list, beside a live window.
#include <gtest/gtest.h>

#include <vector>

#include <wx/choice.h>

#include "camerapane/camera_pane_window.h"
#include "frames/video_frame.h"
#include "live_pane_fixture.h"
#include "platform/utf16.h"
#include "testsupport/scoped_env.h"
#include "testsupport/wx_session.h"

namespace lumavist::camerapane {
namespace {

class FormatLive : public testing::LivePaneTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("format_live_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  FormatLive() : LivePaneTest("camerapane-format-live") {}
  // Read by the library once a process, before the first enumeration.
  testsupport::ScopedEnv formats_{"VONDRA_SIMULATE", "usb-formats/fps=20"};
};

TEST_F(FormatLive, EveryFormatOfTheListChosenWhileLiveKeepsFramesFlowing) {
  frames::LiveDevice device;
  ASSERT_TRUE(LastLibraryCamera(device));
  frames::CVideoFrame* f = Open(device);
  ASSERT_NE(f, nullptr);
  CCameraBaseDlg* formats = pane_->Dialog(DialogClass::PixelFormat);
  ASSERT_NE(formats, nullptr);
  auto* choice = dynamic_cast<wxChoice*>(formats->FindWindow(1143));
  ASSERT_NE(choice, nullptr);
  // RAW8, RAW10, RAW12, RAW16, RGB888 and the device's HDR12HL.
  ASSERT_EQ(choice->GetCount(), 6u);
  // Each entry in turn while frames flow, then back to the first: the stream restarts in
  // the new format and the camera stays with the pane (a format the camera could not
  // deliver used to stop the session on the camera's fault).
  std::vector<int> order;
  for (int i = 1; i < static_cast<int>(choice->GetCount()); ++i) order.push_back(i);
  order.push_back(0);
  for (const int entry : order) {
    SCOPED_TRACE(choice->GetString(entry).utf8_string());
    choice->SetSelection(entry);
    wxCommandEvent e(wxEVT_CHOICE, 1143);
    e.SetEventObject(choice);
    e.SetInt(entry);
    choice->GetEventHandler()->ProcessEvent(e);
    const std::size_t seen = f->FramesAnnounced();
    const bool flowing = PumpFor([&] {
      return f->FramesAnnounced() >= seen + 3 || pane_->Context().kind == kKindNone;
    }, std::chrono::seconds(60));
    ASSERT_TRUE(flowing);
    ASSERT_NE(pane_->Context().kind, kKindNone) << "the session stopped";
    EXPECT_GE(f->FramesAnnounced(), seen + 3);
    EXPECT_EQ(choice->GetSelection(), entry);
  }
}

}  // namespace
}  // namespace lumavist::camerapane
