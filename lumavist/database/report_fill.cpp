/*
 * Replaces the placeholders of a template, held as an office package in memory, with the texts,
 * pictures and measurement rows of a ReportContent. FillWordReport and FillExcelReport load the
 * XML parts they need, edit the node trees and put changed parts back; both share the rules that
 * find and resolve placeholders. Each works in the order texts, pictures, tables, so a value
 * written into a table is not searched for text placeholders afterwards. A placeholder that cannot
 * be resolved stays in the document as typed. Node handles point into a LoadedPart's tree, so the
 * part must outlive them.
 */
#include "database/report_fill.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>

#include "office/xml_part.h"

namespace lumavist::database {
namespace {

using pugi::xml_node;
using office::DocumentError;

constexpr std::size_t kMaxKeyword = 64;  // longer texts between braces are no placeholder
constexpr const char* kImageRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr const char* kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";

bool Is(xml_node node, const char* name) { return std::strcmp(node.name(), name) == 0; }

std::string Unsigned(std::uint32_t v) { return std::to_string(v); }
std::string TwoDigits(std::int32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02u", static_cast<unsigned>(v));
  return buffer;
}

// A number as "%u" writes it: digits only, no leading zero, 32 bits.
std::optional<std::uint32_t> CanonicalUnsigned(std::string_view s) {
  // Other spellings are refused: "7" counts, "07", "+7" and "" do not. At most ten digits keep the
  // 64-bit sum from overflowing, and the check after the loop then refuses values above
  // 4294967295.
  if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(ch - '0');
  }
  if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}
// As "%d" writes it.
std::optional<std::int64_t> CanonicalSigned(std::string_view s) {
  // The sign is taken off and the rest must pass the unsigned rule, so "-1" gives -1 while "-",
  // "-0" and "-01" are refused. The result has 64 bits because a negated 32-bit unsigned value may
  // not fit in 32.
  const bool negative = !s.empty() && s[0] == '-';
  const auto magnitude = CanonicalUnsigned(negative ? s.substr(1) : s);
  if (!magnitude || (negative && *magnitude == 0)) return std::nullopt;
  return negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
}

// Splits "a.b.c" into its pieces.
std::vector<std::string_view> Pieces(std::string_view s) {
  // Empty pieces are kept: "2.-1.3" gives three, "2." gives "2" and "", and "" gives one empty
  // piece. Callers use the count to tell the placeholder forms apart. The pieces are views into
  // the caller's text.
  std::vector<std::string_view> out;
  for (;;) {
    const auto dot = s.find('.');
    out.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return out;
    s = s.substr(dot + 1);
  }
}

std::size_t TotalRows(const ReportContent& c) {
  std::size_t n = 0;
  for (const auto& t : c.tables) n += t.rows.size();
  return n;
}

// "{{MT.t}}" with t a table of the report: its index.
std::optional<std::size_t> TablePlaceholder(std::string_view text, const ReportContent& c) {
  // A text passing both tests has at least 7 characters, so the subtraction cannot wrap. For
  // "{{MT.2}}", 8 long, substr(5, 1) is "2": table 2, index 1.
  if (!text.starts_with("{{MT.") || !text.ends_with("}}")) return std::nullopt;
  const auto pieces = Pieces(text.substr(5, text.size() - 7));
  if (pieces.size() != 1) return std::nullopt;
  const auto t = CanonicalUnsigned(pieces[0]);
  if (!t || *t < 1 || *t > c.tables.size()) return std::nullopt;
  return *t - 1;
}
// "{{MT.t.r}}" with a row r of table t: the row.
const std::vector<std::string>* TableRowPlaceholder(std::string_view text, const ReportContent& c) {
  if (!text.starts_with("{{MT.") || !text.ends_with("}}")) return nullptr;
  const auto pieces = Pieces(text.substr(5, text.size() - 7));
  // Two pieces here, one in TablePlaceholder and three in PlaceholderText, so a text can match
  // only one of the forms. The returned pointer leads into content, which must stay unchanged
  // while it is used.
  if (pieces.size() != 2) return nullptr;
  const auto t = CanonicalUnsigned(pieces[0]);
  const auto r = CanonicalUnsigned(pieces[1]);
  if (!t || !r || *t < 1 || *t > c.tables.size()) return nullptr;
  const auto& rows = c.tables[*t - 1].rows;
  if (*r < 1 || *r > rows.size()) return nullptr;
  return &rows[*r - 1];
}

// Letters and digits of any script count as part of a word; punctuation, spaces and
// symbols do not.
bool IsWordCodePoint(std::uint32_t cp) {
  if (cp < 0x80) return std::isalnum(static_cast<int>(cp)) || cp == '_';
  if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7) return false;
  if (cp >= 0x2000 && cp <= 0x2BFF) return false;  // punctuation, arrows, symbols
  if (cp >= 0x3000 && cp <= 0x303F) return false;  // CJK punctuation
  if (cp >= 0xFF00 && cp <= 0xFF0F) return false;
  return true;
}
// Decodes the UTF-8 character starting at byte i, which must be inside s. The lead byte tells how
// many bytes follow, and the mask drops its length bits: C3 A9 gives 0xC3 & 0x1F = 3, then 3 * 64
// + 0x29 = 0xE9. At the end of the text it stops with the bits read so far.
std::uint32_t DecodeAt(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  std::uint32_t cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < s.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
  return cp;
}
// Steps back over UTF-8 continuation bytes to the lead byte of the character that ends before
// `at`, so a letter of several bytes is judged whole. At the start of the text there is no word
// before.
bool WordBefore(std::string_view s, std::size_t at) {
  if (at == 0) return false;
  std::size_t i = at - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return IsWordCodePoint(DecodeAt(s, i));
}
bool WordAfter(std::string_view s, std::size_t end) { return end < s.size() && IsWordCodePoint(DecodeAt(s, end)); }

// --- XML helpers -----------------------------------------------------------------------------

std::vector<xml_node> AllOf(xml_node root, const char* name) {
  // The nodes are gathered before the caller touches one, so callers may add or remove nodes while
  // going through the result. They come in document order, without the root itself.
  std::vector<xml_node> nodes;
  struct Walker : pugi::xml_tree_walker {
    std::vector<xml_node>* out;
    const char* wanted;
    bool for_each(xml_node& node) override {
      if (Is(node, wanted)) out->push_back(node);
      return true;
    }
  } walker;
  walker.out = &nodes;
  walker.wanted = name;
  root.traverse(walker);
  return nodes;
}

bool HasAncestor(xml_node node, const char* name, xml_node stop = {}) {
  for (xml_node p = node.parent(); p && p != stop; p = p.parent())
    if (Is(p, name)) return true;
  return false;
}

