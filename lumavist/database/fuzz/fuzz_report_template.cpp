// libFuzzer program for report filling: the input as text with placeholders, as the main
// part of a word-processor document, as a sheet and as a drawing of a workbook, and as a
// whole package.
#include <cstddef>
#include <cstdint>
#include <string>

#include "database/report_fill.h"

namespace {

using lumavist::database::ReportContent;

// The content is the same on each run, so the outcome depends on the input alone. The two tables
// differ in their row count and flag, and the two pictures in their numbers and type name, so
// filling meets more than one case.
ReportContent Content() {
  ReportContent c;
  c.headers = {"N", "L", "A"};
  c.tables = {{{{"1", "2.5", "3"}, {"2", "7", "8"}}, true}, {{{"x", "y", "z"}}, false}};
  c.pictures = {{4, 3, "png"}, {1, 9, "png2"}};
  c.texts.angleUnit = 1;
  return c;
}

// Gives the bare frame of a package whose root relationship points at main; the caller must still
// put that part in.
office::Package Skeleton(const std::string& main, const std::string& type) {
  office::Package p;
  p.Put("[Content_Types].xml", "<Types/>");
  p.Put("_rels/.rels", "<Relationships><Relationship Id=\"r\" Type=\"x/officeDocument\" Target=\"" + main +
                           "\"/></Relationships>");
  (void)type;
  return p;
}

// The package comes by value, so a caller can change a part of its own one and pass it again.
// DocumentError is the accepted answer to bad input; another exception leaves the function and
// libFuzzer reports it.
template <class Fill>
void Try(office::Package package, Fill fill) {
  try {
    fill(package, Content());
    (void)package.ToBytes();
  } catch (const office::DocumentError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ReportContent content = Content();
  (void)lumavist::database::FindTextPlaceholders(text, content, true);
  (void)lumavist::database::FindTextPlaceholders(text, content, false);
  (void)lumavist::database::PicturePlaceholderNumber(text);

  office::Package word = Skeleton("word/document.xml", "word");
  word.Put("word/document.xml", text);
  Try(word, lumavist::database::FillWordReport);

  office::Package book = Skeleton("xl/workbook.xml", "book");
  book.Put("xl/workbook.xml", "<workbook><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>"
                              "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  book.Put("xl/_rels/workbook.xml.rels",
           "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
           "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
  book.Put("xl/sharedStrings.xml", "<sst><si><t>{{MT}}</t></si><si><t>{{MH}}</t></si><si><t>{{MT.1.1}}</t></si></sst>");
  book.Put("xl/worksheets/_rels/sheet1.xml.rels",
           "<Relationships><Relationship Id=\"rId1\" Type=\"x/drawing\" Target=\"../drawings/drawing1.xml\"/>"
           "</Relationships>");
  book.Put("xl/worksheets/sheet1.xml", text);
  book.Put("xl/drawings/drawing1.xml", "<xdr:wsDr/>");
  Try(book, lumavist::database::FillExcelReport);
  // Now the sheet is fixed and the input becomes the drawing. The cells name shared strings by
  // index: A2 shows string 0, {{MT}}, and B2 string 1, {{MH}}; both lie in the merged range A2:C3.
  book.Put("xl/worksheets/sheet1.xml",
           "<worksheet><sheetData><row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" t=\"s\"><v>1</v></c></row>"
           "</sheetData><mergeCells><mergeCell ref=\"A2:C3\"/></mergeCells></worksheet>");
  book.Put("xl/drawings/drawing1.xml", text);
  Try(book, lumavist::database::FillExcelReport);

  // FromBytes may itself throw for bytes that form no package, before Try is reached, so it needs
  // its own handler.
  try {
    office::Package package = office::Package::FromBytes(data, size);
    Try(package, lumavist::database::FillWordReport);
    Try(package, lumavist::database::FillExcelReport);
  } catch (const office::DocumentError&) {
  }
  return 0;
}
