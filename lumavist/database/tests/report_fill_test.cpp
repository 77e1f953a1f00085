// Report filling on small .docx and .xlsx packages written here: text, cell, table and
// picture placeholders, checked on the XML that comes out.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "database/report_fill.h"
#include "office/package.h"
#include "office/workbook.h"

namespace lumavist::database {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Each cell text tells its own place: "a32" is row 3, column 2 of the first table, and "b" marks
// the second. The first table has three rows and the second two, whatever the number of columns;
// with 0 columns the rows are still there but hold no cells. The picture bytes are plain markers
// to compare, and their sizes, 40 x 20 and 10 x 30, give one wide and one tall image.
ReportContent Content(int columns = 3) {
  ReportContent c;
  for (int i = 1; i <= columns; ++i) c.headers.push_back("H" + std::to_string(i));
  ReportTable first, second;
  for (int r = 1; r <= 3; ++r) {
    auto& row = first.rows.emplace_back();
    for (int k = 1; k <= columns; ++k) row.push_back("a" + std::to_string(r) + std::to_string(k));
  }
  for (int r = 1; r <= 2; ++r) {
    auto& row = second.rows.emplace_back();
    for (int k = 1; k <= columns; ++k) row.push_back("b" + std::to_string(r) + std::to_string(k));
  }
  c.tables = {first, second};
  c.pictures = {{40, 20, "PNG-one"}, {10, 30, "PNG-two"}};
  ReportTexts& t = c.texts;
  // Month, day, hour, minute and second have one digit each, so padded and unpadded forms differ:
  // "mm" gives "03" and "m" gives "3".
  t.year = 2005, t.month = 3, t.day = 7, t.hour = 9, t.minute = 5, t.second = 4;
  t.shortDate = "07/03/05";
  t.longDate = "Monday, 7 March 2005";
  t.pixelUnit = {"pixel", "px"};
  t.currentUnit = {"micrometre", "\xC2\xB5m"};
  t.square = "\xC2\xB2";
  // Counts from zero, so 1 picks "degree" and its symbol from the two lists below.
  t.angleUnit = 1;
  t.angleNames = {"radian", "degree", "pi"};
  t.angleSymbols = {"rad", "\xC2\xB0", "\xCF\x80"};
  return c;
}

TEST(ReportPlaceholders, TextKeywordsGiveTheDateTimeAndUnits) {
  ReportContent c = Content();
  // An empty optional means the keyword is unknown and its text stays in the document; an empty
  // string would mean it is replaced by nothing. Case matters: "mm" is the month and "MM" the
  // minute. "YY" is the year without its century and is not padded, so 2005 gives "5".
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {"YYYY", "2005"}, {"YY", "5"}, {"mm", "03"}, {"m", "3"}, {"DD", "07"}, {"D", "7"},
      {"SD", "07/03/05"}, {"LD", "Monday, 7 March 2005"}, {"HH", "09"}, {"MM", "05"}, {"SS", "04"},
      // The first table is not calibrated: the pixel unit, whatever unit is current.
      {"LU", "pixel"}, {"lu", "px"}, {"SU", "pixel\xC2\xB2"}, {"su", "px\xC2\xB2"},
      {"AU", "degree"}, {"au", "\xC2\xB0"}, {"yyyy", std::nullopt}, {"IP", std::nullopt}, {"", std::nullopt}};
  for (const auto& [keyword, expected] : cases) EXPECT_EQ(PlaceholderText(keyword, c), expected) << keyword;

  c.tables[0].calibrated = true;
  EXPECT_EQ(PlaceholderText("LU", c), "micrometre");
  EXPECT_EQ(PlaceholderText("su", c), "\xC2\xB5m\xC2\xB2");
  c.tables[0].calibrated = false;
  // The first table was just set back to uncalibrated, so a calibrated second table must not bring
  // the current unit in.
  c.tables[1].calibrated = true;  // only the first table decides
  EXPECT_EQ(PlaceholderText("lu", c), "px");
  // With no table at all there is nothing calibrated, so the pixel unit is used.
  c.tables.clear();
  EXPECT_EQ(PlaceholderText("lu", c), "px");
  // The index lies past the three names. The keyword is still known, so the result is an empty
  // text and not an empty optional: the placeholder disappears from the report.
  c.texts.angleUnit = 7;
  EXPECT_EQ(PlaceholderText("AU", c), "");
  EXPECT_EQ(PlaceholderText("au", c), "");
  // The two-digit counterpart of the "5" above: 2012 gives "12".
  c.texts.year = 2012;
  EXPECT_EQ(PlaceholderText("YY", c), "12");
}

TEST(ReportPlaceholders, CellKeywordsCountRowsFromEitherEnd) {
  const ReportContent c = Content();
  // The three numbers are table, row and column, counted from 1. A negative row counts from the
  // end: in the three rows of table 1, -1 is row 3 and -3 is row 1, while -4 lies outside. The
  // last keyword has a row number too large for 32 bits; it must be refused and not wrap round to
  // a row that exists.
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {"MT.1.1.1", "a11"}, {"MT.1.3.2", "a32"}, {"MT.1.-1.2", "a32"}, {"MT.1.-3.1", "a11"}, {"MT.2.2.3", "b23"},
      {"MT.2.-1.3", "b23"},
      // Missing table, row or column, and numbers "%u" would not write.
      {"MT.3.1.1", std::nullopt}, {"MT.1.4.1", std::nullopt}, {"MT.1.-4.1", std::nullopt}, {"MT.1.1.4", std::nullopt},
      {"MT.1.0.1", std::nullopt}, {"MT.0.1.1", std::nullopt}, {"MT.01.1.1", std::nullopt},
      {"MT.1.-0.1", std::nullopt}, {"MT.1.+1.1", std::nullopt}, {"MT.1.1", std::nullopt}, {"MT.1.1.1.1", std::nullopt},
      {"MT.1.99999999999.1", std::nullopt}};
  for (const auto& [keyword, expected] : cases) EXPECT_EQ(PlaceholderText(keyword, c), expected) << keyword;
}

