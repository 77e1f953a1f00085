// The nosepiece brands, the resolution column, replacing the application's objective list,
// the serial ports offered, and the checks of an objective's name.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "camerapane/nose_brands.h"
#include "camerapane/nose_list_editor.h"
#include "testsupport/temp_dir.h"

namespace lumavist::camerapane {
namespace {

// Checks the rules behind the objective list editor without opening a window: brand lookup and the
// brands offered, resolution text, applying an edited list, port listing and search, and name
// checks. Most tests pass small lists straight to a function and compare what it returns. The
// tests for applying a list share a fixture whose application list points to a file in a temporary
// directory, so they can also check whether that file was written and what it holds.
TEST(NoseBrands, TableShapeAndProtocols) {
  ASSERT_EQ(kNoseBrands.size(), 8u);
  EXPECT_STREQ(kNoseBrands[0].key, "generic");
  EXPECT_EQ(kNoseBrands[0].company, nullptr);
  int withCompany = 0;
  for (const NoseBrand& b : kNoseBrands) {
    EXPECT_STREQ(b.protocol, "corvalune");
    withCompany += b.company != nullptr;
  }
  EXPECT_EQ(withCompany, 5);
  EXPECT_EQ(FindNoseProtocol("generic"), std::optional<std::string>("corvalune"));
  EXPECT_EQ(FindNoseProtocol("Generic"), std::nullopt) << "byte for byte";
  EXPECT_EQ(FindNoseProtocol(""), std::nullopt);
  EXPECT_EQ(FindNoseProtocol("corvalune"), std::nullopt) << "a protocol key is not a brand";
}

TEST(NoseBrands, DisplayNamesByLanguageAndTheOffer) {
  EXPECT_EQ(NoseBrandDisplayName(kNoseBrands[0], "en").name, "Generic");
  EXPECT_EQ(NoseBrandDisplayName(kNoseBrands[0], "hant").name, wxString(L"\u901a\u7528"));
  EXPECT_EQ(NoseBrandDisplayName(kNoseBrands[0], "hans").name, wxString(L"\u901a\u7528"));
  // An unknown code, here one that differs only in case, falls back to the Latin name.
  EXPECT_EQ(NoseBrandDisplayName(kNoseBrands[0], "Hant").name, "Generic") << "exactly the code";

  // Any build: generic first, then the brands of every build sorted by their names.
  const auto any = ListNoseBrands("Varnoth", "en");
  // Of the eight rows five belong to a company, which leaves these three. With the "none" item in
  // front they make the four vendor entries the editor test counts.
  ASSERT_EQ(any.size(), 3u);
  EXPECT_EQ(any[0], (NoseBrandChoice{"generic", "Generic"}));
  EXPECT_EQ(any[1], (NoseBrandChoice{"ombrelle", "Ombrelle"}));
  EXPECT_EQ(any[2], (NoseBrandChoice{"tessaray", "Tessaray"}));
  // A build for a company that owns a row: that row alone.
  const auto own = ListNoseBrands("Quorn Instruments", "en");
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0], (NoseBrandChoice{"quorn", "Quorn"}));
  // A company that owns no row gets the general offer, so a name in the wrong case yields three
  // brands, not one.
  EXPECT_EQ(ListNoseBrands("quorn instruments", "en").size(), 3u) << "the company name matches exactly";
}

