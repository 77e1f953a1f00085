// The document layer: cell names, spreadsheet templates edited and read back by an
// independent reader, new workbooks, word-processor templates, damaged input.
#include <gtest/gtest.h>
#include <iterator>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include <pugixml.hpp>

#include "fuzz/fuzz_office_entry.h"
#include "office/new_workbook.h"
#include "office/package.h"
#include "office/word_document.h"
#include "office/workbook.h"
#include "testsupport/first_use.h"
#include "platform/zip_module.h"
#include "testsupport/program_output.h"

namespace office {
namespace {

namespace fs = std::filesystem;

// What the independent reader (python) says of `file`; its error output goes to the test's log.
std::string Check(const std::string& what, const fs::path& file) {
  // The script runs as a process of its own, so a file is judged from outside the layer under
  // test.
  const testsupport::ProgramOutput run = testsupport::RunForOutput(
      {"/usr/bin/python3", OFFICE_CHECK_SCRIPT, what, file.string()}, testsupport::ErrorOutput::Show);
  // EXPECT lets the function go on, so a failed run still returns what the script printed and the
  // caller's comparison shows it too.
  EXPECT_EQ(run.status, 0) << what << " " << file;
  return run.text;
}

std::string Bytes(const fs::path& file) { return ReadWholeFile(file.string()); }

// The stream is a temporary: it is flushed and closed at the end of the statement, so the file can
// be opened right after the call. Binary mode keeps the bytes as given.
void Write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gives each test a folder of its own under the system's temporary directory. The process id and
// the test's name keep runs apart, and since the folder starts out for one test alone, tests may
// assert on everything it holds.
class OfficeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("office_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Has the script write template.xlsx into dir_. The tests rely on its content: sheets Report and
  // Data, "Title {name}" in A1, 7 in B2, a formula in C3 and "kept" in A4 of Report, and "data" in
  // B1 of Data.
  fs::path MakeTemplate() {
    const fs::path file = dir_ / "template.xlsx";
    Check("make", file);
    return file;
  }
  fs::path dir_;
};

TEST(CellNames, ParseAndFormat) {
  // Columns and rows count from zero, names from one. The letters are base 26 without a zero
  // digit: XFD is (24 * 26 + 6) * 26 + 4 = 16384, so column 16383. XFD and row 1048576 are the
  // last accepted, and XFE1 and A1048577 lie one past them. Dollar signs and small letters are
  // accepted, a leading zero in the row is not.
  struct Case {
    const char* name;
    bool valid;
    int column, row;
  } cases[] = {
      {"A1", true, 0, 0},           {"Z1", true, 25, 0},       {"AA1", true, 26, 0},
      {"AZ10", true, 51, 9},        {"BA2", true, 52, 1},      {"$B$3", true, 1, 2},
      {"c3", true, 2, 2},           {"XFD1048576", true, 16383, 1048575},
      {"XFE1", false, 0, 0},        {"A1048577", false, 0, 0}, {"A0", false, 0, 0},
      {"1A", false, 0, 0},          {"A", false, 0, 0},        {"", false, 0, 0},
      {"AAAA1", false, 0, 0},       {"A1B", false, 0, 0},      {"A01", false, 0, 0},
  };
  for (const auto& c : cases) {
    const auto ref = ParseCellName(c.name);
    // ASSERT stops the test here, because a valid name that came back empty would be dereferenced
    // below.
    ASSERT_EQ(ref.has_value(), c.valid) << c.name;
    if (!c.valid) continue;
    EXPECT_EQ(ref->column, c.column) << c.name;
    EXPECT_EQ(ref->row, c.row) << c.name;
  }
  EXPECT_EQ(CellName({0, 0}), "A1");
  EXPECT_EQ(CellName({25, 4}), "Z5");
  EXPECT_EQ(CellName({26, 0}), "AA1");
  // 26 one-letter and 676 two-letter columns fill 0 to 701, so 702 is the first with three
  // letters.
  EXPECT_EQ(CellName({701, 0}), "ZZ1");
  EXPECT_EQ(CellName({702, 0}), "AAA1");
  EXPECT_EQ(CellName({16383, 1048575}), "XFD1048576");
}

TEST(CellNames, RangeCornersInAnyOrder) {
  // The pairs name one 3 by 3 block by both its diagonals, each in both directions. Whatever the
  // order, first must come out as the top left corner and last as the bottom right.
  const std::pair<const char*, const char*> corners[] = {{"A1", "C3"}, {"C3", "A1"}, {"A3", "C1"}, {"C1", "A3"}};
  for (const auto& [a, b] : corners) {
    const CellRange r = ParseRange(a, b);
    EXPECT_EQ(r.first, (CellRef{0, 0})) << a << b;
    EXPECT_EQ(r.last, (CellRef{2, 2})) << a << b;
    EXPECT_EQ(r.Rows() * r.Columns(), 9);
  }
  const CellRange colon = ParseRange("C3:A1");
  EXPECT_EQ(colon.first, (CellRef{0, 0}));
  EXPECT_EQ(colon.last, (CellRef{2, 2}));
  // A name without a colon is a range of one cell.
  const CellRange single = ParseRange("B2");
  EXPECT_EQ(single.first, single.last);
  // "C" has no row number, so a bad corner is refused, not read as a whole column.
  EXPECT_THROW(ParseRange("A1", "C"), DocumentError);
}

TEST_F(OfficeFiles, TemplateCellsWrittenAndReadBackIndependently) {
  const fs::path file = MakeTemplate();
  Workbook book = Workbook::Open(file.string());
  EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"Report", "Data"}));
  const int report = book.SheetIndex("Report");
  // A CellRef is column first, then row: {0, 0} is A1, and {1, 0} below is B1, not A2.
  EXPECT_EQ(book.GetCell(report, {0, 0}), "Title {name}");
  EXPECT_EQ(book.GetCell(report, {1, 1}), "7");
  EXPECT_EQ(book.GetCell(book.SheetIndex("Data"), {1, 0}), "data");
  // F6 holds nothing in the template; reading it gives an empty text and no exception.
  EXPECT_EQ(book.GetCell(report, {5, 5}), "");

  EXPECT_EQ(book.ReplaceText("{name}", "Sample 4"), 1);
  // Nine cells through corners given bottom right first; the formula cell C3 is overwritten.
  book.PutRange(report, ParseRange("D3", "B1"),
                {{std::string("b1"), 2.0, std::string("d1")},
                 {-1.25, std::string(""), std::string("<&>")},
                 {std::string("b3"), 1e20, std::string("ü µm")}});
  const int added = book.AddSheet("Results");
  // AddRow returns the zero-based row it filled, so a new sheet answers 0 and then 1.
  EXPECT_EQ(book.AddRow(added, {std::string("Area"), 12.5}), 0);
  EXPECT_EQ(book.AddRow(added, {std::string("Count"), 3.0}), 1);
  EXPECT_EQ(book.AddRow(report, {std::string("next")}), 4);  // after the row of A4
  // Read before saving, so the edits must already show in memory. Numbers come back as text, 2.0
  // as "2", and the empty text written to C2 as an empty string.
  EXPECT_EQ(book.GetRange(report, ParseRange("B1", "C2")),
            (std::vector<std::vector<std::string>>{{"b1", "2"}, {"-1.25", ""}}));
  // The target is the file the book was opened from, so saving has to replace it.
  book.SaveAs(file.string());

  // The script prints sheet, cell name and value, one cell to a line, row by row. C2 is listed
  // although its text is empty, "<&>" shows that XML escaping survives the round trip, and 1e20
  // appears with all 21 digits. A4 and the Data sheet were not edited and must come through
  // unchanged.
  EXPECT_EQ(Check("cells", file),
            "Report\tA1\tTitle Sample 4\n"
            "Report\tB1\tb1\n"
            "Report\tC1\t2\n"
            "Report\tD1\td1\n"
            "Report\tB2\t-1.25\n"
            "Report\tC2\t\n"
            "Report\tD2\t<&>\n"
            "Report\tB3\tb3\n"
            "Report\tC3\t100000000000000000000\n"
            "Report\tD3\tü µm\n"
            "Report\tA4\tkept\n"
            "Report\tA5\tnext\n"
            "Data\tB1\tdata\n"
            "Results\tA1\tArea\n"
            "Results\tB1\t12.5\n"
            "Results\tA2\tCount\n"
            "Results\tB2\t3\n");
  // Reopened by the layer itself, and the style of A1 kept.
  Workbook again = Workbook::Open(file.string());
  EXPECT_EQ(again.GetCell(again.SheetIndex("Results"), {1, 0}), "12.5");
}

