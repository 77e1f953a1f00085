// The preferences sheet under a display: every page opens, the start pages, Cancel writes
// nothing, the batch page refuses bad entries, the misc page keeps the sheet on a refused
// value, and the report page's messages for a missing or unreadable template.
#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include "capture/metadata_page.h"
#include "context/app_context.h"
#include "pref_test_support.h"
#include "preferences/batch_record.h"
#include "preferences/capture_pages.h"
#include "autocapture/naming_panel.h"
#include "settings/auto_naming.h"
#include <wx/radiobut.h>
#include "preferences/record_pages.h"
#include "ui/browse_edit.h"
#include "preferences/grid_page.h"
#include "view/grid_preset_dialog.h"
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include "ui/color_picker.h"
#include "preferences/misc_page.h"
#include "preferences/target_page.h"
#include "capture/overlay_sheet.h"
#include "capture/target_list.h"
#include "startup_state.h"
#include "testsupport/scoped_env.h"
#include <sys/stat.h>
#include <unistd.h>
#include <deque>
#include "preferences/pref_texts.h"
#include "preferences/preferences_sheet.h"
#include "saving/file_format_page.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"

namespace lumavist::preferences {
namespace {

class Environment final : public testing::Environment {
 public:
  void SetUp() override {
    testsupport::FailOnWxAssert();
    // A fatal failure during global set-up makes googletest skip the tests, so a missing display
    // shows up once here and not in each test.
    ASSERT_TRUE(testsupport::StartWx("preferences_window_test"));
  }
  void TearDown() override { testsupport::StopWx(); }
};
// The call has to run before RUN_ALL_TESTS, which the initialiser of a namespace constant ensures.
// googletest takes ownership of the Environment, so nothing here deletes it.
const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new Environment);

// Every file of the store with its bytes.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  // The map is keyed by path, so comparing two snapshots finds added, removed and changed files
  // alike. Folders are skipped, so a new empty folder would go unnoticed.
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// Takes the place of starting Word or Excel. It counts the attempts and returns the preset result,
// whose default of false leads the report page to its message about a missing program.
struct NoLaunch final : TemplateLauncher {
  bool result = false;
  int launched = 0;
  bool Launch(const wxString&) override {
    ++launched;
    return result;
  }
};

class Sheet : public testing::Test {
 protected:
  // Builds a sheet for one edition. The start value is a page index in that edition's order, so
  // the same number means different pages in the two. Tests that call ShowModal pass show as
  // false, because ShowModal shows the window itself.
  std::unique_ptr<CPreferencesSheet> Open(bool astronomy, int start = 0, bool show = true) {
    // The constructor decides on the set of pages, so the edition has to be in the context before
    // the sheet is made.
    context_.edition.switches.ascom = astronomy;
    // The tests read results through store_.profile, so this profile has to look at the same
    // stored data.
    context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\Lumavist\\Lumavist");
    context_.names.application = "Lumavist";
    PreferencesSetup setup;
    setup.context = &context_;
    setup.startPage = start;
    setup.launcher = &launcher_;
    setup.reportFolder = reports_.path();
    // The two pointers are taken over here, so a test has to set effects_ and targetUi_ before it
    // calls Open. Left alone, they stay null.
    setup.effects = effects_;
    setup.targetUi = targetUi_;
    setup.executable = "/opt/lumavist/bin/lumavist";
    auto sheet = std::make_unique<CPreferencesSheet>(nullptr, setup);
    if (show) {
      sheet->Show();
      // Lets the pending show and size events run, so that checks of what is on the screen see the
      // finished window.
      wxYield();
    }
    return sheet;
  }
  // Runs the action while a hook answers each message box with OK, and returns how many came up.
  // With several boxes the text is that of the last one. With none it is left as it was, so a
  // string used before still holds the older message.
  int Boxes(const std::function<void()>& action, wxString* text = nullptr) {
    int shown = 0;
    ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
      ++shown;
      if (text) *text = r.text;
      return wxOK;
    });
    action();
    return shown;
  }

  // Members are destroyed in reverse order, so the store and the report folder outlive the context
  // that is declared after them.
  preferences_test::ProfileStore store_;
  testsupport::TempDir reports_{"reports"};
  NoLaunch launcher_;
  AppContext context_;
  MiscEffects* effects_ = nullptr;
  TargetPageUi* targetUi_ = nullptr;
};

TEST_F(Sheet, EveryPageOpensInBothEditions) {
  for (const bool astronomy : {true, false}) {
    auto sheet = Open(astronomy);
    // The counts are the lengths of the two page orders checked in the rules test, nine for
    // astronomy and eight for the other edition.
    ASSERT_EQ(sheet->PageCount(), astronomy ? 9U : 8U);
    for (std::size_t i = 0; i < sheet->PageCount(); ++i) {
      ASSERT_TRUE(sheet->GoToPage(i)) << i;
      wxYield();
      EXPECT_TRUE(sheet->PageAt(i)->IsShownOnScreen()) << i;
    }
    // 64 + 8 + 20 is the least width at 96 dpi. Longer titles or a denser display only make the
    // list wider, so an exact comparison would depend on the fonts.
    EXPECT_GE(sheet->NavigationListWidth(), 64 + 8 + 20);
    sheet.reset();
  }
}

TEST_F(Sheet, StartPagesOfTheCommands) {
  for (const bool astronomy : {true, false}) {
    auto grids = Open(astronomy, StartPage(SheetCaller::SettingsCommand, astronomy));
    // The page is compared by its kind, not by its number, so this fails if the start table and
    // the page order stop agreeing.
    EXPECT_EQ(grids->KindAt(static_cast<std::size_t>(grids->CurrentPage())), PageKind::Grid);
    // The next Open replaces context_.profile, so the sheet that works on the old one has to be
    // gone by then.
    grids.reset();
    auto misc = Open(astronomy, StartPage(SheetCaller::CameraPaneSettings, astronomy));
    EXPECT_EQ(misc->KindAt(static_cast<std::size_t>(misc->CurrentPage())), PageKind::Misc);
    misc.reset();
  }
}

TEST_F(Sheet, CancelWritesNothing) {
  // Taken before the sheet exists, so a write made while opening it would count as a difference
  // too.
  const auto before = Snapshot(store_.Path());
  auto sheet = Open(true, 1, false);
  auto* batch = dynamic_cast<CBatchRecordDlg*>(sheet->PageAt(1));
  ASSERT_TRUE(batch);
  auto* misc = dynamic_cast<CMiscPage*>(sheet->PageAt(8));
  ASSERT_TRUE(misc);
  // The user types, ticks, and presses Cancel while the sheet runs modally.
  sheet->CallAfter([&] {
    // CallAfter only queues this block. It runs once ShowModal below processes events, and by then
    // the sheet is modal and can be cancelled.
    batch->NumberEdit()->SetValue("77");
    misc->SetState(misc->Options().NodeOf(Opt::ScreenSaver), {0, ""});
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(sheet->FindWindow(wxID_CANCEL));
    // The click goes to the button's own handler and travels up to the sheet from there. If
    // nothing handled it, ShowModal would not return.
    sheet->FindWindow(wxID_CANCEL)->GetEventHandler()->ProcessEvent(click);
  });
  EXPECT_EQ(sheet->ShowModal(), wxID_CANCEL);
  // The sheet is destroyed before the second snapshot, so anything written while it closes is
  // caught as well.
  sheet.reset();
  EXPECT_EQ(Snapshot(store_.Path()), before);
}

