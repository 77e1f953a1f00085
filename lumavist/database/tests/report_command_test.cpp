// The report command over real files: which template, the defaults copied when it is
// missing, the filled copy read back through unzip, and the errors a user sees.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "database/report_command.h"
#include "office/package.h"
#include "testsupport/program_output.h"
#include "testsupport/temp_dir.h"

namespace lumavist::database {
namespace {

namespace fs = std::filesystem;

// Stands in for the real user interface and keeps what CreateReport tells it, in call order. Each
// message becomes one string "key|detail", so a test can compare key and detail together or just
// the start of the text.
class RecordingUi final : public ReportUi {
 public:
  void ShowReportMessage(const char* key, const wxString& detail) override {
    messages.push_back(std::string(key) + "|" + detail.utf8_string());
  }
  bool OpenReport(const fs::path& path) override {
    // The path is kept before the result is given, so a failed opening is recorded like a
    // successful one; openWorks decides only what the caller is told.
    opened.push_back(path);
    return openWorks;
  }
  std::vector<std::string> messages;
  std::vector<fs::path> opened;
  bool openWorks = true;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// One calibrated table of two rows and a picture of 64 x 32 pixels. The picture bytes are no real
// image: the tests only compare them. Calibration matters for the unit placeholders, which then
// give the micrometre and not the pixel.
ReportContent Content() {
  ReportContent c;
  c.headers = {"Name", "Length"};
  c.tables = {ReportTable{{{"Line 1", "12.5"}, {"Line 2", "7.25"}}, true}};
  c.pictures = {{64, 32, "\x89PNG-bytes"}};
  c.texts.year = 2026, c.texts.month = 12, c.texts.day = 15, c.texts.hour = 7, c.texts.minute = 30;
  c.texts.shortDate = "2026-12-15";
  c.texts.pixelUnit = {"pixel", "px"};
  c.texts.currentUnit = {"micrometre", "um"};
  c.texts.square = "^2";
  // An index from zero into angleNames, so 1 gives "degree".
  c.texts.angleUnit = 1;
  c.texts.angleNames = {"radian", "degree", "pi"};
  return c;
}

// The root must be declared before places, because members are initialised in declaration order
// and places builds its paths from root. Neither "user" nor "out" is created here, so each test
// starts without a template folder unless it makes one.
struct Folders {
  testsupport::TempDir root{"report-command"};
  ReportPlaces places{root / "user", fs::path(REPORT_TEMPLATE_FOLDER), root / "out"};
};

TEST(ReportCommand, TemplateNamesAndListing) {
  // Only the last extension counts, in either case: "Sheet.XLSX" stays as it is, while
  // "a.xlsx.bak" ends in something else and gets ".docx" added. An empty name falls back to the
  // program name, and a single trailing dot is not doubled.
  const std::vector<std::tuple<const char*, const char*, bool>> cases = {
      {"", "Lumavist.docx", false},       {"Mine", "Mine.docx", false},   {"Mine.", "Mine.docx", false},
      {"Sheet.XLSX", "Sheet.XLSX", true}, {"Doc.docx", "Doc.docx", false}, {"a.xlsx.bak", "a.xlsx.bak.docx", false}};
  for (const auto& [stored, name, excel] : cases) {
    EXPECT_EQ(CurrentReportTemplateName(stored, "Lumavist"), name) << stored;
    EXPECT_EQ(IsExcelReportTemplate(CurrentReportTemplateName(stored, "Lumavist")), excel) << stored;
  }
  // A single ampersand in a menu text marks the shortcut letter, so it has to be doubled to be
  // shown.
  EXPECT_EQ(ReportMenuText("R&D report.docx"), "R&&D report.docx");

  testsupport::TempDir folder("report-list");
  for (const char* name : {"b.xlsx", "a.docx", ".hidden.docx", "c.DOCX", "notes.txt"}) std::ofstream(folder / name) << "x";
  // A folder whose name looks like a template must not be listed; with the hidden file and the
  // text file that makes three names left out of six.
  fs::create_directory(folder / "folder.docx");
  const std::vector<wxString> listed = ListReportTemplates(folder.path());
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed.back(), "b.xlsx");  // the word-processor templates come first
  // The order of the two word-processor templates is left open, since a directory walk promises no
  // order.
  EXPECT_TRUE((listed[0] == "a.docx" && listed[1] == "c.DOCX") || (listed[0] == "c.DOCX" && listed[1] == "a.docx"));
}

TEST(ReportCommand, MissingTemplateBringsTheDefaultsAndTheFilledCopyOpens) {
  Folders f;
  RecordingUi ui;
  // The user folder does not exist yet, so this one call has to bring the defaults, fill a copy
  // and open it.
  const auto word = CreateReport(f.places, "Lumavist.docx", Content(), ui);
  ASSERT_TRUE(word) << (ui.messages.empty() ? "" : ui.messages[0]);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(fs::exists(f.places.templateFolder / "Lumavist.xlsx"));  // both kinds were copied
  ASSERT_EQ(ui.opened, std::vector<fs::path>{*word});
  EXPECT_EQ(word->parent_path(), f.places.outputFolder);
  EXPECT_EQ(word->extension(), ".docx");
  // The mask keeps the bits of group and others only; none may be set, so the report is readable
  // by its owner alone.
  EXPECT_EQ(fs::status(*word).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

  // Read back by another reader: every placeholder kind of the default template replaced.
  pugi::xml_document doc;
  const std::string xml = testsupport::UnzipPart(*word, "word/document.xml");
  ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
  std::vector<std::string> paragraphs;
  // The path takes direct children of the body, which leaves out the paragraphs inside table
  // cells. pugixml compares prefixed names as plain text, so no namespace has to be registered.
  for (pugi::xpath_node p : doc.select_nodes("/w:document/w:body/w:p")) {
    std::string text;
    // A paragraph's text may be spread over several runs, so the pieces are joined before
    // comparing.
    for (pugi::xpath_node t : p.node().select_nodes(".//w:t")) text += t.node().text().get();
    paragraphs.push_back(text);
  }
  ASSERT_GE(paragraphs.size(), 3u);
  EXPECT_EQ(paragraphs[1], "Date: 2026-12-15 07:30");
  EXPECT_EQ(paragraphs[2], "Length unit: micrometre (um), area unit: um^2, angle unit: degree");
  std::vector<std::string> cells;
  for (pugi::xpath_node t : doc.select_nodes("//w:tbl//w:t")) cells.push_back(t.node().text().get());
  EXPECT_EQ(cells, (std::vector<std::string>{"Name", "Length", "Line 1", "12.5", "Line 2", "7.25"}));
  // The picture placeholder took the image: its part is there, the size fitted to its box.
  EXPECT_EQ(testsupport::UnzipPart(*word, "word/media/report1.png"), "\x89PNG-bytes");
  const pugi::xml_node extent = doc.select_node("//wp:extent").node();
  ASSERT_TRUE(extent);
  // The image is 64 x 32, so a fitted picture is twice as wide as high whatever box the template
  // gives it.
  EXPECT_EQ(extent.attribute("cx").as_llong(), 2 * extent.attribute("cy").as_llong());

  // A second report from the same template is a second file; the template is untouched.
  const std::string templateBytes = ReadFile(f.places.templateFolder / "Lumavist.docx");
  const auto again = CreateReport(f.places, "Lumavist.docx", Content(), ui);
  ASSERT_TRUE(again);
  EXPECT_NE(*again, *word);
  EXPECT_EQ(ReadFile(f.places.templateFolder / "Lumavist.docx"), templateBytes);
}

TEST(ReportCommand, SpreadsheetReportReadBack) {
  Folders f;
  RecordingUi ui;
  const auto book = CreateReport(f.places, "Lumavist.xlsx", Content(), ui);
  ASSERT_TRUE(book);
  EXPECT_EQ(book->extension(), ".xlsx");
  pugi::xml_document sheet;
  const std::string xml = testsupport::UnzipPart(*book, "xl/worksheets/sheet1.xml");
  ASSERT_TRUE(sheet.load_string(xml.c_str())) << xml;
  // Texts as the report wrote them (inline); cells the template kept are shared strings.
  std::map<std::string, std::string> inlineTexts;
  // Only inline strings are collected, by cell address. Numbers such as "12.5" are expected among
  // them because the report writes them as text.
  for (pugi::xpath_node c : sheet.select_nodes("//c[@t='inlineStr']"))
    inlineTexts[c.node().attribute("r").as_string()] = c.node().child("is").child("t").text().get();
  const std::map<std::string, std::string> expected = {{"B2", "2026-12-15 07:30"}, {"B3", "micrometre (um)"},
                                                       {"A5", "Name"},             {"B5", "Length"},
                                                       {"A6", "Line 1"},           {"B6", "12.5"},
                                                       {"A7", "Line 2"},           {"B7", "7.25"}};
  // The map's index operator adds an empty text for an absent cell, so a missing cell fails the
  // comparison with its address printed.
  for (const auto& [cell, text] : expected) EXPECT_EQ(inlineTexts[cell], text) << cell;
  EXPECT_EQ(testsupport::UnzipPart(*book, "xl/media/report1.png"), "\x89PNG-bytes");
}

TEST(ReportCommand, TemplateWithoutPlaceholdersIsCopiedAsItIs) {
  Folders f;
  fs::create_directories(f.places.templateFolder);
  office::Package plain;
  plain.Put("[Content_Types].xml", "<Types/>");
  // The relationship type has only the ending officeDocument and not the full standard address;
  // the main part must still be found through it.
  plain.Put("_rels/.rels",
            "<Relationships><Relationship Id=\"rId1\" Type=\"x/officeDocument\" Target=\"word/document.xml\"/>"
            "</Relationships>");
  const std::string body =
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r>"
      "<w:t>Nothing {here}</w:t></w:r></w:p></w:body></w:document>";
  plain.Put("word/document.xml", body);
  plain.SaveAs((f.places.templateFolder / "Plain.docx").string());
  RecordingUi ui;
  const auto report = CreateReport(f.places, "Plain.docx", Content(), ui);
  ASSERT_TRUE(report);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(testsupport::UnzipPart(*report, "word/document.xml").c_str()));
  // Single braces are no placeholder, so the text must come through unchanged.
  EXPECT_STREQ(doc.select_node("//w:t").node().text().get(), "Nothing {here}");
  // No drawing asks for the picture, so its bytes must not be added to the report; an absent part
  // reads as empty text here.
  EXPECT_EQ(testsupport::UnzipPart(*report, "word/media/report1.png"), "");
}

TEST(ReportCommand, FailuresAreToldAndLeaveNothingBehind) {
  Folders f;
  fs::create_directories(f.places.templateFolder);
  // The first four bytes are the signature of a zip entry, so the file passes a look at its start
  // and fails only when the archive is read.
  std::ofstream(f.places.templateFolder / "Damaged.docx") << "PK\x03\x04 not really a zip archive";
  {
    office::Package broken;
    // The archive itself is sound but the closing Relationships tag is missing, so the failure
    // comes from the XML. The message must then name the part, which is checked below.
    broken.Put("_rels/.rels", "<Relationships><Relationship Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/>");
    broken.SaveAs((f.places.templateFolder / "Broken.xlsx").string());
  }
  RecordingUi ui;
  EXPECT_FALSE(CreateReport(f.places, "Damaged.docx", Content(), ui));
  EXPECT_FALSE(CreateReport(f.places, "Broken.xlsx", Content(), ui));
  EXPECT_FALSE(CreateReport(f.places, "Gone.docx", Content(), ui));
  // This path leads to a file that exists in the template folder, yet a name with folders in it is
  // denied. The message repeats the name as given, not a joined path.
  EXPECT_FALSE(CreateReport(f.places, "../user/Damaged.docx", Content(), ui));
  ASSERT_EQ(ui.messages.size(), 4u);
  EXPECT_TRUE(ui.messages[0].starts_with("ids_reportdamaged|" + (f.places.templateFolder / "Damaged.docx").string()))
      << ui.messages[0];
  EXPECT_TRUE(ui.messages[1].starts_with("ids_reportdamaged|")) << ui.messages[1];
  EXPECT_NE(ui.messages[1].find("_rels/.rels"), std::string::npos) << ui.messages[1];
  EXPECT_EQ(ui.messages[2], "ids_reportmissing|" + (f.places.templateFolder / "Gone.docx").string());
  EXPECT_EQ(ui.messages[3], "ids_reportdenied|../user/Damaged.docx");
  EXPECT_TRUE(ui.opened.empty());
  // Passes when the output folder was never made and also when it is there but empty.
  EXPECT_FALSE(fs::exists(f.places.outputFolder) && !fs::is_empty(f.places.outputFolder));
  // Without a report folder nothing is made, and no file appears where the program runs.
  ReportPlaces nowhere = f.places;
  // With an empty folder, joining it to the name would give a bare "Lumavist.docx", which means
  // the current directory; hence the check for that file below.
  nowhere.templateFolder.clear();
  EXPECT_FALSE(CreateReport(nowhere, "Lumavist.docx", Content(), ui));
  EXPECT_FALSE(fs::exists("Lumavist.docx"));

  if (::geteuid() != 0) {  // root reads anything
    const fs::path locked = f.places.templateFolder / "Lumavist.docx";
    // Copying fails if the target exists, so this line also relies on the earlier failed calls not
    // having brought the defaults into the folder.
    fs::copy_file(fs::path(REPORT_TEMPLATE_FOLDER) / "Lumavist.docx", locked);
    ::chmod(locked.c_str(), 0);
    ui.messages.clear();
    // The file exists but cannot be read, so the key must be "denied" and not "missing" or
    // "damaged".
    EXPECT_FALSE(CreateReport(f.places, "Lumavist.docx", Content(), ui));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"ids_reportdenied|" + locked.string()});
    ::chmod(locked.c_str(), 0600);
  }

  // No program for the document: the report is written and the user is told where.
  ui.messages.clear();
  ui.openWorks = false;
  // The spreadsheet template is not in the folder yet, so it is brought from the defaults although
  // the folder itself already exists.
  const auto written = CreateReport(f.places, "Lumavist.xlsx", Content(), ui);
  ASSERT_TRUE(written);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"ids_noexcel|" + written->string()});
}

}  // namespace
}  // namespace lumavist::database