void SetText(xml_node t, const std::string& text) {
  t.text().set(text.c_str());
  // Without this attribute the office program may drop spaces at the ends of the text, and "Date:
  // " next to a replaced run would lose its gap.
  if (!t.attribute("xml:space")) t.append_attribute("xml:space") = "preserve";
}

void SetAttr(xml_node node, const char* name, const std::string& value) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) a = node.append_attribute(name);
  a.set_value(value.c_str());
}

// A part of the package with its parsed tree. The tree is on the heap so that moving a LoadedPart
// leaves xml_node handles into it valid. An edit must set changed, or Store leaves the package as
// it was.
struct LoadedPart {
  std::string name;
  std::unique_ptr<pugi::xml_document> doc = std::make_unique<pugi::xml_document>();
  bool changed = false;
};

LoadedPart Load(const office::Package& package, const std::string& name) {
  LoadedPart part;
  part.name = name;
  office::detail::LoadPart(*part.doc, package, name);
  return part;
}
void Store(office::Package& package, const LoadedPart& part) {
  if (part.changed) package.Put(part.name, office::detail::SavePart(*part.doc));
}

// The relationships of a part, made empty when it has none.
LoadedPart LoadRels(const office::Package& package, const std::string& ofPart) {
  const std::string name = office::detail::RelsPartOf(ofPart);
  if (package.Has(name)) return Load(package, name);
  LoadedPart part;
  part.name = name;
  part.doc->append_child("Relationships").append_attribute("xmlns") = kRelsNs;
  return part;
}

// The target of a relationship of `rels` whose type ends with `typeEnd`, resolved against
// the folder of the part that owns them.
std::optional<std::string> RelTarget(const LoadedPart& rels, const std::string& ownerPart, std::string_view typeEnd) {
  for (xml_node r : rels.doc->document_element().children("Relationship")) {
    // An external target lies outside the package and cannot be loaded as a part. Comparing only
    // the end of the type accepts both the transitional and the strict form of its address.
    if (std::string_view(r.attribute("Type").as_string()).ends_with(typeEnd) &&
        std::string_view(r.attribute("TargetMode").as_string()) != "External")
      return office::detail::ResolveTarget(office::detail::PartFolder(ownerPart), r.attribute("Target").as_string());
  }
  return std::nullopt;
}

// Adds the picture as a new media part beside `mediaFolder` with a relationship from the
// part that owns `rels`; returns the relationship id.
std::string AddPicturePart(office::Package& package, LoadedPart& rels, LoadedPart& contentTypes,
                           const std::string& mediaFolder, const std::string& relativeFolder,
                           const ReportPicture& picture) {
  // mediaFolder is the folder as the package names it, relativeFolder the same one seen from the
  // part that owns rels. A number in use is passed over: if the template has report1.png, the new
  // file is report2.png.
  int number = 1;
  while (package.Has(mediaFolder + "report" + std::to_string(number) + ".png")) ++number;
  const std::string file = "report" + std::to_string(number) + ".png";
  package.Put(mediaFolder + file, picture.png);
  // Ids must be unique within a relationships part. Pictures added earlier in this run are already
  // in the tree, so the search sees their ids too.
  int idNumber = 1;
  std::string id;
  do {
    id = "rIdReport" + std::to_string(idNumber++);
  } while (rels.doc->document_element().find_child_by_attribute("Relationship", "Id", id.c_str()));
  xml_node r = rels.doc->document_element().append_child("Relationship");
  r.append_attribute("Id") = id.c_str();
  r.append_attribute("Type") = kImageRelType;
  r.append_attribute("Target") = (relativeFolder + file).c_str();
  rels.changed = true;
  xml_node types = contentTypes.doc->document_element();
  bool hasPng = false;
  // The package needs a content type for the extension. Extensions compare without regard to case,
  // so an existing "PNG" entry is enough.
  for (xml_node d : types.children("Default")) {
    std::string ext = d.attribute("Extension").as_string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    hasPng = hasPng || ext == "png";
  }
  if (!hasPng) {
    xml_node d = types.prepend_child("Default");
    d.append_attribute("Extension") = "png";
    d.append_attribute("ContentType") = "image/png";
    contentTypes.changed = true;
  }
  return id;
}

// Points the picture's fill at the new relationship, dropping alternative forms (a linked
// file, a vector version) that would show the old picture.
void SetBlip(xml_node pic, const std::string& relId) {
  for (xml_node blip : AllOf(pic, "a:blip")) {
    SetAttr(blip, "r:embed", relId);
    blip.remove_attribute("r:link");
    while (xml_node ext = blip.child("a:extLst")) blip.remove_child(ext);
  }
}

// A missing or empty attribute, or one with other characters after the number, gives 0, which
// AsPlaceholder takes as no size.
std::int64_t Emu(xml_node node, const char* name) {
  const char* text = node.attribute(name).as_string();
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text, text + std::strlen(text), v);
  return ec == std::errc() && *end == '\0' ? v : 0;
}

// The size that keeps the picture's aspect and fills the box in one direction.
std::pair<std::int64_t, std::int64_t> FitInto(std::int64_t boxWidth, std::int64_t boxHeight,
                                              const ReportPicture& picture) {
  // The smaller ratio keeps the picture inside the box: a box of 4000 by 3000 and a picture of 200
  // by 100 give ratios 20 and 30, so the result is 4000 by 2000. Both picture sides must be above
  // 0; PlacePictures checks that first.
  const float s = std::min(static_cast<float>(boxWidth) / static_cast<float>(picture.width),
                           static_cast<float>(boxHeight) / static_cast<float>(picture.height));
  return {std::llround(static_cast<double>(picture.width) * s), std::llround(static_cast<double>(picture.height) * s)};
}

// One template picture waiting to be replaced. The nodes are handles into the loaded tree, which
// must still hold them when PlacePictures runs its callback; number is 0 for the plain "{{IP}}".
struct PicturePlaceholder {
  xml_node holder;  // wp:inline / wp:anchor, or the spreadsheet anchor
  xml_node pic;
  xml_node namer;   // the element carrying title and description
  std::int64_t width = 0, height = 0;  // EMU
  std::int32_t number = 0;
};