// The metadata and file-type pages inside the sheet: Apply writes the metadata fields and
// hands the browse flags to the file-type table; Cancel writes nothing and leaves the
// table, while a field switched on the metadata page stays switched in the running model
// (the page works on the model directly).
class SheetPages : public Sheet {
 protected:
  void SetUp() override {
    // This is the running model that the metadata page edits in place. It is loaded before the
    // sheet opens so that the page has fields to show.
    context_.capture.metadata = capture::LoadMetadataModel(store_.profile, true);
    // The last number of each entry is its browse flag, and all three start at 1. The tests reach
    // png as index 2, so the order of this list matters to them.
    context_.settings.fileTypes = {{"ser", "SER", "SER", 1}, {"fits", "FITS", "FITS", 1},
                                   {"png", "Portable network graphics", "PNG", 1}};
  }
  // Finds a page by its kind, so the tests don't depend on its position. ADD_FAILURE marks the
  // test as failed without leaving it, since a function that returns a value cannot use ASSERT.
  // The test then goes on with page 0.
  static std::size_t IndexOf(const CPreferencesSheet& sheet, PageKind kind) {
    for (std::size_t i = 0; i < sheet.PageCount(); ++i)
      if (sheet.KindAt(i) == kind) return i;
    ADD_FAILURE() << "no such page";
    return 0;
  }
  // The rows of the list are not all fields, so the kind is compared along with the key. The
  // result is a row number for OnListClick, or -1 if no field has that key.
  static long RowOf(const capture::CMetadataPage& page, std::string_view key) {
    for (std::size_t i = 0; i < page.Rows().size(); ++i)
      if (page.Rows()[i].kind == capture::MetadataRow::Kind::Field && page.Rows()[i].key == key)
        return static_cast<long>(i);
    return -1;
  }
  // Switches "observer" off on the metadata page and png's browse box off on the file page.
  void Change(CPreferencesSheet& sheet) {
    const std::size_t metadata = IndexOf(sheet, PageKind::Metadata), files = IndexOf(sheet, PageKind::FileFormat);
    // A failed ASSERT in this helper only leaves the helper. The calling test carries on, although
    // it is marked as failed.
    ASSERT_TRUE(sheet.GoToPage(metadata));
    auto* page = dynamic_cast<capture::CMetadataPage*>(sheet.PageAt(metadata));
    ASSERT_NE(page, nullptr);
    // The handler is called directly with a row and a column, which spares the test from working
    // out mouse positions. The field starts enabled, so one click switches it off.
    page->OnListClick(RowOf(*page, "observer"), capture::MetadataColumn::Enable);
    ASSERT_TRUE(sheet.GoToPage(files));
    auto* fileTypes = dynamic_cast<saving::FileFormatPage*>(sheet.PageAt(files));
    ASSERT_NE(fileTypes, nullptr);
    fileTypes->OnRowClick(2, 3);  // png's browse box
    // These are the page's own flags. The table in the settings still holds 1 until the sheet is
    // applied.
    EXPECT_EQ(fileTypes->Flags()[2], 0);
  }
};

TEST_F(SheetPages, ApplyWritesTheMetadataFieldsAndTheFileTypeFlags) {
  // The click only toggles the field, so the test means something only if the field is on to begin
  // with.
  ASSERT_TRUE(context_.capture.metadata.FindField("observer").enabled);
  auto sheet = Open(true, 0);
  Change(*sheet);
  EXPECT_EQ(context_.settings.fileTypes[2].enabled, 1) << "nothing before Apply";
  EXPECT_TRUE(store_.profile.GetString("Metadata", "save").empty());
  bool applied = false;
  EXPECT_EQ(Boxes([&] { applied = sheet->ApplyPages(); }), 0);
  EXPECT_TRUE(applied);
  EXPECT_EQ(context_.settings.fileTypes[2].enabled, 0);
  EXPECT_EQ(context_.settings.fileTypes[0].enabled, 1);
  // The model is loaded afresh from the profile, because the running one changed at the click and
  // would prove nothing about what Apply wrote.
  EXPECT_FALSE(capture::LoadMetadataModel(store_.profile, true).FindField("observer").enabled);
  sheet.reset();
}

TEST_F(SheetPages, CancelWritesNoFieldAndLeavesTheFileTypes) {
  const auto before = Snapshot(store_.Path());
  auto sheet = Open(true, 0, false);
  sheet->CallAfter([&] {
    Change(*sheet);
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(sheet->FindWindow(wxID_CANCEL));
    sheet->FindWindow(wxID_CANCEL)->GetEventHandler()->ProcessEvent(click);
  });
  EXPECT_EQ(sheet->ShowModal(), wxID_CANCEL);
  sheet.reset();
  EXPECT_EQ(Snapshot(store_.Path()), before);
  EXPECT_EQ(context_.settings.fileTypes[2].enabled, 1);
  // The stored field and the running field part ways here. Cancel leaves the profile as it was,
  // but the page had already changed the model in memory and nothing sets it back.
  EXPECT_TRUE(capture::LoadMetadataModel(store_.profile, true).FindField("observer").enabled);
  EXPECT_FALSE(context_.capture.metadata.FindField("observer").enabled) << "the running model keeps the change";
}

TEST_F(Sheet, BatchPageRefusesAndApplies) {
  auto sheet = Open(true, 1);
  auto* batch = dynamic_cast<CBatchRecordDlg*>(sheet->PageAt(1));
  batch->NumberEdit()->SetValue("1");
  wxString text;
  // Starts as true so that the false expected below can only come from ApplyPages.
  bool applied = true;
  EXPECT_EQ(Boxes([&] { applied = sheet->ApplyPages(); }, &text), 1);
  EXPECT_FALSE(applied);
  EXPECT_EQ(text, PrefText("ids_outofrange"));
  // -7 is the default handed to GetInt. Getting it back means the key is absent, so the refused
  // page stored nothing.
  EXPECT_EQ(store_.profile.GetInt("BatchRecord", "Number", -7), -7);
  // 10000 and 0 are the upper limit of the number and the lower limit of the interval, so both
  // ends must pass here as well as in the rule.
  batch->NumberEdit()->SetValue("10000");
  batch->IntervalEdit()->SetValue("0");
  EXPECT_EQ(Boxes([&] { applied = sheet->ApplyPages(); }), 0);
  EXPECT_TRUE(applied);
  EXPECT_EQ(store_.profile.GetInt("BatchRecord", "Number", -7), 10000);
  EXPECT_EQ(store_.profile.GetInt("BatchRecord", "Inteval", -7), 0);
  sheet.reset();
}

