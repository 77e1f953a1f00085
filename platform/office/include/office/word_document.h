// Word-processor (.docx) templates edited in place: placeholder texts replaced even where
// the text is split over several runs, bookmarks and simple merge fields filled, the file
// saved atomically.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "office/package.h"

namespace office {

class WordDocument {
 public:
  // Throws DocumentError with a clear text when the file is not a readable document.
  static WordDocument Open(const std::string& path);
  static WordDocument FromPackage(Package package);
  WordDocument(WordDocument&&) noexcept;
  WordDocument& operator=(WordDocument&&) noexcept;
  ~WordDocument();

  // The body text, paragraphs joined by '\n' (headers and footers not included).
  std::string BodyText() const;
  // Replaces every occurrence within a paragraph, in the body, headers and footers;
  // the replacement takes the formatting of the run where the match starts. Returns the count.
  int ReplaceText(const std::string& find, const std::string& replacement);
  std::vector<std::string> BookmarkNames() const;
  // The bookmark's content becomes `text`; false when there is no such bookmark or it
  // spans paragraphs.
  bool SetBookmarkText(const std::string& name, const std::string& text);
  // Every simple merge field of that name becomes plain `text`; returns the count.
  int FillMergeField(const std::string& name, const std::string& text);

  void SaveAs(const std::string& path);

 private:
  struct Impl;
  explicit WordDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace office