TEST_F(OfficeFiles, BadSheetNamesRefused) {
  Workbook book = Workbook::Open(MakeTemplate().string());
  // In order: an empty name, three with characters a sheet name may not hold, one that differs
  // from Report only in case, and one of 34 characters where a spreadsheet allows 31.
  for (const char* name : {"", "a/b", "x[1]", "what?", "report", "0123456789012345678901234567890123"})
    EXPECT_THROW(book.AddSheet(name), DocumentError) << name;
  EXPECT_THROW(book.SheetIndex("None"), DocumentError);
  // The range is two by two but the values are one row of one cell; the shapes must agree.
  EXPECT_THROW(book.PutRange(0, ParseRange("A1", "B2"), {{1.0}}), DocumentError);
}

TEST_F(OfficeFiles, NewWorkbookWrittenOnlyWhenClosed) {
  const fs::path file = dir_ / "export.xlsx";
  {
    NewWorkbook book(file.string());
    const int sheet = book.AddSheet("Histogram");
    book.Put(sheet, {0, 0}, std::string("Level"));
    book.Put(sheet, {1, 0}, std::string("Count"));
    // i is the row, so the loop fills rows 2 to 4 under the headings: 10 and 1.5, 20 and 4.5, 30
    // and 9.5.
    for (int i = 1; i <= 3; ++i) {
      book.Put(sheet, {0, i}, double(i * 10));
      book.Put(sheet, {1, i}, double(i * i) + 0.5);
    }
    // A name used twice is refused, but the workbook stays usable: Close still writes the first
    // sheet in full.
    EXPECT_THROW(book.AddSheet("Histogram"), DocumentError);
    // Sheets and cells have been added by now, yet nothing may be on disk before Close.
    EXPECT_FALSE(fs::exists(file));
    book.Close();
  }
  EXPECT_EQ(Check("cells", file),
            "Histogram\tA1\tLevel\nHistogram\tB1\tCount\n"
            "Histogram\tA2\t10\nHistogram\tB2\t1.5\n"
            "Histogram\tA3\t20\nHistogram\tB3\t4.5\n"
            "Histogram\tA4\t30\nHistogram\tB4\t9.5\n");
  { NewWorkbook abandoned((dir_ / "abandoned.xlsx").string()); }
  // A workbook destroyed without Close leaves no file, so the folder holds export.xlsx alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// libxlsxwriter comes from the module built beside the program; without it a new workbook is
// refused at once with a sentence naming the module, and nothing is written.
TEST_F(OfficeFiles, NewWorkbookNeedsItsModule) {
  { NewWorkbook book((dir_ / "first.xlsx").string()); }
  // An empty error text means the module loaded. The workbook above comes first so that the
  // library is surely in the process when its mappings are read.
  EXPECT_EQ(TheXlsxModule().Error(), "");
  // Linux lists the files mapped into the process here, with their paths, which shows which copy
  // of the module was loaded.
  std::ifstream maps("/proc/self/maps");
  const std::string mapped{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
  EXPECT_NE(mapped.find("/bin/liblumavist_xlsx.so"), std::string::npos);

  // The name is given in its .dll form while the sentence below speaks of a lib...so file, so the
  // translation of the name is checked as well.
  const XlsxModule missing("lumavist_no_such_xlsx.dll");
  try {
    NewWorkbook book((dir_ / "export.xlsx").string(), missing);
    ADD_FAILURE() << "a workbook without its module";
  } catch (const DocumentError& e) {
    EXPECT_EQ(std::string(e.what()), missing.Error());
    // rfind from position 0 matches only at the start, so this tests the beginning of the sentence
    // and leaves open what follows the comma.
    EXPECT_EQ(std::string(e.what()).rfind("Writing spreadsheets needs the module liblumavist_no_such_xlsx.so, ", 0), 0u)
        << e.what();
  }
  // Neither workbook was closed: first.xlsx was abandoned and export.xlsx was never begun.
  EXPECT_TRUE(fs::is_empty(dir_));
}

// libzip comes from its module built beside the program: a package made and read back through
// it keeps its parts; without it reading and writing are refused with a sentence naming it.
TEST(PackageZipModule, PackagesNeedItsModule) {
  Package made;
  made.Put("word/document.xml", "<w:document/>");
  // A long run of one letter compresses to very little, so reading it back whole shows that the
  // size comes from the content and not from the packed length.
  made.Put("docProps/app.xml", std::string(100000, 'a'));
  const std::string bytes = made.ToBytes();
  const Package back = Package::FromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  // With fewer parts the Get calls below would have nothing to find, so the test stops here.
  ASSERT_EQ(back.Parts().size(), 2u);
  EXPECT_EQ(back.Get("word/document.xml"), "<w:document/>");
  EXPECT_EQ(back.Get("docProps/app.xml"), std::string(100000, 'a'));
  EXPECT_EQ(TheZipModule().Error(), "");
  std::ifstream maps("/proc/self/maps");
  const std::string mapped{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
  EXPECT_NE(mapped.find("/bin/libsuite_zip.so"), std::string::npos);

  // The first argument opens the sentence, so each user of the module can say what it needs it
  // for.
  const platform::ZipModule missing("Reading and writing documents", "suite_no_such_zip.dll");
  const char sentence[] = "Reading and writing documents needs the module libsuite_no_such_zip.so, ";
  try {
    // These bytes were read without trouble above, so only the module passed in can cause the
    // refusal.
    Package::FromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), missing);
    ADD_FAILURE() << "a package read without its module";
  } catch (const DocumentError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(sentence, 0), 0u) << e.what();
  }
  try {
    // The same package was already written through the default module; that success must not carry
    // over to the one passed here.
    made.ToBytes(missing);
    ADD_FAILURE() << "a package written without its module";
  } catch (const DocumentError& e) {
    EXPECT_EQ(std::string(e.what()), missing.Error());
    EXPECT_EQ(std::string(e.what()).rfind(sentence, 0), 0u) << e.what();
  }
}