TEST(NoseList, ResolutionColumn) {
  settings::NoseList list;
  list.objectives = {{1234.5678, "4x", "mm"}, {0, "10x", ""}, {-3, "20x", ""},
                     {std::numeric_limits<double>::quiet_NaN(), "40x", ""}};
  // The value is rounded, not cut: 1234.5678 becomes 1234.57 with two decimals and 1235 with none,
  // while six decimals pad it with zeros.
  EXPECT_EQ(FormatObjectiveScale(list, 0, 2), "1234.57");
  EXPECT_EQ(FormatObjectiveScale(list, 0, 0), "1235");
  EXPECT_EQ(FormatObjectiveScale(list, 0, 6), "1234.567800");
  // Zero, a negative number and not-a-number all count as uncalibrated and give empty text.
  EXPECT_EQ(FormatObjectiveScale(list, 1, 2), "");
  EXPECT_EQ(FormatObjectiveScale(list, 2, 2), "");
  EXPECT_EQ(FormatObjectiveScale(list, 3, 2), "");
  // The list has four entries; an index past the end gives empty text too.
  EXPECT_EQ(FormatObjectiveScale(list, 9, 2), "");
}

// Holds the application's list as it stands before an edit: two objectives, the second
// uncalibrated and current. The file is only named here, not created, so its existence later shows
// that ApplyNoseList wrote it.
class ApplyNoseListTest : public ::testing::Test {
 protected:
  ApplyNoseListTest() : dir_("nose-apply") {
    app_.port = "ttyUSB0";
    app_.vendor = "generic";
    app_.objectives = {{100, "4x", "mm"}, {0, "10x", ""}};
    app_.current = 1;
    app_.file = dir_.path() / "lumavist.jnose";
  }
  bool Written() const { return std::filesystem::exists(app_.file); }
  testsupport::TempDir dir_;
  settings::NoseList app_;
};

TEST_F(ApplyNoseListTest, AnUnchangedListWritesAndAnnouncesNothing) {
  settings::NoseList same = app_;
  // The current objective and the file path are not part of the comparison, so differing in both
  // still counts as unchanged, and the application keeps its own values.
  same.current = 0;
  same.file.clear();
  const NoseListApplied r = ApplyNoseList(app_, same);
  EXPECT_FALSE(r.changed);
  EXPECT_FALSE(r.announce);
  EXPECT_FALSE(Written());
  EXPECT_EQ(app_.current, 1);
}

TEST_F(ApplyNoseListTest, ChangesAreWrittenAndAnnouncedByKind) {
  struct Case {
    const char* what;
    std::function<void(settings::NoseList&)> edit;
    // Every case must be written to the file; these two say what else is reported. Port and drive
    // are saved quietly, names and calibrations are announced, and losing the brand or all
    // objectives also changes usability.
    bool usabilityChanged, announce;
  };
  const Case cases[] = {
      {"port", [](settings::NoseList& l) { l.port = "ttyUSB1"; }, false, false},
      {"drive", [](settings::NoseList& l) { l.electric = false; }, false, false},
      {"name", [](settings::NoseList& l) { l.objectives[1].name = "10x Plan"; }, false, true},
      {"calibration", [](settings::NoseList& l) { l.objectives[1].resolution = 5; }, false, true},
      {"no brand", [](settings::NoseList& l) { l.vendor.clear(); }, true, true},
      {"no objectives", [](settings::NoseList& l) { l.objectives.clear(); }, true, true},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case, so that one edit does not carry over into the next.
    settings::NoseList app = app_;
    settings::NoseList edited = app_;
    c.edit(edited);
    // The cases share one path, so a file left by the previous case would make the check below
    // pass by itself. Removing a file that is not there is no error.
    std::filesystem::remove(app.file);
    const NoseListApplied r = ApplyNoseList(app, edited);
    EXPECT_TRUE(r.changed) << c.what;
    EXPECT_EQ(r.usabilityChanged, c.usabilityChanged) << c.what;
    EXPECT_EQ(r.announce, c.announce) << c.what;
    EXPECT_TRUE(std::filesystem::exists(app.file)) << c.what;
    // This holds for the last case too, where no objectives are left and the index is still 1.
    EXPECT_EQ(app.current, 1) << "the current objective is kept: " << c.what;
    EXPECT_EQ(app.file, app_.file) << c.what;
    EXPECT_TRUE(SameNoseList(app, edited)) << c.what;
    // What was written reads back as the new list.
    std::ifstream in(app.file, std::ios::binary);
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<settings::NoseList> back = settings::ParseNoseListFile(bytes);
    ASSERT_TRUE(back.has_value()) << c.what;
    // Path and current objective are left out of this comparison, so it covers the edited settings
    // alone.
    EXPECT_TRUE(SameNoseList(*back, edited)) << c.what;
  }
}