// The Record page: the limits and the prefix are checked in order with nothing stored on
// a fault; OK writes the "Record" values (each limit only with its switch) and the record
// settings in memory; the sample follows the file type; a limit's edit follows its switch.
TEST_F(Sheet, RecordPageChecksItsLimitsAndStoresTheRecordValues) {
  auto sheet = Open(true, 0);
  auto* page = dynamic_cast<CRecordPage*>(sheet->PageAt(0));
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->OptionButton()->IsEnabled());
  page->FolderEdit()->SetValue(wxString::FromUTF8((reports_.path() / "rec").string()));
  // Item 6 builds the name from the prefix and a four-digit counter, which is why the samples
  // below end in M420001 and the extension.
  page->NameFormat()->SetSelection(6);
  page->Prefix()->ChangeValue("M42");
  for (const auto& [type, extension] : {std::pair{0, "ser"}, std::pair{1, "avi"}, std::pair{2, "mp4"}}) {
    // SetSelection sends no event in wx, so the choice event is built and sent by hand. Without it
    // the sample and the MP4 button would keep their earlier state.
    page->FileType()->SetSelection(type);
    wxCommandEvent change(wxEVT_CHOICE, kIdRecordFileType);
    change.SetEventObject(page->FileType());
    page->FileType()->GetEventHandler()->ProcessEvent(change);
    EXPECT_TRUE(page->Sample().EndsWith(wxString("M420001.") + extension)) << page->Sample();
    // The engine's MP4 options only go with MP4 files.
    EXPECT_EQ(page->OptionButton()->IsEnabled(), type == 2) << extension;
  }
  page->TimeSwitch()->SetValue(true);
  wxCommandEvent tick(wxEVT_CHECKBOX, kIdRecordTimeOn);
  tick.SetEventObject(page->TimeSwitch());
  page->TimeSwitch()->GetEventHandler()->ProcessEvent(tick);
  // Only the time switch was ticked, so only its edit may open. The frame edit has to stay closed
  // until its own switch is on.
  EXPECT_TRUE(page->TimeEdit()->IsEnabled());
  EXPECT_FALSE(page->FrameEdit()->IsEnabled());
  struct Case {
    const char* time;
    bool frameOn;
    const char* frame;
    const char* prefix;
    const char* key;
  };
  // The time must lie in 1 to 36000 and the frame count in 1 to 1000000. The entries are checked
  // in the order time, frame, prefix, so each row keeps the earlier ones valid to reach the one it
  // tests. The frame value only matters in the rows that switch it on.
  const Case faults[] = {
      {"x", false, "5", "M42", "ids_integerinvalid"}, {"0", false, "5", "M42", "ids_outofrange"},
      {"36001", false, "5", "M42", "ids_outofrange"}, {"60", true, "0", "M42", "ids_outofrange"},
      {"60", true, "1000001", "M42", "ids_outofrange"}, {"60", true, "", "M42", "ids_integerinvalid"},
      {"60", true, "10", "a:b", "ids_filenr"},
  };
  for (const Case& c : faults) {
    page->TimeEdit()->ChangeValue(c.time);
    page->FrameSwitch()->SetValue(c.frameOn);
    page->FrameEdit()->ChangeValue(c.frame);
    page->Prefix()->ChangeValue(c.prefix);
    wxString text;
    bool applied = true;
    EXPECT_EQ(Boxes([&] { applied = sheet->ApplyPages(); }, &text), 1) << c.time << " " << c.frame;
    EXPECT_FALSE(applied);
    EXPECT_EQ(text, PrefText(c.key)) << c.time << " " << c.frame << " " << c.prefix;
    // The file name format is valid in each row. Its absence therefore shows that the page checks
    // all its entries before it writes the first value.
    EXPECT_EQ(store_.profile.GetInt("Record", "Format", -7), -7) << "nothing stored on a fault";
  }
  // Valid: time 36000 with its switch, the frame switch off with a stored limit kept.
  page->TimeEdit()->ChangeValue("36000");
  page->FrameSwitch()->SetValue(false);
  // The frame switch is off, so the typed 123 must be ignored and the 999 stored just below must
  // survive Apply.
  page->FrameEdit()->ChangeValue("123");
  page->Prefix()->ChangeValue(" M42 ");
  page->FileType()->SetSelection(1);
  store_.profile.WriteInt("Record", "LimitFrame", 999);
  bool applied = false;
  EXPECT_EQ(Boxes([&] { applied = sheet->ApplyPages(); }), 0);
  EXPECT_TRUE(applied);
  EXPECT_EQ(store_.profile.GetString("Record", "Path", ""), wxString::FromUTF8((reports_.path() / "rec").string()));
  // The spaces typed around the prefix are trimmed before it is stored.
  EXPECT_EQ(store_.profile.GetString("Record", "Title", ""), "M42");
  EXPECT_EQ(store_.profile.GetInt("Record", "Format", -7), 6);
  EXPECT_EQ(store_.profile.GetInt("Record", "Ext", -7), 1);
  EXPECT_EQ(store_.profile.GetInt("Record", "LimitTime", -7), 36000);
  EXPECT_EQ(store_.profile.GetInt("Record", "LimitFrame", -7), 999);
  EXPECT_EQ(store_.profile.GetInt("Record", "bLimitTime", -7), 1);
  EXPECT_EQ(store_.profile.GetInt("Record", "bLimitFrame", -7), 0);
  // The same values have to reach the settings in memory, because a running program would
  // otherwise go on with the old ones until it reads the profile again.
  EXPECT_EQ(context_.settings.record.title, "M42");
  EXPECT_EQ(context_.settings.record.ext, 1);
  EXPECT_TRUE(context_.settings.record.limitTimeOn);
  EXPECT_EQ(context_.settings.record.limitTime, 36000);
  EXPECT_FALSE(context_.settings.record.limitFrameOn);
  sheet.reset();
}

// Quick Record: without "Enable" the rename box is disabled, but OK still stores it.
TEST_F(Sheet, QuickRecordPageStoresBothSwitches) {
  auto sheet = Open(false, 1);
  auto* page = dynamic_cast<CQuickRecordPage*>(sheet->PageAt(1));
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->EnableBox()->GetValue());
  EXPECT_FALSE(page->RenameBox()->IsEnabled());
  EXPECT_TRUE(wxString(kQuickRecordTip).StartsWith("When Quick Record is enabled, the record wizard"));
  // The engine's name and folder options are offered whatever the switches say.
  for (int id : {kIdQuickRecordFileOptions, kIdQuickRecordDirOptions}) {
    wxWindow* button = page->FindWindow(id);
    ASSERT_TRUE(button) << id;
    EXPECT_TRUE(button->IsEnabled()) << id;
  }
  // SetValue also works on a disabled box. The value has to be stored although the user could not
  // have changed it at this moment.
  page->RenameBox()->SetValue(true);
  EXPECT_TRUE(sheet->ApplyPages());
  EXPECT_EQ(store_.profile.GetInt("Record", "ShowRenameDlg", -7), 1);
  EXPECT_EQ(store_.profile.GetInt("Record", "QuickRecord", -7), 0);
  EXPECT_TRUE(context_.settings.recordRenameDlg);
  page->EnableBox()->SetValue(true);
  wxCommandEvent tick(wxEVT_CHECKBOX, kIdQuickRecordEnable);
  tick.SetEventObject(page->EnableBox());
  // The tick has to reach the page as an event, since that is what opens the rename box. SetValue
  // alone changes only the mark.
  page->EnableBox()->GetEventHandler()->ProcessEvent(tick);
  EXPECT_TRUE(page->RenameBox()->IsEnabled());
  EXPECT_TRUE(sheet->ApplyPages());
  EXPECT_EQ(store_.profile.GetInt("Record", "QuickRecord", -7), 1);
  EXPECT_TRUE(context_.settings.quickRecord);
  sheet.reset();
}

