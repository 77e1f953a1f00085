// The name and rename dialogs under Xvfb: OK's enabling rule, trimming, the validator,
// the forbidden file-name characters and the rename step's "don't show again".
#include "ui/name_dialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "settings/profile.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::ui {
namespace {

class NameDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("name_dialogs_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  static void Type(wxDialog& d, int id, const wxString& text) {
    auto* edit = dynamic_cast<wxTextCtrl*>(d.FindWindow(id));
    ASSERT_NE(edit, nullptr);
    edit->SetValue(text);  // sends the change notification
  }
  static bool OkEnabled(wxDialog& d) { return d.FindWindow(wxID_OK)->IsEnabled(); }
  // Runs the dialog, presses OK as the user would and tells whether it ended with OK (a
  // dialog that stays open is then cancelled).
  // Running the dialog shows its name again, so `typed` is typed once it runs.
  static bool PressOk(wxDialog& d, int editId, const wxString& typed) {
    wxTheApp->CallAfter([&d, editId, typed] {
      Type(d, editId, typed);
      wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
      click.SetEventObject(d.FindWindow(wxID_OK));
      d.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
      if (d.IsModal()) d.EndModal(wxID_CANCEL);
    });
    return d.ShowModal() == wxID_OK;
  }
};

TEST_F(NameDialogs, NameEntryEnablesOkByItsRule) {
  struct Row {
    const char* typed;
    bool required;
    bool withValidator;
    bool ok;
    const char* name;
  };
  const Row rows[] = {
      {"", true, false, false, ""},
      {"   \t ", true, false, false, ""},  // blanks only count as empty
      {"  Plan A ", true, false, true, "Plan A"},
      {"", false, false, true, ""},
      {"taken", true, true, false, "taken"},  // the validator refuses it
      {"fresh", true, true, true, "fresh"},
      {"", false, true, true, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    CNameDlg d("", 64, r.required, nullptr);
    EXPECT_EQ(d.GetTitle(), "Name");
    if (r.withValidator) d.validator = [](const wxString& n) { return n != "taken"; };
    d.TransferDataToWindow();
    Type(d, kNameEditId, r.typed);
    EXPECT_EQ(OkEnabled(d), r.ok);
    EXPECT_EQ(d.name, r.name);
  }
  // A validator that refuses the initial name leaves OK disabled from the start.
  CNameDlg d("taken", 32, true, nullptr);
  d.validator = [](const wxString& n) { return n != "taken"; };
  d.TransferDataToWindow();
  EXPECT_FALSE(OkEnabled(d));
  EXPECT_EQ(dynamic_cast<wxTextCtrl*>(d.FindWindow(kNameEditId))->GetValue(), "taken");
}

TEST_F(NameDialogs, RenameRefusesForbiddenCharactersAndTrims) {
  for (const char c : std::string("<>:\"/\\|?*")) EXPECT_TRUE(HasForbiddenFileNameChar(wxString("a") + c + "b")) << c;
  EXPECT_FALSE(HasForbiddenFileNameChar("moon 2024.v2"));
  std::vector<wxString> boxes;
  ScopedMessageBoxHook hook([&](const MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  struct Row {
    const char* typed;
    bool okEnabled, ends;
    const char* name;
  };
  const Row rows[] = {
      {"  ", false, false, "start"},
      {" moon 2024.v2 ", true, true, "moon 2024.v2"},  // a blank or a dot passes
      {"a:b", true, false, "start"},
      {"what?", true, false, "start"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    boxes.clear();
    CRecordRenameDlg d(nullptr);
    EXPECT_EQ(d.GetTitle(), "Rename");
    d.name = "start";
    d.TransferDataToWindow();
    EXPECT_TRUE(OkEnabled(d));
    Type(d, kRenameEditId, r.typed);
    EXPECT_EQ(OkEnabled(d), r.okEnabled);
    if (!r.okEnabled) continue;
    EXPECT_EQ(PressOk(d, kRenameEditId, r.typed), r.ends);
    EXPECT_EQ(d.name, r.name);
    EXPECT_EQ(boxes.size(), r.ends ? 0u : 1u);
    if (!r.ends && !boxes.empty()) {
      EXPECT_EQ(boxes[0], UiText("ids_filenr"));
    }
  }
}

TEST_F(NameDialogs, QuickSaveRenameCanTurnItselfOff) {
  testsupport::TempDir dir("name-dialogs");
  setenv("VONDRA_HKCU_DIR", dir.path().c_str(), 1);
  const settings::Profile profile("Software\\Varnoth\\NameTest\\NameTest");
  profile.WriteInt("QuickSave", "ShowRenameDlg", 1);
  for (const bool check : {false, true}) {
    bool renameSwitch = true;
    CQuicksaveRenameDlg d(nullptr, &profile, &renameSwitch);
    d.name = "Image1";
    d.extension = "tif";
    d.TransferDataToWindow();
    dynamic_cast<wxCheckBox*>(d.FindWindow(kRenameDontShowId))->SetValue(check);
    EXPECT_TRUE(PressOk(d, kRenameEditId, "Jupiter"));
    EXPECT_EQ(d.name, "Jupiter");
    EXPECT_EQ(d.extension, "tif");
    EXPECT_EQ(renameSwitch, !check);
    EXPECT_EQ(profile.GetInt("QuickSave", "ShowRenameDlg", -1), check ? 0 : 1);
  }
  // The recording's rename step shows the box but leaves every setting alone.
  CRecordRenameDlg record(nullptr);
  record.name = "Rec";
  record.TransferDataToWindow();
  dynamic_cast<wxCheckBox*>(record.FindWindow(kRenameDontShowId))->SetValue(true);
  EXPECT_TRUE(PressOk(record, kRenameEditId, "Rec"));
  EXPECT_TRUE(record.DontShowAgain());
  unsetenv("VONDRA_HKCU_DIR");
}

}  // namespace
}  // namespace lumavist::ui
