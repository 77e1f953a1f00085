// The line profile's exports: grey values truncated as the weights give them, the text file
// of the chosen columns (read back byte for byte), the workbook read back through the
// package reader, and the records of the live log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "office/workbook.h"
#include "processing/profile_export.h"

namespace {

using namespace lumavist::processing;

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path TempPath(const char* name) {
  std::string file = std::to_string(::getpid());
  file.append(name);
  return std::filesystem::temp_directory_path() / file;
}

TEST(ProfileExport, GreyValueTruncatesAndStaysBelowTheMaximum) {
  struct Case {
    ProfileSample sample;
    std::int32_t max, grey;
  };
  const Case cases[] = {{{1, 1, 1}, 255, 0},         {{2, 2, 2}, 255, 1},       {{3, 3, 3}, 255, 3},
                        {{128, 128, 128}, 255, 127}, {{255, 255, 255}, 255, 255}, {{65535, 65535, 65535}, 65535, 65534},
                        {{200, 10, 0}, 255, 65},     {{255, 255, 255}, 100, 100}};
  for (const Case& c : cases) EXPECT_EQ(ProfileLuminance(c.sample, c.max), c.grey) << c.sample[0];
}

TEST(ProfileExport, TextOfGreyAndColourProfiles) {
  const std::vector<ProfileSample> grey{{2, 2, 2}, {128, 128, 128}};
  EXPECT_FALSE(IsColourProfile(grey));
  // Columns do not apply to a grey profile: one grey value per line.
  EXPECT_EQ(ProfileExportText(grey, 255, {false, false, true, false}), "1\r\n127\r\n");
  const std::vector<ProfileSample> colour{{200, 10, 0}, {0, 0, 255}};
  EXPECT_TRUE(IsColourProfile(colour));
  // 0.587 * 10 + 0.299 * 200 = 65.67; 0.114 * 255 = 29.07
  EXPECT_EQ(ProfileExportText(colour, 255, {}), "200\t10\t0\t65\r\n0\t0\t255\t29\r\n");
  EXPECT_EQ(ProfileExportText(colour, 255, {false, false, true, true}), "0\t65\r\n255\t29\r\n");
  // Deep samples: values up to 65535, grey values held at the profile's maximum.
  const std::vector<ProfileSample> deep{{65535, 0, 65535}, {0, 65535, 65535}};
  EXPECT_EQ(ProfileExportText(deep, 4095, {true, false, false, true}), "65535\t4095\r\n0\t4095\r\n");

  const auto path = TempPath("profile.txt");
  ASSERT_TRUE(WriteProfileText(path, colour, 255, {true, false, false, false}));
  EXPECT_EQ(ReadBytes(path), "200\r\n0\r\n");
  std::filesystem::remove(path);
  EXPECT_FALSE(WriteProfileText(TempPath("no/such/folder/p.txt"), colour, 255, {}));
}

TEST(ProfileExport, WorkbookReadsBack) {
  struct Case {
    const char* name;
    std::vector<ProfileSample> samples;
    std::vector<std::vector<std::string>> rows;
  };
  const Case cases[] = {
      {"colour: red, green, blue, grey", {{200, 10, 0}, {0, 0, 255}}, {{"200", "10", "0", "65"}, {"0", "0", "255", "29"}}},
      {"grey: column A alone", {{3, 3, 3}, {128, 128, 128}}, {{"3", "", "", ""}, {"127", "", "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = TempPath("profile.xlsx");
    ASSERT_TRUE(WriteProfileWorkbook(path, c.samples, 255));
    const office::Workbook book = office::Workbook::Open(path.string());
    ASSERT_EQ(book.SheetNames().size(), 1u);
    EXPECT_EQ(book.GetRange(0, office::ParseRange("A1", "D2")), c.rows);
    EXPECT_EQ(book.GetCell(0, {0, 2}), "");
    std::filesystem::remove(path);
  }
}

// A workbook that cannot be written says why: the export's box shows the writer's reason (a
// missing spreadsheet module names itself) instead of guessing at the folder.
TEST(ProfileExport, AWorkbookThatCannotBeWrittenGivesTheReason) {
  const auto path = TempPath("no-such-folder") / "profile.xlsx";
  std::string why;
  EXPECT_FALSE(WriteProfileWorkbook(path, {{1, 2, 3}}, 255, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ProfileExport, LogRecords) {
  const LogStamp stamp{2026, 3, 4, 5, 6, 7, 89};
  const std::vector<ProfileSample> samples{{10, 10, 10}, {128, 128, 128}, {3, 3, 3}};
  EXPECT_EQ(ProfileLogRecord(stamp, 1234, samples, 255), "20260304T05:06:07.089, 1234: 10,127,3\r\n");
  EXPECT_EQ(ProfileLogRecord(stamp, 0, samples, 255), "20260304T05:06:07.089: 10,127,3\r\n");
  EXPECT_EQ(ProfileLogRecord(stamp, 0, {}, 255), "");
  const LogStamp now = LogStampNow();
  EXPECT_GE(now.year, 2024);
  EXPECT_LT(now.millisecond, 1000);
}

}  // namespace
