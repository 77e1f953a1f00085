/*
 * Reads and edits a spreadsheet package through its XML trees. Opening parses the workbook, its
 * relationships, the content types and the shared texts, while a sheet is parsed when it is first
 * needed. Cells are found by scanning rows and cells for their A1 names, and missing ones are
 * inserted in order. New texts are stored inside their cell, so the shared list changes through
 * ReplaceText alone. Change marks tell SaveAs which sheets and whether the shared list must be
 * written; it fills a copy of the package and adopts it after the file is on disk.
 */
#include "office/workbook.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "office/xml_part.h"

namespace office {

using detail::LoadPart;
using detail::SavePart;

// Letters are digits from 1 to 26 without a zero, hence the n - 1 in both places. Column 27 starts
// as n = 28: 27 % 26 gives "B", then n = 1 gives "A", so the result is "AB". Column 701 is "ZZ"
// and 702 is "AAA". Column -1 gives an empty text.
std::string ColumnLetters(int column) {
  std::string letters;
  for (int n = column + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
  return letters;
}

// Rows count from 0 here and from 1 in the name, so {2, 9} is "C10".
std::string CellName(CellRef ref) { return ColumnLetters(ref.column) + std::to_string(ref.row + 1); }

// The whole text has to be a cell name; anything left over gives nullopt. Letters add up in base
// 26 with A as 1, so "AB" is 1 * 26 + 2 = 28, which is column 27. "XFD" comes to 16384 and is the
// last one accepted.
std::optional<CellRef> ParseCellName(const std::string& name) {
  std::size_t i = 0;
  if (i < name.size() && name[i] == '$') ++i;
  long column = 0;
  std::size_t letters = 0;
  for (; i < name.size() && std::isalpha(static_cast<unsigned char>(name[i])); ++i, ++letters) {
    column = column * 26 + (std::toupper(static_cast<unsigned char>(name[i])) - 'A' + 1);
    // `letters` still counts the ones before this, so the fourth letter is refused, which also
    // keeps `column` small.
    if (letters >= 3) return std::nullopt;
  }
  if (letters == 0) return std::nullopt;
  if (i < name.size() && name[i] == '$') ++i;
  // Refuses a missing row number and one with a leading zero, such as "A" or "A01".
  if (i >= name.size() || name[i] == '0') return std::nullopt;
  long row = 0;
  for (; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
    row = row * 10 + (name[i] - '0');
    // Tested after each digit, so a long run of digits cannot overflow.
    if (row > kMaxRows) return std::nullopt;
  }
  if (row == 0 || column > kMaxColumns) return std::nullopt;
  return CellRef{static_cast<int>(column - 1), static_cast<int>(row - 1)};
}

// Takes the smaller and larger value of each axis separately, so C1 and A3, which are neither top
// left nor bottom right, still give A1 to C3.
CellRange CellRange::FromCorners(CellRef a, CellRef b) {
  return {{std::min(a.column, b.column), std::min(a.row, b.row)},
          {std::max(a.column, b.column), std::max(a.row, b.row)}};
}

CellRange ParseRange(const std::string& first, const std::string& second) {
  std::string a = first, b = second;
  // A colon is looked for only when no second corner was passed. A single name such as "B2"
  // becomes a range of one cell.
  if (b.empty()) {
    const auto colon = a.find(':');
    if (colon != std::string::npos) {
      b = a.substr(colon + 1);
      a = a.substr(0, colon);
    } else {
      b = a;
    }
  }
  const auto ra = ParseCellName(a);
  const auto rb = ParseCellName(b);
  // Names the corner that failed, the first one when both are bad.
  if (!ra || !rb) throw DocumentError("not a cell name: " + (ra ? b : a));
  return CellRange::FromCorners(*ra, *rb);
}

namespace {

// Written into the entries of an added sheet; reading programs compare these strings exactly.
constexpr const char* kSheetType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr const char* kSheetContent = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Text of a shared or inline string item: its own <t>, or the <t> of each rich run.
std::string ItemText(pugi::xml_node item) {
  // A plain text takes precedence over runs. Phonetic readings sit in other elements and stay out
  // of the result.
  if (pugi::xml_node t = item.child("t")) return t.text().get();
  std::string text;
  for (pugi::xml_node r : item.children("r")) text += r.child("t").text().get();
  return text;
}

// Whole numbers below 1e15 are written without an exponent, so a million is "1000000". Others get
// the shortest text that reads back as the same double, so 0.1 stays "0.1". Neither way depends on
// the locale's decimal sign.
std::string FormatNumber(double v) {
  char buffer[32];
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%.0f", v);
  } else {
    // The shortest form of a double needs at most 24 characters, so it fits. One byte is held back
    // because to_chars writes no terminator.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer - 1, v);
    *end = '\0';
  }
  return buffer;
}

// The search resumes behind the inserted text: replacing "a" by "aa" in "aba" gives "aabaa" and a
// count of 2. An empty `find` would never end, so the caller has to exclude it.
int ReplaceIn(std::string& text, const std::string& find, const std::string& replacement) {
  int count = 0;
  for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + replacement.size())) {
    text.replace(at, find.size(), replacement);
    ++count;
  }
  return count;
}

}  // namespace

