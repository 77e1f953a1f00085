#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "compose/dye_table.h"
#include "compose/hue_ramp.h"
#include "compose/select_colour_dialog.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/temp_dir.h"

namespace lumavist::compose {
namespace {

std::vector<DyeListItem> Read(const std::string& text) {
  std::istringstream in(text);
  return ReadDyeList(in);
}

TEST(DyeTable, ReadsLinesSortedByNameWithColourFromLowBytes) {
  // Emission before excitation; the list does not check wavelengths; 0x1FF keeps 0xFF.
  const auto items = Read(
      "Dye table v1\n"
      "520\t495\t0\t255\t0\tfitc\n"
      "461\t358\t0\t0\t255\tDAPI\n"
      "900\t100\t511\t0\t16\tCy5\n"
      "-1\t-1\t-1\t-1\t-1");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, "Cy5");
  EXPECT_EQ(items[0].colour, 0x1000FFu);
  EXPECT_EQ(items[1].name, "DAPI");
  EXPECT_EQ(items[1].colour, 0xFF0000u);
  EXPECT_EQ(items[2].name, "fitc");
  EXPECT_EQ(items[2].colour, 0x00FF00u);
}

TEST(DyeTable, StopsAtTerminatorBadLineOrEnd) {
  struct Case {
    const char* text;
    std::size_t count;
  } cases[] = {
      {"", 0},
      {"header only\n", 0},
      {"h\n520\t495\t1\t2\t3\tA\r\n", 1},                    // CRLF line end, no terminator
      {"h\n520\t495\t1\t2\t3\tA\n500\t-1\t1\t2\t3\tB\n", 1},  // -1 wavelength ends the list
      {"h\n520\t495\t1\t2\t3\tA\n500\t400\t1\t-1\t3\tB\n", 1},
      {"h\n520\t495\t1\t2\tA\n520\t495\t1\t2\t3\tB\n", 0},   // four numbers: not a dye line
      {"h\nx\t495\t1\t2\t3\tA\n", 0},
      {"h\n520\t495\t1\t2\t3\t\n", 1},                       // an empty name still lists
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.text).size(), c.count) << c.text;
}

TEST(DyeTable, LongNamesAreCut) {
  const auto items = Read("h\n520\t495\t1\t2\t3\t" + std::string(300, 'n') + "\n");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name.length(), kMaxDyeNameLength);
}

TEST(DyeTable, PerUserFilePreferredOverDefault) {
  const auto dir = std::filesystem::temp_directory_path() / ("dye_table_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto user = dir / "user.dye";
  const auto def = dir / "default.dye";
  std::ofstream(def) << "h\n520\t495\t0\t255\t0\tDefault\n";
  EXPECT_EQ(ReadDyeList(user, def).at(0).name, "Default");
  std::ofstream(user) << "h\n520\t495\t0\t255\t0\tMine\n";
  EXPECT_EQ(ReadDyeList(user, def).at(0).name, "Mine");
  EXPECT_TRUE(ReadDyeList(dir / "none1", dir / "none2").empty());
  std::filesystem::remove_all(dir);
}

std::vector<DyeListItem> Dyes() {
  return {{"Cy5", 0x0000FF}, {"DAPI", 0xFF0000}, {"FITC", 0x00FF00}, {"TRITC", 0x0000FF}};
}

// The editor's and the composite's reading: only qualifying lines, up to the first that is not.
TEST(DyeTable, EditorRowsQualifyByRangeAndColour) {
  const struct {
    const char* what;
    const char* text;
    std::size_t rows;
  } cases[] = {
      {"both in range", "h\n520\t495\t0\t255\t0\tFITC\n-1\t-1\t-1\t-1\t-1", 1},
      {"excitation 850 ends it", "h\n520\t850\t0\t255\t0\tX\n461\t358\t0\t0\t255\tDAPI\n", 0},
      {"emission 299 ends it", "h\n299\t495\t0\t255\t0\tX\n", 0},
      {"bounds count", "h\n300\t800\t1\t2\t3\tEdge\n800\t300\t1\t2\t3\tEdge2\n", 2},
      {"colour -1 ends it", "h\n520\t495\t-1\t255\t0\tX\n", 0},
      {"unparsed line ends it", "h\n520\t495\t0\tgreen\t0\tX\n461\t358\t0\t0\t255\tDAPI\n", 0},
      {"header only", "h", 0}};
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    EXPECT_EQ(ReadDyeTable(in).rows.size(), c.rows) << c.what;
  }
  std::istringstream in("My header\r\n520\t495\t256\t511\t0\tFITC green\r\n");
  const DyeTable table = ReadDyeTable(in);
  EXPECT_EQ(table.header, "My header");
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.rows[0].name, "FITC green");
  EXPECT_EQ(table.rows[0].entry, (DyeEntry{495, 520, 0x00FF00}));  // emission first in the file
}