// A picture whose title (or, without one, its description) names a placeholder and whose
// box has a size.
std::optional<PicturePlaceholder> AsPlaceholder(xml_node holder, xml_node pic, xml_node namer, std::int64_t width,
                                                std::int64_t height) {
  if (!pic || !namer) return std::nullopt;
  // The description counts only when the title is empty: a picture with some other title is no
  // placeholder, even if its description names one.
  std::string_view title = namer.attribute("title").as_string();
  if (title.empty()) title = namer.attribute("descr").as_string();
  const auto number = PicturePlaceholderNumber(title);
  if (!number || width <= 0 || height <= 0) return std::nullopt;
  return PicturePlaceholder{holder, pic, namer, width, height, *number};
}

void PlacePictures(const std::vector<PicturePlaceholder>& found, const ReportContent& content,
                   const std::function<void(const PicturePlaceholder&, const ReportPicture&)>& place) {
  std::vector<std::int32_t> numbers;
  // All numbers go in together, because one placeholder without a number changes how the whole
  // group is assigned. chosen has one entry for each placeholder, at the same index.
  for (const auto& p : found) numbers.push_back(p.number);
  const auto chosen = ChoosePictures(numbers, content.pictures.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    // A placeholder with no picture, or with one that has no size or bytes, keeps the template's
    // picture and its title.
    if (!chosen[i]) continue;
    const ReportPicture& picture = content.pictures[*chosen[i]];
    if (picture.width <= 0 || picture.height <= 0 || picture.png.empty()) continue;
    place(found[i], picture);
    xml_node namer = found[i].namer;
    namer.remove_attribute("title");  // the placeholder has gone
    namer.remove_attribute("descr");
  }
}

// --- word processor ------------------------------------------------------------------------

// The text nodes of a paragraph in reading order, not those of nested paragraphs.
std::vector<xml_node> ParagraphTexts(xml_node paragraph) {
  // AllOf also descends into text boxes, whose paragraphs lie inside this one. Their texts are
  // left out because those paragraphs come up on their own when the caller goes through the body.
  std::vector<xml_node> texts;
  for (xml_node t : AllOf(paragraph, "w:t"))
    if (!HasAncestor(t, "w:p", paragraph)) texts.push_back(t);
  return texts;
}

bool ReplaceInParagraph(xml_node paragraph, const ReportContent& content) {
  const std::vector<xml_node> texts = ParagraphTexts(paragraph);
  // One placeholder may be split over several runs, so the search works on the joined text, and
  // starts keeps where each run began in it. With runs "{{M" and "M}} x" the joined text is
  // "{{MM}} x" and starts is 0, 3.
  std::string joined;
  std::vector<std::size_t> starts;
  for (xml_node t : texts) {
    starts.push_back(joined.size());
    joined += t.text().get();
  }
  const auto matches = FindTextPlaceholders(joined, content, true);
  // From the last match back, so the offsets of earlier ones stay valid.
  for (auto m = matches.rbegin(); m != matches.rend(); ++m) {
    const std::size_t end = m->at + m->length;
    bool started = false;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string text = texts[i].text().get();
      const std::size_t s = starts[i];
      const std::size_t e = i + 1 < texts.size() ? starts[i + 1] : joined.size();  // where it ended before
      // Continuing that example, the match covers 0 to 6: the first run (0 to 3) becomes the
      // minute text, and the second (3 to 8) keeps what follows its offset 6 - 3 = 3, " x". The
      // replacement so takes the formatting of the first run.
      if (!started) {
        if (m->at < s || m->at >= e) continue;
        started = true;  // the run where the match starts takes the replacement
        SetText(texts[i], text.substr(0, m->at - s) + m->text + (end < e ? text.substr(end - s) : std::string()));
      } else {
        if (s >= end) break;
        SetText(texts[i], end < e ? text.substr(end - s) : std::string());
      }
    }
  }
  return !matches.empty();
}

// A cell's text as the word processor gives it: paragraphs ending in carriage returns,
// then the end-of-cell mark, both removed from the end.
std::string CellText(xml_node cell) {
  // Only direct paragraphs are read, so a nested table adds nothing. Words in a second paragraph
  // leave a carriage return inside the text, and a comparison with a placeholder then fails.
  std::string text;
  for (xml_node p : cell.children("w:p")) {
    for (xml_node t : ParagraphTexts(p)) text += t.text().get();
    text += '\r';
  }
  while (!text.empty() && (text.back() == '\r' || text.back() == '\a')) text.pop_back();
  return text;
}

std::vector<xml_node> Children(xml_node parent, const char* name) {
  std::vector<xml_node> out;
  for (xml_node n : parent.children(name)) out.push_back(n);
  return out;
}

xml_node RowAt(xml_node table, std::size_t n) {
  for (xml_node r : table.children("w:tr"))
    if (--n == 0) return r;
  return {};
}
xml_node CellAt(xml_node row, std::size_t e) {
  for (xml_node c : row.children("w:tc"))
    if (--e == 0) return c;
  return {};
}
std::size_t ColumnCount(xml_node table) {
  std::size_t grid = 0;
  for (xml_node g : table.child("w:tblGrid").children("w:gridCol")) (void)g, ++grid;
  std::size_t most = 0;
  for (xml_node r : table.children("w:tr")) most = std::max(most, Children(r, "w:tc").size());
  return std::max(grid, most);
}

// Empties a cell down to one paragraph with the first paragraph's properties.
void ClearCell(xml_node cell) {
  // A copy in a document of its own, because the loop below deletes the original. w:tcPr stays,
  // which keeps width and borders. The new paragraph is needed: a table cell without one is not
  // valid.
  pugi::xml_document keep;
  if (xml_node pPr = cell.child("w:p").child("w:pPr")) keep.append_copy(pPr);
  for (xml_node n = cell.first_child(); n;) {
    xml_node next = n.next_sibling();
    if (!Is(n, "w:tcPr")) cell.remove_child(n);
    n = next;
  }
  xml_node p = cell.append_child("w:p");
  if (keep.first_child()) p.append_copy(keep.first_child());
}

void SetCellText(xml_node cell, const std::string& text) {
  // The formatting of the first run that has some is saved before ClearCell removes the runs;
  // otherwise the value would lose the font set in the template. An empty text leaves just the
  // empty paragraph.
  pugi::xml_document keep;
  for (xml_node r : AllOf(cell, "w:r"))
    if (xml_node rPr = r.child("w:rPr")) {
      keep.append_copy(rPr);
      break;
    }
  ClearCell(cell);
  if (text.empty()) return;
  xml_node run = cell.child("w:p").append_child("w:r");
  if (keep.first_child()) run.append_copy(keep.first_child());
  SetText(run.append_child("w:t"), text);
}