struct Workbook::Impl {
  Package package;
  std::string workbookPart;
  pugi::xml_document workbook;
  pugi::xml_document rels;
  pugi::xml_document contentTypes;
  pugi::xml_document shared;  // empty without a shared-string part
  // May name a part that the package lacks; `shared` then stays empty.
  std::string sharedPart;
  bool sharedChanged = false;
  struct Sheet {
    std::string name;
    std::string part;
    std::unique_ptr<pugi::xml_document> doc;  // loaded on first use
    // The tree holds edits that the saved file does not have yet.
    bool changed = false;
  };
  std::vector<Sheet> sheets;
  bool structureChanged = false;

  // Parses the sheet on first use and keeps the tree. The document is held by pointer, so nodes
  // taken from it survive a growing sheet list.
  pugi::xml_document& SheetDoc(int index) {
    Sheet& s = At(index);
    if (!s.doc) {
      s.doc = std::make_unique<pugi::xml_document>();
      LoadPart(*s.doc, package, s.part);
      if (!s.doc->document_element().child("sheetData"))
        throw DocumentError("the sheet " + s.name + " has no cell data");
    }
    return *s.doc;
  }
  // The message counts from 1, so index 2 is reported as sheet number 3.
  Sheet& At(int index) {
    if (index < 0 || index >= static_cast<int>(sheets.size()))
      throw DocumentError("no sheet number " + std::to_string(index + 1));
    return sheets[static_cast<std::size_t>(index)];
  }
  // Counts the index down while walking the items, so "2" returns the third. Text that is not a
  // number, a negative index and one past the end all give a null node. The walk is linear, so
  // late items cost more.
  pugi::xml_node SharedItem(const char* indexText) const {
    if (!shared.document_element()) return {};
    int index = -1;
    const std::string s = indexText;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), index);
    if (ec != std::errc() || index < 0) return {};
    for (pugi::xml_node si : shared.document_element().children("si"))
      if (index-- == 0) return si;
    return {};
  }
  // Adds nothing when the cell is missing and returns a null node instead. Rows and cells without
  // an `r` attribute are not recognised.
  pugi::xml_node FindCell(int sheet, CellRef ref) {
    pugi::xml_node data = SheetDoc(sheet).document_element().child("sheetData");
    const std::string rowText = std::to_string(ref.row + 1);
    const std::string name = CellName(ref);
    for (pugi::xml_node row : data.children("row")) {
      if (rowText != row.attribute("r").as_string()) continue;
      for (pugi::xml_node c : row.children("c"))
        if (name == c.attribute("r").as_string()) return c;
    }
    return {};
  }
  // The cell's node, made in row and column order when missing.
  pugi::xml_node MakeCell(int sheet, CellRef ref) {
    // The file format wants rows and cells in ascending order, so a new one goes before the first
    // that is larger. With rows 1 and 5 present, row index 2 is number 3 and is inserted before 5.
    pugi::xml_node data = SheetDoc(sheet).document_element().child("sheetData");
    pugi::xml_node row;
    for (pugi::xml_node r : data.children("row")) {
      // A row without a number reads as 0 and is passed over.
      const int n = r.attribute("r").as_int();
      if (n == ref.row + 1) {
        row = r;
        break;
      }
      if (n > ref.row + 1) {
        row = data.insert_child_before("row", r);
        break;
      }
    }
    if (!row) row = data.append_child("row");
    // A row created just above has no number yet.
    if (!row.attribute("r")) row.append_attribute("r") = ref.row + 1;
    row.remove_attribute("spans");  // would be stale
    const std::string name = CellName(ref);
    for (pugi::xml_node c : row.children("c")) {
      if (name == c.attribute("r").as_string()) return c;
      // Columns are compared as numbers, because as text "AA1" would sort before "B1" although it
      // lies to the right.
      const auto other = ParseCellName(c.attribute("r").as_string());
      if (other && other->column > ref.column) {
        pugi::xml_node made = row.insert_child_before("c", c);
        made.append_attribute("r") = name.c_str();
        return made;
      }
    }
    // Nothing lies to the right, so the cell goes to the end of the row.
    pugi::xml_node made = row.append_child("c");
    made.append_attribute("r") = name.c_str();
    return made;
  }
};

