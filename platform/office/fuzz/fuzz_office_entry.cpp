#include "fuzz/fuzz_office_entry.h"

#include "office/word_document.h"
#include "office/workbook.h"

namespace office::fuzz {

void FuzzTemplateReader(const std::uint8_t* data, std::size_t size) {
  Package package;
  try {
    package = Package::FromBytes(data, size);
  } catch (const DocumentError&) {
    return;
  }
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

}  // namespace office::fuzz
