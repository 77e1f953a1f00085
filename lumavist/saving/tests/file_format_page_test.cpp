// The file-format page and the layer-loss reminder on a display (Xvfb).
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include "lorvan/lorvan.h"
#include "saving/file_format_page.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"

namespace lumavist::saving {
namespace {

// Drives the file-format page and the layer-loss dialog through real wx controls and checks what
// they leave in the type table, the recorded option requests and the profile. The fixture starts
// wx once for the suite and gives each test a new frame and a five-entry table. Tests call the
// page's handlers directly or hand the dialog made-up wx events, so no event loop or modal loop
// has to run. The runner records each requested extension in order, which lets a test compare the
// whole sequence of openings.
struct RecordingRunner final : FileTypeOptionsRunner {
  std::vector<wxString> opened;
  void Open(wxWindow*, const wxString& extension) override { opened.push_back(extension); }
};

class FileFormatPageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("file_format_page_test", new testsupport::QuietToolkitApp));
    testsupport::FailOnWxAssert();
    ASSERT_TRUE(lorvan_init(LORVAN_FOLDER, "en"));
  }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "file", wxDefaultPosition, wxSize(600, 400));
    frame_->Show();
    // Only png starts at 0. The last entry has no extension yet carries 1, so a page that gave it
    // a row or a flag would show up in the counts.
    table_ = {{"ser", "SER", "SER", 1}, {"fits", "FITS", "FITS", 1}, {"bmp", "Windows bitmap", "BMP", 1},
              {"png", "Portable network graphics", "PNG", 0}, {"", "", "", 1}};
    env_.astronomy = true;
    env_.profile = &profile_;
  }
  void TearDown() override {
    // Destroy only queues a top-level window for deletion. No event loop runs here, so the idle
    // pass below is what carries the deletion out before the next test.
    frame_->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
  // Calls the handler itself after changing the state, so the page is up to date on return whether
  // or not the control sent an event.
  void Select(FileFormatPage& page, long row) {
    page.List()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    page.SelectionChanged();
  }

  // The order matters: the environment variable is built from this folder's path, and it must be
  // set before the profile below is constructed.
  testsupport::TempDir dir_{"file-format"};
  testsupport::ScopedEnv registry_{"VONDRA_HKCU_DIR", dir_.path().string()};
  settings::Profile profile_{"Software\\Varnoth\\FmtTest\\FmtTest"};
  std::vector<settings::FileTypeEntry> table_;
  SaveDialogEnvironment env_;
  wxFrame* frame_ = nullptr;
};

TEST_F(FileFormatPageTest, RowsFlagsAndApply) {
  auto* page = new FileFormatPage(frame_, table_, env_, nullptr);
  ASSERT_EQ(page->List()->GetItemCount(), 4);  // the entry without extension has no row
  EXPECT_EQ(page->List()->GetItemText(1, 0), "fits");
  EXPECT_EQ(page->List()->GetItemText(3, 1), "Portable network graphics");
  EXPECT_FALSE(page->OptionsButton()->IsEnabled());
  page->OnRowClick(3, 3);  // the browse box of png
  page->OnRowClick(2, 1);  // not the box: nothing
  EXPECT_TRUE(page->IsModified());
  // Four flags for five entries: png went from 0 to 1, and bmp kept its 1 because column 1 is not
  // the box.
  EXPECT_EQ(page->Flags(), (std::vector<std::int32_t>{1, 1, 1, 1}));
  EXPECT_EQ(table_[3].enabled, 0);  // only Apply writes the table
  page->Apply();
  EXPECT_EQ(table_[3].enabled, 1);
}

TEST_F(FileFormatPageTest, OptionsForTypesWithStoredDefaults) {
  auto* page = new FileFormatPage(frame_, table_, env_, nullptr);
  RecordingRunner runner;
  page->SetOptionsRunner(&runner);
  for (const auto& [row, offered] : std::vector<std::pair<long, bool>>{{0, true}, {1, true}, {2, false}, {3, true}}) {
    // Item -1 means all rows, so the row of the previous round is deselected first.
    page->List()->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    Select(*page, row);
    EXPECT_EQ(page->OptionsButton()->IsEnabled(), offered) << row;
  }
  page->OnRowDoubleClick(1, 0);
  page->OnRowDoubleClick(1, 3);  // the check-box column opens nothing
  page->OnRowDoubleClick(2, 0);  // BMP has no options
  EXPECT_EQ(runner.opened, (std::vector<wxString>{"fits"}));
  // The second argument turns raw off and ser on: ser was offered in row 0 above, where
  // env_.astronomy is true.
  EXPECT_FALSE(TypeHasOptions("raw", true));
  EXPECT_TRUE(TypeHasOptions("raw", false));
  EXPECT_FALSE(TypeHasOptions("ser", false));
}

TEST_F(FileFormatPageTest, ReminderListsTheFormatsThatKeepMeasurements) {
  EXPECT_TRUE(FormatCanHoldLayers(kQuesselJpeg, 65000));
  EXPECT_FALSE(FormatCanHoldLayers(kQuesselJpeg, 65001));
  EXPECT_FALSE(FormatCanHoldLayers(kQuesselBmp, 10));
  EXPECT_TRUE(FormatCanHoldLayers(kQuesselTiff, 70000));
  EXPECT_EQ(LayerFormatsText(65000),
            "\r\n    JPEG (*.jpg;*.jpeg;*.jpe;*.jfif)\r\n    PNG (*.png)\r\n    TIFF (*.tif;*.tiff)");
  // Past 65000 the JPEG line drops out, matching the limit checked above.
  EXPECT_EQ(LayerFormatsText(70000), "\r\n    PNG (*.png)\r\n    TIFF (*.tif;*.tiff)");

  for (const auto& [button, result] : std::vector<std::pair<int, int>>{
           {wxID_OK, LayerLossDialog::kContinue}, {wxID_CANCEL, LayerLossDialog::kCancel}, {1092, LayerLossDialog::kReselect}}) {
    LayerLossDialog dlg(frame_, 70000, &profile_);
    EXPECT_EQ(dlg.FormatsText()->GetLabel().Find("JPEG"), wxNOT_FOUND);
    wxCommandEvent press(wxEVT_BUTTON, button);
    dlg.ProcessWindowEvent(press);
    EXPECT_EQ(dlg.Choice(), result);
  }
  LayerLossDialog dlg(frame_, 10, &profile_);
  wxCommandEvent tick(wxEVT_CHECKBOX, dlg.DontRemind()->GetId());
  tick.SetEventObject(dlg.DontRemind());
  dlg.DontRemind()->ProcessWindowEvent(tick);
  // The default of -1 tells a missing entry from a stored 0. The same event sent twice gives 0 and
  // then 1.
  EXPECT_EQ(profile_.GetInt("Settings", "RemindSaveNotSft", -1), 0);
  dlg.DontRemind()->ProcessWindowEvent(tick);
  EXPECT_EQ(profile_.GetInt("Settings", "RemindSaveNotSft", -1), 1);
}

}  // namespace
}  // namespace lumavist::saving