void SetCellWidth(xml_node cell, std::int64_t width) {
  xml_node tcPr = cell.child("w:tcPr");
  if (!tcPr) tcPr = cell.prepend_child("w:tcPr");
  xml_node w = tcPr.child("w:tcW");
  if (!w) w = tcPr.prepend_child("w:tcW");
  SetAttr(w, "w:w", std::to_string(width));
  SetAttr(w, "w:type", "dxa");
}

// The placeholder's column (the table's last) becomes as many columns as a measurement
// row has, sharing its width; the table keeps its width.
void SplitLastColumn(xml_node table, xml_node cell, std::size_t e, std::size_t columns) {
  if (columns == 0) return;
  xml_node grid = table.child("w:tblGrid");
  std::vector<xml_node> gridCols = Children(grid, "w:gridCol");
  std::int64_t width = 0;
  xml_node tcW = cell.child("w:tcPr").child("w:tcW");
  const std::string type = tcW.attribute("w:type").as_string();
  // Only a width in dxa (twentieths of a point) can be shared out; otherwise the grid column's
  // width is used. 9000 over 4 columns gives 2250 each; a remainder is dropped, so 10000 over 3
  // gives 3333.
  if (tcW && (type.empty() || type == "dxa")) width = tcW.attribute("w:w").as_llong();
  if (width <= 0 && e - 1 < gridCols.size()) width = gridCols[e - 1].attribute("w:w").as_llong();
  const std::int64_t part = std::max<std::int64_t>(width / static_cast<std::int64_t>(columns), 0);
  if (e - 1 < gridCols.size()) SetAttr(gridCols[e - 1], "w:w", std::to_string(part));
  for (xml_node row : table.children("w:tr")) {
    xml_node last = CellAt(row, e);
    // A row with merged cells can have fewer cells than the table has columns; there its last cell
    // is split instead.
    if (!last) last = row.last_child().name() == std::string("w:tc") ? row.last_child() : xml_node();
    if (!last) continue;
    SetCellWidth(last, part);
    for (std::size_t k = 1; k < columns; ++k) {
      xml_node added = row.insert_copy_after(last, last);
      ClearCell(added);
      // The copy must not bring along the original's merge marks, or the new cell would span or
      // join its neighbours.
      if (xml_node tcPr = added.child("w:tcPr"))
        for (const char* merge : {"w:gridSpan", "w:hMerge", "w:vMerge"}) tcPr.remove_child(merge);
      last = added;
    }
  }
  if (grid) {
    for (std::size_t k = 1; k < columns; ++k) grid.append_child("w:gridCol").append_attribute("w:w") = std::to_string(part).c_str();
  }
}

// A new empty row above `row`, with its formatting.
void AddRowBefore(xml_node table, xml_node row) {
  // Copied whole for its height and cell formats, then emptied. Keeping w:vMerge would tie the new
  // cells to a vertical merge of the template row.
  xml_node added = table.insert_copy_before(row, row);
  for (xml_node cell : added.children("w:tc")) {
    ClearCell(cell);
    if (xml_node tcPr = cell.child("w:tcPr")) tcPr.remove_child("w:vMerge");
  }
}

void WriteWordRow(xml_node table, std::size_t m, std::size_t e, std::size_t columns,
                  const std::vector<std::string>& cells) {
  xml_node row = RowAt(table, m);
  if (!row) return;
  // Cell e, which holds the placeholder, takes the first value; values beyond the last column are
  // dropped. With e = 2, four columns and five values, only the first three are written.
  for (std::size_t k = 0; k < cells.size() && e + k <= columns; ++k)
    if (xml_node cell = CellAt(row, e + k)) SetCellText(cell, cells[k]);
}

void FillWordTables(xml_node body, const ReportContent& content) {
  const std::size_t all = TotalRows(content);
  if (all == 0) return;
  const std::size_t reportColumns = content.headers.size();
  std::vector<xml_node> tables;
  for (xml_node t : AllOf(body, "w:tbl"))
    if (!HasAncestor(t, "w:tbl", body)) tables.push_back(t);
  for (xml_node table : tables) {
    std::size_t columns = ColumnCount(table);
    const std::size_t rowCount = Children(table, "w:tr").size();
    // From the bottom row up, so that rows inserted at n move only rows already dealt with and the
    // remaining numbers stay right.
    for (std::size_t n = rowCount; n >= 1; --n) {
      for (std::size_t e = 1; e <= columns; ++e) {
        xml_node row = RowAt(table, n);
        xml_node cell = row ? CellAt(row, e) : xml_node();
        if (!cell) continue;
        const std::string text = CellText(cell);
        if (text.empty()) continue;
        // Only a placeholder in the last column widens the table. With 2 columns and 3 report
        // columns, one in column 2 is split into 3 and the table then has 4; further left, the
        // values go into the columns that exist.
        const auto split = [&] {
          if (e != columns) return;
          SplitLastColumn(table, cell, e, reportColumns);
          columns = ColumnCount(table);
        };
        // For 3 rows at n = 2, two empty rows are inserted and the values go to rows 2, 3 and 4;
        // row 4 is the template row, whose other cells keep their content. An empty list writes
        // nothing and the placeholder stays.
        const auto writeRows = [&](const std::vector<const std::vector<std::string>*>& rows) {
          for (std::size_t k = 1; k < rows.size(); ++k) AddRowBefore(table, RowAt(table, n));
          for (std::size_t k = 0; k < rows.size(); ++k) WriteWordRow(table, n + k, e, columns, *rows[k]);
        };
        if (text == "{{MT}}") {
          split();
          std::vector<const std::vector<std::string>*> rows;
          for (const auto& t : content.tables)
            for (const auto& r : t.rows) rows.push_back(&r);
          writeRows(rows);
        } else if (const auto t = TablePlaceholder(text, content)) {
          split();
          std::vector<const std::vector<std::string>*> rows;
          for (const auto& r : content.tables[*t].rows) rows.push_back(&r);
          writeRows(rows);
        } else if (const auto* one = TableRowPlaceholder(text, content)) {
          split();
          writeRows({one});
        } else if (text == "{{MH}}") {
          split();
          writeRows({&content.headers});
        } else {
          continue;
        }
        break;  // the rest of the row is not examined
      }
    }
  }
}

}  // namespace

// --- placeholders ----------------------------------------------------------------------------