Workbook::Workbook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

Workbook Workbook::Open(const std::string& path) { return detail::OpenFile<Workbook>(path); }

Workbook Workbook::FromPackage(Package package) {
  auto impl = std::make_unique<Impl>();
  impl->package = std::move(package);
  impl->workbookPart = detail::MainPart(impl->package);
  LoadPart(impl->workbook, impl->package, impl->workbookPart);
  if (std::string(impl->workbook.document_element().name()) != "workbook")
    throw DocumentError("the document is not a spreadsheet");
  LoadPart(impl->rels, impl->package, detail::RelsPartOf(impl->workbookPart));
  LoadPart(impl->contentTypes, impl->package, "[Content_Types].xml");
  const std::string folder = detail::PartFolder(impl->workbookPart);
  // Maps relationship ids to part names, since a sheet entry in the workbook refers to its part by
  // id alone.
  std::map<std::string, std::string> targets;
  for (pugi::xml_node r : impl->rels.document_element().children("Relationship")) {
    const std::string type = r.attribute("Type").as_string();
    const std::string target = detail::ResolveTarget(folder, r.attribute("Target").as_string());
    targets[r.attribute("Id").as_string()] = target;
    if (type.ends_with("/sharedStrings")) impl->sharedPart = target;
  }
  // A missing shared part does not stop the opening; reading a cell that refers to it throws
  // later.
  if (!impl->sharedPart.empty() && impl->package.Has(impl->sharedPart))
    LoadPart(impl->shared, impl->package, impl->sharedPart);
  for (pugi::xml_node s : impl->workbook.document_element().child("sheets").children("sheet")) {
    const auto it = targets.find(s.attribute("r:id").as_string());
    if (it == targets.end()) throw DocumentError("the sheet " + std::string(s.attribute("name").as_string()) + " has no part");
    // Checked now so that a damaged workbook fails on opening instead of on first use of the
    // sheet.
    impl->package.Get(it->second);  // throws when missing
    // Kept in the workbook's own order, which is the order of the tabs.
    impl->sheets.push_back({s.attribute("name").as_string(), it->second, nullptr, false});
  }
  if (impl->sheets.empty()) throw DocumentError("the workbook has no sheet");
  return Workbook(std::move(impl));
}

std::vector<std::string> Workbook::SheetNames() const {
  std::vector<std::string> names;
  for (const auto& s : impl_->sheets) names.push_back(s.name);
  return names;
}