// Quick Save: the folder, name, types and rename switch go to the profile and the naming in
// memory, and the next quick-save name is made from them.
TEST_F(Sheet, QuickSavePageStoresTheNamingTheNextQuickSaveUses) {
  auto sheet = Open(false, 0);
  auto* page = dynamic_cast<CQuickSavePage*>(sheet->PageAt(0));
  ASSERT_TRUE(page);
  EXPECT_TRUE(wxString(kQuickSaveTip).StartsWith("1. The above settings will be applied to \"Quick Save\""));
  autocapture::NamingPanel* naming = page->Naming();
  EXPECT_FALSE(naming->SequenceBox()->IsShown());
  // The translated template names 1059 for the batch save; here it stays the rename box.
  EXPECT_EQ(page->RenameBox()->GetLabel(), "Show the rename dialog");
  const std::filesystem::path folder = reports_.path() / "quick";
  naming->FolderEdit()->SetValue(wxString::FromUTF8(folder.string()));
  naming->NameFormat()->SetSelection(6);
  // The position of jpg depends on the formats on offer, so it is looked up by its label. The
  // space after the extension keeps a longer extension that begins the same way from matching.
  int jpg = -1;
  for (unsigned i = 0; i < naming->FileType()->GetCount(); ++i)
    if (naming->FileType()->GetString(i).StartsWith("jpg ")) jpg = static_cast<int>(i);
  // Without a match the index would stay -1, and selecting that would clear the choice, so the
  // test stops here.
  ASSERT_GE(jpg, 0) << naming->FileType()->GetCount();
  naming->FileType()->SetSelection(jpg);
  wxCommandEvent change(wxEVT_CHOICE, autocapture::kIdNamingType);
  change.SetEventObject(naming->FileType());
  naming->FileType()->GetEventHandler()->ProcessEvent(change);
  // The page learns of the change through the event just sent, not through SetSelection.
  EXPECT_TRUE(page->IsModified());
  page->RawType()->SetSelection(1);  // "raw (RAW)"
  page->RenameBox()->SetValue(true);

  // A prefix no file name can hold keeps the sheet open and stores nothing.
  naming->Prefix()->ChangeValue("a|b");
  wxString text;
  bool applied = true;
  EXPECT_EQ(Boxes([&] { applied = sheet->ApplyPages(); }, &text), 1);
  EXPECT_FALSE(applied);
  EXPECT_EQ(text, PrefText("ids_filenr"));
  // "none" is the default for a missing key, so getting it back shows that the refused prefix kept
  // the folder from being stored too.
  EXPECT_EQ(store_.profile.GetString("QuickSave", "Path", "none"), "none");
  EXPECT_FALSE(context_.settings.quickSaveRenameDlg);

  naming->Prefix()->ChangeValue(" cell- ");
  EXPECT_EQ(Boxes([&] { applied = sheet->ApplyPages(); }), 0);
  EXPECT_TRUE(applied);
  EXPECT_EQ(store_.profile.GetString("QuickSave", "Path", ""), wxString::FromUTF8(folder.string()));
  EXPECT_EQ(store_.profile.GetInt("QuickSave", "ShowRenameDlg", -7), 1);
  // The subfolder choice is stored under "Auto", not under "QuickSave" like the folder and the
  // rename switch.
  EXPECT_EQ(store_.profile.GetInt("Auto", "Subdir", -7), 0);
  EXPECT_TRUE(context_.settings.quickSaveRenameDlg);
  // The spaces around the prefix are dropped but the hyphen stays, and that gives the file name
  // checked at the end of this test.
  EXPECT_EQ(context_.settings.naming.prefix, "cell-");
  EXPECT_EQ(context_.settings.naming.fileNameFormat, 6);
  EXPECT_EQ(context_.settings.imageExtension, "jpg");
  EXPECT_EQ(context_.settings.rawExtension, "raw");
  // The test never creates this folder, so it must have been made when the page was applied.
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  // The quick save's path as the save services make it: the chosen folder and name.
  settings::NamingEnvironment env;
  // The environment holds plain pointers into the fixture, so the namer may only be used while
  // context_ is alive.
  env.settings = &context_.settings;
  env.profile = context_.profile.get();
  env.formats = &context_.imageFiles.formats;
  env.applicationName = context_.names.application;
  settings::AutoSaveNamer namer(env);
  settings::AutoSaveRequest request;
  // The folder is read back from the profile and not taken from the local variable, so the stored
  // path itself is put to the test.
  request.folder = settings::GetSectionFolder(*context_.profile, "QuickSave", true, "Lumavist", {}).path;
  std::array<std::uint8_t, 64> options{};
  const auto path = namer.MakeAutoSavePath(request, options);
  ASSERT_TRUE(path.has_value());
  // The name is put together from what the page stored: the trimmed prefix "cell-", the counter
  // 0001 in an empty folder, and the extension jpg.
  EXPECT_EQ(std::filesystem::path(path->path.utf8_string()), folder / "cell-0001.jpg");
  sheet.reset();
}

// Capture: the DPI must be a number; the rest are switches stored as they are, the marker
// and watermark switch in the engine's store.
TEST_F(Sheet, CapturePageStoresWhatCapturesCarry) {
  // The marker switch lives in this store and not in the profile. It is opened before the sheet so
  // that the page can show and save the switch.
  ASSERT_EQ(S_OK, context_.capture.markers.Open("Varnoth", "Lumavist"));
  auto sheet = Open(false, 5);
  auto* page = dynamic_cast<CCapturePage*>(sheet->PageAt(5));
  ASSERT_TRUE(page);
  // The defaults.
  EXPECT_EQ(page->Measurement()->GetSelection(), 1);
  EXPECT_EQ(page->DpiEdit()->GetValue(), "0");
  EXPECT_FALSE(page->GridBox()->GetValue());
  EXPECT_TRUE(page->FocusNewBox()->GetValue());
  EXPECT_TRUE(page->MonoBox()->GetValue());
  EXPECT_TRUE(page->Rgb48Box()->GetValue());
  EXPECT_FALSE(page->MarkerBox()->GetValue());
  EXPECT_EQ(page->FocusNewBox()->GetLabel(), PrefText("ids_fnew"));

  page->Measurement()->SetSelection(0);
  page->GridBox()->SetValue(true);
  page->FocusNewBox()->SetValue(false);
  page->MonoBox()->SetValue(false);
  page->Rgb48Box()->SetValue(false);
  page->MarkerBox()->SetValue(true);
  // 2147483648 is one more than a signed 32-bit integer can hold. This page reports it as an
  // invalid number, while the batch page calls digits that overflow out of range.
  for (const char* bad : {"", "3x", "-1", "2147483648"}) {
    page->DpiEdit()->ChangeValue(bad);
    wxString text;
    bool applied = true;
    EXPECT_EQ(Boxes([&] { applied = sheet->ApplyPages(); }, &text), 1) << bad;
    EXPECT_FALSE(applied);
    EXPECT_EQ(text, PrefText("ids_integerinvalid"));
    // The grid box was changed above and is valid by itself. Its missing key shows that the DPI is
    // checked before any switch is written.
    EXPECT_EQ(store_.profile.GetInt("Settings", "CaptureWithGrid", -7), -7) << "nothing stored";
    EXPECT_FALSE(context_.capture.markers.CaptureAfter());
  }
  page->DpiEdit()->ChangeValue("300");
  EXPECT_TRUE(sheet->ApplyPages());
  EXPECT_EQ(store_.profile.GetInt("Settings", "CaptureDPI", -7), 300);
  EXPECT_EQ(store_.profile.GetInt("Settings", "CaptureWithMeasurement", -7), 0);
  EXPECT_EQ(store_.profile.GetInt("Settings", "CaptureWithGrid", -7), 1);
  EXPECT_EQ(store_.profile.GetInt("Settings", "FousNew", -7), 0);
  EXPECT_EQ(store_.profile.GetInt("Settings", "CaptureMono", -7), 0);
  EXPECT_EQ(store_.profile.GetInt("Settings", "CaptureRGB48", -7), 0);
  EXPECT_TRUE(context_.capture.markers.CaptureAfter());
  sheet.reset();
  // A new sheet shows what was stored.
  sheet = Open(false, 5);
  page = dynamic_cast<CCapturePage*>(sheet->PageAt(5));
  ASSERT_TRUE(page);
  // The values stand for measurement 0, 300 DPI, the grid on, focus, mono and RGB48 off, and the
  // marker on. The marker comes from the engine's store, which is why the loader is given both
  // sources.
  EXPECT_EQ(LoadCaptureOptions(store_.profile, &context_.capture.markers),
            (CaptureOptions{0, 300, true, false, false, false, true}));
  EXPECT_EQ(page->DpiEdit()->GetValue(), "300");
  EXPECT_TRUE(page->MarkerBox()->GetValue());
  // The page works with the marker store, so the sheet is destroyed before the store is closed.
  sheet.reset();
  context_.capture.markers.Close();
}