std::optional<std::string> PlaceholderText(std::string_view keyword, const ReportContent& content) {
  const ReportTexts& t = content.texts;
  // The first table alone decides the unit: calibrated means the current unit; uncalibrated, or no
  // table at all, means pixels.
  const ReportUnit& unit =
      !content.tables.empty() && content.tables.front().calibrated ? t.currentUnit : t.pixelUnit;
  const bool angleKnown = t.angleUnit >= 0 && t.angleUnit < 3;
  // Case matters: "mm" is the month and "MM" the minute.
  if (keyword == "YYYY") return Unsigned(static_cast<std::uint32_t>(t.year));
  if (keyword == "YY") return Unsigned(static_cast<std::uint32_t>(t.year) % 100);
  if (keyword == "mm") return TwoDigits(t.month);
  if (keyword == "m") return Unsigned(static_cast<std::uint32_t>(t.month));
  if (keyword == "DD") return TwoDigits(t.day);
  if (keyword == "D") return Unsigned(static_cast<std::uint32_t>(t.day));
  if (keyword == "SD") return t.shortDate;
  if (keyword == "LD") return t.longDate;
  if (keyword == "HH") return TwoDigits(t.hour);
  if (keyword == "MM") return TwoDigits(t.minute);
  if (keyword == "SS") return TwoDigits(t.second);
  if (keyword == "LU") return unit.name;
  if (keyword == "lu") return unit.abbreviation;
  if (keyword == "SU") return unit.name + t.square;
  if (keyword == "su") return unit.abbreviation + t.square;
  // An unknown angle unit gives an empty text, so the placeholder disappears; nullopt would leave
  // its braces in the report.
  if (keyword == "AU") return angleKnown ? t.angleNames[static_cast<std::size_t>(t.angleUnit)] : std::string();
  if (keyword == "au") return angleKnown ? t.angleSymbols[static_cast<std::size_t>(t.angleUnit)] : std::string();
  // {{MT}}, {{MH}}, {{MT.t}} and {{MT.t.r}} end in nullopt here or at the count of pieces, so the
  // text step leaves them for the table step.
  if (!keyword.starts_with("MT.")) return std::nullopt;
  const auto pieces = Pieces(keyword.substr(3));
  if (pieces.size() != 3) return std::nullopt;
  const auto table = CanonicalUnsigned(pieces[0]);
  const auto row = CanonicalSigned(pieces[1]);
  const auto column = CanonicalUnsigned(pieces[2]);
  if (!table || !row || !column || *table < 1 || *table > content.tables.size() || *column < 1) return std::nullopt;
  const auto& rows = content.tables[*table - 1].rows;
  const std::int64_t n = static_cast<std::int64_t>(rows.size());
  // With 5 rows, row 1 gives index 0, -1 gives 4 and -5 gives 0. Row 0 gives 5 and -6 gives -1,
  // both refused by the range check.
  const std::int64_t index = *row > 0 ? *row - 1 : n + *row;  // -1 is the last row
  if (index < 0 || index >= n) return std::nullopt;
  const auto& cells = rows[static_cast<std::size_t>(index)];
  if (*column > cells.size() || *column > content.headers.size()) return std::nullopt;
  return cells[*column - 1];
}

std::vector<PlaceholderMatch> FindTextPlaceholders(std::string_view text, const ReportContent& content,
                                                   bool wholeWord) {
  std::vector<PlaceholderMatch> matches;
  std::size_t from = 0;
  while ((from = text.find("{{", from)) != std::string_view::npos) {
    // The window holds a keyword of 64 characters and its closing braces, so a stray "{{" does not
    // pair with braces far away. In "{{MM}}" close is 2 and length 6.
    const std::size_t close = text.substr(from + 2, kMaxKeyword + 2).find("}}");
    if (close == std::string_view::npos) {
      ++from;
      continue;
    }
    const std::size_t length = close + 4;
    std::optional<std::string> replacement = PlaceholderText(text.substr(from + 2, close), content);
    // In whole-word mode "x{{MM}}" is left alone, while "({{MM}})" and two placeholders side by
    // side are replaced.
    if (replacement && wholeWord && (WordBefore(text, from) || WordAfter(text, from + length))) replacement.reset();
    if (!replacement) {
      // One character only: in "{{{MM}}" the first try reads "{MM", which is unknown, and the next
      // finds "{{MM}}" at offset 1.
      ++from;
      continue;
    }
    matches.push_back({from, length, std::move(*replacement)});
    from += length;
  }
  return matches;
}

std::optional<std::int32_t> PicturePlaceholderNumber(std::string_view title) {
  if (title == "{{IP}}") return 0;
  // The shortest numbered form, "{{IP1}}", has 7 characters; its number is the 7 - 6 = 1 character
  // from offset 4. "{{IP0}}" gives 0 like the plain form, and "{{IP01}}" is refused.
  if (!title.starts_with("{{IP") || !title.ends_with("}}") || title.size() < 7) return std::nullopt;
  const auto n = CanonicalUnsigned(title.substr(4, title.size() - 6));
  if (!n || *n > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  return static_cast<std::int32_t>(*n);
}

std::vector<std::optional<std::size_t>> ChoosePictures(const std::vector<std::int32_t>& numbers,
                                                       std::size_t pictureCount) {
  // Numbers count only if all placeholders have one: 2, 1 chooses indexes 1 and 0. With 0, 3, 1
  // the numbers are ignored and the pictures follow in order, 0, 1, 2. An index beyond the last
  // picture becomes nullopt.
  const bool numbered = std::all_of(numbers.begin(), numbers.end(), [](std::int32_t n) { return n >= 1; });
  std::vector<std::optional<std::size_t>> chosen;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::size_t index = numbered ? static_cast<std::size_t>(numbers[i]) - 1 : i;
    chosen.push_back(index < pictureCount ? std::optional<std::size_t>(index) : std::nullopt);
  }
  return chosen;
}

// --- word processor ----------------------------------------------------------------------------