// The match is exact including case, although AddSheet refuses names that differ in case alone.
int Workbook::SheetIndex(const std::string& name) const {
  for (std::size_t i = 0; i < impl_->sheets.size(); ++i)
    if (impl_->sheets[i].name == name) return static_cast<int>(i);
  throw DocumentError("no sheet named " + name);
}

// May parse the sheet despite being const, so even reads from several threads need a lock around
// the workbook.
std::string Workbook::GetCell(int sheet, CellRef ref) const {
  pugi::xml_node c = impl_->FindCell(sheet, ref);
  if (!c) return {};
  const std::string type = c.attribute("t").as_string();
  // The stored value is a position in the shared list, not the text itself.
  if (type == "s") {
    pugi::xml_node item = impl_->SharedItem(c.child("v").text().get());
    if (!item) throw DocumentError("the cell " + CellName(ref) + " names a missing shared text");
    return ItemText(item);
  }
  if (type == "inlineStr") return ItemText(c.child("is"));
  if (type == "b") return c.child("v").text().as_int() ? "TRUE" : "FALSE";
  // Covers numbers, text results of formulas and error codes such as "#N/A". Dates come out as
  // their serial number, because the style is not consulted.
  return c.child("v").text().get();
}

// B2:C4 gives three rows of two texts. Each cell is searched from the top of the sheet, so large
// ranges far down take noticeably longer.
std::vector<std::vector<std::string>> Workbook::GetRange(int sheet, const CellRange& range) const {
  std::vector<std::vector<std::string>> out;
  for (int r = range.first.row; r <= range.last.row; ++r) {
    auto& row = out.emplace_back();
    for (int c = range.first.column; c <= range.last.column; ++c) row.push_back(GetCell(sheet, {c, r}));
  }
  return out;
}

void Workbook::PutCell(int sheet, CellRef ref, const CellValue& value) {
  if (ref.column < 0 || ref.column >= kMaxColumns || ref.row < 0 || ref.row >= kMaxRows)
    throw DocumentError("cell outside the sheet");
  // Also rejects a bad sheet index before anything is edited.
  impl_->At(sheet).changed = true;
  // An empty value clears an existing cell but never creates one. The node stays because its
  // attributes carry the style.
  if (std::holds_alternative<std::monostate>(value)) {
    if (pugi::xml_node c = impl_->FindCell(sheet, ref)) {
      while (c.first_child()) c.remove_child(c.first_child());
      c.remove_attribute("t");
    }
    return;
  }
  pugi::xml_node c = impl_->MakeCell(sheet, ref);
  while (c.first_child()) c.remove_child(c.first_child());
  // A leftover type would change the meaning of the new value: with "s", the number 5 would be
  // read as the sixth shared text.
  c.remove_attribute("t");
  if (const double* number = std::get_if<double>(&value)) {
    if (!std::isfinite(*number)) throw DocumentError("a cell cannot hold a number that is not finite");
    c.append_child("v").text().set(FormatNumber(*number).c_str());
  } else {
    // An inline text leaves the shared list and its positions alone, so no other cell can be
    // affected.
    c.append_attribute("t") = "inlineStr";
    pugi::xml_node t = c.append_child("is").append_child("t");
    // Keeps spaces at the ends of the text from being dropped.
    t.append_attribute("xml:space") = "preserve";
    t.text().set(std::get<std::string>(value).c_str());
  }
}

