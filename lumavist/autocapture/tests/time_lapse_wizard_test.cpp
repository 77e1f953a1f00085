// The time-lapse wizard on screen: what its steps show of the stored values, where Next
// leads, each step's checks with the box it shows and the field it keeps, and what Finish
// and Cancel leave in the options and the profile.
#include "autocapture/time_lapse_wizard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "autocapture/naming_panel.h"
#include "test_support.h"
#include "testsupport/wx_session.h"
#include "ui/browse_edit.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::autocapture {
namespace {

using ui::UiText;

// The fixture of every wizard test. A test first writes profile values, then calls Make, works the
// pages directly and compares options_, settings_ and the profile. Message boxes never wait for a
// user: hook_ records each request in boxes_ and replies with answer_.
class TimeLapseWizard : public settings_test::ProfileTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("time_lapse_wizard_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  // The base set-up runs first because the lines after it write to the profile. The section folder
  // is only named here, not created, so a test can check that finishing a step makes it. Name
  // format 4 is not the counter format, which leaves the counter controls off at the start.
  void SetUp() override {
    ProfileTest::SetUp();
    section_ = std::filesystem::path(folders_.path()) / "auto";
    profile_.WriteString("Auto", "Path", wxString::FromUTF8(section_.string()));
    settings_.imageExtension = "png";
    settings_.naming.fileNameFormat = 4;
  }

  // Reads the options afresh from the profile, so stored values must be written before the call,
  // and each call drops what an earlier sheet left in options_. The sheet writes its results back
  // into options_ and works on the fixture's profile and settings, so it must be gone before the
  // fixture is.
  std::unique_ptr<CAutoSheet> Make(std::int32_t captureFormat = 0) {
    options_ = ReadTimeLapseOptions(profile_);
    WizardEnvironment env{&profile_, &settings_, &formats_, "App", folders_.path(), false};
    return std::make_unique<CAutoSheet>(nullptr, env, captureFormat, options_);
  }
  // SetValue changes the button without sending an event, so the page's handler would not run. The
  // event is therefore built and processed by hand, which enables or disables the dependent
  // controls as a real click does.
  static void Select(wxRadioButton* r) {
    r->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, r->GetId());
    e.SetEventObject(r);
    r->GetEventHandler()->ProcessEvent(e);
  }
  static void Tick(wxCheckBox* c, bool on) {
    c->SetValue(on);
    wxCommandEvent e(wxEVT_CHECKBOX, c->GetId());
    e.SetEventObject(c);
    // The checked state travels in the event's integer, where IsChecked reads it; without it a
    // handler would take every tick as "off".
    e.SetInt(on);
    c->GetEventHandler()->ProcessEvent(e);
  }
  static void Choose(wxChoice* c, int index) {
    c->SetSelection(index);
    wxCommandEvent e(wxEVT_CHOICE, c->GetId());
    e.SetEventObject(c);
    // GetSelection on the event returns this integer, so it must match the index just set on the
    // control.
    e.SetInt(index);
    c->GetEventHandler()->ProcessEvent(e);
  }

  settings_test::TempDir folders_;
  std::filesystem::path section_;
  settings::ShellSettings settings_;
  // Formats that keep EXIF data, as the microscope edition's list asks.
  class ExifFormats final : public settings_test::FakeFormats {
   public:
    bool SupportsExif(std::uint32_t) const override { return true; }
  };
  ExifFormats formats_;
  TimeLapseOptions options_;
  std::vector<ui::MessageBoxRequest> boxes_;
  // Looked up when a box is shown, not when the hook is made, so a test can change the answer
  // between two calls on the same sheet.
  int answer_ = wxYES;
  // Declared after boxes_ and answer_ because its callback uses both: members are destroyed in
  // reverse order, so the hook goes first.
  ui::ScopedMessageBoxHook hook_{[this](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r);
    return answer_;
  }};
};