void FillWordReport(office::Package& package, const ReportContent& content) {
  const std::string mainPart = office::detail::MainPart(package);
  LoadedPart main = Load(package, mainPart);
  xml_node body = main.doc->document_element().child("w:body");
  if (!Is(main.doc->document_element(), "w:document") || !body)
    throw DocumentError("the template is not a word-processor document");

  // Text and single-cell placeholders, in the main text only.
  for (xml_node p : AllOf(body, "w:p"))
    if (ReplaceInParagraph(p, content)) main.changed = true;

  // Pictures: those in the text flow first, then the floating ones.
  std::vector<PicturePlaceholder> found;
  // This order matters when the numbers are not used and pictures are taken one after the other: a
  // floating picture on the first page then comes after all those in the text.
  for (const char* kind : {"wp:inline", "wp:anchor"}) {
    for (xml_node holder : AllOf(body, kind)) {
      xml_node extent = holder.child("wp:extent");
      xml_node pic = holder.child("a:graphic").child("a:graphicData").child("pic:pic");
      if (auto p = AsPlaceholder(holder, pic, holder.child("wp:docPr"), Emu(extent, "cx"), Emu(extent, "cy")))
        found.push_back(*p);
    }
  }
  if (!found.empty() && !content.pictures.empty()) {
    LoadedPart rels = LoadRels(package, mainPart);
    LoadedPart types = Load(package, "[Content_Types].xml");
    const std::string folder = office::detail::PartFolder(mainPart);
    PlacePictures(found, content, [&](const PicturePlaceholder& p, const ReportPicture& picture) {
      const std::string id = AddPicturePart(package, rels, types, folder + "media/", "media/", picture);
      SetBlip(p.pic, id);
      const auto [cx, cy] = FitInto(p.width, p.height, picture);
      xml_node extent = p.holder.child("wp:extent");
      SetAttr(extent, "cx", std::to_string(cx));
      SetAttr(extent, "cy", std::to_string(cy));
      // The size stands twice, on the frame and on the picture itself; both are set so that they
      // agree.
      if (xml_node ext = p.pic.child("pic:spPr").child("a:xfrm").child("a:ext")) {
        SetAttr(ext, "cx", std::to_string(cx));
        SetAttr(ext, "cy", std::to_string(cy));
      }
      if (xml_node locks = p.pic.child("pic:nvPicPr").child("pic:cNvPicPr").child("a:picLocks"))
        SetAttr(locks, "noChangeAspect", "1");
      main.changed = true;
    });
    Store(package, rels);
    Store(package, types);
  }

  // FillWordTables does not tell whether it changed anything, so the main part is marked as
  // changed and saved in either case.
  FillWordTables(body, content);
  main.changed = true;
  Store(package, main);
}

// --- spreadsheet -------------------------------------------------------------------------------