void Workbook::PutRange(int sheet, const CellRange& range, const std::vector<std::vector<CellValue>>& values) {
  // The shape is checked in full before the first write, so a mismatch changes nothing.
  if (static_cast<int>(values.size()) != range.Rows()) throw DocumentError("the values do not fit the range");
  for (const auto& row : values)
    if (static_cast<int>(row.size()) != range.Columns()) throw DocumentError("the values do not fit the range");
  for (int r = 0; r < range.Rows(); ++r)
    for (int c = 0; c < range.Columns(); ++c)
      PutCell(sheet, {range.first.column + c, range.first.row + r},
              values[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
}

int Workbook::AddSheet(const std::string& name) {
  if (name.empty() || name.size() > 31 || name.find_first_of("[]:*?/\\") != std::string::npos)
    throw DocumentError("not a valid sheet name: " + name);
  // Spreadsheet programs treat "Data" and "data" as the same sheet name.
  auto lower = [](std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  for (const auto& s : impl_->sheets)
    if (lower(s.name) == lower(name)) throw DocumentError("a sheet named " + name + " exists already");
  // Takes the first free file name: with sheet1.xml and sheet3.xml present it is sheet2.xml.
  // Asking the package is enough, because added sheets are put there at once.
  int number = 1;
  std::string part;
  do {
    part = detail::PartFolder(impl_->workbookPart) + "worksheets/sheet" + std::to_string(number++) + ".xml";
  } while (impl_->package.Has(part));
  int sheetId = 0, relId = 0;
  pugi::xml_node sheets = impl_->workbook.document_element().child("sheets");
  // Ids need to be unique but not consecutive, so existing ids 1 and 4 lead to 5.
  for (pugi::xml_node s : sheets.children("sheet")) sheetId = std::max(sheetId, s.attribute("sheetId").as_int());
  std::string rid;
  // Takes the lowest free id, which may fill a gap left by a removed relationship.
  do {
    rid = "rId" + std::to_string(++relId);
  } while (impl_->rels.document_element().find_child_by_attribute("Relationship", "Id", rid.c_str()));
  pugi::xml_node s = sheets.append_child("sheet");
  s.append_attribute("name") = name.c_str();
  s.append_attribute("sheetId") = sheetId + 1;
  s.append_attribute("r:id") = rid.c_str();
  // The r:id attribute written above needs its prefix declared on the root.
  if (!impl_->workbook.document_element().attribute("xmlns:r"))
    impl_->workbook.document_element().append_attribute("xmlns:r") = kRelNs;
  pugi::xml_node rel = impl_->rels.document_element().append_child("Relationship");
  rel.append_attribute("Id") = rid.c_str();
  rel.append_attribute("Type") = kSheetType;
  // Targets are relative to the workbook's folder, so "xl/worksheets/sheet2.xml" is written as
  // "worksheets/sheet2.xml".
  rel.append_attribute("Target") = part.substr(detail::PartFolder(impl_->workbookPart).size()).c_str();
  pugi::xml_node ov = impl_->contentTypes.document_element().append_child("Override");
  // Content types, unlike the target above, use absolute names with a leading slash.
  ov.append_attribute("PartName") = ("/" + part).c_str();
  ov.append_attribute("ContentType") = kSheetContent;
  // Stored right away so that SheetDoc can load the sheet like any other, and so that it is saved
  // even if no cell is ever written.
  impl_->package.Put(part,
                     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                     "<sheetData/></worksheet>");
  impl_->sheets.push_back({name, part, nullptr, true});
  impl_->structureChanged = true;
  return static_cast<int>(impl_->sheets.size()) - 1;
}

// `last` is the highest row number counted from 1, which is also the index from 0 of the row below
// it: with row 7 last, index 7 is returned and the cells go to row 8. A sheet without rows gives
// 0. Rows that hold nothing but formatting count as used.
int Workbook::AddRow(int sheet, const std::vector<CellValue>& values) {
  pugi::xml_node data = impl_->SheetDoc(sheet).document_element().child("sheetData");
  int last = 0;
  for (pugi::xml_node r : data.children("row")) last = std::max(last, r.attribute("r").as_int());
  if (last >= kMaxRows) throw DocumentError("the sheet is full");
  // Empty values create no cells, so a call with nothing else adds no row and the next call
  // returns the same index.
  for (std::size_t c = 0; c < values.size(); ++c) PutCell(sheet, {static_cast<int>(c), last}, values[c]);
  impl_->At(sheet).changed = true;
  return last;
}

// Searches each text node by itself, so a match split between two formatted runs is not found. A
// shared text counts once however many cells show it. The call parses all sheets, since inline
// texts may be in any of them.
int Workbook::ReplaceText(const std::string& find, const std::string& replacement) {
  if (find.empty()) return 0;
  int count = 0;
  auto replaceItem = [&](pugi::xml_node item) {
    int n = 0;
    auto each = [&](pugi::xml_node t) {
      std::string text = t.text().get();
      const int k = ReplaceIn(text, find, replacement);
      if (k) {
        t.text().set(text.c_str());
        if (!t.attribute("xml:space")) t.append_attribute("xml:space") = "preserve";
      }
      n += k;
    };
    if (pugi::xml_node t = item.child("t")) each(t);
    // A run without text yields an empty string here and counts nothing.
    for (pugi::xml_node r : item.children("r")) each(r.child("t"));
    return n;
  };
  if (impl_->shared.document_element()) {
    for (pugi::xml_node si : impl_->shared.document_element().children("si")) {
      const int n = replaceItem(si);
      if (n) impl_->sharedChanged = true;
      count += n;
    }
  }
  for (int s = 0; s < static_cast<int>(impl_->sheets.size()); ++s) {
    pugi::xml_node data = impl_->SheetDoc(s).document_element().child("sheetData");
    for (pugi::xml_node row : data.children("row"))
      for (pugi::xml_node c : row.children("c"))
        if (std::string(c.attribute("t").as_string()) == "inlineStr") {
          const int n = replaceItem(c.child("is"));
          if (n) impl_->sheets[static_cast<std::size_t>(s)].changed = true;
          count += n;
        }
  }
  return count;
}

void Workbook::SaveAs(const std::string& path) {
  // Edits go into a copy, so an error before or during writing leaves the workbook's package and
  // marks as they were.
  Package out = impl_->package;
  bool cellsChanged = false;
  for (auto& s : impl_->sheets) {
    // Sheets never parsed keep their stored bytes. An added sheet that was not touched is in the
    // package already.
    if (!s.doc || !s.changed) continue;
    cellsChanged = true;
    pugi::xml_node root = s.doc->document_element();
    root.remove_child("dimension");  // optional, and stale after edits
    out.Put(s.part, SavePart(*s.doc));
  }
  if (impl_->sharedChanged) out.Put(impl_->sharedPart, SavePart(impl_->shared));
  pugi::xml_document rels, types;
  rels.reset(impl_->rels);
  types.reset(impl_->contentTypes);
  if (cellsChanged) {
    // The calculation chain may name cells whose formulas were overwritten; the
    // spreadsheet program rebuilds it when it is absent.
    for (pugi::xml_node r = rels.document_element().first_child(); r;) {
      // Fetched before a possible removal, because a removed node no longer leads to its sibling.
      pugi::xml_node next = r.next_sibling();
      if (std::string(r.attribute("Type").as_string()).ends_with("/calcChain")) {
        // The part, its relationship and its content type have to go together; a relationship to
        // an absent part would make the file damaged.
        out.Remove(detail::ResolveTarget(detail::PartFolder(impl_->workbookPart), r.attribute("Target").as_string()));
        rels.document_element().remove_child(r);
      }
      r = next;
    }
    for (pugi::xml_node o = types.document_element().first_child(); o;) {
      pugi::xml_node next = o.next_sibling();
      if (std::string(o.attribute("ContentType").as_string()).find("calcChain") != std::string::npos)
        types.document_element().remove_child(o);
      o = next;
    }
  }
  // Written on every save, as AddSheet changes these trees in memory without touching their parts.
  out.Put(impl_->workbookPart, SavePart(impl_->workbook));
  out.Put(detail::RelsPartOf(impl_->workbookPart), SavePart(rels));
  out.Put("[Content_Types].xml", SavePart(types));
  out.SaveAs(path);
  // Reached only when the file was written, so a failed save keeps the marks for the next attempt.
  for (auto& s : impl_->sheets) s.changed = false;
  impl_->sharedChanged = false;
  impl_->package = std::move(out);
  for (auto& s : impl_->sheets)
    if (s.doc) impl_->package.Put(s.part, SavePart(*s.doc));
}

}  // namespace office