TEST(ReportPlaceholders, WholeWordRuleAndScanning) {
  const ReportContent c = Content();
  // The expected places are byte offsets into UTF-8 text, not character counts. The degree sign
  // takes two bytes, so the placeholder after it is found at 2.
  struct Case {
    const char* text;
    bool wholeWord;
    std::vector<std::size_t> at;
  };
  // The whole-word rule looks at the characters on both sides, so a letter or digit touching the
  // braces rules the placeholder out, while a bracket or another brace does not. In
  // "({{YYYY}}){{mm}}" the first begins at 1 and takes eight bytes, the closing bracket is at 9,
  // and the second begins at 10. In the last case table 9 does not exist, so only the first
  // keyword is found.
  const std::vector<Case> cases = {
      {"Year {{YYYY}}.", true, {5}},
      {"x{{YYYY}}", true, {}},         // glued to a letter: no whole word
      {"x{{YYYY}}", false, {1}},       // a spreadsheet cell replaces it inside the text
      {"{{YYYY}}7", true, {}},
      {"\xC3\xA9{{YYYY}}", true, {}},  // a letter of another script
      {"\xC2\xB0{{YYYY}}", true, {2}}, // a symbol is no letter
      {"({{YYYY}}){{mm}}", true, {1, 10}},
      {"{{{YYYY}}}", true, {1}},
      {"{{YYYY", true, {}},
      {"{{ YYYY}}", true, {}},
      {"{{MT.1.-1.1}}{{MT.9.1.1}}", false, {0}}};
  for (const Case& k : cases) {
    std::vector<std::size_t> at;
    for (const auto& m : FindTextPlaceholders(k.text, c, k.wholeWord)) at.push_back(m.at);
    EXPECT_EQ(at, k.at) << k.text;
  }
}

TEST(ReportPlaceholders, PictureNumbersAndChoice) {
  // 0 stands for a picture placeholder without a number; an empty optional means the text is no
  // picture placeholder at all.
  EXPECT_EQ(PicturePlaceholderNumber("{{IP}}"), 0);
  EXPECT_EQ(PicturePlaceholderNumber("{{IP12}}"), 12);
  // The whole text has to match, so even one trailing space is enough to refuse it. Lower case and
  // a sign before the number are refused as well.
  for (const char* no : {"{{IP}} ", "{{IPx}}", "{{IP-1}}", "{{ip1}}", "IP1", "{{IP1", ""})
    EXPECT_EQ(PicturePlaceholderNumber(no), std::nullopt) << no;
  using Choice = std::vector<std::optional<std::size_t>>;
  // Placeholder numbers count from 1 and the chosen indexes from 0, so {2, 1} gives 1 and 0.
  EXPECT_EQ(ChoosePictures({2, 1}, 2), (Choice{1, 0}));                        // by number
  // One 0 in the list switches every placeholder to its position, including those that have a
  // number.
  EXPECT_EQ(ChoosePictures({0, 2}, 2), (Choice{0, 1}));                        // one unnumbered: by position
  EXPECT_EQ(ChoosePictures({1, 2, 3}, 2), (Choice{0, 1, std::nullopt}));       // no third image
  // Three positions for two images leave the last without one, just as a number that is too high
  // does.
  EXPECT_EQ(ChoosePictures({0, 0, 0}, 2), (Choice{0, 1, std::nullopt}));
}

// --- word processor ---------------------------------------------------------------------------

constexpr const char* kWordNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

std::string P(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }
// The space attribute keeps blanks at the ends of a run, which matter when a placeholder is split
// between runs. The text goes in unescaped, so callers must not pass markup characters.
std::string R(const std::string& text, bool bold = false) {
  return std::string("<w:r>") + (bold ? "<w:rPr><w:b/></w:rPr>" : "") + "<w:t xml:space=\"preserve\">" + text +
         "</w:t></w:r>";
}
// The width is in twentieths of a point, the "dxa" unit, and is written for each cell besides the
// table's grid. Splitting a column therefore has to change both places.
std::string Tc(const std::string& text, int width) {
  return "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(width) + "\" w:type=\"dxa\"/></w:tcPr>" + P(R(text)) + "</w:tc>";
}
// The grid must have an entry for every cell of the longest row, because each cell takes its width
// from the grid by index.
std::string Table(const std::vector<int>& grid, const std::vector<std::vector<std::string>>& rows) {
  std::string xml = "<w:tbl><w:tblGrid>";
  for (int w : grid) xml += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
  xml += "</w:tblGrid>";
  for (const auto& row : rows) {
    xml += "<w:tr>";
    for (std::size_t i = 0; i < row.size(); ++i) xml += Tc(row[i], grid[i]);
    xml += "</w:tr>";
  }
  return xml + "</w:tbl>";
}
// The size is written twice, in the outer extent and in the picture's own transform, so a fitted
// picture has to update both. The placeholder may be in the title or in the description, and the
// old image is reached through rIdOld.
std::string Drawing(bool inline_, const std::string& title, const std::string& descr, long cx, long cy) {
  const std::string kind = inline_ ? "wp:inline" : "wp:anchor";
  return "<w:r><w:drawing><" + kind + "><wp:extent cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
         "\"/><wp:docPr id=\"1\" name=\"Picture\" title=\"" + title + "\" descr=\"" + descr +
         "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
         "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"p\"/><pic:cNvPicPr><a:picLocks/></pic:cNvPicPr></pic:nvPicPr>"
         "<pic:blipFill><a:blip r:embed=\"rIdOld\"/></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
         "<a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
         "\"/></a:xfrm></pic:spPr></pic:pic></a:graphicData></a:graphic></" + kind + "></w:drawing></w:r>";
}

