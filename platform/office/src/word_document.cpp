/*
 * Edits a word-processor document by parsing its main part, headers and footers into XML trees and
 * changing those trees. Text replacement and merge fields cover all loaded parts, while body text
 * and bookmarks use the main part alone. Replacement works on the joined text of a paragraph,
 * because a phrase is often split over several runs. An edit marks its part as changed; SaveAs
 * writes the marked trees into a copy of the package and clears the marks once the file is
 * written.
 */
#include "office/word_document.h"

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>

#include "office/xml_part.h"

namespace office {

using detail::LoadPart;
using detail::SavePart;

namespace {

// Without xml:space="preserve" a word processor may drop spaces at the ends of the text. An
// attribute already present is left alone.
void SetText(pugi::xml_node t, const std::string& text) {
  t.text().set(text.c_str());
  if (!t.attribute("xml:space")) t.append_attribute("xml:space") = "preserve";
}

// The text nodes of a paragraph in reading order (runs, also inside hyperlinks and
// inserted text), not those of nested paragraphs.
std::vector<pugi::xml_node> ParagraphTexts(pugi::xml_node paragraph) {
  std::vector<pugi::xml_node> texts;
  struct Walker : pugi::xml_tree_walker {
    std::vector<pugi::xml_node>* out;
    pugi::xml_node root;
    bool for_each(pugi::xml_node& node) override {
      if (std::string(node.name()) == "w:t") {
        // Climbs from the text towards the root. Meeting another paragraph on the way, as with a
        // text box anchored in this one, means the text belongs there and would otherwise be
        // handled twice.
        for (pugi::xml_node p = node.parent(); p && p != root; p = p.parent())
          if (std::string(p.name()) == "w:p") return true;  // a nested paragraph has its own turn
        out->push_back(node);
      }
      return true;
    }
  } walker;
  walker.out = &texts;
  walker.root = paragraph;
  paragraph.traverse(walker);
  return texts;
}

// Gathers the matches in document order before the caller acts on them, so callers can insert and
// remove nodes while looping over the result. The root itself is not tested.
std::vector<pugi::xml_node> AllOf(pugi::xml_node root, const char* name) {
  std::vector<pugi::xml_node> nodes;
  struct Walker : pugi::xml_tree_walker {
    std::vector<pugi::xml_node>* out;
    const char* wanted;
    bool for_each(pugi::xml_node& node) override {
      if (std::string(node.name()) == wanted) out->push_back(node);
      return true;
    }
  } walker;
  walker.out = &nodes;
  walker.wanted = name;
  root.traverse(walker);
  return nodes;
}

// Finds matches that span runs. With the runs "Dear {na" and "me}!", replacing "{name}" by "Ann"
// matches 5 to 11 of the joined text: the first run becomes "Dear Ann", the second keeps "!", and
// the search goes on at 8. `find` must not be empty, which ReplaceText ensures.
int ReplaceInParagraph(pugi::xml_node paragraph, const std::string& find, const std::string& replacement) {
  int count = 0;
  std::size_t from = 0;
  for (;;) {
    // Read again for each match, because the last replacement shifted the offsets.
    const std::vector<pugi::xml_node> texts = ParagraphTexts(paragraph);
    std::string joined;
    std::vector<std::size_t> starts;
    for (pugi::xml_node t : texts) {
      starts.push_back(joined.size());
      joined += t.text().get();
    }
    const std::size_t at = joined.find(find, from);
    if (at == std::string::npos) return count;
    const std::size_t end = at + find.size();
    bool started = false;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string text = texts[i].text().get();
      const std::size_t s = starts[i], e = s + text.size();
      if (!started) {
        // An empty run has s equal to e and so never counts as the start of a match.
        if (at < s || at >= e) continue;
        started = true;  // the run where the match starts takes the replacement
        SetText(texts[i], text.substr(0, at - s) + replacement + (end < e ? text.substr(end - s) : std::string()));
      } else {
        if (s >= end) break;
        // A run wholly inside the match is emptied but stays in place.
        SetText(texts[i], end < e ? text.substr(end - s) : std::string());
      }
    }
    ++count;
    // Continuing behind the inserted text keeps a replacement that contains `find`, such as "a" by
    // "aa", from matching itself forever.
    from = at + replacement.size();
  }
}

}  // namespace

struct WordDocument::Impl {
  Package package;
  std::string mainPart;
  struct Part {
    std::string name;
    // Held by pointer so that the tree stays where it is when `parts` grows.
    std::unique_ptr<pugi::xml_document> doc;
    bool changed = false;
  };
  std::vector<Part> parts;  // the main part first, then headers and footers
  // A null node when the body is missing; FromPackage refuses such a document.
  pugi::xml_node Body() const { return parts.front().doc->document_element().child("w:body"); }
};

WordDocument::WordDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WordDocument::WordDocument(WordDocument&&) noexcept = default;
WordDocument& WordDocument::operator=(WordDocument&&) noexcept = default;
WordDocument::~WordDocument() = default;

WordDocument WordDocument::Open(const std::string& path) { return detail::OpenFile<WordDocument>(path); }