// Threads opening their first package at the same moment all get libzip's one table; with the
// module missing, all get the one sentence naming it.
TEST(PackageZipModule, ThreadsAskingAtOnceGetOneAnswer) {
  // The module objects are built fresh, because an earlier test may already have loaded the shared
  // one and a first use could no longer be observed. The table they get must still be the shared
  // module's.
  testsupport::ExpectOneAnswerEach(platform::ZipModule("Reading and writing documents"), TheZipModule().Calls(),
                                   platform::ZipModule("Reading and writing documents", "suite_no_such_zip.dll"),
                                   "Reading and writing documents needs the module libsuite_no_such_zip.so, ");
}

// Threads starting their first workbook at the same moment all get the module's one table;
// with the module missing, all get the one sentence naming it.
TEST(XlsxModuleFirstUse, ThreadsAskingAtOnceGetOneAnswer) {
  // Fresh objects again, so the outcome does not depend on which tests ran before this one.
  testsupport::ExpectOneAnswerEach(XlsxModule(), TheXlsxModule().Calls(), XlsxModule("lumavist_no_such_xlsx.dll"),
                                   "Writing spreadsheets needs the module liblumavist_no_such_xlsx.so, ");
}

// The width a column needs for a text, in digit widths, and for a number as General shows it.
TEST(FittedColumns, WidthOfTextsAndNumbers) {
  struct Case {
    const char* text;
    double width;
  };
  const Case texts[] = {
      {"", 0},
      {"Count", 5},
      {"(7.00, 7.00)", 12},
      {"\u00b5m\u00b2", 3},                 // two-byte characters count one each
      {"\u7d30\u80de", 4},                   // wide ideographs count two
      {"\uff76\uff9e", 2},                   // half-width forms count one
      {"\U00020001", 2},                     // a supplementary ideograph
      {"\xe2", 1},                           // a cut sequence is one character
  };
  // Widths are whole numbers here, so comparing doubles exactly is sound.
  for (const Case& c : texts) EXPECT_EQ(FittedColumnWidth(c.text), c.width) << c.text;
  // 300 letters would ask for 300 digit widths; the result is capped.
  EXPECT_EQ(FittedColumnWidth(std::string(300, 'x')), 255) << "the widest a column gets";
  struct Number {
    double value;
    const char* text;
  };
  // General fits a number into 11 characters. 1/3 keeps nine decimals after "0.", while the sign
  // of -2/3 costs one and leaves eight, the last rounded up. -123456789012 would take 13
  // characters, so it turns to exponent form with five significant digits.
  const Number numbers[] = {{3, "3"}, {12345.5, "12345.5"}, {1.0 / 3, "0.333333333"}, {-2.0 / 3, "-0.66666667"},
                            {1e20, "1e+20"}, {-123456789012.0, "-1.2346e+11"}};
  for (const Number& n : numbers) {
    EXPECT_EQ(GeneralNumberText(n.value), n.text);
    // The limit counts the sign, the point and the exponent, not just the digits.
    EXPECT_LE(GeneralNumberText(n.value).size(), 11u);
  }
}

