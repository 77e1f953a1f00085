// The engine's dialogs under a virtual X server, driven as a user would: the device's
// property and format pages change the device, the watermark dialogs move and turn it,
// and the diagnosis shows the session.
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "api/handles.h"
#include "engine_fixture.h"
#include "sim_device.h"
#include "sim/sim_uvc.h"
#include "record/record_options.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"

namespace ravek::testing {
namespace {

// Runs `act` on the modal dialog named `name` once it shows, then ends it with `answer`.
void WhenShown(const wxString& name, std::function<void(wxDialog&)> act, int answer = wxID_OK) {
  // CallAfter only queues the lambda. The engine call that opens the dialog blocks until the
  // dialog ends, so a test must call WhenShown first; the dialog's own event loop then runs the
  // lambda. `name` and `act` are captured by copy because WhenShown has returned by then.
  wxTheApp->CallAfter([name, act, answer] {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* d = dynamic_cast<wxDialog*>(w);
      if (!d || !d->IsModal() || d->GetName() != name) continue;
      act(*d);
      // Ends the dialog with `answer` and no button press, so what a dialog does in its OK
      // button's handler is not run here. Tests that need that handler use OkWhenShown.
      d->EndModal(answer);
      return;
    }
    ADD_FAILURE() << "no modal dialog " << name;
  });
}

// Looks up a control by its window name inside the dialog. An unknown name or another control type
// records a failure and gives null, but does not leave the caller.
template <typename T>
T* Child(wxDialog& d, const wxString& name) {
  auto* w = dynamic_cast<T*>(wxWindow::FindWindowByName(name, &d));
  EXPECT_NE(nullptr, w) << name;
  return w;
}

// The tests share one wx session, while each opens its own simulated camera on an engine that
// EngineTest starts and stops.
class DialogsTest : public EngineTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("ravek_dialogs_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  void TearDown() override {
    // The order matters: the session is freed while its simulated device and the engine still
    // exist, then the devices are detached, and the base class shuts the engine down last.
    if (capture_) ravek_free(capture_);
    sim::DetachAll();
    EngineTest::TearDown();
  }
  // Leaves a running 64 x 48 session. An ASSERT that fails in here returns from Open only, not
  // from the test that called it.
  void Open() {
    sim::SimUvcConfig c;
    c.name = "Bench camera";
    // The second size gives the format page something to change to.
    c.sizes = {{64, 48}, {96, 72}};
    c.fps = 100;
    capture_ = OpenSimCamera(frame_, view_, c, u"Bench camera");
    ASSERT_NE(nullptr, capture_);
    ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
    ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= 2; }));
  }
  // Asks the session's source itself, so a test sees what the device holds and not what a dialog
  // shows. The -1 keeps a failed read from passing for a real 0, which is the value expected of
  // white balance after it is switched off.
  std::int32_t Control(std::uint32_t id) {
    std::int32_t v = -1;
    EXPECT_EQ(S_OK, FindSession(capture_)->source().Controls()->Get(id, &v));
    return v;
  }
  RavekCapture* capture_ = nullptr;
};

TEST_F(DialogsTest, ThePropertyPageSetsControlsAsTheyMoveAndPutsDefaultsBack) {
  Open();
  EXPECT_TRUE(ravek_fdialog(capture_));
  WhenShown("ravek_properties", [](wxDialog& d) {
    auto* gain = Child<wxSlider>(d, wxString::Format("control_%u", V4L2_CID_GAIN));
    ASSERT_NE(nullptr, gain);
    EXPECT_EQ(0, gain->GetMin());
    EXPECT_EQ(255, gain->GetMax());
    // wxSlider::SetValue sends no event, so the slider event a user's drag would cause is sent by
    // hand. The dialog hears of the new value through that event.
    gain->SetValue(200);
    wxCommandEvent moved(wxEVT_SLIDER, gain->GetId());
    moved.SetEventObject(gain);
    gain->ProcessWindowEvent(moved);
    auto* awb = Child<wxCheckBox>(d, wxString::Format("control_%u", V4L2_CID_AUTO_WHITE_BALANCE));
    ASSERT_NE(nullptr, awb);
    awb->SetValue(false);
    wxCommandEvent clicked(wxEVT_CHECKBOX, awb->GetId());
    clicked.SetEventObject(awb);
    // IsChecked() of a checkbox event reads this integer, so it has to agree with the value set on
    // the box above.
    clicked.SetInt(0);
    awb->ProcessWindowEvent(clicked);
  });
  ASSERT_EQ(S_OK, ravek_dialog(capture_, 0));
  EXPECT_EQ(200, Control(V4L2_CID_GAIN));
  EXPECT_EQ(0, Control(V4L2_CID_AUTO_WHITE_BALANCE));

  WhenShown("ravek_properties", [](wxDialog& d) {
    auto* button = Child<wxButton>(d, "default");
    ASSERT_NE(nullptr, button);
    wxCommandEvent pressed(wxEVT_BUTTON, button->GetId());
    pressed.SetEventObject(button);
    button->ProcessWindowEvent(pressed);
    // Checked while the dialog is still open: the button must bring the slider itself back from
    // 200 to 32, besides setting the device, which is read after the dialog has closed.
    EXPECT_EQ(32, Child<wxSlider>(d, wxString::Format("control_%u", V4L2_CID_GAIN))->GetValue());
  });
  ASSERT_EQ(S_OK, ravek_dialog(capture_, 0));
  EXPECT_EQ(32, Control(V4L2_CID_GAIN));
  EXPECT_EQ(1, Control(V4L2_CID_AUTO_WHITE_BALANCE));
  // Page 0 is the properties and page 1 the format; there is no page 2. A null capture is refused
  // the same way.
  EXPECT_EQ(E_INVALIDARG, ravek_dialog(capture_, 2));
  EXPECT_EQ(E_INVALIDARG, ravek_dialog(nullptr, 0));
}

