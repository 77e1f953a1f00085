/*
 * Builds two ready-made report templates from literal XML, a word-processor document and a
 * workbook, both carrying {{...}} markers. The document is assembled part by part in an empty
 * office::Package and saved once. For the workbook, office::NewWorkbook writes the cells and
 * closes the file, then AddSheetPicture opens that file again and adds a drawing with the
 * placeholder picture. Parts refer to one another through relationship ids, so an id in the XML
 * and the same id in the matching .rels part must change together.
 */
#include "database/default_templates.h"

#include <pugixml.hpp>

#include "office/new_workbook.h"
#include "office/package.h"
#include "office/xml_part.h"

namespace lumavist::database {
namespace {

constexpr const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Unlike kWordNs, which is a bare namespace name, this is a run of finished xmlns attributes,
// pasted as it stands into the root tag of the document. The drawing built by PicturePlaceholder
// depends on these prefixes being declared there.
constexpr const char* kDrawingNs =
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// The text goes into the XML without escaping, so it must not hold a bare & or <. The bold variant
// also sets the size, counted in half points: 32 gives 16 pt. xml:space keeps leading and trailing
// blanks that would otherwise be dropped.
std::string Paragraph(const std::string& text, bool bold = false) {
  return std::string("<w:p><w:r>") + (bold ? "<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr>" : "") +
         "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// The text is wrapped in a paragraph because a table cell without one is not valid and the word
// processor may refuse the document.
std::string Cell(const std::string& text) { return "<w:tc>" + Paragraph(text) + "</w:tc>"; }

// A plain grey picture (4 x 3 PNG) standing for the report's image until a report replaces it.
const std::string kPlaceholderPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00\x03\x08\x02"
    "\x00\x00\x00\x3b\x96\x39\x91\x00\x00\x00\x0e\x49\x44\x41\x54\x78\xda\x63\x38\x81\x04\x18\x70\x72\x00\x24"
    "\xb5\x1c\x21\x1f\xe8\xe2\x8e\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    71);
constexpr const char* kImageRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
// The picture's box: 15 cm by 11.25 cm.
constexpr const char* kBoxCx = "5400000";
// The numbers are EMU, 360000 to the centimetre: 15 x 360000 = 5400000 and 11.25 x 360000 =
// 4050000. The 4 : 3 shape matches the 4 x 3 placeholder, so stretching does not distort it.
constexpr const char* kBoxCy = "4050000";

// The {{IP}} marker sits in the title of the picture, not in visible text. rId2 must match the
// image relationship that WriteDefaultWordTemplate puts in word/_rels/document.xml.rels. The box
// size is written twice, for the inline frame and for the shape inside it, and both must agree.
std::string PicturePlaceholder() {
  return std::string("<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
                     "<wp:extent cx=\"") + kBoxCx + "\" cy=\"" + kBoxCy + "\"/><wp:docPr id=\"1\" name=\"Image\" "
         "title=\"{{IP}}\" descr=\"The image of the report\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks "
         "noChangeAspect=\"1\"/></wp:cNvGraphicFramePr><a:graphic><a:graphicData "
         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" "
         "name=\"Image\"/><pic:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></pic:cNvPicPr></pic:nvPicPr><pic:blipFill>"
         "<a:blip r:embed=\"rId2\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
         "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + kBoxCx + "\" cy=\"" + kBoxCy + "\"/></a:xfrm><a:prstGeom prst=\"rect\">"
         "<a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

// The spreadsheet's picture placeholder: a drawing on the first sheet, below the table's
// rows so that it moves down as they grow.
void AddSheetPicture(const std::string& path) {
  office::Package p = office::Package::FromFile(path);
  const std::string sheetPart = "xl/worksheets/sheet1.xml";
  pugi::xml_document sheet;
  office::detail::LoadPart(sheet, p, sheetPart);
  pugi::xml_node root = sheet.document_element();
  // The r:id attribute below needs this prefix declared, but declaring it a second time would make
  // the XML ill-formed, hence the test.
  if (!root.attribute("xmlns:r"))
    root.append_attribute("xmlns:r") = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // The names are tried in the order the worksheet schema gives them, so the last one found wins.
  // A sheet with sheetData and pageMargins but no page setup gets its drawing after pageMargins;
  // placed earlier, it would break the element order that spreadsheet programs expect.
  pugi::xml_node after;
  for (const char* name : {"sheetData", "pageMargins", "pageSetup", "headerFooter"})
    if (pugi::xml_node n = root.child(name)) after = n;
  pugi::xml_node drawing = root.insert_child_after("drawing", after);
  drawing.append_attribute("r:id") = "rIdPicture";
  p.Put(sheetPart, office::detail::SavePart(sheet));
  const std::string relsPart = office::detail::RelsPartOf(sheetPart);
  pugi::xml_document rels;
  if (p.Has(relsPart)) {
    office::detail::LoadPart(rels, p, relsPart);
  } else {
    rels.append_child("Relationships").append_attribute("xmlns") =
        "http://schemas.openxmlformats.org/package/2006/relationships";
  }
  pugi::xml_node r = rels.document_element().append_child("Relationship");
  r.append_attribute("Id") = "rIdPicture";
  r.append_attribute("Type") = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
  r.append_attribute("Target") = "../drawings/drawing1.xml";
  p.Put(relsPart, office::detail::SavePart(rels));
  // Rows and columns count from 0 here, so row 7 is the sheet's eighth row, two below {{MT}} at
  // row index 5. oneCellAnchor ties the top left corner to a cell and takes the size from ext, so
  // taller rows do not stretch the picture.
  p.Put("xl/drawings/drawing1.xml",
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                    "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                    "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>7</xdr:row>"
                    "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"") + kBoxCx + "\" cy=\"" + kBoxCy + "\"/>"
            "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"Image\" title=\"{{IP}}\" descr=\"The image of the report\"/>"
            "<xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip "
            "r:embed=\"rId1\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"0\" "
            "y=\"0\"/><a:ext cx=\"" + kBoxCx + "\" cy=\"" + kBoxCy + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
            "</a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>");
  p.Put("xl/drawings/_rels/drawing1.xml.rels",
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\"") + kImageRel + "\" Target=\"../media/placeholder.png\"/>"
            "</Relationships>");
  p.Put("xl/media/placeholder.png", kPlaceholderPng);
  pugi::xml_document types;
  office::detail::LoadPart(types, p, "[Content_Types].xml");
  // The png type is given by extension, while the drawing needs an Override because it shares the
  // xml extension with parts of other types.
  pugi::xml_node png = types.document_element().prepend_child("Default");
  png.append_attribute("Extension") = "png";
  png.append_attribute("ContentType") = "image/png";
  pugi::xml_node over = types.document_element().append_child("Override");
  over.append_attribute("PartName") = "/xl/drawings/drawing1.xml";
  over.append_attribute("ContentType") = "application/vnd.openxmlformats-officedocument.drawing+xml";
  p.Put("[Content_Types].xml", office::detail::SavePart(types));
  p.SaveAs(path);
}

}  // namespace

void WriteDefaultWordTemplate(const std::string& path) {
  office::Package p;
  p.Put("[Content_Types].xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>");
  p.Put("_rels/.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>");
  p.Put("word/_rels/document.xml.rels",
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId2\" Type=\"") + kImageRel + "\" Target=\"media/placeholder.png\"/>"
            "</Relationships>");
  p.Put("word/media/placeholder.png", kPlaceholderPng);
  // The table has one column and two rows, {{MH}} above {{MT}}. Sizes are in twentieths of a
  // point: the page is A4, and 11906 less two margins of 1417 leaves 9072, about 16 cm, which
  // holds the 15 cm picture. The w:sectPr element has to be the last child of the body.
  std::string body = Paragraph("Measurement report", true) + Paragraph("Date: {{SD}} {{HH}}:{{MM}}") +
                     Paragraph("Length unit: {{LU}} ({{lu}}), area unit: {{su}}, angle unit: {{AU}}") +
                     "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
                     "<w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/><w:left w:val=\"single\" w:sz=\"4\"/>"
                     "<w:bottom w:val=\"single\" w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/>"
                     "<w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"single\" w:sz=\"4\"/>"
                     "</w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w=\"9000\"/></w:tblGrid>"
                     "<w:tr>" + Cell("{{MH}}") + "</w:tr><w:tr>" + Cell("{{MT}}") + "</w:tr></w:tbl>" +
                     PicturePlaceholder() + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                     "<w:pgMar w:top=\"1417\" w:right=\"1417\" w:bottom=\"1134\" w:left=\"1417\" w:header=\"708\" "
                     "w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>";
  p.Put("word/document.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                         "<w:document xmlns:w=\"") + kWordNs + "\" " + kDrawingNs + "><w:body>" + body +
                                 "</w:body></w:document>");
  p.SaveAs(path);
}

void WriteDefaultExcelTemplate(const std::string& path) {
  office::NewWorkbook book(path);
  const int sheet = book.AddSheet("Report");
  // Cells are addressed as {column, row} from 0: the label Date is at {0, 1} and its value beside
  // it at {1, 1}.
  book.Put(sheet, {0, 0}, std::string("Measurement report"));
  book.Put(sheet, {0, 1}, std::string("Date"));
  book.Put(sheet, {1, 1}, std::string("{{SD}} {{HH}}:{{MM}}"));
  book.Put(sheet, {0, 2}, std::string("Length unit"));
  book.Put(sheet, {1, 2}, std::string("{{LU}} ({{lu}})"));
  book.Put(sheet, {0, 4}, std::string("{{MH}}"));
  book.Put(sheet, {0, 5}, std::string("{{MT}}"));
  // Close comes first because AddSheetPicture reads the finished file back from the same path.
  book.Close();
  AddSheetPicture(path);
}

}  // namespace lumavist::database