// Out-of-range numbers come up as the nearest bound: a slot of 0 shows as 1 and a quality of 10 as
// 25, while 250 lies within 1 to 99999 and stays.
TEST_F(TimeLapseWizard, StoredValuesShowClamped) {
  profile_.WriteInt("Auto", "Slot", 0);
  profile_.WriteInt("Auto", "Quality", 10);
  profile_.WriteInt("Auto", "Times", 250);
  profile_.WriteInt("Auto", "Limit", 0);
  profile_.WriteInt("Auto", "CaptureAll", 1);
  const auto w = Make();
  EXPECT_EQ(w->Step1()->Interval()->GetValue(), "1");
  EXPECT_EQ(w->Step3()->Quality()->GetValue(), "25");
  EXPECT_EQ(w->Step1()->Count()->GetValue(), "250");
  // Capture every frame: no interval; no total: no count.
  EXPECT_TRUE(w->Step1()->EveryFrame()->GetValue());
  EXPECT_FALSE(w->Step1()->Interval()->IsEnabled());
  EXPECT_FALSE(w->Step1()->Count()->IsEnabled());
  // Switching the two choices back must bring both fields to life, which shows that the handlers
  // follow later changes and not just the stored values.
  Select(w->Step1()->TimeSlot());
  Tick(w->Step1()->Total(), true);
  EXPECT_TRUE(w->Step1()->Interval()->IsEnabled());
  EXPECT_TRUE(w->Step1()->Count()->IsEnabled());
  // Quality only with MJPG.
  EXPECT_FALSE(w->Step3()->Quality()->IsEnabled());
  Select(w->Step3()->MjpgRadio());
  EXPECT_TRUE(w->Step3()->Quality()->IsEnabled());
}

// GetNext is asked without OnWizardNext, so the answer has to come from the radio buttons as they
// stand and not from options_. Step three goes back to step one, since the AVI path leaves out the
// naming step.
TEST_F(TimeLapseWizard, NextLeadsByTheFileTypeAtTheMomentOfLeaving) {
  const auto w = Make();
  EXPECT_EQ(w->Step1()->GetNext(), w->Step2());
  Select(w->Step1()->AviRadio());
  EXPECT_EQ(w->Step1()->GetNext(), w->Step3());
  // AVI and back to Image before Next: the naming step.
  Select(w->Step1()->ImageRadio());
  EXPECT_EQ(w->Step1()->GetNext(), w->Step2());
  EXPECT_EQ(w->Step2()->GetPrev(), w->Step1());
  EXPECT_EQ(w->Step3()->GetPrev(), w->Step1());
  EXPECT_EQ(w->Step1()->GetPrev(), nullptr);
}

TEST_F(TimeLapseWizard, StepOneWarnsOfAValueOutOfRangeAndStoresNothing) {
  struct Case {
    const char* interval;
    const char* count;
    wxString text;
    int focusId;
  };
  // Each row breaks one field and leaves the other valid, so the box can only come from the broken
  // one. 86401 is one past the longest interval; an empty text and "x" are not integers and get
  // the other message.
  const Case cases[] = {
      {"0", "10", wxString::Format(UiText("ids_intminmax"), 1, 86400), kIdInterval},
      {"86401", "10", wxString::Format(UiText("ids_intminmax"), 1, 86400), kIdInterval},
      {"6", "0", wxString::Format(UiText("ids_intminmax"), 1, 99999), kIdCount},
      {"6", "", UiText("ids_integerinvalid"), kIdCount},
      {"x", "10", UiText("ids_integerinvalid"), kIdInterval},
  };
  for (const Case& c : cases) {
    const auto w = Make();
    w->Show();
    boxes_.clear();
    w->Step1()->Interval()->ChangeValue(c.interval);
    w->Step1()->Count()->ChangeValue(c.count);
    EXPECT_FALSE(w->Step1()->OnWizardNext()) << c.interval << " " << c.count;
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, c.text);
    EXPECT_TRUE(boxes_[0].style & wxICON_EXCLAMATION);
    // The -1 default comes back only if the key is absent. The profile is shared by all rows, so a
    // value stored by one refused row would also show up in the rows after it.
    EXPECT_EQ(profile_.GetInt("Auto", "Slot", -1), -1);
    EXPECT_EQ(profile_.GetInt("Auto", "Avi", -1), -1);
  }
}

// Step one stores its values on Next and not on Finish, so they outlive a sheet that is destroyed
// halfway.
TEST_F(TimeLapseWizard, StepOneValuesStayWhenTheWizardIsCancelled) {
  {
    const auto w = Make();
    Select(w->Step1()->AviRadio());
    Select(w->Step1()->EveryFrame());
    // With every frame chosen the interval does not apply to the run, yet its number is still read
    // and stored, so 45 is there when the user goes back to a time slot.
    w->Step1()->Interval()->ChangeValue("45");
    w->Step1()->Count()->ChangeValue("300");
    ASSERT_TRUE(w->Step1()->OnWizardNext());
    EXPECT_TRUE(options_.avi);
    EXPECT_TRUE(options_.captureAll);
    EXPECT_EQ(options_.interval, 45);
    EXPECT_EQ(options_.count, 300);
  }  // cancelled: gone without Finish
  EXPECT_EQ(profile_.GetInt("Auto", "Avi", -1), 1);
  EXPECT_EQ(profile_.GetInt("Auto", "CaptureAll", -1), 1);
  // Nobody touched the total box: the 1 is the default for a missing "Limit", now written out with
  // the rest of the step.
  EXPECT_EQ(profile_.GetInt("Auto", "Limit", -1), 1);
  EXPECT_EQ(profile_.GetInt("Auto", "Slot", -1), 45);
  EXPECT_EQ(profile_.GetInt("Auto", "Times", -1), 300);
  // Step three was not finished, so its keys must still be absent.
  EXPECT_EQ(profile_.GetInt("Auto", "Mjpg", -1), -1);
}