TEST_F(DialogsTest, TheFormatPageListsTheSizesAndAppliesTheChosenOneOnOk) {
  Open();
  WhenShown("ravek_format", [](wxDialog& d) {
    auto* sizes = Child<wxListBox>(d, "sizes");
    ASSERT_NE(nullptr, sizes);
    ASSERT_EQ(2u, sizes->GetCount());
    EXPECT_EQ(0, sizes->GetSelection());  // the size now delivered
    EXPECT_TRUE(sizes->GetString(1).StartsWith("96 x 72, YUY2"));
    sizes->SetSelection(1);
  }, wxID_CANCEL);
  // The second size was selected, but the dialog ended with Cancel: the answer is S_FALSE and the
  // width stays 64.
  EXPECT_EQ(S_FALSE, ravek_dialog(capture_, 1));
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_video_size(capture_, &w, &h));
  EXPECT_EQ(64, w);

  WhenShown("ravek_format", [](wxDialog& d) { Child<wxListBox>(d, "sizes")->SetSelection(1); });
  ASSERT_EQ(S_OK, ravek_dialog(capture_, 1));
  // Waits for the size message before asking for the size. The last message is the one compared,
  // since a size message from the start of the session may already be in the list.
  ASSERT_TRUE(PumpUntil([&] {
    const auto m = ViewMessages(kMsgSizeChanged);
    return !m.empty() && m.back().wParam == 96;
  }));
  ASSERT_TRUE(ravek_video_size(capture_, &w, &h));
  EXPECT_EQ(96, w);
  EXPECT_EQ(72, h);
}

TEST_F(DialogsTest, TheWatermarkDialogsMoveAndTurnToTheEnteredValues) {
  Open();
  // With no watermark set there is nothing to move, and the call fails without opening a dialog,
  // which is why no WhenShown is queued for it.
  EXPECT_EQ(E_UNEXPECTED, ravek_water_movedlg(capture_, main_));
  // A 40-byte header followed by a single 4-byte pixel, all ones: a watermark of 1 x 1. The memcpy
  // fills the first 20 bytes of the header.
  std::vector<std::uint8_t> block(40 + 4, 255);
  const std::int32_t header[5] = {40, 1, 1, 0x00200001, 0};
  std::memcpy(block.data(), header, 20);
  const RavekWatermarkSource source{nullptr, block.data()};
  ASSERT_EQ(S_OK, ravek_set_water(capture_, &source, 64, 48, 0));
  ravek_water_move(capture_, 4, 5);

  WhenShown("ravek_water_move", [](wxDialog& d) {
    EXPECT_EQ(4, Child<wxSpinCtrl>(d, "x")->GetValue());
    EXPECT_EQ(5, Child<wxSpinCtrl>(d, "y")->GetValue());
    Child<wxSpinCtrl>(d, "x")->SetValue(-12);
    Child<wxSpinCtrl>(d, "y")->SetValue(30);
  });
  ASSERT_EQ(S_OK, ravek_water_movedlg(capture_, main_));
  // A move by 0, 0 changes nothing and returns the current position, x in the low 32 bits and y in
  // the high ones. The cast through uint32 cuts off y before the sign is taken: a low half of
  // 0xFFFFFFF4 reads as -12.
  const std::int64_t packed = ravek_water_move(capture_, 0, 0);
  EXPECT_EQ(-12, static_cast<std::int32_t>(static_cast<std::uint32_t>(packed)));
  EXPECT_EQ(30, static_cast<std::int32_t>(static_cast<std::uint64_t>(packed) >> 32));

  WhenShown("ravek_water_rotate", [](wxDialog& d) { Child<wxSpinCtrlDouble>(d, "angle")->SetValue(-12.5); });
  ASSERT_EQ(S_OK, ravek_water_rotatedlg(capture_, main_));
  // A turn by 0 likewise only reports the angle, in thousandths of a degree: -12.5 entered gives
  // -12500.
  EXPECT_EQ(-12500, ravek_water_rotate(capture_, 0));
  WhenShown("ravek_water_rotate", [](wxDialog& d) { Child<wxSpinCtrlDouble>(d, "angle")->SetValue(90); },
            wxID_CANCEL);
  EXPECT_EQ(S_FALSE, ravek_water_rotatedlg(capture_, main_));
  EXPECT_EQ(-12500, ravek_water_rotate(capture_, 0));
}

