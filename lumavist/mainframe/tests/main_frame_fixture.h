// The set-up every main-frame window test shares: wx started once per suite, the registry
// kept in the test's own folder, a profile under the test's own key, and a frame opened and
// driven as the program drives it. Run under Xvfb.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <wx/app.h>

#include "context/app_context.h"
#include "frame_commands.h"
#include "mainframe/main_frame.h"
#include "settings/profile.h"
#include "shell_message.h"
#include "testsupport/made_anew.h"
#include "testsupport/private_display.h"
#include "testsupport/temp_dir.h"
#include "test_frame.h"
#include "testsupport/wx_session.h"

namespace lumavist::mainframe {

class MainFrameFixture : public ::testing::Test {
 protected:
  // `folderPrefix` names the test's temporary folder; `profileKey` is the profile's own key.
  MainFrameFixture(std::string_view folderPrefix, std::string profileKey)
      : folder_(folderPrefix), profileKey_(std::move(profileKey)) {}

  inline static testsupport::PrivateDisplay* display_ = nullptr;

  static void SetUpTestSuite() {
    // Keys and clicks go through the X server: no other test program's window may lie
    // under the pointer.
    display_ = new testsupport::PrivateDisplay;
    display_->Start();
    // An assertion fails the test instead of waiting in a dialog.
    ASSERT_TRUE(testsupport::StartWx("mainframe_window_test"));
    testsupport::FailOnWxAssert();
  }
  static void TearDownTestSuite() {
    testsupport::StopWx();
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    setenv("VONDRA_HKCU_DIR", (folder_.path() / "hkcu").c_str(), 1);
    setenv("VONDRA_HKLM_DIR", (folder_.path() / "hklm").c_str(), 1);
    context_.profile = std::make_unique<settings::Profile>(profileKey_);
  }
  void TearDown() override { CloseFrame(false); }

  // The set-up of a frame for the edition, without the engine.
  MainFrameSetup FrameSetup(bool astronomy) {
    MainFrameSetup s = TestFrameSetup(context_, folder_.path());
    s.astronomy = astronomy;
    if (astronomy) s.application = "Lumavist Astro";
    return s;
  }
  // Creates and shows the frame (at `size` unless it is the default); null when it fails.
  CMainFrame* OpenFrame(MainFrameSetup setup, wxSize size = wxDefaultSize) {
    frame_ = CreateMainFrame(std::move(setup));
    if (frame_) {
      if (size != wxDefaultSize) frame_->SetSize(size);
      frame_->Show();
    }
    Flush();
    return frame_;
  }
  // Destroys the frame, keeping its layout in the profile first when asked.
  void CloseFrame(bool saveLayout) {
    if (frame_) {
      if (saveLayout) frame_->OnClosingMainFrame();
      frame_->Destroy();
      frame_ = nullptr;
    }
    Flush();
  }

  // Runs what is queued: shell messages, pending and idle events.
  static void Flush() { testsupport::Pump(FrameLoop()); }
  // The state a command's update gives, and running it.
  bool Enabled(int command) { return FrameCommandEnabled(frame_, command); }
  void Command(int command) {
    RunFrameCommand(frame_, command);
    Flush();
  }
  std::size_t Pages() const { return frame_->GetNotebook()->GetPageCount(); }

  // What a new start of the program finds: the program's state made anew on the same
  // profile, and `others` made from it (the panes) anew before it.
  template <class... Other>
  void RenewProgramState(Other&... others) {
    testsupport::MakeAnew(others..., context_);
    context_.profile = std::make_unique<settings::Profile>(profileKey_);
  }

  testsupport::TempDir folder_;
  std::string profileKey_;
  AppContext context_;
  CMainFrame* frame_ = nullptr;
};

}  // namespace lumavist::mainframe
