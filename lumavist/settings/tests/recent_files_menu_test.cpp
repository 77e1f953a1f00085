// The recent-file list in a real wxMenu (run under Xvfb).
#include "settings/recent_files_menu.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/menu.h>

#include "test_support.h"
#include "testsupport/wx_session.h"

namespace {

using namespace lumavist::settings;

class RecentFilesMenu : public settings_test::ProfileTest {
 protected:
  // wx is started once for the whole suite, before any wxMenu is built, and stopped after the last
  // test.
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("settings_menu_test"));
    testsupport::FailOnWxAssert();
  }
  static void TearDownTestSuite() {
    testsupport::StopWx();
  }
  // GetItemLabelText drops mnemonics and turns "&&" into "&", so these are the texts as the user
  // sees them.
  std::vector<wxString> Texts(const wxMenu& menu) const {
    std::vector<wxString> out;
    for (const wxMenuItem* item : menu.GetMenuItems()) out.push_back(item->GetItemLabelText());
    return out;
  }
  settings_test::TempDir dir_;
};

TEST_F(RecentFilesMenu, FillsAndEmptiesTheRecentFilesPopup) {
  wxMenu file;
  file.Append(wxID_OPEN, "&Open Image...");
  // The submenu belongs to the File menu once appended and is deleted with it, so recent must not
  // be used beyond file's lifetime.
  auto* recent = new wxMenu;
  recent->Append(kWxFirstRecentFileCommand, "No Recent Files");
  file.AppendSubMenu(recent, "&Recent Files");
  file.Append(wxID_EXIT, "E&xit");

  // One list serves the updates in turn: the second overwrites the placeholder with an entry, and
  // the third must bring back its text.
  RecentFileList list(profile_);
  UpdateRecentFileMenu(list, recent);
  EXPECT_EQ(Texts(*recent), (std::vector<wxString>{"No Recent Files"}));
  EXPECT_FALSE(recent->IsEnabled(kWxFirstRecentFileCommand));

  list.Add(dir_.wx() + "/R&D.tif");
  list.Add(dir_.wx() + "/b.png");
  UpdateRecentFileMenu(list, recent);
  ASSERT_EQ(recent->GetMenuItemCount(), 2u);
  // The ampersand shows literally; the number is the mnemonic.
  const wxMenuItem* first = recent->FindItemByPosition(0);
  // b.png was added last, so it takes the first command id and R&D.tif the next.
  EXPECT_EQ(first->GetId(), kWxFirstRecentFileCommand);
  EXPECT_TRUE(first->IsEnabled());
  EXPECT_TRUE(first->GetItemLabel().StartsWith("&1 "));
  EXPECT_TRUE(recent->FindItemByPosition(1)->GetItemLabelText().EndsWith("R&D.tif"));
  EXPECT_EQ(recent->FindItemByPosition(1)->GetId(), kWxFirstRecentFileCommand + 1);

  // A maximum of zero empties the list, which returns the menu to one disabled placeholder.
  list.SetMaxCount(0);
  UpdateRecentFileMenu(list, recent);
  EXPECT_EQ(Texts(*recent), (std::vector<wxString>{"No Recent Files"}));
  EXPECT_FALSE(recent->IsEnabled(kWxFirstRecentFileCommand));

  // A menu without the command block is left alone.
  wxMenu other;
  other.Append(1, "x");
  UpdateRecentFileMenu(list, &other);
  EXPECT_EQ(other.GetMenuItemCount(), 1u);
}

}  // namespace