// Not-a-number is unequal even to itself, so a list holding one differs from itself, and applying
// it reports a change although nothing was edited.
TEST_F(ApplyNoseListTest, ANotANumberResolutionNeverCountsAsEqual) {
  app_.objectives[0].resolution = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(SameNoseList(app_, app_));
  EXPECT_TRUE(ApplyNoseList(app_, app_).changed);
}

TEST(NoseEditorRules, SerialPortsInTheirOrder) {
  testsupport::TempDir dev("nose-dev");
  // Plain files are enough, since the listing goes by name. They are created out of order, and
  // "ttyS49", "ttyUSBx" and "null" must be left out.
  for (const char* n : {"ttyACM2", "ttyUSB1", "ttyS10", "ttyS0", "ttyS49", "ttyUSBx", "null"})
    std::ofstream(dev.path() / n).put('\0');
  const std::vector<wxString> ports = ListSerialPorts(dev.path());
  // Grouped as ttyS, ttyUSB, ttyACM, with the lower number first inside a group; plain
  // alphabetical order would put ttyACM2 first.
  EXPECT_EQ(ports, (std::vector<wxString>{"ttyS0", "ttyS10", "ttyUSB1", "ttyACM2"}));
  // A directory that does not exist gives an empty list and no exception.
  EXPECT_TRUE(ListSerialPorts(dev.path() / "missing").empty());
}

TEST(NoseEditorRules, PortPrefixSearch) {
  EXPECT_EQ(FindPortPrefix({"COM10"}, "COM1"), 0) << "the first item that begins with the text";
  // The search ignores case and returns the position in the list, or -1 when no item begins with
  // the text.
  EXPECT_EQ(FindPortPrefix({"ttyS0", "ttyUSB0"}, "TTYUSB"), 1);
  EXPECT_EQ(FindPortPrefix({"ttyS0"}, "ttyACM0"), -1);
}

TEST(NoseEditorRules, ObjectiveNames) {
  settings::NoseList list;
  list.objectives = {{0, "#1", ""}, {0, "10x", ""}, {0, "20x", ""}};
  // This table ignores case, so "4x" collides with its "4X". That is the table's own choice; the
  // comparison between objectives below is exact.
  const auto table = [](const wxString& n) { return n.CmpNoCase("4X") == 0; };
  wxString refusal;
  // Another objective's name, or a name of the magnification table, is refused.
  EXPECT_EQ(CheckObjectiveName(list, 1, "20x", table, &refusal), std::nullopt);
  EXPECT_FALSE(refusal.empty());
  EXPECT_TRUE(refusal.Contains("20x"));
  refusal.clear();
  // Blanks are trimmed before the table is asked, otherwise " 4x " would get past it.
  EXPECT_EQ(CheckObjectiveName(list, 1, " 4x ", table, &refusal), std::nullopt);
  EXPECT_TRUE(refusal.Contains("4x"));
  // Its own name, blanks trimmed; the check is case-sensitive between objectives.
  EXPECT_EQ(CheckObjectiveName(list, 1, " 10x ", table, nullptr), std::optional<wxString>("10x"));
  EXPECT_EQ(CheckObjectiveName(list, 1, "20X", table, nullptr), std::optional<wxString>("20X"));
  // 200 characters are cut to 127.
  const wxString longName(wxUniChar('a'), 200);
  // A name that is too long is shortened and accepted, not refused.
  const std::optional<wxString> cut = CheckObjectiveName(list, 0, longName, table, nullptr);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->length(), 127u);
}

}  // namespace
}  // namespace lumavist::camerapane
