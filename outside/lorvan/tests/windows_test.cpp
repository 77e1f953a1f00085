// Translating real dialogs and menus (run under Xvfb).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "lorvan/lorvan.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"

namespace {

// Starts wxWidgets and loads the German catalog once for the whole suite; the tests share both and
// build their own windows and menus.
class LorvanWindows : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("lorvan_windows_test"));

    folder_ = std::make_unique<testsupport::TempDir>("lorvan-win");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // lorvan_init reads it.
    std::ofstream(folder_->path() / "de.json") << R"({"language": {"code": "de", "name": "Deutsch"},
      "menus": {"&File": "&Datei", "&Open...": "Ö&ffnen...", "&Recent": "&Zuletzt", "E&xit": "&Beenden"},
      "dialogs": {"IDD_TEST": {"caption": "Prüfung", "IDC_LABEL": "Beschriftung", "IDC_CHECK": "Anhaken",
                               "IDC_EDIT": "nie", "1234": "Nach Nummer"}}})";
    ASSERT_TRUE(lorvan_init(wxString::FromUTF8(folder_->path().string()), "de"));
  }
  // The folder is removed here rather than at static destruction. The catalog is already in
  // memory, so the library does not need the file any more.
  static void TearDownTestSuite() {
    folder_.reset();
    testsupport::StopWx();
  }
  static std::unique_ptr<testsupport::TempDir> folder_;
};
std::unique_ptr<testsupport::TempDir> LorvanWindows::folder_;

TEST_F(LorvanWindows, DialogByTemplateName) {
  // The dialog lives on the stack and deletes its children, so the controls made with new need no
  // cleanup.
  wxDialog dlg(nullptr, wxID_ANY, "Test");
  auto* label = new wxStaticText(&dlg, wxID_ANY, "Label", wxDefaultPosition, wxDefaultSize, 0, "IDC_LABEL");
  auto* panel = new wxPanel(&dlg);
  auto* check = new wxCheckBox(panel, wxID_ANY, "Check", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               "IDC_CHECK");
  auto* edit = new wxTextCtrl(&dlg, wxID_ANY, "typed", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "IDC_EDIT");
  // Has no name of its own, so the match comes from the numeric id and the entry "1234".
  auto* byId = new wxButton(&dlg, 1234, "By id");
  auto* other = new wxButton(&dlg, wxID_ANY, "Other", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                             "IDC_OTHER");

  EXPECT_TRUE(lorvan_dialog(&dlg, "IDD_TEST"));
  EXPECT_EQ(dlg.GetTitle(), wxString::FromUTF8("Prüfung"));
  EXPECT_EQ(label->GetLabel(), "Beschriftung");
  EXPECT_EQ(check->GetLabel(), "Anhaken");  // found inside a nested panel
  // The catalog does have an "IDC_EDIT" entry ("nie"), so this shows that the control's type keeps
  // it out, not a missing text.
  EXPECT_EQ(edit->GetValue(), "typed");     // an edit's contents are the user's, never translated
  EXPECT_EQ(byId->GetLabel(), "Nach Nummer");
  EXPECT_EQ(other->GetLabel(), "Other");

  // "IDD_UNKNOWN" is in neither the German nor the English catalog, which is what makes the call
  // fail.
  EXPECT_FALSE(lorvan_dialog(&dlg, "IDD_UNKNOWN"));
  EXPECT_FALSE(lorvan_dialog(nullptr, "IDD_TEST"));
}

// One call on the bar has to reach the title, the items and the submenu's items.
TEST_F(LorvanWindows, MenusKeepAcceleratorsAndRecurse) {
  auto* file = new wxMenu;
  file->Append(wxID_OPEN, "&Open...\tCtrl+O");
  auto* recent = new wxMenu;
  recent->Append(wxID_ANY, "&Recent");
  file->AppendSubMenu(recent, "&Recent");
  file->AppendSeparator();
  file->Append(wxID_EXIT, "E&xit");
  file->Append(wxID_ANY, "Untranslated");
  wxMenuBar bar;
  // The bar takes over the file menu, and that menu its submenu, so both are freed with the bar.
  bar.Append(file, "&File");

  lorvan_menu(&bar);
  EXPECT_EQ(bar.GetMenuLabel(0), "&Datei");
  EXPECT_EQ(file->FindItem(wxID_OPEN)->GetItemLabel(), wxString::FromUTF8("Ö&ffnen...\tCtrl+O"));
  EXPECT_EQ(file->FindItem(wxID_EXIT)->GetItemLabel(), "&Beenden");
  EXPECT_EQ(recent->FindItemByPosition(0)->GetItemLabel(), "&Zuletzt");
  // The submenu's own entry in the parent is translated as well as the item inside it; both use
  // the key "&Recent".
  EXPECT_EQ(file->FindItemByPosition(1)->GetItemLabel(), "&Zuletzt");
  // Positions count the separator: Open 0, Recent 1, separator 2, Exit 3, so this item is 4.
  EXPECT_EQ(file->FindItemByPosition(4)->GetItemLabel(), "Untranslated");
}

}  // namespace