namespace {

// Table placeholders are looked for in A1 to Z128 only; text placeholders are not bound by this.
constexpr int kScanRows = 128;
constexpr int kScanColumns = 26;  // A to Z

std::string ColumnLetter(int column) { return std::string(1, static_cast<char>('A' + column)); }
std::string CellName(int column, int row) { return ColumnLetter(column) + std::to_string(row); }

// Column (0-based) and row (1-based) of a cell name; nothing for a malformed one.
std::optional<std::pair<int, int>> ParseRef(std::string_view name) {
  // Base 26 with A as 1: "AB12" gives 1 * 26 + 2 = 28, so column 27, and row 12. "$A$1", "a1",
  // "A0" and "A" give nothing.
  int column = 0;
  std::size_t i = 0;
  for (; i < name.size() && name[i] >= 'A' && name[i] <= 'Z' && i < 3; ++i) column = column * 26 + (name[i] - 'A' + 1);
  if (i == 0 || i >= name.size()) return std::nullopt;
  int row = 0;
  const auto [end, ec] = std::from_chars(name.data() + i, name.data() + name.size(), row);
  if (ec != std::errc() || end != name.data() + name.size() || row < 1) return std::nullopt;
  return std::pair{column - 1, row};
}
std::string ColumnLetters(int column) {
  std::string letters;
  // The digits run from 1 to 26 with no zero, hence the n - 1: column 27 starts with n = 28 and
  // gives "B", then n = 1 gives "A", together "AB".
  for (int n = column + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

// A worksheet part and its sheetData node. shared belongs to FillExcelReport and must outlive the
// sheet. Rows and cells are found by their r attributes, not by position, since blank ones may be
// absent from the file.
struct Sheet {
  LoadedPart part;
  xml_node data;
  std::vector<std::string>* shared = nullptr;

  xml_node FindRow(int row) const {
    for (xml_node r : data.children("row"))
      if (r.attribute("r").as_int() == row) return r;
    return {};
  }
  xml_node FindCell(int column, int row) const {
    const std::string name = CellName(column, row);
    for (xml_node c : FindRow(row).children("c"))
      if (name == c.attribute("r").as_string()) return c;
    return {};
  }
  // Returns the existing cell, with its style, or makes one. New rows and cells go before the
  // first with a higher number, because the format wants both in ascending order.
  xml_node MakeCell(int column, int row) {
    xml_node r;
    for (xml_node each : data.children("row")) {
      const int n = each.attribute("r").as_int();
      if (n == row) {
        r = each;
        break;
      }
      if (n > row) {
        r = data.insert_child_before("row", each);
        break;
      }
    }
    if (!r) r = data.append_child("row");
    if (!r.attribute("r")) r.append_attribute("r") = row;
    // The spans hint may no longer cover the row once a cell is added; it is optional, so it is
    // dropped.
    r.remove_attribute("spans");
    const std::string name = CellName(column, row);
    for (xml_node c : r.children("c")) {
      if (name == c.attribute("r").as_string()) return c;
      const auto other = ParseRef(c.attribute("r").as_string());
      if (other && other->first > column) {
        xml_node made = r.insert_child_before("c", c);
        made.append_attribute("r") = name.c_str();
        return made;
      }
    }
    xml_node made = r.append_child("c");
    made.append_attribute("r") = name.c_str();
    return made;
  }
  // A text cell's text; nothing for numbers, truth values and empty cells.
  std::optional<std::string> Text(xml_node c) const {
    const std::string_view type = c.attribute("t").as_string();
    if (type == "s") {
      const auto index = CanonicalUnsigned(c.child("v").text().get());
      if (!shared || !index || *index >= shared->size()) return std::nullopt;
      return (*shared)[*index];
    }
    if (type == "inlineStr") {
      xml_node is = c.child("is");
      if (xml_node t = is.child("t")) return std::string(t.text().get());
      std::string text;
      for (xml_node r : is.children("r")) text += r.child("t").text().get();
      return text;
    }
    if (type == "str") return std::string(c.child("v").text().get());
    return std::nullopt;
  }
  // Writes an inline string, because a shared one may be used by other cells, which would change
  // with it. Removing the children takes a formula away as well; the style attribute stays.
  // Numbers from the report also become text.
  void PutText(xml_node c, const std::string& text) {
    while (c.first_child()) c.remove_child(c.first_child());
    SetAttr(c, "t", "inlineStr");
    SetText(c.append_child("is").append_child("t"), text);
    part.changed = true;
  }
};

std::string SharedItemText(xml_node item) {
  if (xml_node t = item.child("t")) return t.text().get();
  std::string text;
  for (xml_node r : item.children("r")) text += r.child("t").text().get();
  return text;
}

void WriteExcelRow(Sheet& sheet, int column, int row, const std::vector<std::string>& cells) {
  for (std::size_t p = 0; p < cells.size(); ++p) {
    const int c = column + static_cast<int>(p);
    if (c >= kScanColumns) return;  // cells beyond Z are lost
    sheet.PutText(sheet.MakeCell(c, row), cells[p]);
  }
}

// Moves a cell reference (or range "A1:B2") down by `by` rows where its row is `from` or later.
std::string ShiftRef(std::string_view ref, int from, int by) {
  // Each side of a range is moved on its own: "A3:B5" with from 4 and by 2 becomes "A3:B7", so a
  // range across the insertion point grows. A side that ParseRef refuses is copied as it is.
  std::string out;
  std::size_t start = 0;
  while (start <= ref.size()) {
    const std::size_t colon = ref.find(':', start);
    const std::string_view one = ref.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    const auto parsed = ParseRef(one);
    if (!out.empty()) out += ':';
    if (parsed && parsed->second >= from)
      out += ColumnLetters(parsed->first) + std::to_string(parsed->second + by);
    else
      out += one;
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return out;
}

// Inserts count - 1 rows at `row` carrying its formats; the row itself, with its other
// cells, ends up as the last of the count rows.
void ReplicateRow(Sheet& sheet, LoadedPart* drawing, int row, std::size_t count) {
  if (count <= 1) return;
  const int by = static_cast<int>(count - 1);
  // For row 5 and count 3, by is 2: the template row becomes row 7, row 6 becomes 8, and the
  // copies made below get 5 and 6.
  xml_node templateRow = sheet.FindRow(row);
  if (!templateRow) return;
  for (xml_node r : sheet.data.children("row")) {
    const int n = r.attribute("r").as_int();
    if (n < row) continue;
    SetAttr(r, "r", std::to_string(n + by));
    for (xml_node c : r.children("c")) SetAttr(c, "r", ShiftRef(c.attribute("r").as_string(), row, by));
  }
  xml_node root = sheet.part.doc->document_element();
  for (xml_node m : root.child("mergeCells").children("mergeCell"))
    SetAttr(m, "ref", ShiftRef(m.attribute("ref").as_string(), row, by));
  if (drawing) {
    for (xml_node anchor : drawing->doc->document_element().children()) {
      for (const char* corner : {"xdr:from", "xdr:to"}) {
        xml_node r = anchor.child(corner).child("xdr:row");
        // Drawing anchors count rows from 0, so sheet row 5 is 4 here. A corner above the row
        // stays, which stretches a two-cell anchor lying across it.
        if (r && r.text().as_int() >= row - 1) {
          r.text().set(r.text().as_int() + by);
          drawing->changed = true;
        }
      }
    }
  }
  // Done after the renumbering, so the copies are not moved themselves. Each goes directly before
  // the template row, which keeps the numbers ascending. Values, formulas and types are removed
  // from the copies; the styles stay.
  for (int k = 0; k < by; ++k) {
    xml_node added = sheet.data.insert_copy_before(templateRow, templateRow);
    SetAttr(added, "r", std::to_string(row + k));
    for (xml_node c : added.children("c")) {
      const auto ref = ParseRef(c.attribute("r").as_string());
      if (ref) SetAttr(c, "r", ColumnLetters(ref->first) + std::to_string(row + k));
      while (c.first_child()) c.remove_child(c.first_child());
      c.remove_attribute("t");
    }
  }
  sheet.part.changed = true;
}

void ScanExcelTables(Sheet& sheet, LoadedPart* drawing, const ReportContent& content) {
  const std::size_t all = TotalRows(content);
  // From the bottom up, so inserted rows push down only rows already scanned.
  for (int row = kScanRows; row >= 1; --row) {
    for (int column = 0; column < kScanColumns; ++column) {
      xml_node cell = sheet.FindCell(column, row);
      if (!cell) continue;
      const auto text = sheet.Text(cell);
      if (!text || text->empty()) continue;
      if (*text == "{{MH}}") {
        WriteExcelRow(sheet, column, row, content.headers);
        continue;
      }
      if (const auto* one = TableRowPlaceholder(*text, content)) {
        WriteExcelRow(sheet, column, row, *one);
        break;
      }
      if (const auto t = TablePlaceholder(*text, content)) {
        const auto& rows = content.tables[*t].rows;
        // A table without rows changes nothing: ReplicateRow returns at once, no row is written
        // and the placeholder stays.
        ReplicateRow(sheet, drawing, row, rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k) WriteExcelRow(sheet, column, row + static_cast<int>(k), rows[k]);
        break;
      }
      if (*text == "{{MT}}") {
        ReplicateRow(sheet, drawing, row, all);
        int at = row;
        for (const auto& t : content.tables)
          for (const auto& r : t.rows) WriteExcelRow(sheet, column, at++, r);
      }
    }
  }
}

}  // namespace

// Text placeholders are filled in the active sheet, pictures and tables in the first one. The
// sheet parts and the drawing are stored only at the end, because several steps edit the same
// trees.
void FillExcelReport(office::Package& package, const ReportContent& content) {
  const std::string bookPart = office::detail::MainPart(package);
  LoadedPart book = Load(package, bookPart);
  if (!Is(book.doc->document_element(), "workbook")) throw DocumentError("the template is not a spreadsheet");
  LoadedPart bookRels = Load(package, office::detail::RelsPartOf(bookPart));
  LoadedPart types = Load(package, "[Content_Types].xml");
  const std::string folder = office::detail::PartFolder(bookPart);

  std::map<std::string, std::string> targets;
  std::string sharedPart;
  for (xml_node r : bookRels.doc->document_element().children("Relationship")) {
    const std::string target = office::detail::ResolveTarget(folder, r.attribute("Target").as_string());
    targets[r.attribute("Id").as_string()] = target;
    if (std::string_view(r.attribute("Type").as_string()).ends_with("/sharedStrings")) sharedPart = target;
  }
  std::vector<std::string> sheetParts;
  for (xml_node s : book.doc->document_element().child("sheets").children("sheet")) {
    const auto it = targets.find(s.attribute("r:id").as_string());
    if (it == targets.end() || !package.Has(it->second))
      throw DocumentError("the sheet " + std::string(s.attribute("name").as_string()) + " has no part");
    sheetParts.push_back(it->second);
  }
  if (sheetParts.empty()) throw DocumentError("the workbook has no sheet");
  // activeTab counts from 0; a missing one gives 0, and one beyond the sheets falls back to the
  // first.
  std::size_t active = book.doc->document_element().child("bookViews").child("workbookView").attribute("activeTab").as_uint();
  if (active >= sheetParts.size()) active = 0;

  std::vector<std::string> shared;
  if (!sharedPart.empty() && package.Has(sharedPart)) {
    LoadedPart sst = Load(package, sharedPart);
    for (xml_node si : sst.doc->document_element().children("si")) shared.push_back(SharedItemText(si));
  }
  auto loadSheet = [&](const std::string& part) {
    auto sheet = std::make_unique<Sheet>();
    sheet->part = Load(package, part);
    sheet->data = sheet->part.doc->document_element().child("sheetData");
    if (!sheet->data) throw DocumentError("the sheet part " + part + " has no cell data");
    sheet->shared = &shared;
    return sheet;
  };
  std::unique_ptr<Sheet> first = loadSheet(sheetParts.front());
  // When the active sheet is the first, all steps must share one tree: if it were loaded twice,
  // the copy stored last would undo the edits of the other.
  std::unique_ptr<Sheet> other = active == 0 ? nullptr : loadSheet(sheetParts[active]);
  Sheet& activeSheet = other ? *other : *first;

  // Text and single-cell placeholders in the cells of the active sheet, also inside longer texts.
  for (xml_node row : activeSheet.data.children("row"))
    for (xml_node c : row.children("c")) {
      if (std::string_view(c.attribute("t").as_string()) == "str") continue;  // a formula's result
      const auto text = activeSheet.Text(c);
      if (!text) continue;
      const auto matches = FindTextPlaceholders(*text, content, false);
      if (matches.empty()) continue;
      std::string replaced;
      std::size_t at = 0;
      // Joins the gaps and the replacements: in "T {{HH}}h" the match is at 2 with length 6, so
      // the result is "T ", the hour and the rest from offset 8, "h".
      for (const auto& m : matches) {
        replaced.append(*text, at, m.at - at);
        replaced += m.text;
        at = m.at + m.length;
      }
      replaced.append(*text, at);
      activeSheet.PutText(c, replaced);
    }

  // Pictures of the first sheet.
  std::optional<LoadedPart> drawing;
  LoadedPart sheetRels = LoadRels(package, first->part.name);
  if (const auto drawingPart = RelTarget(sheetRels, first->part.name, "/drawing"); drawingPart && package.Has(*drawingPart))
    drawing = Load(package, *drawingPart);
  if (drawing) {
    std::vector<PicturePlaceholder> found;
    for (xml_node anchor : drawing->doc->document_element().children()) {
      xml_node pic = anchor.child("xdr:pic");
      xml_node ext = pic.child("xdr:spPr").child("a:xfrm").child("a:ext");
      std::int64_t cx = Emu(ext, "cx"), cy = Emu(ext, "cy");
      // A picture without a size of its own takes the one on its anchor, if the anchor has one.
      if ((cx <= 0 || cy <= 0) && anchor.child("xdr:ext")) {
        cx = Emu(anchor.child("xdr:ext"), "cx");
        cy = Emu(anchor.child("xdr:ext"), "cy");
      }
      if (auto p = AsPlaceholder(anchor, pic, pic.child("xdr:nvPicPr").child("xdr:cNvPr"), cx, cy)) found.push_back(*p);
    }
    if (!found.empty() && !content.pictures.empty()) {
      // A picture's r:embed is looked up in the relationships of the drawing, not in those of the
      // sheet.
      LoadedPart drawingRels = LoadRels(package, drawing->name);
      const std::string mediaFolder = office::detail::ResolveTarget(office::detail::PartFolder(drawing->name), "../media/") + "/";
      PlacePictures(found, content, [&](const PicturePlaceholder& p, const ReportPicture& picture) {
        const std::string id = AddPicturePart(package, drawingRels, types, mediaFolder, "../media/", picture);
        SetBlip(p.pic, id);
        const auto [cx, cy] = FitInto(p.width, p.height, picture);
        if (xml_node ext = p.pic.child("xdr:spPr").child("a:xfrm").child("a:ext")) {
          SetAttr(ext, "cx", std::to_string(cx));
          SetAttr(ext, "cy", std::to_string(cy));
        }
        // Kept at its top left corner with the new size.
        xml_node anchor = p.holder;
        // A two-cell anchor takes its size from its two corners and would stretch the picture
        // again. With xdr:to gone, xdr:ext gives the size; editAs belongs to the two-cell form
        // only.
        if (Is(anchor, "xdr:twoCellAnchor")) {
          anchor.set_name("xdr:oneCellAnchor");
          anchor.remove_attribute("editAs");
          anchor.remove_child("xdr:to");
        }
        xml_node size = anchor.child("xdr:ext");
        // The size must come directly after the position, which is xdr:from, or xdr:pos in an
        // absolute anchor.
        if (!size) size = anchor.child("xdr:from") ? anchor.insert_child_after("xdr:ext", anchor.child("xdr:from"))
                                                   : anchor.insert_child_after("xdr:ext", anchor.child("xdr:pos"));
        SetAttr(size, "cx", std::to_string(cx));
        SetAttr(size, "cy", std::to_string(cy));
        drawing->changed = true;
      });
      Store(package, drawingRels);
    }
  }

  // Runs after the pictures, so ReplicateRow moves their anchors in the final form and does not
  // change the new sizes.
  if (TotalRows(content) > 0) ScanExcelTables(*first, drawing ? &*drawing : nullptr, content);

  // The calculation chain may name cells whose formulas were overwritten; the spreadsheet
  // program rebuilds it when it is absent. The stale dimension goes too.
  const bool cellsChanged = first->part.changed || (other && other->part.changed);
  if (cellsChanged) {
    for (Sheet* s : {first.get(), other.get()})
      if (s && s->part.changed) s->part.doc->document_element().remove_child("dimension");
    xml_node relsRoot = bookRels.doc->document_element();
    // The part, its relationship and its content type go together, since a relationship to an
    // absent part would make the workbook invalid. next is read before r is removed.
    for (xml_node r = relsRoot.first_child(); r;) {
      xml_node next = r.next_sibling();
      if (std::string_view(r.attribute("Type").as_string()).ends_with("/calcChain")) {
        package.Remove(office::detail::ResolveTarget(folder, r.attribute("Target").as_string()));
        relsRoot.remove_child(r);
        bookRels.changed = true;
      }
      r = next;
    }
    xml_node typesRoot = types.doc->document_element();
    for (xml_node o = typesRoot.first_child(); o;) {
      xml_node next = o.next_sibling();
      if (std::string_view(o.attribute("ContentType").as_string()).find("calcChain") != std::string_view::npos) {
        typesRoot.remove_child(o);
        types.changed = true;
      }
      o = next;
    }
  }
  Store(package, first->part);
  if (other) Store(package, other->part);
  if (drawing) Store(package, *drawing);
  Store(package, bookRels);
  Store(package, types);
}

}  // namespace lumavist::database