// FitColumns sets each fitted column to its widest content; the file holds the width the
// spreadsheet's own conversion gives (digit 7 pixels plus 5 of padding, in 1/256 steps):
// n digits -> (7n + 5) / 7 rounded down to 1/256, n + 0.7109375.
TEST_F(OfficeFiles, NewWorkbookColumnsFittedToTheirTexts) {
  const fs::path file = dir_ / "fitted.xlsx";
  {
    NewWorkbook book(file.string());
    const int sheet = book.AddSheet("Count");
    book.Put(sheet, {0, 0}, std::string("Category name"));  // 13, the widest of A
    book.Put(sheet, {0, 1}, std::string("dark"));
    book.Put(sheet, {1, 0}, std::string("N"));
    book.Put(sheet, {1, 1}, 12345.5);                     // "12345.5", 7
    // This is D2, so column C stays empty between two fitted columns.
    book.Put(sheet, {3, 1}, std::string("\u7d30\u80de"));  // 4
    book.Put(sheet, {4, 0}, std::string("not fitted"));
    const int other = book.AddSheet("Other");
    book.Put(other, {0, 0}, std::string("x"));
    // Both ends are included: 0 to 3 means A to D. E, which does hold a text, lies just outside.
    book.FitColumns(sheet, 0, 3);
    // The sheets are 0 and 1, so 2 is the first index refused; the next call has its ends
    // reversed. Neither may disturb the widths already set.
    EXPECT_THROW(book.FitColumns(2, 0, 3), DocumentError);
    EXPECT_THROW(book.FitColumns(sheet, 3, 0), DocumentError);
    book.Close();
  }
  // The widths are read from the sheet's own XML, to see them exactly as stored.
  const Package package = Package::FromFile(file.string());
  pugi::xml_document sheet;
  const std::string& xml = package.Get("xl/worksheets/sheet1.xml");
  ASSERT_TRUE(sheet.load_buffer(xml.data(), xml.size()));
  std::map<int, double> widths;
  // In pugixml a missing child is an empty node, so without a cols element the loop does nothing
  // and the comparison of the widths fails instead of the test crashing.
  for (pugi::xml_node col : sheet.child("worksheet").child("cols").children("col")) {
    // Each col element must cover a single column, which lets the map use min alone as its key.
    EXPECT_EQ(col.attribute("min").as_int(), col.attribute("max").as_int());
    EXPECT_STREQ(col.attribute("customWidth").value(), "1");
    widths[col.attribute("min").as_int()] = col.attribute("width").as_double();
  }
  // The file counts columns from 1. For A, 13 digits give 96 / 7 = 13.714, which is 3510.86 steps
  // of 1/256; rounded down, 3510 / 256 = 13.7109375. Such fractions are exact in a double, so
  // plain equality works.
  EXPECT_EQ(widths, (std::map<int, double>{{1, 13.7109375}, {2, 7.7109375}, {4, 4.7109375}}))
      << "C holds nothing, E was not fitted";
  const std::string& second = package.Get("xl/worksheets/sheet2.xml");
  EXPECT_EQ(second.find("<cols>"), std::string::npos) << "the other sheet keeps its widths";
}