// Auto Capture: the interval unless every frame is taken, the count with its switch; a
// count switched off keeps the stored count.
TEST_F(Sheet, AutoCapturePageChecksIntervalAndCount) {
  auto sheet = Open(true, 2);
  auto* page = dynamic_cast<CAutoastroPage*>(sheet->PageAt(2));
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->TimeSlot()->GetValue());
  EXPECT_EQ(page->IntervalEdit()->GetValue(), "6");
  EXPECT_EQ(page->CountEdit()->GetValue(), "100");
  page->Naming()->FolderEdit()->SetValue(wxString::FromUTF8((reports_.path() / "auto").string()));
  struct Case {
    bool everyFrame;
    const char* interval;
    bool countOn;
    const char* count;
    const char* key;  // null: accepted
  };
  // The interval must lie in 1 to 86400, and a count that is switched on must be at least 1. The
  // first three rows keep the count valid and the last two keep the interval valid, so each
  // message has a single cause.
  const Case cases[] = {
      {false, "86401", true, "5", "ids_outofrange"}, {false, "0", true, "5", "ids_outofrange"},
      {false, "x", true, "5", "ids_integerinvalid"}, {false, "10", true, "0", "ids_outofrange"},
      {false, "10", true, "", "ids_integerinvalid"},
  };
  for (const Case& c : cases) {
    (c.everyFrame ? page->EveryFrame() : page->TimeSlot())->SetValue(true);
    page->IntervalEdit()->ChangeValue(c.interval);
    page->CountBox()->SetValue(c.countOn);
    page->CountEdit()->ChangeValue(c.count);
    wxString text;
    bool applied = true;
    EXPECT_EQ(Boxes([&] { applied = sheet->ApplyPages(); }, &text), 1) << c.interval << " " << c.count;
    EXPECT_FALSE(applied);
    EXPECT_EQ(text, PrefText(c.key)) << c.interval << " " << c.count;
    // The choice between all frames and a time slot is never at fault, so its missing key shows
    // that nothing was stored before the checks were done.
    EXPECT_EQ(store_.profile.GetInt("Autoastro", "AutoastroAll", -7), -7) << "nothing stored";
  }
  // Every frame: the interval is not read; the count switch off keeps the old count.
  page->EveryFrame()->SetValue(true);
  wxCommandEvent radio(wxEVT_RADIOBUTTON, kIdAutoEveryFrame);
  radio.SetEventObject(page->EveryFrame());
  page->EveryFrame()->GetEventHandler()->ProcessEvent(radio);
  EXPECT_FALSE(page->IntervalEdit()->IsEnabled());
  // Both edits now hold values that would be refused if they were read. Apply can only succeed by
  // skipping the interval in this mode and the count while its switch is off.
  page->IntervalEdit()->ChangeValue("86401");
  page->CountBox()->SetValue(false);
  page->CountEdit()->ChangeValue("abc");
  page->Naming()->Subfolder()->SetSelection(1);  // the target
  EXPECT_TRUE(sheet->ApplyPages());
  EXPECT_EQ(store_.profile.GetInt("Autoastro", "AutoastroAll", -7), 1);
  EXPECT_EQ(store_.profile.GetInt("Autoastro", "bAutoastroTimes", -7), 0);
  // Neither number was ever stored and neither may be written now, so both keys are still missing.
  EXPECT_EQ(store_.profile.GetInt("Autoastro", "AutoastroTimes", -7), -7);
  EXPECT_EQ(store_.profile.GetInt("Autoastro", "AutoastroInteval", -7), -7);
  EXPECT_EQ(store_.profile.GetInt("Autoastro", "Subdir", -7), 1);
  EXPECT_EQ(store_.profile.GetString("Autoastro", "Path", ""),
            wxString::FromUTF8((reports_.path() / "auto").string()));
  EXPECT_TRUE(context_.settings.autoastro.all);
  EXPECT_FALSE(context_.settings.autoastro.timesOn);
  // The count in memory keeps its default of 100, the value the page showed when it opened.
  EXPECT_EQ(context_.settings.autoastro.times, 100u);
  EXPECT_EQ(context_.settings.autoastro.subdir, 1u);
  // A time slot and a count: both stored.
  page->TimeSlot()->SetValue(true);
  // 86400 is the largest interval the page takes, next to the 86401 refused above.
  page->IntervalEdit()->ChangeValue("86400");
  page->CountBox()->SetValue(true);
  page->CountEdit()->ChangeValue("99999");
  EXPECT_TRUE(sheet->ApplyPages());
  EXPECT_EQ(store_.profile.GetInt("Autoastro", "AutoastroInteval", -7), 86400);
  EXPECT_EQ(store_.profile.GetInt("Autoastro", "AutoastroTimes", -7), 99999);
  EXPECT_EQ(context_.settings.autoastro.interval, 86400u);
  EXPECT_EQ(context_.settings.autoastro.times, 99999u);
  sheet.reset();
}

// The width list's items against the stored pen width.
TEST(GridPageRules, WidthItems) {
  // Widths 0 and 1 share the first item, and that item maps back to 0. A stored 1 therefore does
  // not survive a round trip, while 2 and 3 do.
  const struct {
    std::int32_t pixel;
    int item;
  } kRows[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}};
  for (const auto& r : kRows) EXPECT_EQ(GridWidthItem(r.pixel), r.item) << r.pixel;
  EXPECT_EQ(GridPixelOfItem(0), 0);
  EXPECT_EQ(GridPixelOfItem(1), 2);
  EXPECT_EQ(GridPixelOfItem(2), 3);
}