TEST_F(TimeLapseWizard, StepThreeNamesTheAviFileAndAsksBeforeReplacing) {
  const auto w = Make();
  Select(w->Step1()->AviRadio());
  ASSERT_TRUE(w->Step1()->OnWizardNext());
  // A bare name and one ending in a dot give the same file in the section folder.
  for (const char* entry : {"night", "night."}) {
    w->Step3()->File()->SetValue(entry);
    boxes_.clear();
    ASSERT_TRUE(w->Step3()->OnWizardFinish()) << entry;
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(options_.path, wxString::FromUTF8((section_ / "night.avi").string())) << entry;
  }
  // "None": the quality is not tested nor stored.
  EXPECT_EQ(profile_.GetInt("Auto", "Mjpg", -1), 0);
  EXPECT_EQ(profile_.GetInt("Auto", "Quality", -1), -1);
  EXPECT_EQ(profile_.GetInt("Auto", "FrameRate", -1), 5);
  EXPECT_TRUE(std::filesystem::is_directory(section_));

  // An existing file: No keeps the step and stores nothing new.
  std::ofstream(section_ / "old.avi") << "x";
  w->Step3()->File()->SetValue("old");
  // 20 differs from the 5 stored by the passes above, so the profile tells whether the refused
  // Finish wrote anything.
  w->Step3()->FrameRate()->ChangeValue("20");
  answer_ = wxNO;
  boxes_.clear();
  EXPECT_FALSE(w->Step3()->OnWizardFinish());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text,
            wxString::Format(UiText("ids_savedlgreplace"), wxString::FromUTF8((section_ / "old.avi").string())));
  EXPECT_EQ(profile_.GetInt("Auto", "FrameRate", -1), 5);
  // The same sheet is finished again with its entries untouched: after a No the user can simply
  // retry, and this time 20 is stored.
  answer_ = wxYES;
  EXPECT_TRUE(w->Step3()->OnWizardFinish());
  EXPECT_EQ(profile_.GetInt("Auto", "FrameRate", -1), 20);
}

TEST_F(TimeLapseWizard, StepThreeChecksQualityOnlyWithMjpgAndTheFrameRateAlways) {
  struct Case {
    bool mjpg;
    const char* quality;
    const char* rate;
    const char* key;  // null: passes
    int focusId;
  };
  // The bounds themselves pass: 100 for the quality, 1 and 30 for the rate. One step beyond fails,
  // as 101, 0 and 31 show. Without MJPG the quality "abc" is passed over, so row six reports the
  // rate and row seven succeeds.
  const Case cases[] = {
      {true, "10", "5", "ids_outofrange", kIdQuality},    {true, "abc", "5", "ids_integerinvalid", kIdQuality},
      {true, "101", "5", "ids_outofrange", kIdQuality},   {true, "25", "0", "ids_outofrange", kIdFrameRate},
      {true, "25", "", "ids_integerinvalid", kIdFrameRate}, {false, "abc", "31", "ids_outofrange", kIdFrameRate},
      {false, "abc", "30", nullptr, 0},                   {true, "100", "1", nullptr, 0},
  };
  for (const Case& c : cases) {
    const auto w = Make();
    w->Show();
    Select(w->Step1()->AviRadio());
    ASSERT_TRUE(w->Step1()->OnWizardNext());
    Select(c.mjpg ? w->Step3()->MjpgRadio() : w->Step3()->NoneRadio());
    w->Step3()->Quality()->ChangeValue(c.quality);
    w->Step3()->FrameRate()->ChangeValue(c.rate);
    // A usable new file name, so that only the quality or the rate can make the step refuse.
    w->Step3()->File()->SetValue("clip");
    boxes_.clear();
    EXPECT_EQ(w->Step3()->OnWizardFinish(), c.key == nullptr) << c.quality << " " << c.rate;
    if (c.key) {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].text, UiText(c.key));
      EXPECT_TRUE(boxes_[0].style & wxICON_INFORMATION);
    } else {
      // The two passing rows store 0 and then 1, so the last row cannot pass on a value left by
      // the one before.
      EXPECT_EQ(profile_.GetInt("Auto", "Mjpg", -1), c.mjpg ? 1 : 0);
      EXPECT_EQ(options_.mjpg, c.mjpg);
    }
  }
}