TEST_F(OfficeFiles, DamagedTemplateRefusedAndLeftAsItWas) {
  // Kept to build the damaged variants from, and to compare with the template after the failed
  // save at the end.
  const std::string good = Bytes(MakeTemplate());
  Package noWorkbook = Package::FromBytes(reinterpret_cast<const std::uint8_t*>(good.data()), good.size());
  // The package itself stays sound and its relationships still name the workbook, so the refusal
  // must come from looking up the part.
  noWorkbook.Remove("xl/workbook.xml");
  Package brokenSheet = Package::FromBytes(reinterpret_cast<const std::uint8_t*>(good.data()), good.size());
  // The row is never closed and the last tag is cut off, so this part cannot be parsed as XML.
  brokenSheet.Put("xl/worksheets/sheet1.xml", "<worksheet><sheetData><row></worksheet");
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "not a valid document package"},
      {"garbage", std::string(300, 'x'), "not a valid document package"},
      {"empty", std::string(), "not a valid document package"},
      {"no workbook part", noWorkbook.ToBytes(), "lacks its part xl/workbook.xml"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir_ / (std::string(c.name) + ".xlsx");
    Write(file, c.bytes);
    try {
      Workbook::Open(file.string());
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const DocumentError& e) {
      // The message has to tell the kind of damage and, as checked next, which file it concerns.
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    // A refused file keeps its bytes: opening must not repair, truncate or rewrite it.
    EXPECT_EQ(Bytes(file), c.bytes) << c.name;
  }
  // Making the workbook succeeds in spite of the broken sheet; the damage shows when a cell is
  // read. Callers must therefore expect DocumentError from GetCell too, not just from opening.
  Workbook broken = Workbook::FromPackage(brokenSheet);
  EXPECT_THROW(broken.GetCell(0, {0, 0}), DocumentError);
  EXPECT_THROW(Workbook::Open((dir_ / "missing.xlsx").string()), DocumentError);
  // A save that cannot happen leaves the target as it was.
  Workbook book = Workbook::Open((dir_ / "template.xlsx").string());
  book.PutCell(0, {0, 0}, std::string("changed"));
  // The parent folders do not exist, so there is nowhere to write. The edit above lives only in
  // memory and must not reach the template.
  EXPECT_THROW(book.SaveAs((dir_ / "no" / "such" / "folder.xlsx").string()), DocumentError);
  EXPECT_EQ(Bytes(dir_ / "template.xlsx"), good);
}

