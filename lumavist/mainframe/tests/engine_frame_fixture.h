// The main frame on the capture engine's test fixture, for the tests of live windows: the
// toolkit on an X server of the program's own (keys and clicks go through it, and no other
// test program's window may lie under the pointer), the frame made and taken down, and the
// pumping of the engine's, the shell's and the toolkit's messages.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/aui/tabmdi.h>
#include <wx/dcmemory.h>

#include "context/app_context.h"
#include "engine_fixture.h"
#include "frame_commands.h"
#include "frames/video_frame.h"
#include "mainframe/main_frame.h"
#include "mainframe/program_panes.h"
#include "platform/utf16.h"
#include "settings/profile.h"
#include "shell/shell_message.h"
#include "shell/tests/engine_loop.h"
#include "testsupport/private_display.h"
#include "testsupport/temp_dir.h"
#include "test_frame.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {

// What a view shows, as a person sees it: a paint of its client area.
inline wxImage PaintedView(view::ImageViewWindow* v) {
  const wxSize c = v->GetClientSize();
  wxBitmap bitmap(c.x, c.y, 24);
  {
    wxMemoryDC dc(bitmap);
    v->PaintInto(dc);
  }
  return bitmap.ConvertToImage();
}

class EngineFrameTest : public ravek::testing::EngineTest {
 protected:
  explicit EngineFrameTest(const char* folderPrefix) : folder_(folderPrefix) {}

  inline static testsupport::PrivateDisplay* display_ = nullptr;

  static void SetUpTestSuite() {
    display_ = new testsupport::PrivateDisplay;
    display_->Start();
    ASSERT_TRUE(testsupport::StartWx("mainframe_live_window_test"));
    testsupport::FailOnWxAssert();
  }
  static void TearDownTestSuite() {
    testsupport::StopWx();
    delete display_;
    display_ = nullptr;
  }

  // The settings in the test's folder; then the engine's own set-up.
  void SetUpEngine(const char* profileKey) {
    setenv("VONDRA_HKCU_DIR", (folder_.path() / "hkcu").c_str(), 1);
    setenv("VONDRA_HKLM_DIR", (folder_.path() / "hklm").c_str(), 1);
    EngineTest::SetUp();
    context_.profile = std::make_unique<settings::Profile>(profileKey);
  }

#ifdef RAVEK_TEST_CAMERA_LIBRARY
  // The engine lists the camera library's simulated cameras too, once it is set up.
  void UseTestCameraLibrary() {
    const std::string library = RAVEK_TEST_CAMERA_LIBRARY;
    cameraLibrary_ = std::u16string(library.begin(), library.end());
  }
#endif
  // The main frame with the program's own panes (the real Camera pane among them) on the
  // test's settings.
  void MakeProgramFrame(wxSize size) {
    panes_.profile = context_.profile.get();
    MakeFrame(&panes_, size);
  }
  void TearDown() override {
    DestroyFrame();
    EngineTest::TearDown();
  }

  // The main frame with the panes `panes` makes (null: empty panes), on the fixture's engine.
  void MakeFrame(PaneFactory* panes, wxSize size) {
    MakeHiddenFrame(panes, size);
    if (!frame_) return;
    frame_->Show();
    Pump();
  }
  // Made, not yet shown, as the program's start makes it.
  void MakeHiddenFrame(PaneFactory* panes, wxSize size) {
    MainFrameSetup s = TestFrameSetup(context_, folder_.path());
    s.paneFactory = panes;
    frame_ = CreateMainFrame(std::move(s));
    ASSERT_NE(frame_, nullptr);
    frame_->SetSize(size);
  }
  // The document windows first, while the frame's client area still stands.
  void DestroyFrame() {
    if (frame_) {
      if (wxAuiMDIClientWindow* client = frame_->GetClientWindow())
        while (client->GetPageCount() > 0) delete client->GetPage(0);
      Pump();
      frame_->Destroy();
      frame_ = nullptr;
    }
    Pump();
  }

  void Pump() { testsupport::Pump(shell::EngineLoop(queue_)); }
  bool PumpFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return static_cast<bool>(testsupport::PumpUntil(done, limit, shell::EngineLoop(queue_)));
  }
  frames::CVideoFrame* Live() const { return dynamic_cast<frames::CVideoFrame*>(context_.capture.liveFrame.Get()); }
  // The first window of type T at or below `w`, or null.
  template <typename T>
  static T* FindChild(wxWindow* w) {
    if (auto* t = dynamic_cast<T*>(w)) return t;
    for (wxWindow* child : w->GetChildren())
      if (T* t = FindChild<T>(child)) return t;
    return nullptr;
  }

  // The camera list's entry of the camera library's camera (an empty id: none listed).
  static CameraListEntry LibraryCameraEntry() {
    RavekDeviceEntry* list = ravek_enum_device();
    CameraListEntry entry;
    for (const RavekDeviceEntry* e = list; e && e->id; ++e)
      if (e->kind == RAVEK_KIND_CAMERA_LIBRARY)
        entry = {wxString::FromUTF8(platform::Utf16ToUtf8(e->id)), wxString::FromUTF8(platform::Utf16ToUtf8(e->name)),
                 RAVEK_KIND_CAMERA_LIBRARY, 0, 0};
    ravek_free_dsvi(list);
    return entry;
  }
  // The camera library's camera opened as a double-click in the camera list opens it.
  frames::CVideoFrame* OpenLibraryCamera() {
    const CameraListEntry entry = LibraryCameraEntry();
    EXPECT_FALSE(entry.id.empty()) << "the engine lists no camera of the library";
    if (entry.id.empty()) return nullptr;
    shell::PostOwnedMessage(frame_->MessageHandle(), shell::kMsgCreateLiveWindow, 0,
                            std::make_unique<shell::ValuePayload<CameraListEntry>>(entry));
    EXPECT_TRUE(PumpFor([&] { return Live() && Live()->FramesAnnounced() >= 2; }));
    return Live();
  }
  // The state a command's update gives the main frame, and running it there.
  bool Enabled(int command) { return FrameCommandEnabled(frame_, command); }
  void Command(int command) {
    RunFrameCommand(frame_, command);
    Pump();
  }

  testsupport::TempDir folder_;
  AppContext context_;
  ProgramPanes panes_;
  CMainFrame* frame_ = nullptr;
};

}  // namespace lumavist::mainframe