// The grids page: it shows the stored values; Apply writes the style, the width and the
// colour (the reticule colour in the astronomy edition only) and the windows draw with
// them; "Preset Management..." opens the manager on the program's presets.
TEST_F(Sheet, GridPageAppliesAndOpensThePresetManager) {
  for (const bool astronomy : {false, true}) {
    SCOPED_TRACE(astronomy ? "astronomy" : "microscope");
    // Both editions run on the same store, so the section is cleared to keep the values applied in
    // the first round out of the second.
    store_.profile.DeleteSection("Ruler");
    store_.profile.WriteInt("Ruler", "GridStyle", 2);
    store_.profile.WriteInt("Ruler", "GridPixel", 3);
    store_.profile.WriteInt("Ruler", "clrGrid", 0x00FF00);
    auto sheet = Open(astronomy, StartPage(SheetCaller::SettingsCommand, astronomy));
    auto* page = dynamic_cast<CGridPage*>(sheet->PageAt(static_cast<std::size_t>(sheet->CurrentPage())));
    ASSERT_TRUE(page);
    auto* style = dynamic_cast<wxChoice*>(page->FindWindow(kIdGridStyle));
    auto* width = dynamic_cast<wxChoice*>(page->FindWindow(kIdGridWidth));
    ASSERT_TRUE(style && width);
    EXPECT_EQ(style->GetCount(), 4u);
    EXPECT_EQ(style->GetString(3), PrefText("ids_linestyledashdot"));
    EXPECT_EQ(style->GetSelection(), 2);
    EXPECT_EQ(width->GetSelection(), 2);
    auto* colour = dynamic_cast<ui::CColorButton*>(page->FindWindow(kIdGridColour));
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->GetColor(), wxColour(0, 255, 0));
    // The reticule controls exist only in the astronomy edition. FindWindow gives null for them in
    // the other one, so they may not be touched there.
    EXPECT_EQ(page->FindWindow(kIdReticuleColour) != nullptr, astronomy);
    EXPECT_EQ(page->FindWindow(kIdReticuleGroup) != nullptr, astronomy);
    EXPECT_FALSE(page->IsModified());

    style->SetSelection(3);
    wxCommandEvent pick(wxEVT_CHOICE, kIdGridStyle);
    pick.SetEventObject(style);
    style->GetEventHandler()->ProcessEvent(pick);
    // No event is sent for the width, yet it is stored as 0 below, because Apply reads the control
    // itself. The modified flag comes from the style event.
    width->SetSelection(0);
    EXPECT_TRUE(page->IsModified());
    colour->SetColor(wxColour(1, 2, 3));
    if (astronomy) dynamic_cast<ui::CColorButton*>(page->FindWindow(kIdReticuleColour))->SetColor(wxColour(4, 5, 6));
    EXPECT_TRUE(sheet->ApplyPages());
    EXPECT_EQ(store_.profile.GetInt("Ruler", "GridStyle", -1), 3);
    EXPECT_EQ(store_.profile.GetInt("Ruler", "GridPixel", -1), 0);
    // A COLORREF keeps red in the lowest byte, so red 1, green 2 and blue 3 become 0x030201. The
    // green used at the start reads the same in either order and could not show a swap.
    EXPECT_EQ(store_.profile.GetUInt("Ruler", "clrGrid", 0), 0x030201u) << "COLORREF order";
    // 7 is the default for a missing key, so the microscope edition must not write a reticule
    // colour at all.
    EXPECT_EQ(store_.profile.GetUInt("Ruler", "clrReticule", 7), astronomy ? 0x060504u : 7u);
    EXPECT_EQ(context_.settings.gridStyle, 3);
    EXPECT_EQ(context_.settings.gridPixel, 0);
    EXPECT_EQ(context_.settings.gridColour, 0x030201u);

    // The manager opens on the program's presets; Cancel leaves them.
    context_.view.gridPresets.Replace({{L"Cells", {}}});
    int shown = 0;
    long rows = -1;
    // The button handler does not return until the manager closes. The timer keeps firing inside
    // the manager's own event loop, so it is the one that can look at the dialog and end it.
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      for (wxWindow* top : wxTopLevelWindows)
        if (auto* d = dynamic_cast<view::GridPresetDialog*>(top); d && d->IsModal()) {
          ++shown;
          rows = d->List()->GetItemCount();
          d->EndModal(wxID_CANCEL);
          return;
        }
    });
    timer.Start(20);
    wxCommandEvent manage(wxEVT_BUTTON, kIdPresetManagement);
    manage.SetEventObject(page->FindWindow(kIdPresetManagement));
    page->FindWindow(kIdPresetManagement)->GetEventHandler()->ProcessEvent(manage);
    timer.Stop();
    EXPECT_EQ(shown, 1);
    // One row for the single preset put in above, which shows that the manager works on the
    // program's presets and not on a list of its own.
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(context_.view.gridPresets.Size(), 1u);
    sheet.reset();
  }
  store_.profile.DeleteSection("Ruler");
}

TEST_F(Sheet, MiscPageKeepsTheSheetOnARefusedCount) {
  auto sheet = Open(false, 7);
  auto* misc = dynamic_cast<CMiscPage*>(sheet->PageAt(7));
  // An empty count is refused. The page is the last of the microscope edition, index 7.
  misc->SetState(misc->Options().NodeOf(Opt::FrontEnd), {0, ""});
  wxString text;
  bool moved = true;
  // Leaving a page checks it first, so a refused value has to stop the move as well as an Apply.
  EXPECT_EQ(Boxes([&] { moved = sheet->GoToPage(0); }, &text), 1);
  EXPECT_FALSE(moved);
  EXPECT_EQ(sheet->CurrentPage(), 7);
  // The message names both limits, 2 and 1024, and the 16 typed next lies between them.
  EXPECT_TRUE(text.Contains("2") && text.Contains("1024")) << text;
  misc->SetState(misc->Options().NodeOf(Opt::FrontEnd), {0, "16"});
  EXPECT_EQ(Boxes([&] { moved = sheet->GoToPage(0); }), 0);
  EXPECT_TRUE(moved);
  EXPECT_EQ(store_.profile.GetInt("Settings", "FrontEnd", 0), 16) << "written on leaving the page";
  sheet.reset();
}

TEST_F(Sheet, ReportTemplateMissingOrUnreadable) {
  std::ofstream(reports_ / "Lumavist.docx") << "doc";
  std::ofstream(reports_ / "sheet.xlsx") << "xls";
  auto sheet = Open(false, 3);
  auto* page = dynamic_cast<CReportPage*>(sheet->PageAt(3));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->List()->GetCount(), 2U);
  // No template has been stored yet, so the one named after the application is selected.
  EXPECT_EQ(page->SelectedPath(), wxString::FromUTF8((reports_ / "Lumavist.docx").string()));
  EXPECT_TRUE(page->Button(kIdReportDelete)->IsEnabled());

  wxString text;
  // The file goes away behind the page's back. The list still shows it, so OnEdit has to look at
  // the file itself before starting anything.
  std::filesystem::remove(reports_ / "Lumavist.docx");
  EXPECT_EQ(Boxes([&] { page->OnEdit(); }, &text), 1);
  EXPECT_TRUE(text.Contains("The system cannot find the file specified.")) << text;

  std::filesystem::create_directory(reports_ / "Lumavist.docx");  // cannot be read as a file
  EXPECT_EQ(Boxes([&] { page->OnEdit(); }, &text), 1);
  EXPECT_TRUE(text.Contains("Access is denied.")) << text;

  std::filesystem::remove(reports_ / "Lumavist.docx");
  std::ofstream(reports_ / "Lumavist.docx") << "doc";
  // The file can be read again, so the launcher is reached and returns false, which gives the
  // message about the missing program.
  EXPECT_EQ(Boxes([&] { page->OnEdit(); }, &text), 1);
  EXPECT_EQ(text, PrefText("ids_noword"));
  // A single launch for three edits shows that the first two stopped at the file check.
  EXPECT_EQ(launcher_.launched, 1);
  sheet.reset();
}