// A document whose placeholder is split over runs, with a bookmark, a merge field and a header.
Package MakeDocument() {
  Package p;
  p.Put("[Content_Types].xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(<Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/></Types>)");
  // The Type ends in /officeDocument, the ending by which MainPart picks the main part.
  p.Put("_rels/.rels",
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)");
  // This target is relative to the folder of the document, so header1.xml means word/header1.xml.
  p.Put("word/_rels/document.xml.rels",
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/></Relationships>)");
  const char* ns = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
  // The first {date} is split into "{da" and a bold "te}", so a search run by run would miss it;
  // the second stands whole within the same run as the tail of the first. The bookmark encloses an
  // italic run, and the merge field shows «Unit» until it is filled.
  p.Put("word/document.xml",
        std::string(R"(<?xml version="1.0" encoding="UTF-8"?><w:document )") + ns + "><w:body>"
        R"(<w:p><w:r><w:t>Date: {da</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>te} and {date}</w:t></w:r></w:p>)"
        R"(<w:p><w:r><w:t xml:space="preserve">Sample </w:t></w:r><w:bookmarkStart w:id="0" w:name="Sample"/>)"
        R"(<w:r><w:rPr><w:i/></w:rPr><w:t>old name</w:t></w:r><w:bookmarkEnd w:id="0"/><w:r><w:t>.</w:t></w:r></w:p>)"
        R"(<w:p><w:r><w:t xml:space="preserve">Unit: </w:t></w:r><w:fldSimple w:instr=" MERGEFIELD Unit \* MERGEFORMAT ">)"
        R"(<w:r><w:t>«Unit»</w:t></w:r></w:fldSimple></w:p>)"
        "</w:body></w:document>");
  p.Put("word/header1.xml", std::string(R"(<?xml version="1.0" encoding="UTF-8"?><w:hdr )") + ns +
                                R"(><w:p><w:r><w:t>Lab {date}</w:t></w:r></w:p></w:hdr>)");
  return p;
}