// The smallest package a report can be filled into: content types, the relationship to the main
// part, and one old image for drawings to point at. The content types say nothing about png, so a
// test can see whether filling adds it.
office::Package WordPackage(const std::string& body) {
  office::Package p;
  p.Put("[Content_Types].xml",
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
  p.Put("_rels/.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>");
  p.Put("word/_rels/document.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rIdOld\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
        "Target=\"media/old.png\"/></Relationships>");
  p.Put("word/media/old.png", "old");
  p.Put("word/document.xml", std::string("<w:document ") + kWordNs + "><w:body>" + body + "</w:body></w:document>");
  return p;
}

pugi::xml_document Xml(const office::Package& p, const std::string& part) {
  pugi::xml_document doc;
  const std::string& bytes = p.Get(part);
  // This is an expectation and not an assertion because gtest's fatal checks can only be used in
  // functions that return nothing. pugixml copies the buffer, so the document does not depend on
  // the package afterwards.
  EXPECT_TRUE(doc.load_buffer(bytes.data(), bytes.size())) << part;
  return doc;
}

// Joins every text below the node in document order, across runs, paragraphs and tables, so a
// placeholder split between runs reads as one text.
std::string Text(pugi::xml_node node) {
  std::string text;
  for (pugi::xpath_node t : node.select_nodes(".//w:t")) text += t.node().text().get();
  return text;
}

// The cell texts of a table, row by row.
Rows Cells(pugi::xml_node table) {
  Rows rows;
  for (pugi::xml_node tr : table.children("w:tr")) {
    auto& row = rows.emplace_back();
    // The cell text covers all runs and paragraphs of the cell; an empty cell gives an empty
    // string, so the number of columns can still be checked.
    for (pugi::xml_node tc : tr.children("w:tc")) row.push_back(Text(tc));
  }
  return rows;
}

std::string RelTarget(const office::Package& p, const std::string& relsPart, const std::string& id) {
  const pugi::xml_document rels = Xml(p, relsPart);
  // An unknown id gives an empty text, since pugixml's missing nodes and attributes can be read
  // without harm. The result is copied into a string before the local document that owns it goes
  // away.
  return rels.document_element().find_child_by_attribute("Relationship", "Id", id.c_str()).attribute("Target").as_string();
}

TEST(WordReport, TextPlaceholdersAcrossRunsAndAsWholeWords) {
  ReportContent c = Content();
  // The year placeholder starts in a plain run and ends in a bold one. That is how word processors
  // often store edited text, so matching has to work on the joined text of the paragraph.
  office::Package p = WordPackage(P(R("Date {{YY") + R("YY}}-{{mm}}-", true) + R("{{DD}} {{HH}}:{{MM}}:{{SS}}")) +
                                  P(R("glued x{{YYYY}} and {{Unknown}} and {{LU}}")) +
                                  P(R("last row {{MT.1.-1.2}}, first row {{MT.1.1.2}}, none {{MT.3.1.1}}")));
  FillWordReport(p, c);
  const pugi::xml_document doc = Xml(p, "word/document.xml");
  std::vector<std::string> paragraphs;
  for (pugi::xml_node para : doc.document_element().child("w:body").children("w:p")) paragraphs.push_back(Text(para));
  EXPECT_EQ(paragraphs, (std::vector<std::string>{"Date 2005-03-07 09:05:04",
                                                  "glued x{{YYYY}} and {{Unknown}} and pixel",
                                                  "last row a32, first row a12, none {{MT.3.1.1}}"}));
  // The replacement takes the run where the placeholder starts; the bold run keeps its format.
  const pugi::xml_node first = doc.document_element().child("w:body").child("w:p");
  // The first run held "Date {{YY" and receives the whole value. The bold run loses only its
  // share, "YY}}", and keeps the rest with the month filled in.
  EXPECT_STREQ(first.child("w:r").child("w:t").text().get(), "Date 2005");
  EXPECT_STREQ(first.child("w:r").next_sibling("w:r").child("w:t").text().get(), "-03-");
  EXPECT_TRUE(first.child("w:r").next_sibling("w:r").child("w:rPr").child("w:b"));
}

TEST(WordReport, TablePlaceholdersExpandFromTheBottomUp) {
  const ReportContent c = Content(3);
  office::Package p = WordPackage(
      // {{MT}} in the last column of a one-row table: 3 + 2 rows, the column split in three.
      Table({2000, 6000}, {{"Name", "{{MT}}"}}) +
      // Header above a table placeholder, not in the last column: no split, rows cut.
      Table({1000, 1000, 1000, 1000}, {{"{{MH}}", "x", "y", "z"}, {"{{MT.2}}", "", "", "keep"}}) +
      // Not in the last column and cut at the table's end; a second placeholder in the row is not looked at.
      Table({1000, 1000, 1000}, {{"w", "{{MT.1.2}}", "{{MH}}"}}) +
      // No placeholders: a text around one, a missing table.
      Table({1000, 1000}, {{"{{MT}}x", "{{MT.3}}"}}));
  FillWordReport(p, c);
  const pugi::xml_document doc = Xml(p, "word/document.xml");
  std::vector<pugi::xml_node> tables;
  for (pugi::xml_node t : doc.document_element().child("w:body").children("w:tbl")) tables.push_back(t);
  ASSERT_EQ(tables.size(), 4u);

  // Three rows of table 1 and two of table 2 make five. The template row becomes the last of them,
  // so "Name" stands beside b21 and the four rows added above it have an empty first cell.
  EXPECT_EQ(Cells(tables[0]), (Rows{{"", "a11", "a12", "a13"},
                                    {"", "a21", "a22", "a23"},
                                    {"", "a31", "a32", "a33"},
                                    {"", "b11", "b12", "b13"},
                                    {"Name", "b21", "b22", "b23"}}));
  // Grid and cell widths are both read, since a split that changed only one of them would leave a
  // table whose parts disagree.
  std::vector<int> grid, widths;
  for (pugi::xml_node g : tables[0].child("w:tblGrid").children("w:gridCol")) grid.push_back(g.attribute("w:w").as_int());
  // The first row is one of the added rows, so this also shows that the copies have the split
  // widths. The old column of 6000 gives three of 2000, beside the untouched first column of 2000.
  for (pugi::xml_node tc : tables[0].child("w:tr").children("w:tc"))
    widths.push_back(tc.child("w:tcPr").child("w:tcW").attribute("w:w").as_int());
  EXPECT_EQ(grid, (std::vector<int>{2000, 2000, 2000, 2000}));
  EXPECT_EQ(widths, (std::vector<int>{2000, 2000, 2000, 2000}));

  // With four columns and a placeholder in the first, the three report columns fit without a
  // split: "x" and "y" are overwritten and "z" stays. Table 2 has two rows, and the template row
  // with "keep" is the lower one.
  EXPECT_EQ(Cells(tables[1]), (Rows{{"H1", "H2", "H3", "z"}, {"b11", "b12", "b13", ""}, {"b21", "b22", "b23", "keep"}}));
  // The keyword asks for row 2 of table 1 from the second column on. Only two columns are left, so
  // a23 is dropped and the {{MH}} in the last cell is overwritten by a22.
  EXPECT_EQ(Cells(tables[2]), (Rows{{"w", "a21", "a22"}}));
  // Text beside the placeholder and a table number that does not exist both leave the cells as
  // they were.
  EXPECT_EQ(Cells(tables[3]), (Rows{{"{{MT}}x", "{{MT.3}}"}}));
}

TEST(WordReport, HeaderAboveATableSplitsOnlyOnce) {
  const ReportContent c = Content(2);
  // Header and table placeholder share the last column, and each alone would call for two report
  // columns there. Splitting for both would break the column up twice.
  office::Package p = WordPackage(Table({3000, 4000}, {{"Head", "{{MH}}"}, {"Rows", "{{MT.1}}"}}));
  FillWordReport(p, c);
  const pugi::xml_document doc = Xml(p, "word/document.xml");
  const pugi::xml_node table = doc.document_element().child("w:body").child("w:tbl");
  // The header cells and the data cells land in the same two columns. Table 1 adds two rows above
  // the template row, so "Rows" ends up beside the last data row.
  EXPECT_EQ(Cells(table), (Rows{{"Head", "H1", "H2"}, {"", "a11", "a12"}, {"", "a21", "a22"}, {"Rows", "a31", "a32"}}));
  int columns = 0;
  for (pugi::xml_node g : table.child("w:tblGrid").children("w:gridCol")) (void)g, ++columns;
  // One column kept and one split in two gives three; a second split would give more.
  EXPECT_EQ(columns, 3);
}

TEST(WordReport, NoReportColumnsLeavesTheColumnWhole) {
  // The tables still have 3 + 2 rows here, so the placeholder does expand, but the number of
  // columns to divide the width by is zero.
  const ReportContent c = Content(0);  // every list column hidden: nothing to split into
  office::Package p = WordPackage(Table({2000, 6000}, {{"Name", "{{MT}}"}}));
  FillWordReport(p, c);
  const pugi::xml_document doc = Xml(p, "word/document.xml");
  const pugi::xml_node table = doc.document_element().child("w:body").child("w:tbl");
  // The rows are still made, five in all; only the split is left out.
  EXPECT_EQ(Cells(table).size(), 5u);
  std::vector<int> grid;
  for (pugi::xml_node g : table.child("w:tblGrid").children("w:gridCol")) grid.push_back(g.attribute("w:w").as_int());
  EXPECT_EQ(grid, (std::vector<int>{2000, 6000}));
}

TEST(WordReport, PicturesByNumberFittedIntoTheirBoxes) {
  const ReportContent c = Content();
  office::Package p = WordPackage(P(Drawing(true, "{{IP2}}", "", 1000000, 1000000)) +
                                  P(Drawing(false, "", "{{IP1}}", 2000000, 500000)) +
                                  P(Drawing(true, "{{IP3}}", "", 1000000, 1000000)) +  // no third image
                                  P(Drawing(true, "{{IP1}}", "", 0, 1000000)));         // no width: no placeholder
  FillWordReport(p, c);
  const pugi::xml_document doc = Xml(p, "word/document.xml");
  std::vector<pugi::xml_node> holders;  // in the order of the text
  // The first child of a drawing is its inline or anchor element, which holds the extent, the
  // title and the picture.
  for (pugi::xpath_node n : doc.select_nodes("//w:drawing")) holders.push_back(n.node().first_child());
  ASSERT_EQ(holders.size(), 4u);
  struct Expect {
    std::string png;
    long cx, cy;
  };
  // Image 2 is 10 x 30 in a square box: the height fills it. Image 1 is 40 x 20 in a wide
  // box of 2,000,000 x 500,000: the height fills it again.
  const std::vector<Expect> expected = {{"PNG-two", 333333, 1000000}, {"PNG-one", 1000000, 500000}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const pugi::xml_node h = holders[i];
    EXPECT_EQ(h.child("wp:extent").attribute("cx").as_llong(), expected[i].cx) << i;
    EXPECT_EQ(h.child("wp:extent").attribute("cy").as_llong(), expected[i].cy) << i;
    const pugi::xml_node pic = h.child("a:graphic").child("a:graphicData").child("pic:pic");
    // The picture's own transform must have the same width as the outer extent.
    EXPECT_EQ(pic.child("pic:spPr").child("a:xfrm").child("a:ext").attribute("cx").as_llong(), expected[i].cx);
    const std::string id = pic.child("pic:blipFill").child("a:blip").attribute("r:embed").as_string();
    // The target is relative to the folder of the document part, so "word/" has to go in front to
    // find the image in the package.
    const std::string target = RelTarget(p, "word/_rels/document.xml.rels", id);
    EXPECT_EQ(p.Get("word/" + target), expected[i].png) << target;
    // The title that held the placeholder is emptied, so the keyword does not stay behind as the
    // picture's title in the finished report.
    EXPECT_STREQ(h.child("wp:docPr").attribute("title").as_string(), "");
  }
  // A number without an image and a box without width both leave the drawing alone: it still
  // points at the old image and keeps its height.
  for (std::size_t i = 2; i < 4; ++i) {
    EXPECT_STREQ(holders[i].select_node(".//a:blip").node().attribute("r:embed").as_string(), "rIdOld") << i;
    EXPECT_EQ(holders[i].child("wp:extent").attribute("cy").as_llong(), 1000000);
  }
  const pugi::xml_document types = Xml(p, "[Content_Types].xml");
  // The test package declares no type for png files. Without this entry the added images would be
  // parts of unknown type, and the document would not be valid.
  EXPECT_TRUE(types.document_element().find_child_by_attribute("Default", "Extension", "png"));
}

TEST(WordReport, UnnumberedPlaceholdersTakeImagesByPosition) {
  const ReportContent c = Content();
  // The mix is chosen so that the two rules differ: by number the first drawing would take image
  // 2, but the unnumbered one beside it makes both go by position.
  office::Package p = WordPackage(P(Drawing(true, "{{IP2}}", "", 100, 100)) + P(Drawing(true, "", "{{IP}}", 100, 100)));
  FillWordReport(p, c);
  const pugi::xml_document doc = Xml(p, "word/document.xml");
  std::vector<std::string> pictures;
  for (pugi::xpath_node blip : doc.select_nodes("//a:blip"))
    pictures.push_back(p.Get("word/" + RelTarget(p, "word/_rels/document.xml.rels", blip.node().attribute("r:embed").as_string())));
  EXPECT_EQ(pictures, (std::vector<std::string>{"PNG-one", "PNG-two"}));
}

TEST(WordReport, WithoutPlaceholdersNothingChangesAndNoTablesRowsNothingExpands) {
  office::Package p = WordPackage(P(R("Plain {text} and {{ no }}")) + Table({1000}, {{"{{MT}}"}}));
  const std::string before = p.Get("word/document.xml");
  ReportContent empty = Content();
  // There is one table but it has no rows, so {{MT}} has nothing to put in and must stay as text,
  // not become an empty row.
  empty.tables = {ReportTable{}};
  FillWordReport(p, empty);
  const pugi::xml_document doc = Xml(p, "word/document.xml");
  EXPECT_EQ(Text(doc.document_element()), "Plain {text} and {{ no }}{{MT}}");
  // The content still has two pictures; without a drawing that asks for one, none may be stored.
  EXPECT_FALSE(p.Has("word/media/report1.png"));
}

TEST(WordReport, DamagedDocumentsAreRefusedWithAReason) {
  office::Package notWord = WordPackage("");
  // Well-formed XML, but its root is not a word-processor document.
  notWord.Put("word/document.xml", "<x/>");
  EXPECT_THROW(FillWordReport(notWord, Content()), office::DocumentError);
  office::Package broken = WordPackage("");
  // The open tags are never closed, so parsing fails. Only the document error is caught, and
  // anything else thrown would fail the test.
  broken.Put("word/document.xml", "<w:document><w:body><w:p>");
  try {
    FillWordReport(broken, Content());
    FAIL() << "a broken part was filled";
  } catch (const office::DocumentError& e) {
    // The message has to name the part that could not be read, because the report command passes
    // the reason on to the user.
    EXPECT_NE(std::string(e.what()).find("word/document.xml"), std::string::npos) << e.what();
  }
  office::Package noMain;
  // No relationship leads to a main part, so there is nothing to fill.
  noMain.Put("_rels/.rels", "<Relationships/>");
  EXPECT_THROW(FillWordReport(noMain, Content()), office::DocumentError);
}

// --- spreadsheet --------------------------------------------------------------------------------

std::string SheetXml(const std::string& rows, const std::string& extra = {}) {
  // The dimension element is there on purpose: it states the used range, which no longer holds
  // once rows are added. The extra XML goes after the sheet data, where the format expects merged
  // cells.
  return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<dimension ref=\"A1:AA129\"/><sheetData>" + rows + "</sheetData>" + extra + "</worksheet>";
}
// The cell holds no text, only an index from 0 into the strings given to ExcelPackage. Style 0 is
// the default and is left out.
std::string S(const std::string& ref, int index, int style = 0) {
  return "<c r=\"" + ref + "\" t=\"s\"" + (style ? " s=\"" + std::to_string(style) + "\"" : std::string()) + "><v>" +
         std::to_string(index) + "</v></c>";
}
// The row number has to agree with the addresses of the cells passed in, and extra attributes must
// begin with a space.
std::string Row(int r, const std::string& cells, const std::string& attributes = {}) {
  return "<row r=\"" + std::to_string(r) + "\"" + attributes + ">" + cells + "</row>";
}

// Both sheets share one string table, and the active tab counts from 0. The calculation chain is
// included with its content type and relationship so that a test can check its removal.
office::Package ExcelPackage(const std::vector<std::string>& strings, const std::string& sheet1,
                             const std::string& sheet2, int activeTab, const std::string& drawing = {}) {
  office::Package p;
  p.Put("[Content_Types].xml",
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/calcChain.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/></Types>");
  p.Put("_rels/.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>");
  p.Put("xl/workbook.xml",
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><bookViews><workbookView "
        "activeTab=\"" + std::to_string(activeTab) + "\"/></bookViews><sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/>"
        "<sheet name=\"Two\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>");
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  p.Put("xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet2.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"" + rel + "sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId4\" Type=\"" + rel + "calcChain\" Target=\"calcChain.xml\"/></Relationships>");
  p.Put("xl/calcChain.xml", "<calcChain/>");
  std::string sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  // The order of the list gives each string its index. The texts are not escaped, so they must be
  // free of markup characters.
  for (const auto& s : strings) sst += "<si><t xml:space=\"preserve\">" + s + "</t></si>";
  p.Put("xl/sharedStrings.xml", sst + "</sst>");
  p.Put("xl/worksheets/sheet1.xml", sheet1);
  p.Put("xl/worksheets/sheet2.xml", sheet2);
  // The drawing belongs to the first sheet. The sheet XML has no drawing element of its own in
  // these tests, so the relationship alone leads to the part. The drawing's relationship list
  // starts empty, and filling has to add the image to it.
  if (!drawing.empty()) {
    p.Put("xl/worksheets/_rels/sheet1.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
          "Id=\"rId1\" Type=\"" + rel + "drawing\" Target=\"../drawings/drawing1.xml\"/></Relationships>");
    p.Put("xl/drawings/drawing1.xml", drawing);
    p.Put("xl/drawings/_rels/drawing1.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>");
  }
  return p;
}

// Rows and columns of an anchor count from 0, so row 6 here is sheet row 7. The anchor is tied to
// cells at both ends, while the size that the image is fitted to is in the transform.
std::string Anchor(int row, const std::string& title, long cx, long cy) {
  return "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>7</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
         std::to_string(row) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>9</xdr:col>"
         "<xdr:colOff>0</xdr:colOff><xdr:row>" + std::to_string(row + 3) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>"
         "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"Picture\" title=\"" + title + "\"/><xdr:cNvPicPr/>"
         "</xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"rIdOld\"/></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"0\" "
         "y=\"0\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
         "\"/></a:xfrm></xdr:spPr></xdr:pic><xdr:clientData/></xdr:twoCellAnchor>";
}
std::string DrawingXml(const std::string& anchors) {
  return "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" + anchors + "</xdr:wsDr>";
}

// Reads the cells back through the workbook class, so shared and inline strings compare alike and
// empty cells come as empty strings. The sheet index counts from 0.
Rows Values(office::Package& p, int sheet, const std::string& from, const std::string& to) {
  office::Workbook book = office::Workbook::FromPackage(p);
  return book.GetRange(sheet, office::ParseRange(from, to));
}

TEST(ExcelReport, TablePlaceholdersReplicateRowsWithTheirFormats) {
  const ReportContent c = Content(3);
  // Cells refer to these by position: A5 uses 7, which is {{MT.1}}, and A7 uses 6, which is
  // "below". Several cells may share one entry, as AA1, D5 and A129 do with {{MT}}.
  const std::vector<std::string> strings = {"Report {{YYYY}}, x{{LU}}", "{{MT}}", "keep", "{{MH}}", "{{MT.1.2}}",
                                            "{{MT.1.1}}", "below", "{{MT.1}}", "{{MT.3}}", "{{MT.1.-1.3}}"};
  const std::string sheet1 = SheetXml(
      Row(1, S("A1", 0) + S("AA1", 1)) + Row(2, S("A2", 4) + S("X2", 5)) + Row(3, S("A3", 8) + S("B3", 9)) +
          Row(4, S("C4", 3)) +
          Row(5, S("A5", 7) + "<c r=\"C5\" s=\"3\"/>" + S("D5", 1) + S("F5", 2, 4), " ht=\"30\" customHeight=\"1\"") +
          Row(7, S("A7", 6)) + Row(129, S("A129", 1)),
      "<mergeCells count=\"1\"><mergeCell ref=\"F5:G5\"/></mergeCells>");
  office::Package p = ExcelPackage(strings, sheet1, SheetXml(Row(1, S("A1", 0))), 0,
                                   DrawingXml(Anchor(6, "{{IP}}", 1270000, 635000)));
  FillExcelReport(p, c);

  EXPECT_EQ(Values(p, 0, "A1", "A1"), (Rows{{"Report 2005, xpixel"}}));      // inside a longer text
  // Both sheets refer to the same shared string, so the filled text must go into the cell alone.
  // Changing the shared entry would alter this sheet as well.
  EXPECT_EQ(Values(p, 1, "A1", "A1"), (Rows{{"Report {{YYYY}}, x{{LU}}"}}));  // not the active sheet
  EXPECT_EQ(Values(p, 0, "AA1", "AA1"), (Rows{{"{{MT}}"}}));                  // beyond Z
  // One row of a table, and the rest of that sheet row is not looked at.
  EXPECT_EQ(Values(p, 0, "A2", "D2"), (Rows{{"a21", "a22", "a23", ""}}));
  // X2 lies in the row where A2 already took a table row, so it keeps its keyword.
  EXPECT_EQ(Values(p, 0, "X2", "X2"), (Rows{{"{{MT.1.1}}"}}));
  EXPECT_EQ(Values(p, 0, "A3", "B3"), (Rows{{"{{MT.3}}", "a33"}}));  // no third table; a cell placeholder
  EXPECT_EQ(Values(p, 0, "C4", "F4"), (Rows{{"H1", "H2", "H3", ""}}));
  // {{MT.1}} at A5 makes room for table 1's three rows; the template row with its other
  // cells ends up last, and the scan of that row ends, so {{MT}} at D5 stays as text.
  EXPECT_EQ(Values(p, 0, "A5", "G7"), (Rows{{"a11", "a12", "a13", "", "", "", ""},
                                            {"a21", "a22", "a23", "", "", "", ""},
                                            {"a31", "a32", "a33", "{{MT}}", "", "keep", ""}}));
  // Table 1 has three rows and the template row is one of them, so whatever lies below moves by
  // two.
  EXPECT_EQ(Values(p, 0, "A9", "A9"), (Rows{{"below"}}));        // row 7 moved down by two
  EXPECT_EQ(Values(p, 0, "A131", "A131"), (Rows{{"{{MT}}"}}));  // row 129 was never scanned

  pugi::xml_document sheet = Xml(p, "xl/worksheets/sheet1.xml");
  const pugi::xml_node data = sheet.document_element().child("sheetData");
  // All three rows must have the height of the template row, and the format of C5, which was an
  // empty cell with style 3, must be on each copy.
  for (int r = 5; r <= 7; ++r) {
    const pugi::xml_node row = data.find_child_by_attribute("row", "r", std::to_string(r).c_str());
    EXPECT_STREQ(row.attribute("ht").as_string(), "30") << r;
    EXPECT_STREQ(row.find_child_by_attribute("c", "r", ("C" + std::to_string(r)).c_str()).attribute("s").as_string(),
                 "3") << r;
  }
  // The merged range belongs to the template row and goes down with it from row 5 to row 7.
  EXPECT_STREQ(sheet.document_element().child("mergeCells").child("mergeCell").attribute("ref").as_string(), "F7:G7");
  // The stored range would be wrong after rows were added, and the element may be left out of a
  // sheet.
  EXPECT_FALSE(sheet.document_element().child("dimension"));
  // The calculation chain lists cells by address, which moved rows make wrong; spreadsheet
  // programs can build it again.
  EXPECT_FALSE(p.Has("xl/calcChain.xml"));

  // The picture below the replicated row moved with it and took the image, fitted.
  pugi::xml_document drawing = Xml(p, "xl/drawings/drawing1.xml");
  const pugi::xml_node anchor = drawing.document_element().first_child();
  // The anchor now has one corner and a size of its own. With two corners, the cells would set the
  // size and could stretch the fitted image.
  EXPECT_STREQ(anchor.name(), "xdr:oneCellAnchor");
  // Counted from 0: 6 plus the two added rows is 8, which is sheet row 9, where "below" also went.
  EXPECT_EQ(anchor.child("xdr:from").child("xdr:row").text().as_int(), 8);
  EXPECT_EQ(anchor.child("xdr:ext").attribute("cx").as_llong(), 1270000);  // 40 x 20 fills 1,270,000 x 635,000
  EXPECT_EQ(anchor.child("xdr:ext").attribute("cy").as_llong(), 635000);
  const std::string id = anchor.select_node(".//a:blip").node().attribute("r:embed").as_string();
  const std::string target = RelTarget(p, "xl/drawings/_rels/drawing1.xml.rels", id);
  // The target is relative to the drawing's folder, so it goes up one level before entering media.
  EXPECT_EQ(target, "../media/report1.png");
  EXPECT_EQ(p.Get("xl/media/report1.png"), "PNG-one");
}

TEST(ExcelReport, AllTablesAtOnePlaceholderAndCellsBeyondZ) {
  const ReportContent c = Content(3);
  const std::vector<std::string> strings = {"{{MT}}", "keep", "{{MT.1.2}}", "{{MT.2.1}}"};
  // The three rows meet three cases: cells running past column Z, all tables at one placeholder
  // with another cell beside it, and a placeholder directly below rows that are about to be added.
  const std::string sheet1 =
      SheetXml(Row(2, S("Y2", 3)) + Row(5, S("C5", 0, 3) + S("F5", 1)) + Row(6, S("A6", 2)));
  office::Package p = ExcelPackage(strings, sheet1, SheetXml(""), 0);
  FillExcelReport(p, c);
  // Rows 5 to 9 hold the five rows from column C; F5's other cell went down to row 9.
  EXPECT_EQ(Values(p, 0, "C5", "F9"), (Rows{{"a11", "a12", "a13", ""},
                                            {"a21", "a22", "a23", ""},
                                            {"a31", "a32", "a33", ""},
                                            {"b11", "b12", "b13", ""},
                                            {"b21", "b22", "b23", "keep"}}));
  // A6 becomes a single table row and adds none. The five rows at C5 then add four above it, which
  // puts it in row 10.
  EXPECT_EQ(Values(p, 0, "A10", "C10"), (Rows{{"a21", "a22", "a23"}}));  // row 6, expanded first, moved down
  // Columns Y and Z take b11 and b12; b13 would need column AA and is dropped.
  EXPECT_EQ(Values(p, 0, "Y2", "Z2"), (Rows{{"b11", "b12"}}));           // the third cell would lie beyond Z
}

TEST(ExcelReport, TextsOnTheActiveSheetTablesAndPicturesOnTheFirst) {
  const ReportContent c = Content(2);
  const std::vector<std::string> strings = {"{{YYYY}}", "{{MT.1.1}}"};
  // Both sheets have the same two cells and the second is active, so any difference in the results
  // comes from the sheet and not from the placeholders.
  office::Package p = ExcelPackage(strings, SheetXml(Row(1, S("A1", 0) + S("B1", 1))),
                                   SheetXml(Row(1, S("A1", 0) + S("B1", 1))), 1,
                                   DrawingXml(Anchor(0, "{{IP2}}", 100, 300)));
  FillExcelReport(p, c);
  // The first sheet keeps its text keyword and expands the table row from B1 on, two cells wide
  // for two columns.
  EXPECT_EQ(Values(p, 0, "A1", "C1"), (Rows{{"{{YYYY}}", "a11", "a12"}}));
  EXPECT_EQ(Values(p, 1, "A1", "B1"), (Rows{{"2005", "{{MT.1.1}}"}}));
  pugi::xml_document drawing = Xml(p, "xl/drawings/drawing1.xml");
  EXPECT_EQ(p.Get("xl/media/report1.png"), "PNG-two");
  // The image is 10 x 30 and the box 100 x 300, the same shape, so the box is filled exactly.
  EXPECT_EQ(drawing.document_element().first_child().child("xdr:ext").attribute("cx").as_llong(), 100);
  EXPECT_EQ(drawing.document_element().first_child().child("xdr:ext").attribute("cy").as_llong(), 300);
}

TEST(ExcelReport, WithoutPlaceholdersOrRowsTheCellsStay) {
  ReportContent c = Content(2);
  // One table without rows: {{MT}} and {{MT.1}} name something that exists but is empty, and the
  // cells must keep their text.
  c.tables = {ReportTable{}};
  office::Package p = ExcelPackage({"plain", "{{MT}}", "{{MT.1}}"},
                                   SheetXml(Row(1, S("A1", 0) + S("B1", 1)) + Row(2, S("A2", 2))), SheetXml(""), 0);
  FillExcelReport(p, c);
  EXPECT_EQ(Values(p, 0, "A1", "B2"), (Rows{{"plain", "{{MT}}"}, {"{{MT.1}}", ""}}));
  EXPECT_FALSE(p.Has("xl/media/report1.png"));
}

TEST(ExcelReport, DamagedWorkbooksAreRefused) {
  office::Package noSheet = ExcelPackage({}, SheetXml(""), SheetXml(""), 0);
  // The first sheet is active and complete, yet the workbook is refused because the second one it
  // lists has no part.
  noSheet.Remove("xl/worksheets/sheet2.xml");
  EXPECT_THROW(FillExcelReport(noSheet, Content()), office::DocumentError);
  // The sheet part can be parsed but has no sheet data to work on.
  office::Package noData = ExcelPackage({}, "<worksheet/>", SheetXml(""), 0);
  EXPECT_THROW(FillExcelReport(noData, Content()), office::DocumentError);
  // A sound package of the other kind: its main part is a text document, not a workbook.
  office::Package word = WordPackage("");
  EXPECT_THROW(FillExcelReport(word, Content()), office::DocumentError);
  // A shared-string index out of range is no text: nothing to replace, no crash.
  office::Package badIndex = ExcelPackage({"{{MT}}"}, SheetXml(Row(1, S("A1", 7))), SheetXml(""), 0);
  EXPECT_NO_THROW(FillExcelReport(badIndex, Content()));
}

}  // namespace
}  // namespace lumavist::database
