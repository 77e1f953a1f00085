// The objective list editor as a user drives it: what it shows for a new list, the slot
// count with its messages, renaming, calibrating a row, and what OK hands back.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "camerapane/nose_list_editor.h"
#include "lorvan/lorvan.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"

namespace lumavist::camerapane {
namespace {

// Runs the objective list dialog without a user or a modal box. Open passes it services that write
// into the fixture: the list OK hands back, the rows sent to calibration, and how often a window
// has closed; message boxes are caught and their texts kept. A test opens the dialog, changes it
// through its controls or through Select and Click, then compares rows, messages and captured
// results. Rows, Select and Click go through editor_, so they need an open window, and the closed
// service sets that pointer to null again.
class NoseEditorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("nose_editor_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  NoseEditorTest()
      : boxes_([this](const ui::MessageBoxRequest& r) {
          // Answering at once with wxOK keeps a message from blocking the test.
          messages_.push_back(r.text);
          return wxOK;
        }) {}
  // A top-level window is deleted only when the application handles pending or idle work, so both
  // are run here while the fixture, which the services point back to, still exists.
  void TearDown() override {
    if (editor_) editor_->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
  // The magnification table knows only "100X", compared exactly, and one decimal is shown, so 2000
  // reads "2000.0". The services capture this fixture, so a later change of live_ is seen the next
  // time the dialog asks.
  CNoseDlg* Open(const settings::NoseList& list, std::vector<wxString> ports = {"ttyS0", "ttyUSB0"}) {
    NoseEditorServices s;
    s.companyName = "Varnoth";
    s.languageCode = "en";
    s.decimals = 1;
    s.ports = std::move(ports);
    s.magnificationExists = [](const wxString& n) { return n == "100X"; };
    s.liveFrame = [this] { return live_; };
    s.calibrate = [this](CNoseDlg&, std::size_t row) { calibrated_.push_back(row); };
    s.apply = [this](settings::NoseList l) { applied_ = std::move(l); };
    s.closed = [this] {
      ++closed_;
      // Keeps TearDown from destroying a window that has already closed.
      editor_ = nullptr;
    };
    editor_ = new CNoseDlg(nullptr, list, std::move(s));
    editor_->Show();
    return editor_;
  }
  // Joins name and resolution with a bar, so a row without calibration ends in it: "#1|" against
  // "20x|2000.0".
  std::vector<wxString> Rows() const {
    std::vector<wxString> rows;
    for (long i = 0; i < editor_->List()->GetItemCount(); ++i)
      rows.push_back(editor_->List()->GetItemText(i, 0) + "|" + editor_->List()->GetItemText(i, 1));
    return rows;
  }
  // Clears the other rows as well, leaving one selected, and then calls the handler directly, so
  // the buttons are brought up to date whether or not the toolkit reports the change.
  void Select(long row) {
    for (long i = 0; i < editor_->List()->GetItemCount(); ++i)
      editor_->List()->SetItemState(i, i == row ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    editor_->OnListItemChanged();
  }
  // The event is handled before this returns, so results can be checked on the next line. It does
  // not look at whether the button is enabled; tests check that separately.
  void Click(int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(editor_->FindWindow(id));
    editor_->FindWindow(id)->GetEventHandler()->ProcessEvent(e);
  }

  ui::ScopedMessageBoxHook boxes_;
  // Grows over a whole test and is not cleared, so the sizes checked are running totals.
  std::vector<wxString> messages_;
  CNoseDlg* editor_ = nullptr;
  bool live_ = false;
  std::vector<std::size_t> calibrated_;
  // Empty until OK hands a list back, which tells "nothing applied" from "an empty list applied".
  // Tests that open several windows reset it in between.
  std::optional<settings::NoseList> applied_;
  int closed_ = 0;
};

TEST_F(NoseEditorTest, ANewListStartsWithFiveNamedObjectives) {
  Open(settings::NoseList{});
  EXPECT_EQ(editor_->Slots()->GetValue(), "5");
  EXPECT_EQ(Rows(), (std::vector<wxString>{"#1|", "#2|", "#3|", "#4|", "#5|"}));
  EXPECT_EQ(editor_->Vendor()->GetSelection(), 0);
  EXPECT_EQ(editor_->Vendor()->GetString(0), lorvan_string("ids_na") + " (" + lorvan_string("ids_dis") + ")");
  EXPECT_EQ(editor_->Vendor()->GetCount(), 4u);  // the first item and the three brands of every build
  EXPECT_EQ(editor_->Type()->GetSelection(), 0);
  EXPECT_EQ(editor_->Port()->GetSelection(), wxNOT_FOUND);
  // No row is selected yet, and both buttons act on a row.
  EXPECT_FALSE(editor_->FindWindow(CNoseDlg::kIdRename)->IsEnabled());
  EXPECT_FALSE(editor_->FindWindow(CNoseDlg::kIdCalibrate)->IsEnabled());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(NoseEditorTest, SlotCountMessagesAndResizing) {
  settings::NoseList list;
  list.port = "ttyUSB0";
  list.vendor = "ombrelle";
  list.electric = false;
  // Objectives "10x" to "60x" with resolutions 1000 to 6000, so a lost calibration can be told
  // from one that was never there.
  for (int i = 1; i <= 6; ++i) list.objectives.push_back({1000.0 * i, wxString::Format("%dx", i * 10), "mm"});
  Open(list);
  EXPECT_EQ(editor_->Vendor()->GetStringSelection(), "Ombrelle");
  EXPECT_EQ(editor_->Type()->GetSelection(), 1);
  EXPECT_EQ(editor_->Port()->GetStringSelection(), "ttyUSB0");
  EXPECT_EQ(editor_->Slots()->GetValue(), "6");
  ASSERT_EQ(Rows().size(), 6u);
  EXPECT_EQ(Rows()[1], "20x|2000.0");

  // Clearing the field, then a digit out of range: a message each, the rows unchanged.
  editor_->Slots()->SetValue("");
  // Changing the text is enough to run the check; no button is needed.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], lorvan_string("ids_integerinvalid"));
  editor_->Slots()->SetValue("1");
  ASSERT_EQ(messages_.size(), 2u);
  // The accepted range is 2 to 9, so 1 falls just below it.
  EXPECT_EQ(messages_[1], wxString::Format(lorvan_string("ids_intminmax"), 2, 9));
  EXPECT_EQ(Rows().size(), 6u);

  // 6 to 4 drops two objectives with their calibrations; back to 6 adds two new ones.
  editor_->Slots()->SetValue("4");
  EXPECT_EQ(Rows().size(), 4u);
  editor_->Slots()->SetValue("6");
  const std::vector<wxString> rows = Rows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[4], "#5|");
  EXPECT_EQ(rows[5], "#6|");
  // The sixth objective held 6000 before the cut to four. Zero shows that the dropped entry was
  // not kept aside and brought back.
  EXPECT_EQ(editor_->Working().objectives[5].resolution, 0.0);
  EXPECT_EQ(messages_.size(), 2u);
}

TEST_F(NoseEditorTest, RenameRefusesTakenNamesAndCalibrateNeedsALiveWindow) {
  Open(settings::NoseList{});
  Select(1);
  EXPECT_TRUE(editor_->FindWindow(CNoseDlg::kIdRename)->IsEnabled());
  // Renaming needs only a selected row; calibrating needs a live picture as well.
  EXPECT_FALSE(editor_->FindWindow(CNoseDlg::kIdCalibrate)->IsEnabled()) << "no live window";
  {
    // The user types objective 3's name, is refused, then a name of the table, then a new one.
    std::vector<std::optional<wxString>> answers;
    // Stands in for the name prompt. accept returns the name to store, or nothing when it is
    // refused, and the loop ends at the first accepted name as a prompt would. Here "#3" and
    // "100X" fail and the third comes back trimmed as "10x Plan".
    ScopedNoseNameHook hook([&](wxWindow*, const wxString& current, const NoseNameAccept& accept) {
      EXPECT_EQ(current, "#2");
      for (const char* typed : {"#3", "100X", "  10x Plan  "}) {
        answers.push_back(accept(typed));
        if (answers.back()) return answers.back();
      }
      return std::optional<wxString>();
    });
    Click(CNoseDlg::kIdRename);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_FALSE(answers[0]);
    EXPECT_FALSE(answers[1]);
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0], wxString::Format(lorvan_string("ids_calibratedlgmagnificationexists"), "#3"));
    EXPECT_EQ(messages_[1], wxString::Format(lorvan_string("ids_calibratedlgmagnificationexists"), "100X"));
  }
  EXPECT_EQ(Rows()[1], "10x Plan|");
  EXPECT_EQ(editor_->Working().objectives[1].name, "10x Plan");

  live_ = true;
  // Selecting again makes the dialog ask for the live state, which was false at the last
  // selection.
  Select(2);
  EXPECT_TRUE(editor_->FindWindow(CNoseDlg::kIdCalibrate)->IsEnabled());
  Click(CNoseDlg::kIdCalibrate);
  // The service gets the index counted from zero: 2 is the row named "#3".
  EXPECT_EQ(calibrated_, std::vector<std::size_t>{2});
  // The finished calibration reaches the working copy and the row.
  editor_->StoreCalibration(2, 2500.04, "um");
  EXPECT_EQ(Rows()[2], "#3|2500.0");
  EXPECT_EQ(editor_->Working().objectives[2].unit, "um");
}

// Three windows are opened in turn. The idle call after each lets the old one go before the next
// replaces editor_.
TEST_F(NoseEditorTest, OkHandsBackTheEditedListAndCancelNothing) {
  settings::NoseList list;
  list.port = "ttyS";  // prefix search picks the first port that begins with it
  list.vendor = "tessaray";
  Open(list);
  EXPECT_EQ(editor_->Port()->GetStringSelection(), "ttyS0");
  editor_->Vendor()->SetSelection(1);  // "Generic"
  editor_->Type()->SetSelection(1);
  Click(wxID_OK);
  ASSERT_TRUE(applied_.has_value());
  // The stored value is the brand's key, not the "Generic" shown in the list.
  EXPECT_EQ(applied_->vendor, "generic");
  EXPECT_EQ(applied_->port, "ttyS0");
  // The second type entry stands for a list that is not electric, the same mapping the slot count
  // test reads in the other direction.
  EXPECT_FALSE(applied_->electric);
  // The list came in without objectives, so the five the editor filled in are what OK returns.
  EXPECT_EQ(applied_->objectives.size(), 5u);
  wxTheApp->ProcessIdle();  // the window goes
  EXPECT_EQ(closed_, 1);

  // A port the system does not list is kept as typed; the first vendor item stores none.
  applied_.reset();
  list.port = "ttyNOSE9";
  Open(list, {});
  EXPECT_EQ(editor_->Port()->GetStringSelection(), "ttyNOSE9");
  editor_->Vendor()->SetSelection(0);
  Click(wxID_OK);
  ASSERT_TRUE(applied_.has_value());
  EXPECT_TRUE(applied_->vendor.empty());
  EXPECT_EQ(applied_->port, "ttyNOSE9");
  wxTheApp->ProcessIdle();

  applied_.reset();
  Open(list);
  Click(wxID_CANCEL);
  wxTheApp->ProcessIdle();
  EXPECT_FALSE(applied_.has_value());
  // Two windows ended with OK and one with Cancel; each reported its closing once.
  EXPECT_EQ(closed_, 3);
}

}  // namespace
}  // namespace lumavist::camerapane
