// The sheet's page order and layout, the batch-record checks and the report-template rules.
#include <fstream>

#include <gtest/gtest.h>

#include "pref_test_support.h"
#include "preferences/batch_record.h"
#include "preferences/report_templates.h"
#include "preferences/sheet_layout.h"
#include "testsupport/temp_dir.h"

namespace lumavist::preferences {
namespace {

// The tests here check the rules behind the preferences sheet without opening a window. They cover
// the page order of the two editions, the page each caller starts on, the width and growth of the
// navigation list, the limits of the batch values and the naming and choice of report templates.
// Most tests run a table of cases through one free function and compare the result. The batch test
// on stored values and the template tests also need real storage, so they set up a profile store
// or a temporary folder first.
TEST(SheetLayout, PagesAndStartPagesOfEachEdition) {
  const auto astro = SheetPages(true);
  const auto micro = SheetPages(false);
  const std::vector<PageKind> astroOrder(astro.begin(), astro.end());
  const std::vector<PageKind> microOrder(micro.begin(), micro.end());
  EXPECT_EQ(astroOrder, (std::vector<PageKind>{PageKind::Record, PageKind::BatchRecord, PageKind::Autoastro,
                                               PageKind::FileFormat, PageKind::Target, PageKind::Grid,
                                               PageKind::MarkerText, PageKind::Metadata, PageKind::Misc}));
  EXPECT_EQ(microOrder, (std::vector<PageKind>{PageKind::QuickSave, PageKind::QuickRecord, PageKind::FileFormat,
                                               PageKind::Report, PageKind::Grid, PageKind::Capture,
                                               PageKind::Metadata, PageKind::Misc}));
  struct Case {
    SheetCaller caller;
    bool astronomy;
    int page;
  };
  // Each page number is an index into the orders checked above. SettingsCommand in the astronomy
  // edition gives 5, which is Grid in that list, and 4 is Grid in the other. A page added or moved
  // before these shifts the numbers, so both tables have to change together.
  for (const Case c : {Case{SheetCaller::PreferencesCommand, true, 0}, Case{SheetCaller::PreferencesCommand, false, 0},
                       Case{SheetCaller::SettingsCommand, true, 5}, Case{SheetCaller::SettingsCommand, false, 4},
                       Case{SheetCaller::CameraPaneSettings, true, 8}, Case{SheetCaller::CameraPaneSettings, false, 7}}) {
    EXPECT_EQ(StartPage(c.caller, c.astronomy), c.page);
  }
  EXPECT_EQ(PageTitleKey(PageKind::Report), "ids_report");
  EXPECT_EQ(PageTitleKey(PageKind::Metadata), "ids_meta");
}

TEST(SheetLayout, NavigationWidthAndGrowth) {
  // The width is the widest text, but at least 64, plus 8 scaled by dpi / 96, plus a fixed 20. At
  // 120 dpi the 8 becomes 10 and at 144 it becomes 12, while the 20 stays.
  EXPECT_EQ(NavigationWidth({10, 30}, 96), 64 + 8 + 20) << "at least 64";
  EXPECT_EQ(NavigationWidth({10, 90}, 96), 90 + 8 + 20);
  EXPECT_EQ(NavigationWidth({90}, 144), 90 + 12 + 20);
  EXPECT_EQ(NavigationWidth({90}, 120), 90 + 10 + 20);
  // The results fit a row of text height plus 12. Nine rows of 13 need 9 * 25 = 225, so neither
  // 300 nor 225 has to grow, and spare height gives 0, not a negative number. Nine rows of 20 need
  // 288, which is 63 more than 225.
  EXPECT_EQ(NavigationGrowth(9, 13, 300), 0);
  EXPECT_EQ(NavigationGrowth(9, 13, 225), 0);
  EXPECT_EQ(NavigationGrowth(9, 20, 225), 9 * 32 - 225);
}

TEST(BatchRecord, EntriesCheckedInOrder) {
  struct Case {
    const char* number;
    const char* interval;
    const char* key;  // null: accepted
    int control;
  };
  // The accepted ranges are 2 to 10000 for the number and 0 to 36000 for the interval. With "1"
  // and "x" both entries are bad and the number is the one reported. A sign or an exponent makes
  // the entry invalid, but a run of digits too long for the type counts as out of range.
  const Case cases[] = {
      {"1", "10", "ids_outofrange", kIdBatchNumber},     {"2", "10", nullptr, 0},
      {"10000", "0", nullptr, 0},                         {"10001", "0", "ids_outofrange", kIdBatchNumber},
      {"", "10", "ids_integerinvalid", kIdBatchNumber},   {"-5", "10", "ids_integerinvalid", kIdBatchNumber},
      {"1", "x", "ids_outofrange", kIdBatchNumber},       {"5", "36000", nullptr, 0},
      {"5", "36001", "ids_outofrange", kIdBatchInterval}, {"5", "", "ids_integerinvalid", kIdBatchInterval},
      {"5", "1e3", "ids_integerinvalid", kIdBatchInterval}, {"99999999999999", "1", "ids_outofrange", kIdBatchNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " / " << c.interval);
    const BatchCheck check = CheckBatchRecord(c.number, c.interval);
    if (!c.key) {
      ASSERT_TRUE(check.values);
      // The value is printed back and compared with the typed text, so an accepted row must be
      // written without leading zeros or spaces.
      EXPECT_EQ(wxString::Format("%u", check.values->number), c.number);
      EXPECT_EQ(wxString::Format("%u", check.values->interval), c.interval);
    } else {
      ASSERT_TRUE(check.fault);
      EXPECT_STREQ(check.fault->key, c.key);
      EXPECT_EQ(check.fault->control, c.control);
    }
  }
}

TEST(BatchRecord, StoredValuesBroughtIntoRange) {
  struct Case {
    std::optional<std::int32_t> number, interval;
    std::uint32_t shownNumber, shownInterval;
  };
  // A missing value becomes 10, a number of 0 is raised to 2, and an interval of 0 stays. A stored
  // -1 is read as a huge unsigned value and so ends at the upper limit, not the lower one.
  for (const Case c : {Case{std::nullopt, std::nullopt, 10, 10}, Case{0, 0, 2, 0}, Case{-1, -1, 10000, 36000},
                       Case{10001, 36001, 10000, 36000}, Case{2, 36000, 2, 36000}}) {
    // A new store for each case keeps a value written by the case before from standing in for a
    // missing one.
    preferences_test::ProfileStore store;
    if (c.number) store.profile.WriteInt("BatchRecord", "Number", static_cast<std::uint32_t>(*c.number));
    if (c.interval) store.profile.WriteInt("BatchRecord", "Inteval", static_cast<std::uint32_t>(*c.interval));
    const BatchRecordValues v = ReadBatchRecord(store.profile);
    EXPECT_EQ(v.number, c.shownNumber);
    EXPECT_EQ(v.interval, c.shownInterval);
  }
}

TEST(ReportTemplates, CloneNames) {
  // The extension is added unless the name already ends in the one for the chosen kind, whatever
  // its case. A trailing dot is absorbed, and a Word extension on an Excel clone is kept as part
  // of the name.
  EXPECT_EQ(CloneFileName("name", true), "name.xlsx");
  EXPECT_EQ(CloneFileName("name.", true), "name.xlsx");
  EXPECT_EQ(CloneFileName("x.docx", false), "x.docx");
  EXPECT_EQ(CloneFileName("x.DOCX", false), "x.DOCX");
  EXPECT_EQ(CloneFileName("x.docx", true), "x.docx.xlsx");
  testsupport::TempDir folder("report-test");
  std::ofstream(folder / "taken.xlsx") << "x";
  struct Case {
    const char* name;
    bool excel;
    const char* key;
  };
  // The clash is looked for under the finished file name. "taken." becomes taken.xlsx and is
  // refused, while "taken" as a Word template would be taken.docx, which is free.
  for (const Case c : {Case{"a:b", false, "ids_filenr"}, Case{"a*", true, "ids_filenr"}, Case{"a|b", true, "ids_filenr"},
                       Case{"taken", true, "ids_errsamename"}, Case{"taken.", true, "ids_errsamename"},
                       Case{"taken", false, nullptr}, Case{"fresh  ", true, nullptr}}) {
    // CheckReportName may change the name it is given, so each case hands over its own copy.
    wxString name = c.name;
    const auto key = CheckReportName(name, c.excel, folder.path());
    if (c.key) {
      ASSERT_TRUE(key) << c.name;
      EXPECT_STREQ(*key, c.key);
    } else {
      EXPECT_FALSE(key) << c.name;
    }
  }
  // A name that is too long is not refused. It is cut to 255 characters in the caller's string and
  // then accepted.
  wxString longName(300, 'n');
  EXPECT_FALSE(CheckReportName(longName, true, folder.path()));
  EXPECT_EQ(longName.length(), 255U);
}

TEST(ReportTemplates, ListingAndDefault) {
  testsupport::TempDir folder("report-test");
  // The hidden file, the text file and the folder named like a workbook must all drop out, which
  // leaves three. The upper-case extension still counts as a Word template.
  for (const char* f : {"b.docx", "A.DOCX", ".hidden.docx", "c.xlsx", "notes.txt"}) std::ofstream(folder / f) << "x";
  std::filesystem::create_directory(folder / "dir.xlsx");
  const auto all = AllTemplates(folder.path());
  ASSERT_EQ(all.size(), 3U);
  EXPECT_EQ(all[2].filename(), "c.xlsx") << "Word templates first";
  const std::vector<wxString> sorted = {"/t/A.DOCX", "/t/b.docx", "/t/c.xlsx"};
  // The stored name wins, compared without case, then the application's name, then the first
  // entry. An empty list gives -1, so a caller must test for it before indexing.
  EXPECT_EQ(DefaultTemplateIndex(sorted, "C.XLSX", "Lumavist"), 2);
  EXPECT_EQ(DefaultTemplateIndex(sorted, "gone.docx", "Lumavist"), 0) << "the first in sorted order";
  EXPECT_EQ(DefaultTemplateIndex(sorted, "gone.docx", "b.docx"), 1) << "then the application's name";
  EXPECT_EQ(DefaultTemplateIndex({}, "x", "y"), -1);
}

}  // namespace
}  // namespace lumavist::preferences
