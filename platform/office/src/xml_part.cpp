/*
 * Turns package parts into XML trees and back, and finds parts by following relationships.
 * MainPart loads the package's root relationships through LoadPart and passes the target it finds
 * to ResolveTarget, which yields a part name without a leading slash. Damaged XML and unusable
 * relationships surface as DocumentError.
 */
#include "office/xml_part.h"

#include <sstream>
#include <vector>

namespace office::detail {

void LoadPart(pugi::xml_document& doc, const Package& package, const std::string& part) {
  const std::string& bytes = package.Get(part);
  const pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default);
  if (!result) throw DocumentError("the part " + part + " is damaged: " + result.description());
  if (!doc.document_element()) throw DocumentError("the part " + part + " is empty");
}

std::string SavePart(const pugi::xml_document& doc) {
  std::ostringstream out;
  // Raw format adds no indentation or line breaks between elements.
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

std::string PartFolder(const std::string& part) {
  const auto slash = part.rfind('/');
  // The slash is kept, so folder plus file name rejoins: "xl/workbook.xml" gives "xl/".
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string ResolveTarget(const std::string& folder, const std::string& target) {
  // A leading slash counts from the package root, so folder is dropped.
  std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : folder + target;
  std::vector<std::string> pieces;
  std::string piece;
  std::istringstream in(joined);
  while (std::getline(in, piece, '/')) {
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (pieces.empty()) throw DocumentError("a relationship points outside the package: " + target);
      // Folder "xl/worksheets/" with target "../media/a.png" gives "xl/media/a.png".
      pieces.pop_back();
    } else {
      pieces.push_back(piece);
    }
  }
  std::string out;
  for (const auto& p : pieces) out += (out.empty() ? "" : "/") + p;
  return out;
}

std::string RelsPartOf(const std::string& part) {
  const std::string folder = PartFolder(part);
  return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

std::string MainPart(const Package& package) {
  pugi::xml_document rels;
  LoadPart(rels, package, "_rels/.rels");
  for (pugi::xml_node r : rels.document_element().children("Relationship")) {
    const std::string type = r.attribute("Type").as_string();
    // Only the ending is compared, so the namespace before it may differ.
    if (type.size() >= 15 && type.compare(type.size() - 15, 15, "/officeDocument") == 0)
      return ResolveTarget("", r.attribute("Target").as_string());
  }
  throw DocumentError("the document names no main part");
}

}  // namespace office::detail