// Answers the report page's questions without a window. An empty name stands for a cancelled clone
// dialog, and the counter lets a test see that a question was really asked.
struct Answers final : ReportPageUi {
  std::optional<wxString> name;
  bool yes = true;
  int asked = 0;
  bool AskYesNo(wxWindow*, const wxString&) override {
    ++asked;
    return yes;
  }
  std::optional<wxString> AskCloneName(wxWindow*, bool, const std::filesystem::path&) override { return name; }
};

TEST_F(Sheet, ReportCloneDeleteAndApply) {
  std::ofstream(reports_ / "b.xlsx") << "xls";
  Answers answers;
  context_.edition.switches.ascom = false;
  context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\Lumavist\\Lumavist");
  context_.names.application = "Lumavist";
  // Open has no way to pass a reportUi, so the setup is filled in by hand here. The sheet is never
  // shown, as the page's methods are called directly.
  PreferencesSetup setup;
  setup.context = &context_;
  setup.startPage = 3;
  setup.launcher = &launcher_;
  setup.reportUi = &answers;
  setup.reportFolder = reports_.path();
  CPreferencesSheet sheet(nullptr, setup);
  auto* page = dynamic_cast<CReportPage*>(sheet.PageAt(3));
  ASSERT_EQ(page->List()->GetCount(), 1U);
  EXPECT_FALSE(page->Button(kIdReportDelete)->IsEnabled()) << "one template left";
  EXPECT_TRUE(page->Button(kIdReportClone)->IsEnabled());

  // The clone takes the kind of the selected template, here a workbook, so "copy." loses its dot
  // and becomes copy.xlsx.
  answers.name = "copy.";
  page->OnClone();
  EXPECT_TRUE(std::filesystem::exists(reports_ / "copy.xlsx"));
  EXPECT_EQ(page->List()->GetCount(), 2U);
  EXPECT_EQ(launcher_.launched, 1) << "the clone opens for editing";
  EXPECT_TRUE(page->Button(kIdReportDelete)->IsEnabled());
  EXPECT_TRUE(page->SelectedPath().EndsWith("b.xlsx")) << "the selection stays";

  page->OnDelete();
  EXPECT_EQ(answers.asked, 1);
  EXPECT_FALSE(std::filesystem::exists(reports_ / "b.xlsx"));
  EXPECT_EQ(page->List()->GetCount(), 1U);
  // Deleting is open only while more than one template is left, so the list cannot be emptied from
  // the page.
  EXPECT_FALSE(page->Button(kIdReportDelete)->IsEnabled());
  EXPECT_TRUE(sheet.ApplyPages());
  // Only the file name is stored, without its folder. It is copy.xlsx because the selection moved
  // to the remaining template after the delete.
  EXPECT_EQ(store_.profile.GetString("Settings", "Report"), "copy.xlsx");
}

TEST_F(Sheet, ResetCopiesTheProgramsTemplates) {
  std::ofstream(reports_ / "mine.docx") << "doc";
  Answers answers;
  context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\Lumavist\\Lumavist");
  context_.names.application = "Lumavist";
  PreferencesSetup setup;
  setup.context = &context_;
  setup.startPage = 3;
  setup.launcher = &launcher_;
  setup.reportUi = &answers;
  setup.reportFolder = reports_.path();
  // The program's own templates are found from the place of the executable, so this has to point
  // to the built program and not to the fixed path Open passes.
  setup.executable = std::filesystem::path(PROGRAM_BIN_DIR) / "lumavist";
  CPreferencesSheet sheet(nullptr, setup);
  auto* page = dynamic_cast<CReportPage*>(sheet.PageAt(3));
  ASSERT_EQ(page->List()->GetCount(), 1U);
  page->OnReset();
  EXPECT_EQ(answers.asked, 1);
  ASSERT_EQ(page->List()->GetCount(), 2U);
  EXPECT_EQ(page->List()->GetString(0), wxString::FromUTF8((reports_ / "Lumavist.docx").string()));
  EXPECT_EQ(page->List()->GetString(1), wxString::FromUTF8((reports_ / "Lumavist.xlsx").string()));
  // Reset replaces the whole set. The user's own template is removed along with the rest, which is
  // why the page asks first.
  EXPECT_FALSE(std::filesystem::exists(reports_ / "mine.docx"));
  EXPECT_TRUE(page->SelectedPath().EndsWith("Lumavist.docx")) << "the application's template";
}

// The page's questions answered by the test, in turn.
struct TargetAnswers {
  std::deque<wxString> names;
  std::optional<std::filesystem::path> import, exportTo;
  TargetPageUi Ui() {
    // The functions keep a pointer to this object and read its members when they are called. A
    // test can therefore change an answer after opening the sheet, but the object has to stay
    // where it is for as long as the sheet lives.
    TargetPageUi ui;
    ui.askName = [this](wxWindow*) -> std::optional<wxString> {
      // An empty queue acts like a cancelled question, so a test has to supply one name for each
      // target it wants to add.
      if (names.empty()) return std::nullopt;
      wxString n = names.front();
      names.pop_front();
      return n;
    };
    ui.askImport = [this](wxWindow*) { return import; };
    ui.askExport = [this](wxWindow*) { return exportTo; };
    return ui;
  }
};

// Records the notices that the pages send to the rest of the program, so a test can tell one
// notice from none or two.
struct TargetEffects final : MiscEffects {
  int refills = 0;
  std::vector<std::uint32_t> markers;
  void TargetListChanged() override { ++refills; }
  void MarkersChanged(std::uint32_t which) override { markers.push_back(which); }
};

std::vector<wxString> Names(const std::filesystem::path& file) {
  std::vector<wxString> names;
  EXPECT_TRUE(capture::ReadTargetList(file, names)) << file;
  return names;
}

