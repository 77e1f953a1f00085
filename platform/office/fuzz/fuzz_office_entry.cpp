/*
 * Feeds one byte string to the document readers four ways: as a worksheet, as a shared string
 * table, as a Word body and as a whole zip package. The first three are wrapped in a small
 * in-memory package, so they reach the XML readers without passing a zip check. Each package then
 * goes through the same reads, edits and write-back, where DocumentError counts as a normal
 * refusal and any other exception escapes to the fuzzer.
 */
#include "fuzz/fuzz_office_entry.h"

#include "office/word_document.h"
#include "office/workbook.h"

namespace office::fuzz {

namespace {

// A zip checksum stops most mutated parts before the XML readers; the input is therefore
// also tried as the main XML parts of otherwise sound packages.
Package Skeleton(const std::string& mainPart, const std::string& rels, const std::string& partBytes) {
  Package p;
  p.Put("[Content_Types].xml", "<Types/>");
  p.Put("_rels/.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/officeDocument\" Target=\"" + mainPart +
            "\"/></Relationships>");
  // Relationships of a part sit in a _rels folder beside it: "xl/workbook.xml" gives
  // "xl/_rels/workbook.xml.rels".
  p.Put(mainPart.substr(0, mainPart.rfind('/') + 1) + "_rels/" + mainPart.substr(mainPart.rfind('/') + 1) + ".rels",
        rels);
  p.Put(mainPart, partBytes);
  return p;
}

void Exercise(Package package);

}  // namespace

void FuzzTemplateReader(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string sheetRels =
      "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
  Package book = Skeleton("xl/workbook.xml", sheetRels,
                          "<workbook><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  book.Put("xl/worksheets/sheet1.xml", text);
  book.Put("xl/sharedStrings.xml", "<sst><si><t>a</t></si></sst>");
  // Passed by value, so the edits made there leave this package intact for the second round.
  Exercise(book);
  // Cell A1 refers to shared string 0, so reading it leads into the fuzzed table.
  book.Put("xl/worksheets/sheet1.xml",
           "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>");
  book.Put("xl/sharedStrings.xml", text);
  Exercise(book);
  Exercise(Skeleton("word/document.xml", "<Relationships/>", text));

  Package package;
  try {
    package = Package::FromBytes(data, size);
  } catch (const DocumentError&) {
    // Input that is no zip archive ends here, after the wrapped rounds have already run.
    return;
  }
  Exercise(std::move(package));
}

namespace {

void Exercise(Package package) {
  try {
    Workbook book = Workbook::FromPackage(package);
    for (int s = 0; s < static_cast<int>(book.SheetNames().size()); ++s) {
      (void)book.GetRange(s, ParseRange("A1", "D8"));
      book.PutCell(s, {2, 2}, std::string("x"));
      (void)book.AddRow(s, {1.5, std::string("y")});
    }
    (void)book.ReplaceText("{", "}");
  } catch (const DocumentError&) {
  }
  // Separate try blocks let this view run even when the workbook view has refused the package.
  try {
    WordDocument doc = WordDocument::FromPackage(package);
    (void)doc.BodyText();
    (void)doc.ReplaceText("a", "bc");
    for (const auto& name : doc.BookmarkNames()) (void)doc.SetBookmarkText(name, "z");
    (void)doc.FillMergeField("Date", "today");
  } catch (const DocumentError&) {
  }
  try {
    (void)package.ToBytes();
  } catch (const DocumentError&) {
  }
}

}  // namespace
}  // namespace office::fuzz