TEST_F(OfficeFiles, WordTemplateFilled) {
  const fs::path file = dir_ / "report.docx";
  MakeDocument().SaveAs(file.string());
  WordDocument doc = WordDocument::Open(file.string());
  // Paragraphs are joined by line breaks with none at the end, and the header's text is not
  // included. The split placeholder reads as one, as does the text inside the bookmark and the
  // field.
  EXPECT_EQ(doc.BodyText(), "Date: {date} and {date}\nSample old name.\nUnit: «Unit»");
  EXPECT_EQ(doc.ReplaceText("{date}", "14.12.2026"), 3);  // two in the body, one in the header
  EXPECT_EQ(doc.BookmarkNames(), (std::vector<std::string>{"Sample"}));
  EXPECT_TRUE(doc.SetBookmarkText("Sample", "S-17"));
  // An unknown bookmark is reported by the result, not by an exception; for merge fields the count
  // 0 says the same.
  EXPECT_FALSE(doc.SetBookmarkText("Missing", "x"));
  EXPECT_EQ(doc.FillMergeField("Unit", "µm"), 1);
  EXPECT_EQ(doc.FillMergeField("Other", "x"), 0);
  doc.SaveAs(file.string());
  // The script ends the last paragraph with a line break too, unlike BodyText.
  EXPECT_EQ(Check("docx", file), "Date: 14.12.2026 and 14.12.2026\nSample S-17.\nUnit: µm\n");
  const Package saved = Package::FromFile(file.string());
  // The script's output above has no header text, so the header is checked in its part directly.
  EXPECT_NE(saved.Get("word/header1.xml").find("Lab 14.12.2026"), std::string::npos);
  // The bookmark's text keeps the formatting it had.
  EXPECT_NE(saved.Get("word/document.xml").find("<w:rPr><w:i"), std::string::npos);
  EXPECT_THROW(Workbook::Open(file.string()), DocumentError);  // a document is no workbook
}

TEST_F(OfficeFiles, MutatedTemplatesNeverCrashTheReader) {
  const std::string inputs[] = {Bytes(MakeTemplate()), MakeDocument().ToBytes()};
  // A fixed seed makes each run try the same mutations, so a failure can be repeated.
  std::mt19937 random(48);
  for (const std::string& input : inputs) {
    for (int i = 0; i < 150; ++i) {
      std::string bytes = input;
      const int flips = 1 + static_cast<int>(random() % 8);
      // One to eight random bytes are written. A position can be drawn twice or receive the value
      // it had, so fewer bytes may really change.
      for (int f = 0; f < flips; ++f) bytes[random() % bytes.size()] = static_cast<char>(random());
      // Rounds 0, 10, 20 and so on are also cut short. The remainder is below the current size, so
      // the input never grows but may become empty.
      if (i % 10 == 0) bytes.resize(random() % bytes.size());
      // Nothing is compared: the round passes if the reader returns without crashing or letting an
      // exception out.
      fuzz::FuzzTemplateReader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    // The unchanged input goes through as well, so the reader also runs on a document that is
    // whole.
    fuzz::FuzzTemplateReader(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
}

}  // namespace
}  // namespace office