TEST_F(TimeLapseWizard, StepTwoStoresTheCounterStartAndTheNaming) {
  const auto w = Make();
  ASSERT_TRUE(w->Step1()->OnWizardNext());
  NamingPanel* n = w->Step2()->Naming();
  // The folder starts as the section folder; the counter controls only for counter names.
  EXPECT_EQ(n->FolderEdit()->GetValue(), wxString::FromUTF8(section_.string()));
  EXPECT_FALSE(n->SequenceBox()->IsEnabled());
  Choose(n->NameFormat(), kCounterNameFormat);
  EXPECT_TRUE(n->SequenceBox()->IsEnabled());
  Tick(n->SequenceBox(), true);
  n->StartEdit()->SetValue(17);
  n->RefreshSample();
  n->Prefix()->SetValue("cell-");
  // The counter is padded to four digits, so 17 becomes 0017, between the new prefix and the
  // extension from SetUp. Only the end is compared.
  EXPECT_TRUE(n->Sample().EndsWith("cell-0017.png")) << n->Sample();
  // A relative folder is taken against the section folder, giving auto/pics, and that full path
  // replaces the one SetUp stored under "Path".
  n->FolderEdit()->SetValue("pics");
  ASSERT_TRUE(w->Step2()->OnWizardFinish());
  EXPECT_TRUE(options_.sequence);
  EXPECT_EQ(options_.sequenceNumber, 17);
  EXPECT_EQ(profile_.GetInt("Auto", "SeqStart", -1), 17);
  EXPECT_EQ(profile_.GetInt("Auto", "SeqEnable", -1), 1);
  EXPECT_EQ(options_.path, wxString::FromUTF8((section_ / "pics").string()));
  EXPECT_EQ(profile_.GetString("Auto", "Path"), options_.path);
  EXPECT_TRUE(std::filesystem::is_directory(section_ / "pics"));
  EXPECT_EQ(settings_.naming.prefix, "cell-");
  EXPECT_EQ(settings_.naming.fileNameFormat, kCounterNameFormat);
  EXPECT_EQ(settings_.imageExtension, "png");
}

TEST_F(TimeLapseWizard, StepTwoRefusesABadPrefixAndKeepsEverything) {
  const auto w = Make();
  w->Show();
  ASSERT_TRUE(w->Step1()->OnWizardNext());
  NamingPanel* n = w->Step2()->Naming();
  // The bar is not allowed in Windows file names, so the prefix check has to refuse it.
  n->Prefix()->SetValue("a|b");
  boxes_.clear();
  EXPECT_FALSE(w->Step2()->OnWizardFinish());
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(boxes_.back().text, UiText("ids_filenr"));
  // Neither the profile nor the shared settings may change on a refusal: the key is still absent
  // and the prefix still empty.
  EXPECT_EQ(profile_.GetInt("Auto", "Subdir", -1), -1);
  EXPECT_TRUE(settings_.naming.prefix.empty());
}

TEST_F(TimeLapseWizard, RunningItNextRefusesABadIntervalThenFinishEnds) {
  const auto w = Make();
  w->Step1()->Interval()->ChangeValue("0");
  std::vector<wxWizardPage*> seen;
  const auto press = [&w](int id) {
    wxWindow* button = w->FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  };
  // Run blocks in its own modal loop, so the presses are queued beforehand and carried out once
  // that loop handles pending events. Capturing by reference works because the locals live until
  // Run has returned.
  wxTheApp->CallAfter([&] {
    // The interval is still 0, so this press must leave the wizard on step one; the next one, with
    // 8, moves on.
    press(wxID_FORWARD);
    seen.push_back(w->GetCurrentPage());
    w->Step1()->Interval()->ChangeValue("8");
    press(wxID_FORWARD);
    seen.push_back(w->GetCurrentPage());
    press(wxID_FORWARD);  // Finish on the naming step
    // If Finish did not close the wizard, Run would never return and the test would hang.
    // Cancelling makes it fail instead.
    if (w->IsModal()) w->EndModal(wxID_CANCEL);
  });
  EXPECT_TRUE(w->Run());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], w->Step1());
  EXPECT_EQ(seen[1], w->Step2());
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(boxes_[0].text, wxString::Format(UiText("ids_intminmax"), 1, 86400));
  EXPECT_EQ(profile_.GetInt("Auto", "Slot", -1), 8);
  EXPECT_EQ(options_.path, wxString::FromUTF8(section_.string()));
}

}  // namespace
}  // namespace lumavist::autocapture
