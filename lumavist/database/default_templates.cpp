#include "database/default_templates.h"

#include "office/new_workbook.h"
#include "office/package.h"

namespace lumavist::database {
namespace {

constexpr const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

std::string Paragraph(const std::string& text, bool bold = false) {
  return std::string("<w:p><w:r>") + (bold ? "<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr>" : "") +
         "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

std::string Cell(const std::string& text) { return "<w:tc>" + Paragraph(text) + "</w:tc>"; }

}  // namespace

void WriteDefaultWordTemplate(const std::string& path) {
  office::Package p;
  p.Put("[Content_Types].xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>");
  p.Put("_rels/.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>");
  std::string body = Paragraph("Measurement report", true) + Paragraph("Date: {{SD}} {{HH}}:{{MM}}") +
                     Paragraph("Length unit: {{LU}} ({{lu}}), area unit: {{su}}, angle unit: {{AU}}") +
                     "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
                     "<w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/><w:left w:val=\"single\" w:sz=\"4\"/>"
                     "<w:bottom w:val=\"single\" w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/>"
                     "<w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"single\" w:sz=\"4\"/>"
                     "</w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w=\"9000\"/></w:tblGrid>"
                     "<w:tr>" + Cell("{{MH}}") + "</w:tr><w:tr>" + Cell("{{MT}}") + "</w:tr></w:tbl>" +
                     Paragraph("") + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                     "<w:pgMar w:top=\"1417\" w:right=\"1417\" w:bottom=\"1134\" w:left=\"1417\" w:header=\"708\" "
                     "w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>";
  p.Put("word/document.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                         "<w:document xmlns:w=\"") + kWordNs + "\"><w:body>" + body +
                                 "</w:body></w:document>");
  p.SaveAs(path);
}

void WriteDefaultExcelTemplate(const std::string& path) {
  office::NewWorkbook book(path);
  const int sheet = book.AddSheet("Report");
  book.Put(sheet, {0, 0}, std::string("Measurement report"));
  book.Put(sheet, {0, 1}, std::string("Date"));
  book.Put(sheet, {1, 1}, std::string("{{SD}} {{HH}}:{{MM}}"));
  book.Put(sheet, {0, 2}, std::string("Length unit"));
  book.Put(sheet, {1, 2}, std::string("{{LU}} ({{lu}})"));
  book.Put(sheet, {0, 4}, std::string("{{MH}}"));
  book.Put(sheet, {0, 5}, std::string("{{MT}}"));
  book.Close();
}

}  // namespace lumavist::database