WordDocument WordDocument::FromPackage(Package package) {
  auto impl = std::make_unique<Impl>();
  impl->package = std::move(package);
  impl->mainPart = detail::MainPart(impl->package);
  // This reference holds until the next emplace_back, so it must not be used once headers and
  // footers are being added.
  auto& main = impl->parts.emplace_back();
  main.name = impl->mainPart;
  main.doc = std::make_unique<pugi::xml_document>();
  LoadPart(*main.doc, impl->package, main.name);
  if (std::string(main.doc->document_element().name()) != "w:document" || !impl->Body())
    throw DocumentError("the document is not a word-processor document");
  const std::string rels = detail::RelsPartOf(impl->mainPart);
  // A document without a relationships part simply has no headers or footers to load.
  if (impl->package.Has(rels)) {
    pugi::xml_document relsDoc;
    LoadPart(relsDoc, impl->package, rels);
    for (pugi::xml_node r : relsDoc.document_element().children("Relationship")) {
      const std::string type = r.attribute("Type").as_string();
      // Comparing just the end of the type accepts both the transitional and the strict form of
      // the address.
      if (!type.ends_with("/header") && !type.ends_with("/footer")) continue;
      const std::string name = detail::ResolveTarget(detail::PartFolder(impl->mainPart), r.attribute("Target").as_string());
      if (!impl->package.Has(name)) continue;
      auto& part = impl->parts.emplace_back();
      part.name = name;
      part.doc = std::make_unique<pugi::xml_document>();
      LoadPart(*part.doc, impl->package, name);
    }
  }
  return WordDocument(std::move(impl));
}

// Paragraphs are joined by line breaks with none at the end, so "A", an empty paragraph and "B"
// give three lines. Tabs and manual breaks do not appear, since they are not w:t elements.
std::string WordDocument::BodyText() const {
  std::string text;
  bool first = true;
  for (pugi::xml_node p : AllOf(impl_->Body(), "w:p")) {
    if (!first) text += '\n';
    first = false;
    for (pugi::xml_node t : ParagraphTexts(p)) text += t.text().get();
  }
  return text;
}

// A match cannot run from one paragraph into the next, because each is searched on its own.
int WordDocument::ReplaceText(const std::string& find, const std::string& replacement) {
  if (find.empty()) return 0;
  int count = 0;
  for (auto& part : impl_->parts) {
    for (pugi::xml_node p : AllOf(part.doc->document_element(), "w:p")) {
      const int n = ReplaceInParagraph(p, find, replacement);
      if (n) part.changed = true;
      count += n;
    }
  }
  return count;
}

// Bookmarks in headers and footers are left out, in line with SetBookmarkText, which cannot fill
// them.
std::vector<std::string> WordDocument::BookmarkNames() const {
  std::vector<std::string> names;
  for (pugi::xml_node b : AllOf(impl_->parts.front().doc->document_element(), "w:bookmarkStart"))
    names.push_back(b.attribute("w:name").as_string());
  return names;
}

// Fills the first bookmark of that name. False means the name is unknown, or the bookmark does not
// start and end directly within one paragraph; the document is then unchanged. Both markers stay,
// so the same bookmark can be filled again.
bool WordDocument::SetBookmarkText(const std::string& name, const std::string& text) {
  auto& part = impl_->parts.front();
  for (pugi::xml_node start : AllOf(part.doc->document_element(), "w:bookmarkStart")) {
    if (name != start.attribute("w:name").as_string()) continue;
    // The end marker carries no name and is paired with its start by this id.
    const std::string id = start.attribute("w:id").as_string();
    pugi::xml_node paragraph = start.parent();
    if (std::string(paragraph.name()) != "w:p") return false;
    pugi::xml_node end;
    for (pugi::xml_node n = start.next_sibling(); n; n = n.next_sibling())
      if (std::string(n.name()) == "w:bookmarkEnd" && id == n.attribute("w:id").as_string()) {
        end = n;
        break;
      }
    if (!end) return false;  // ends in another paragraph
    pugi::xml_node format;
    for (pugi::xml_node n = start.next_sibling(); n != end; n = n.next_sibling())
      if (std::string(n.name()) == "w:r" && n.child("w:rPr")) {
        format = n.child("w:rPr");
        break;
      }
    // The formatting has to be copied out first, since the loop below deletes the run that holds
    // it.
    pugi::xml_document keep;
    if (format) keep.append_copy(format);
    while (start.next_sibling() != end) paragraph.remove_child(start.next_sibling());
    pugi::xml_node run = paragraph.insert_child_after("w:r", start);
    // The properties must come before the text, as w:rPr is the first child of a run.
    if (keep.first_child()) run.append_copy(keep.first_child());
    SetText(run.append_child("w:t"), text);
    part.changed = true;
    return true;
  }
  return false;
}

// Handles fields stored as w:fldSimple. An instruction such as "MERGEFIELD City \* MERGEFORMAT"
// splits into the keyword, the name "City" and switches that are ignored. The field becomes an
// ordinary run, so a second call for the same name no longer finds it.
int WordDocument::FillMergeField(const std::string& name, const std::string& text) {
  int count = 0;
  for (auto& part : impl_->parts) {
    for (pugi::xml_node field : AllOf(part.doc->document_element(), "w:fldSimple")) {
      std::istringstream words(field.attribute("w:instr").as_string());
      std::string keyword, fieldName;
      words >> keyword >> fieldName;
      if (keyword != "MERGEFIELD" || fieldName != name) continue;
      pugi::xml_node parent = field.parent();
      pugi::xml_node run = parent.insert_child_before("w:r", field);
      if (pugi::xml_node format = field.child("w:r").child("w:rPr")) run.append_copy(format);
      SetText(run.append_child("w:t"), text);
      // Removed last, because the formatting copied above lives inside the field.
      parent.remove_child(field);
      part.changed = true;
      ++count;
    }
  }
  return count;
}

void WordDocument::SaveAs(const std::string& path) {
  // Working on a copy means a failed write leaves the package and the marks as they were, and
  // saving can be tried again.
  Package out = impl_->package;
  for (auto& part : impl_->parts)
    if (part.changed) out.Put(part.name, SavePart(*part.doc));
  out.SaveAs(path);
  impl_->package = std::move(out);
  for (auto& part : impl_->parts) part.changed = false;
}

}  // namespace office
