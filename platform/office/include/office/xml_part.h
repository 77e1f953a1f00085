// Shared helpers of the document layer: parsing a package part as XML and writing it back.
#pragma once

#include <pugixml.hpp>

#include <string>

#include "office/package.h"

namespace office::detail {

// Parses the part or throws DocumentError naming it.
void LoadPart(pugi::xml_document& doc, const Package& package, const std::string& part);
std::string SavePart(const pugi::xml_document& doc);
// Folder of a part ("xl/workbook.xml" -> "xl/") and a relationship target resolved against it.
std::string PartFolder(const std::string& part);
std::string ResolveTarget(const std::string& folder, const std::string& target);
// Relationships part of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
std::string RelsPartOf(const std::string& part);
// The main document part named by the package's root relationships.
std::string MainPart(const Package& package);

// Opens a document file through Doc::FromPackage; every error names the file.
template <class Doc>
Doc OpenFile(const std::string& path) {
  try {
    return Doc::FromPackage(Package::FromFile(path));
  } catch (const DocumentError& e) {
    const std::string what = e.what();
    if (what.rfind(path, 0) == 0) throw;
    throw DocumentError(path + ": " + what);
  }
}

}  // namespace office::detail
