// The pixel-format list of a simulated camera with a format list, beside a live window.
#include <gtest/gtest.h>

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

TEST_F(FormatLive, AFormatChosenWhileLiveNeverLeavesThePaneWithAClosedCamera) {
  RavekDeviceEntry* list = ravek_enum_device();
  const RavekDeviceEntry* camera = nullptr;
  for (const RavekDeviceEntry* e = list; e && e->id; ++e)
    if (e->kind == RAVEK_KIND_CAMERA_LIBRARY) camera = e;
  ASSERT_NE(camera, nullptr);
  const frames::LiveDevice device{wxString::FromUTF8(platform::Utf16ToUtf8(camera->id)),
                                  wxString::FromUTF8(platform::Utf16ToUtf8(camera->name)), RAVEK_KIND_CAMERA_LIBRARY,
                                  0, 0};
  ravek_free_dsvi(list);
  frames::CVideoFrame* f = Open(device);
  ASSERT_NE(f, nullptr);
  CCameraBaseDlg* formats = pane_->Dialog(DialogClass::PixelFormat);
  ASSERT_NE(formats, nullptr);
  auto* choice = dynamic_cast<wxChoice*>(formats->FindWindow(1143));
  ASSERT_NE(choice, nullptr);
  ASSERT_GE(choice->GetCount(), 3u);
  // RAW12 while frames flow: the stream restarts in the new format, or, where the camera
  // cannot deliver it, the session stops on the camera's fault. Either way the pane never
  // keeps a camera the stopped session has closed (group events queued behind the stop
  // used to reach the freed camera).
  choice->SetSelection(2);
  wxCommandEvent e(wxEVT_CHOICE, 1143);
  e.SetEventObject(choice);
  e.SetInt(2);
  choice->GetEventHandler()->ProcessEvent(e);
  const std::size_t seen = f->FramesAnnounced();
  const bool settled = PumpFor([&] {
    return f->FramesAnnounced() >= seen + 3 || pane_->Context().kind == kKindNone;
  }, std::chrono::seconds(60));
  EXPECT_TRUE(settled);
  for (int i = 0; i < 20; ++i) Pump();
  if (pane_->Context().kind != kKindNone) EXPECT_GE(f->FramesAnnounced(), seen + 3);
}

}  // namespace
}  // namespace lumavist::camerapane