TEST_F(DialogsTest, TheDiagnosisShowsTheDevicesAndTheSession) {
  Open();
  wxString shown;
  // `shown` is captured by reference, which works because ravek_diagnose returns only after the
  // lambda has run. The text has to be copied out here, as the control goes with its dialog.
  WhenShown("ravek_diagnose", [&](wxDialog& d) { shown = Child<wxTextCtrl>(d, "report")->GetValue(); });
  ASSERT_EQ(S_OK, ravek_diagnose(capture_, main_));
  EXPECT_NE(wxNOT_FOUND, shown.Find("Engine: started"));
  EXPECT_NE(wxNOT_FOUND, shown.Find("video device: Bench camera"));
  EXPECT_NE(wxNOT_FOUND, shown.Find("Session: video device, running"));
  EXPECT_NE(wxNOT_FOUND, shown.Find("Picture: 64 x 48"));

  WhenShown("ravek_diagnose", [&](wxDialog& d) { shown = Child<wxTextCtrl>(d, "report")->GetValue(); });
  // Without a capture the report is still shown, only with no session part.
  ASSERT_EQ(S_OK, ravek_diagnose(nullptr, main_));
  EXPECT_EQ(wxNOT_FOUND, shown.Find("Session:"));
  // The address of a local variable is no session the engine gave out, so it must be refused as a
  // handle.
  EXPECT_EQ(E_INVALIDARG, ravek_diagnose(reinterpret_cast<RavekCapture*>(&shown), main_));
}

// Runs `act` on the modal dialog `name`, then presses its OK button as a user does; when
// the dialog stays open (a refused entry), `refused` gets its error line and it is
// cancelled.
void OkWhenShown(const wxString& name, std::function<void(wxDialog&)> act, wxString* refused = nullptr) {
  wxTheApp->CallAfter([name, act, refused] {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* d = dynamic_cast<wxDialog*>(w);
      if (!d || !d->IsModal() || d->GetName() != name) continue;
      act(*d);
      wxWindow* ok = d->FindWindow(wxID_OK);
      ASSERT_NE(nullptr, ok);
      wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
      click.SetEventObject(ok);
      // The click goes to the button and, being a command event, travels up to the dialog. The
      // dialog's own check thus decides whether it closes.
      ok->GetEventHandler()->ProcessEvent(click);
      // An accepted entry has already ended the modal state. If it still holds, the entry was
      // refused; the error text is read before the dialog is cancelled, and the cancel lets the
      // waiting engine call return S_FALSE.
      if (d->IsModal()) {
        if (refused) *refused = Child<wxStaticText>(*d, "error")->GetLabel();
        d->EndModal(wxID_CANCEL);
      }
      return;
    }
    ADD_FAILURE() << "no modal dialog " << name;
  });
}

