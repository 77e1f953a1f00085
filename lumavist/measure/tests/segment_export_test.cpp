// The segment-length and vertex-angle export: the joined texts on the clipboard and in the
// CSV file, and one value per cell of a new spreadsheet (or the reason it was not written).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "measure/panes/segment_export.h"
#include "measure/poly.h"
#include "office/workbook.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace lumavist::measure;

struct Recorder {
  std::vector<std::u16string> copied;
  int dialogs = 0;
  std::optional<std::filesystem::path> csv;
  std::optional<std::filesystem::path> workbook;
  std::vector<std::filesystem::path> opened;
  std::vector<std::string> told;
  SegmentExportSeams Seams() {
    return {[this](const std::u16string& t) { copied.push_back(t); },
            [this] {
              ++dialogs;
              return csv;
            },
            [this] { return workbook; },
            [this](const std::filesystem::path& p) {
              opened.push_back(p);
              return true;
            },
            [this](const std::string& why) { told.push_back(why); }};
  }
};

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::unique_ptr<Poly> Make(std::int32_t category, std::vector<IPoint> outer) {
  auto p = std::make_unique<Poly>(category);
  p->outer = std::move(outer);
  p->finished = true;
  return p;
}

TEST(SegmentExport, ClipboardAndCsvJoinTheTexts) {
  testsupport::TempDir dir("segment-export");
  const auto curve = Make(17, {{0, 0}, {3, 4}, {3, 10}});
  Recorder r;
  ExportSegmentLengths(*curve, true, 0, r.Seams());
  ASSERT_EQ(r.copied, std::vector<std::u16string>{u"5.00,6.00"});
  EXPECT_EQ(r.dialogs, 0);

  r.csv = dir.path() / "lengths.csv";
  ExportSegmentLengths(*curve, true, 1, r.Seams());
  EXPECT_EQ(ReadFile(*r.csv), "5.00,6.00");  // the same 9 characters, no byte-order mark
  EXPECT_EQ(r.copied.size(), 1u);

  // A triangle: three lengths with the closing one last, three angles in degrees.
  const auto triangle = Make(6, {{0, 0}, {4, 0}, {0, 3}});
  ExportSegmentLengths(*triangle, true, 7, r.Seams());
  ExportSegmentLengths(*triangle, false, 0, r.Seams());
  EXPECT_EQ(r.copied[1], u"4.00,5.00,3.00");
  EXPECT_EQ(r.copied[2], u"90.00,36.87,53.13");

  // No segments: no text, no dialog; a cancelled dialog writes nothing.
  const auto dot = Make(16, {{1, 1}});
  r.dialogs = 0;
  ExportSegmentLengths(*dot, true, 0, r.Seams());
  ExportSegmentLengths(*dot, true, 1, r.Seams());
  EXPECT_EQ(r.copied.size(), 3u);
  EXPECT_EQ(r.dialogs, 0);
  r.csv.reset();
  ExportSegmentLengths(*triangle, true, 1, r.Seams());
  EXPECT_EQ(r.dialogs, 1);
}

TEST(SegmentExport, WorkbookHoldsOneValuePerCellAndOpens) {
  testsupport::TempDir dir("segment-workbook");
  const auto triangle = Make(6, {{0, 0}, {4, 0}, {0, 3}});
  Recorder r;
  r.workbook = dir.path() / "segments.xlsx";
  ExportSegmentLengths(*triangle, true, 2, r.Seams());
  ASSERT_EQ(r.opened, std::vector<std::filesystem::path>{*r.workbook});
  office::Workbook book = office::Workbook::Open(r.workbook->string());
  EXPECT_EQ(book.GetCell(0, {0, 0}), "4.00");
  EXPECT_EQ(book.GetCell(0, {0, 1}), "5.00");
  EXPECT_EQ(book.GetCell(0, {0, 2}), "3.00");
  EXPECT_EQ(book.GetCell(0, {0, 3}), "");

  // Without values the workbook is still made, empty, and shown.
  const auto dot = Make(16, {{1, 1}});
  r.workbook = dir.path() / "empty.xlsx";
  ExportSegmentLengths(*dot, true, 2, r.Seams());
  ASSERT_EQ(r.opened.size(), 2u);
  EXPECT_EQ(office::Workbook::Open(r.workbook->string()).GetCell(0, {0, 0}), "");
}

// A workbook that cannot be written is not shown; the writer's reason is told, and the empty
// file that reserved its name is removed.
TEST(SegmentExport, AWorkbookThatCannotBeWrittenIsToldNotShown) {
  testsupport::TempDir dir("segment-unwritable");
  const auto triangle = Make(6, {{0, 0}, {4, 0}, {0, 3}});
  Recorder r;
  // The longest name a folder takes: the writer's temporary beside it, a few characters
  // longer, cannot be made.
  r.workbook = dir.path() / (std::string(250, 's') + ".xlsx");
  std::ofstream(*r.workbook).close();
  ASSERT_TRUE(std::filesystem::exists(*r.workbook));
  ExportSegmentLengths(*triangle, true, 2, r.Seams());
  EXPECT_TRUE(r.opened.empty());
  ASSERT_EQ(r.told.size(), 1u);
  EXPECT_NE(r.told[0], "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the reserved name was left";
}

}  // namespace