TEST(DyeTable, WritesHeaderRowsAndTerminatorWithoutLineBreak) {
  std::ostringstream out;
  WriteDyeTable(out, "kept header", {{"DAPI", {358, 461, 0xFF0000}}, {"Cy5", {649, 670, 0x0000FF}}});
  EXPECT_EQ(out.str(),
            "kept header\n461\t358\t0\t0\t255\tDAPI\n670\t649\t255\t0\t0\tCy5\n-1\t-1\t-1\t-1\t-1");
  // A name of 200 characters comes back whole, and the lines after it too.
  const wxString longName(wxUniChar('n'), kMaxDyeTableName);
  std::ostringstream out2;
  WriteDyeTable(out2, "h", {{longName, {}}, {"After", {}}});
  std::istringstream in(out2.str());
  const DyeTable back = ReadDyeTable(in);
  ASSERT_EQ(back.rows.size(), 2u);
  EXPECT_EQ(back.rows[0].name, longName);
  EXPECT_EQ(back.rows[1].name, "After");
}

// The table installed with the program: every dye line qualifies, the header is kept apart.
TEST(DyeTable, InstalledTableReadsWhole) {
  const std::optional<DyeTable> table = ReadDyeTable(INSTALLED_DYE_TABLE);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->header.rfind("Emission", 0), 0u);
  ASSERT_EQ(table->rows.size(), 13u);
  EXPECT_EQ(table->rows[0].name, "DAPI");
  EXPECT_EQ(table->rows[0].entry, (DyeEntry{358, 461, 0xFF0000}));
  std::ifstream in(INSTALLED_DYE_TABLE, std::ios::binary);
  EXPECT_EQ(ReadDyeList(in).size(), 13u);  // the selection's list ends at the same terminator
}

TEST(DyeTable, NamesByColourFirstLineWins) {
  const auto dir = std::filesystem::temp_directory_path() / ("dye_names_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir / "default.dye") << "h\n520\t495\t0\t255\t0\tFITC\n510\t488\t0\t255\t0\tGFP\n"
                                          "461\t358\t0\t0\t255\t\n570\t550\t255\t255\t0\tCy3\n";
  }
  DyeNameMap names = LoadDyeNames(dir / "user.dye", dir / "default.dye");
  // FITC wins green; the nameless blue line adds nothing; the table goes on after it.
  EXPECT_EQ(names, (DyeNameMap{{0x00FF00, "FITC"}, {0x00FFFF, "Cy3"}}));
  { std::ofstream(dir / "user.dye") << "h\n461\t358\t0\t0\t255\tDAPI\n"; }
  names = LoadDyeNames(dir / "user.dye", dir / "default.dye");
  EXPECT_EQ(names, (DyeNameMap{{0xFF0000, "DAPI"}}));
  EXPECT_TRUE(LoadDyeNames(dir / "none1", dir / "none2").empty());
  std::filesystem::remove_all(dir);
}