// The recording option dialogs show the stored options, store what OK accepts, keep a
// bad entry open with its reason, and store nothing on Cancel.
TEST_F(DialogsTest, TheRecordOptionDialogsStoreTheirEntries) {
  testsupport::TempDir dir("ravek_record_dialogs");
  // Declared after `dir`, so it is destroyed before the folder it points into.
  testsupport::ScopedEnv registry("VONDRA_HKCU_DIR", (dir.path() / "registry").string());
  const std::string key = record::EngineProfileKey();
  ASSERT_FALSE(key.empty());

  OkWhenShown("ravek_record_options", [](wxDialog& d) {
    // Nothing is stored yet, so these are the defaults: the first codec, `constant` ticked and the
    // bitrate field off because of it.
    EXPECT_EQ(0, Child<wxChoice>(d, "codec")->GetSelection());
    EXPECT_TRUE(Child<wxCheckBox>(d, "constant")->GetValue());
    EXPECT_FALSE(Child<wxSpinCtrl>(d, "bitrate")->IsEnabled());
    Child<wxChoice>(d, "codec")->SetSelection(1);
    Child<wxCheckBox>(d, "constant")->SetValue(false);
    Child<wxSpinCtrl>(d, "bitrate")->SetValue(250);
  });
  ASSERT_EQ(S_OK, ravek_record_options(nullptr));
  // Read back from the store and not from a dialog: codec entry 1 and bitrate 250.
  EXPECT_EQ(record::LoadRecordOptions(key).mp4, (record::Mp4Options{1, 250}));
  WhenShown("ravek_record_options", [](wxDialog& d) {
    EXPECT_EQ(250, Child<wxSpinCtrl>(d, "bitrate")->GetValue());
    Child<wxCheckBox>(d, "constant")->SetValue(true);
  }, wxID_CANCEL);
  EXPECT_EQ(S_FALSE, ravek_record_options(nullptr));
  EXPECT_EQ(record::LoadRecordOptions(key).mp4, (record::Mp4Options{1, 250}));

  wxString refused;
  // A slash would make the prefix part of a path, so OK must refuse it with a reason that names
  // the prefix, and the stored prefix must stay empty.
  OkWhenShown("ravek_record_file_options", [](wxDialog& d) { Child<wxTextCtrl>(d, "prefix")->SetValue("a/b"); },
              &refused);
  EXPECT_EQ(S_FALSE, ravek_record_file_options(nullptr));
  EXPECT_NE(wxNOT_FOUND, refused.Find("prefix")) << refused;
  EXPECT_EQ(record::LoadRecordOptions(key).prefix, "");
  wxString sample;
  OkWhenShown("ravek_record_file_options", [&](wxDialog& d) {
    Child<wxTextCtrl>(d, "prefix")->SetValue("M42-");
    Child<wxChoice>(d, "type")->SetSelection(2);
    // SetSelection sends no event, so the choice event is sent by hand for the dialog to renew its
    // sample name. The sample is read after that, while the dialog still exists.
    wxCommandEvent change(wxEVT_CHOICE);
    change.SetEventObject(Child<wxChoice>(d, "type"));
    Child<wxChoice>(d, "type")->GetEventHandler()->ProcessEvent(change);
    sample = Child<wxStaticText>(d, "sample")->GetLabel();
  });
  ASSERT_EQ(S_OK, ravek_record_file_options(nullptr));
  EXPECT_TRUE(sample.StartsWith("M42-") && sample.EndsWith(".ser")) << sample;
  EXPECT_EQ(record::LoadRecordOptions(key).prefix, "M42-");
  EXPECT_EQ(record::LoadRecordOptions(key).fileType, record::QuickFileType::Ser);
  // The other dialogs' values stay.
  EXPECT_EQ(record::LoadRecordOptions(key).mp4, (record::Mp4Options{1, 250}));

  OkWhenShown("ravek_record_dir_options", [](wxDialog& d) { Child<wxTextCtrl>(d, "folder")->SetValue("relative"); },
              &refused);
  EXPECT_EQ(S_FALSE, ravek_record_dir_options(nullptr));
  EXPECT_FALSE(refused.empty());
  // The unnamed stream closes at the end of the statement, so the file is there when the dialog
  // tries the path. A folder cannot be made where a plain file stands.
  std::ofstream(dir.path() / "plainfile") << "x";
  OkWhenShown("ravek_record_dir_options", [&](wxDialog& d) {
    Child<wxTextCtrl>(d, "folder")->SetValue(wxString::FromUTF8((dir.path() / "plainfile").string()));
  }, &refused);
  EXPECT_EQ(S_FALSE, ravek_record_dir_options(nullptr));
  EXPECT_NE(wxNOT_FOUND, refused.Find("cannot be made")) << refused;
  // Neither `videos` nor `quick` exists yet; OK has to make both levels before it stores the
  // folder.
  const std::filesystem::path wanted = dir.path() / "videos" / "quick";
  OkWhenShown("ravek_record_dir_options", [&](wxDialog& d) {
    Child<wxTextCtrl>(d, "folder")->SetValue(wxString::FromUTF8(wanted.string()));
  });
  ASSERT_EQ(S_OK, ravek_record_dir_options(nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(wanted));
  EXPECT_EQ(record::LoadRecordOptions(key).folder, wanted);
  char16_t folder[260] = {};
  ASSERT_TRUE(ravek_record_dir(nullptr, folder));
  // Each 16-bit unit is narrowed to one char, which is right for ASCII paths only.
  EXPECT_EQ(wanted.string(), std::string(folder, folder + std::char_traits<char16_t>::length(folder)));
}

// A recording that is not quick asks through the record wizard; a quick one with the
// rename switch through the rename dialog, whose box turns the switch off; Cancel records
// nothing; a quick one without the switch asks nothing.
TEST_F(DialogsTest, MicroscopeRecordingsAskForTheirNameFirst) {
  testsupport::TempDir dir("ravek_record_wizard");
  testsupport::ScopedEnv registry("VONDRA_HKCU_DIR", (dir.path() / "registry").string());
  record::RecordOptions o;
  o.folder = dir.path() / "quick";
  // Stored before any recording starts, so the quick recordings below go to this folder.
  ASSERT_EQ(S_OK, record::SaveRecordOptions(record::EngineProfileKey(), o));
  Open();
  const auto recorded = [&] {
    char16_t path[260] = {};
    EXPECT_TRUE(ravek_filepath(capture_, path));
    return std::filesystem::path(std::string(path, path + std::char_traits<char16_t>::length(path)));
  };
  // First makes sure a recording really runs, since the stop alone would not show that the
  // dialog's answer had started one.
  const auto stop = [&] {
    EXPECT_TRUE(ravek_fcapturing(capture_));
    EXPECT_EQ(S_OK, ravek_stop_capture(capture_));
  };

  // Passed in and out: 1 makes a quick recording ask for its name, and the rename dialog's box
  // sets it to 0.
  std::int32_t show = 1;
  WhenShown("ravek_record_wizard", [](wxDialog&) {}, wxID_CANCEL);
  EXPECT_EQ(S_FALSE, ravek_capture_micro(capture_, 0, &show));
  EXPECT_FALSE(ravek_fcapturing(capture_));

  const std::filesystem::path other = dir.path() / "chosen";
  std::filesystem::create_directories(other);
  // Takes the name the wizard is about to enter, so the recording must go to take(1).ser and leave
  // this file alone.
  std::ofstream(other / "take.ser") << "taken";
  OkWhenShown("ravek_record_wizard", [&](wxDialog& d) {
    EXPECT_EQ(Child<wxTextCtrl>(d, "folder")->GetValue(), wxString::FromUTF8(o.folder.string()));
    EXPECT_EQ(0, Child<wxChoice>(d, "type")->GetSelection());  // the stored type: MP4
    Child<wxTextCtrl>(d, "folder")->SetValue(wxString::FromUTF8(other.string()));
    Child<wxTextCtrl>(d, "name")->SetValue("take");
    Child<wxChoice>(d, "type")->SetSelection(2);
  });
  ASSERT_EQ(S_OK, ravek_capture_micro(capture_, 0, &show));
  stop();
  EXPECT_EQ(recorded(), other / "take(1).ser");
  EXPECT_EQ(show, 1);

  wxString refused;
  OkWhenShown("ravek_record_rename", [](wxDialog& d) { Child<wxTextCtrl>(d, "name")->SetValue("a*b"); }, &refused);
  // The refused name ends in a cancel, so the call returns S_FALSE and no recording starts.
  EXPECT_EQ(S_FALSE, ravek_capture_micro(capture_, 1, &show));
  EXPECT_FALSE(refused.empty());
  EXPECT_FALSE(ravek_fcapturing(capture_));
  OkWhenShown("ravek_record_rename", [](wxDialog& d) {
    Child<wxTextCtrl>(d, "name")->SetValue("slide 4");
    Child<wxCheckBox>(d, "dontshow")->SetValue(true);
  });
  ASSERT_EQ(S_OK, ravek_capture_micro(capture_, 1, &show));
  stop();
  // The rename dialog gives the name alone; folder and type come from the stored options.
  EXPECT_EQ(recorded(), o.folder / "slide 4.mp4");
  EXPECT_EQ(show, 0);

  // Quick without the switch: straight to the quick name.
  ASSERT_EQ(S_OK, ravek_capture_micro(capture_, 1, &show));
  stop();
  // No name was entered, so only the folder and the extension can be foretold.
  EXPECT_EQ(recorded().parent_path(), o.folder);
  EXPECT_EQ(recorded().extension(), ".mp4");
}

}  // namespace
}  // namespace ravek::testing