// Replacing a file as a whole gives it a new inode, so an unchanged number shows that the file was
// not replaced. A file that cannot be examined gives 0.
ino_t Inode(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The Target page edits a working copy: a name already there is refused with its message,
// Up on the first and Down on the last row do nothing, Remove and the moves keep the rows
// numbered. Apply makes the copy the program's list, replaces the user's .tgt file as a
// whole and refills the box once; an unchanged Apply writes and refills nothing. A damaged
// import is refused with a message, a good one replaces the copy; an export reads back.
TEST_F(Sheet, TargetPageEditsTheListAndApplyWritesTheFile) {
  testsupport::TempDir data{"target-data"};
  // Sends the user's data folder to the temporary one, so the list is written there and not into
  // the home of whoever runs the test.
  testsupport::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  context_.names.company = "Varnoth";
  context_.startup.targets = shell::DefaultAstronomyTargets();
  TargetAnswers answers;
  TargetPageUi ui = answers.Ui();
  TargetEffects effects;
  // Both pointers have to be set before Open, which copies them into the setup. They refer to
  // locals, so the sheet is destroyed before this test ends.
  targetUi_ = &ui;
  effects_ = &effects;
  auto sheet = Open(true, 4);
  auto* page = dynamic_cast<CTargetPage*>(sheet->PageAt(4));
  ASSERT_TRUE(page);
  wxListView* list = page->List();
  // Returns the names and also checks, each time it is called, that the first column still counts
  // from 1 without gaps.
  const auto rows = [list] {
    std::vector<wxString> r;
    for (long i = 0; i < list->GetItemCount(); ++i) {
      EXPECT_EQ(list->GetItemText(i, 0), wxString::Format("%ld", i + 1));
      r.push_back(list->GetItemText(i, 1));
    }
    return r;
  };
  ASSERT_EQ(rows(), context_.startup.targets);
  EXPECT_FALSE(sheet->FindWindow(kIdTargetRemove)->IsEnabled());

  // Two questions are answered in turn: Mars is already listed and gets refused, and M31 is new
  // and goes to the end of the ten.
  answers.names = {"Mars", "M31"};
  wxString text;
  EXPECT_EQ(Boxes([&] { page->OnAdd(); }, &text), 1);
  EXPECT_EQ(text, "The target \"Mars\" is already in the list.");
  EXPECT_EQ(list->GetItemCount(), 10);
  page->OnAdd();
  EXPECT_EQ(rows().back(), "M31");
  EXPECT_EQ(rows().size(), 11U);

  list->Select(0);
  EXPECT_TRUE(sheet->FindWindow(kIdTargetUp)->IsEnabled());
  page->OnMove(true);
  EXPECT_EQ(rows()[0], "Sun") << "Up on the first row";
  // Selecting a row does not clear the others, so the old one is cleared by hand. Otherwise the
  // move would see two selected rows.
  list->Select(0, false);
  list->Select(10);
  page->OnMove(false);
  EXPECT_EQ(rows()[10], "M31") << "Down on the last row";
  list->Select(10, false);
  list->Select(1);
  page->OnMove(true);
  EXPECT_EQ(rows()[0], "Moon");
  // The selection travels with the moved row, so pressing Up again would go on moving the same
  // target.
  EXPECT_EQ(list->GetFirstSelected(), 0);
  list->Select(1);
  list->Select(0, false);
  page->OnRemove();  // the Sun goes
  const std::vector<wxString> edited = rows();
  ASSERT_EQ(edited.size(), 10U);
  EXPECT_EQ(edited[0], "Moon");
  EXPECT_EQ(edited[1], "Mercury");
  EXPECT_EQ(context_.startup.targets.size(), 10U);
  // The program's list and the copy both have ten entries now, so the size cannot tell them apart.
  // The first name can.
  EXPECT_EQ(context_.startup.targets[0], "Sun") << "nothing applied yet";

  const std::filesystem::path file = data.path() / "Varnoth" / "Lumavist" / "lumavist.tgt";
  EXPECT_TRUE(sheet->ApplyPages());
  EXPECT_EQ(context_.startup.targets, edited);
  EXPECT_EQ(Names(file), edited);
  EXPECT_EQ(effects.refills, 1);
  const ino_t written = Inode(file);
  EXPECT_TRUE(sheet->ApplyPages());
  EXPECT_EQ(effects.refills, 1) << "an unchanged list refills nothing";
  EXPECT_EQ(Inode(file), written) << "and writes nothing";

  // Import: a damaged file keeps the copy, a good one replaces it.
  const std::filesystem::path good = data.path() / "good.tgt", bad = data.path() / "bad.tgt";
  ASSERT_EQ(capture::WriteTargetList(good, {"M42", "NGC 7000"}), 0);
  std::vector<std::uint8_t> bytes = capture::TargetListBytes({u"M42"});
  // Flipping one bit of the last byte leaves the length as it was, so the reader has to notice the
  // damage from the contents.
  bytes.back() ^= 1;
  std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  answers.import = bad;
  EXPECT_EQ(Boxes([&] { page->OnImport(); }, &text), 1);
  EXPECT_TRUE(text.Contains("bad.tgt is not a target list")) << text.utf8_string();
  // The copy is compared after the refusal, because an import that failed halfway must not leave
  // part of the list behind.
  EXPECT_EQ(page->Working(), edited);
  answers.import = good;
  page->OnImport();
  EXPECT_EQ(rows(), (std::vector<wxString>{"M42", "NGC 7000"}));
  answers.exportTo = data.path() / "out.tgt";
  page->OnExport();
  EXPECT_EQ(Names(data.path() / "out.tgt"), (std::vector<wxString>{"M42", "NGC 7000"}));

  // A path that cannot be replaced (a folder with a file in it stands there): said so, and
  // the program's list changes all the same.
  std::filesystem::remove(file);
  // A file cannot be put in place of a folder that is not empty, so this makes the write fail
  // without relying on access rights.
  std::filesystem::create_directories(file / "keep");
  // ApplyPages still returns true. The failed write is reported in one box but does not hold the
  // sheet open.
  EXPECT_EQ(Boxes([&] { EXPECT_TRUE(sheet->ApplyPages()); }, &text), 1);
  EXPECT_TRUE(text.Contains("could not be written to")) << text.utf8_string();
  EXPECT_EQ(context_.startup.targets, (std::vector<wxString>{"M42", "NGC 7000"}));
  EXPECT_TRUE(std::filesystem::is_directory(file / "keep"));
  sheet.reset();
}

// The astronomy edition's Video page edits the overlay texts in the engine's store (never
// the scale) and tells the live window.
TEST_F(Sheet, VideoPageStoresTheTextOverlay) {
  ASSERT_EQ(S_OK, context_.capture.markers.Open("Varnoth", "Lumavist"));
  TargetEffects effects;
  effects_ = &effects;
  auto sheet = Open(true, 6);
  auto* page = dynamic_cast<capture::CMarkerTxtPage*>(sheet->PageAt(6));
  ASSERT_TRUE(page);
  // The scale has no control in this edition, so callers have to expect null here.
  EXPECT_EQ(page->ScaleBox(), nullptr);
  page->Position()->SetSelection(2);
  page->DateType()->SetSelection(3);
  EXPECT_TRUE(sheet->ApplyPages());
  MarkerText text{};
  ASSERT_EQ(S_OK, context_.capture.markers.GetText(&text));
  // The stored codes are not the list positions. Item 2 of the position list is stored as 3, and
  // item 3 of the date list as 1.
  EXPECT_EQ(text.position, 3);
  EXPECT_EQ(text.dateType, 1);
  EXPECT_EQ(text.scaleShown, 0);
  // One Apply sends one notice, and it names only the text, although two of its settings changed.
  EXPECT_EQ(effects.markers, (std::vector<std::uint32_t>{capture::kMarkerChangedText}));
  // The sheet goes first because its page uses the marker store that is closed next.
  sheet.reset();
  context_.capture.markers.Close();
}

}  // namespace
}  // namespace lumavist::preferences
