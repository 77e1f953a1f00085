// The Advanced page beside a real live window on the simulated trigger camera with I/O
// lines: the live session finds what the page offers and reads the stored serial-port
// settings into the window, and switching "Always enable software trigger" in external
// trigger mode reaches the camera through the trigger group (trigger option 3 with it, 2
// without), makes the group's software runs usable and refreshes the live view.
#include <gtest/gtest.h>

#include <chrono>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/trigger_dialog.h"
#include "camerapane/live_messages.h"
#include "live_pane_fixture.h"
#include "ravek/ravek.h"
#include "shell/shell_message.h"
#include "testsupport/wx_session.h"
#include "triggersheet/advanced_page.h"
#include "triggersheet/trigger_sheet.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::triggersheet {
namespace {

using namespace std::chrono_literals;
using camerapane::CCameraTriggerDlg;
using capture::TriggerMode;

// These tests drive one trigger state from two sides. The trigger group in the pane and the
// options sheet hold pointers into the same context, so what one changes the other reads. The
// stored settings come first, then the live window opens and its session fills in the
// capabilities, and only then can the sheet be built from them. An Apply in the sheet calls back
// into the group, which brings the camera's trigger option up to date, and asks the frame for a
// refresh. Pump lets queued events run before results are checked.
class AdvancedLive : public camerapane::testing::LivePaneTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("advanced_live_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  AdvancedLive() : LivePaneTest("triggersheet-advanced") {}
  // Both callbacks look at frame_ when they are called, so they follow the window as it comes and
  // goes; without one the status text is left alone.
  void ConfigurePane(camerapane::CameraPaneEnvironment& env) override {
    env.trigger.state = &context_.capture.trigger;
    env.trigger.sequence = &context_.capture.triggerSequence;
    env.liveWindowExists = [this] { return frame_ != nullptr; };
    env.trigger.statusText = [this] {
      if (frame_) frame_->UpdateStatusText();
    };
  }
  void SetUp() override {
    LivePaneTest::SetUp();
    ASSERT_TRUE(profile_->WriteInt("Settings", "UartEnable", 1));
    // 9 is past the last baud-rate index, so the session has to bring it down to 4 when it reads
    // the profile. These values must be stored before the window opens.
    ASSERT_TRUE(profile_->WriteInt("Settings", "UartBaudrate", 9));
    ASSERT_TRUE(profile_->WriteInt("Settings", "UartLinemode", 0));
    // The program's code goes through this object and the test through profile_; the later check
    // of TriggerMix relies on both reaching the same stored values.
    context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\Lumavist\\Lumavist");
  }
  // The live window on the camera, and its trigger group.
  CCameraTriggerDlg* OpenCamera() {
    frames::LiveDevice device;
    EXPECT_TRUE(LastLibraryCamera(device));
    Open(device);
    // The group can sit under one of three dialog classes. A null or different dialog fails the
    // cast and the search goes on.
    for (auto c : {camerapane::DialogClass::Trigger8, camerapane::DialogClass::Trigger13,
                   camerapane::DialogClass::Trigger15})
      if (auto* g = dynamic_cast<CCameraTriggerDlg*>(pane_->Dialog(c))) return g;
    // A fatal assertion cannot be used in a function that returns a value, so the caller checks
    // for null.
    ADD_FAILURE() << "no trigger group";
    return nullptr;
  }
  vondra::ICam* Camera() const { return static_cast<vondra::ICam*>(ravek_get_interface(frame_->Capture(), nullptr)); }
  int TriggerOption() const {
    // A value that is no expected option, so an unanswered read cannot pass for 2 or 3.
    int v = -1;
    EXPECT_GE(Camera()->get_Option(VONDRA_OPTION_TRIGGER, &v), 0);
    return v;
  }
  // The sheet as the program's main frame opens it for the live window.
  std::unique_ptr<CTriggerSheet> Sheet(CCameraTriggerDlg* group) {
    TriggerSheetSetup s;
    s.context = &context_;
    s.camera = Camera();
    s.ioLineCount = pane_->Context().model.ioCtrol;
    s.sequence = &context_.capture.triggerSequence;
    const capture::TriggerCapabilities& offered = context_.capture.trigger.capabilities;
    s.advanced.mixSupported = offered.mix;
    s.advanced.exposureActiveSupported = offered.exposureActive;
    s.advanced.uartSupported = offered.uart;
    s.advanced.triggerMix = &context_.capture.trigger.mix;
    // This points at the live window's own bytes, so the window must outlive the sheet.
    s.advanced.uart = frame_->UartBytes();
    s.advanced.fullHeight = static_cast<std::uint32_t>(frame_->Geometry().full.height);
    s.advanced.refreshTriggerMode = [group] { group->RefreshTriggerMode(); };
    // The value is recorded and still passed on to the frame, so the order can be checked while
    // the real window gets the message.
    s.advanced.refreshLiveView = [this](int wParam) {
      posts_.push_back(wParam);
      shell::PostShellMessage(frame_->FrameHandle(), frames::kMsgLivePictureFlipped, static_cast<WPARAM>(wParam), 0);
    };
    auto sheet = std::make_unique<CTriggerSheet>(parent_, s);
    sheet->Show();
    Pump();
    return sheet;
  }

  // Set during construction, before SetUp and OpenCamera, because the library reads it at its
  // first enumeration.
  testsupport::ScopedEnv triggerCamera_{"VONDRA_SIMULATE", "usb-trigger-io/fps=20"};
  std::vector<int> posts_;
};

TEST_F(AdvancedLive, TriggerMixReachesTheCameraThroughTheTriggerGroup) {
  CCameraTriggerDlg* g = OpenCamera();
  ASSERT_NE(g, nullptr);
  const capture::TriggerCapabilities& found = context_.capture.trigger.capabilities;
  EXPECT_TRUE(found.mix);
  EXPECT_TRUE(found.exposureActive);
  EXPECT_TRUE(found.uart);
  ASSERT_NE(frame_->UartBytes(), nullptr);
  // The order is enable, line mode, baud-rate index.
  EXPECT_EQ(*frame_->UartBytes(), (frames::UartSettings{1, 0, 4}));  // a stored index past 4 is 4

  // External trigger from the isolated input.
  auto* video = dynamic_cast<wxRadioButton*>(g->FindWindow(CCameraTriggerDlg::kIdTriggerMode));
  ASSERT_NE(video, nullptr);
  // SetValue sends no event, so the handler is reached by the event built below.
  video->SetValue(true);
  wxCommandEvent radio(wxEVT_RADIOBUTTON, CCameraTriggerDlg::kIdTriggerMode);
  radio.SetEventObject(video);
  radio.SetInt(1);
  video->ProcessWindowEvent(radio);
  Pump();
  auto* source = dynamic_cast<wxChoice*>(g->FindWindow(CCameraTriggerDlg::kIdSource));
  ASSERT_NE(source, nullptr);
  source->SetSelection(0);
  wxCommandEvent choose(wxEVT_CHOICE, CCameraTriggerDlg::kIdSource);
  choose.SetEventObject(source);
  source->ProcessWindowEvent(choose);
  Pump();
  ASSERT_EQ(context_.capture.trigger.mode, TriggerMode::External);
  EXPECT_EQ(TriggerOption(), 2);
  EXPECT_FALSE(g->FindWindow(CCameraTriggerDlg::kIdSingle)->IsEnabled());

  auto sheet = Sheet(g);
  CIoAdvancedPage* page = sheet->AdvancedPage();
  ASSERT_NE(page, nullptr);
  // The Advanced page is the last one, so its index is the page count minus one.
  sheet->GoToPage(static_cast<int>(sheet->PageCount()) - 1);
  auto* mix = dynamic_cast<wxCheckBox*>(page->FindWindow(CIoAdvancedPage::kIdTriggerMix));
  ASSERT_NE(mix, nullptr);
  ASSERT_TRUE(mix->IsEnabled());
  // Opening the page sent the session's serial-port settings.
  int value = -1;
  ASSERT_GE(Camera()->IoControl(0, 43, 0, &value), 0);
  EXPECT_EQ(value, 4);

  // The box starts off, so both steps are real changes and each Apply has to announce itself.
  struct Step {
    bool on;
    int option;
    bool softwareRuns;
  } steps[] = {{true, 3, true}, {false, 2, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.on);
    posts_.clear();
    // No event follows here, so Apply must find the change in the box itself.
    mix->SetValue(s.on);
    ASSERT_TRUE(sheet->ApplyPages());
    Pump();
    EXPECT_EQ(context_.capture.trigger.mix, s.on);
    EXPECT_EQ(profile_->GetInt("Settings", "TriggerMix", -1), s.on ? 1 : 0);
    EXPECT_EQ(TriggerOption(), s.option);
    EXPECT_EQ(g->FindWindow(CCameraTriggerDlg::kIdSingle)->IsEnabled(), s.softwareRuns);
    EXPECT_EQ(posts_, (std::vector<int>{1, 2}));
  }
  // The sheet goes first, while the camera, group and frame it refers to still exist.
  sheet.reset();
  Pump();
}

}  // namespace
}  // namespace lumavist::triggersheet