TEST(ColourSelection, StoredNameCountsOnlyWithItsColour) {
  // The stored name picks the later dye of a shared colour ...
  ColourSelection named(Dyes(), 0x0000FF, "tritc");
  EXPECT_EQ(named.DyeIndex(), 3);
  EXPECT_EQ(named.DyeName(), "TRITC");
  // ... a name whose dye has another colour now falls back to the first dye of the colour ...
  ColourSelection stale(Dyes(), 0x0000FF, "DAPI");
  EXPECT_EQ(stale.DyeName(), "Cy5");
  // ... and a colour no dye has gives no name.
  ColourSelection free(Dyes(), 0x123456, "DAPI");
  EXPECT_EQ(free.DyeIndex(), -1);
  EXPECT_EQ(free.DyeName(), "");
  EXPECT_EQ(free.Current(), 0x123456u);
}

TEST(ColourSelection, ButtonsSelectTheirOwnValues) {
  struct Case {
    int button;
    std::uint32_t colour;
    const char* name;
  } cases[] = {
      {1174, 0x0300FF, ""},  // red selects green 3: no dye of pure red matches
      {1642, 0x00FF00, "FITC"}, {1276, 0xFF0000, "DAPI"}, {1189, 0x00FFFF, ""},
      {1194, 0xFFFF00, ""},     {1199, 0xEF00FF, ""},     {1204, 0xFFFFFF, ""},
  };
  for (const auto& c : cases) {
    ColourSelection s(Dyes(), 0x000000, "");
    s.SelectButton(c.button);
    EXPECT_EQ(s.Selected(), c.colour) << c.button;
    EXPECT_EQ(s.DyeName(), c.name) << c.button;
    EXPECT_EQ(s.Current(), 0u);
  }
}

TEST(ColourSelection, DyeListAndFreeColour) {
  ColourSelection s(Dyes(), 0x000000, "");
  s.SelectDye(3);
  EXPECT_EQ(s.Selected(), 0x0000FFu);
  EXPECT_EQ(s.DyeName(), "TRITC");  // chosen from the list: not replaced by the first of its colour
  s.SelectDye(9);                    // outside the list: nothing changes
  EXPECT_EQ(s.DyeName(), "TRITC");
  s.SelectFree(0xFF00FF00);           // the top byte is not part of a colour
  EXPECT_EQ(s.Selected(), 0x00FF00u);
  EXPECT_EQ(s.DyeName(), "FITC");
  s.SelectFree(0x010203);
  EXPECT_EQ(s.DyeName(), "");
}

// The hue slider: its position follows the selected colour unless the slider set it, and a
// hue that no dye has clears the dye name.
TEST(ColourSelection, HueSliderFollowsAndClearsTheDye) {
  ColourSelection s(Dyes(), 0x000000, "");
  s.SelectDye(3);
  EXPECT_EQ(s.HuePosition(), 0);  // pure red, 0x0000FF
  s.SelectButton(1642);
  EXPECT_EQ(s.HuePosition(), 120);
  EXPECT_EQ(s.DyeName(), "FITC");
  s.SelectHue(121);
  EXPECT_EQ(s.Selected(), RedHueRamp()[121]);
  EXPECT_EQ(s.HuePosition(), 121);
  EXPECT_EQ(s.DyeName(), "");
  s.SelectHue(120);  // exactly a dye's colour: its dye again
  EXPECT_EQ(s.DyeName(), "FITC");
}

// The per-user dye list written over an older one on a disk that fills up: the write fails
// and the older list stays as it was.
TEST(DyeTable, AListThatCannotBeWrittenLeavesTheOlderOneWhole) {
  testsupport::TempDir dir("dye-full");
  testsupport::WriteFile(dir / "dye.txt", "older");
  {
    testsupport::ScopedFileSizeLimit full(3);
    EXPECT_FALSE(WriteDyeTable(dir / "dye.txt", "header", {{"DAPI", {358, 461, 0xFF0000}}}));
  }
  EXPECT_EQ("older", testsupport::ReadFile(dir / "dye.txt"));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()));
}

}  // namespace
}  // namespace lumavist::compose
