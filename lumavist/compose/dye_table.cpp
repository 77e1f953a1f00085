/*
 * Two readers and one writer carry the dye text into memory and back. Both readers split a line
 * with ParseField, decode its name with NarrowToWx and stop at the first line that does not fit,
 * keeping the rows before it. ReadDyeList returns a sorted list and takes wavelengths as they
 * come, while ReadDyeTable keeps file order and lets a wavelength out of range end the table. The
 * overloads that take paths go through OpenDyeFile, which loads the whole text first and treats an
 * unreadable file like a missing one.
 */
#include "compose/dye_table.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <string>

#include "platform/atomic_file.h"
#include "platform/regular_file.h"

namespace lumavist::compose {
namespace {

// One decimal integer followed by a tab; advances `pos`.
bool ParseField(const std::string& line, std::size_t& pos, int& value) {
  // Spaces are skipped by hand because from_chars accepts no leading blanks.
  std::size_t start = pos;
  while (start < line.size() && (line[start] == ' ')) ++start;
  const char* first = line.data() + start;
  const char* last = line.data() + line.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // The end test must come before the dereference. A number that closes the line fails as well,
  // since no tab follows it. For "546\t647\t" with pos 0, the value is 546 and pos becomes 4, the
  // start of the next field.
  if (ec != std::errc() || ptr == last || *ptr != '\t') return false;
  pos = static_cast<std::size_t>(ptr - line.data()) + 1;
  return true;
}

// The table's narrow text: UTF-8, or Latin-1 when it is not valid UTF-8.
wxString NarrowToWx(const std::string& text) {
  wxString wide = wxString::FromUTF8(text.data(), text.size());
  // An empty result from non-empty text is the sign that the UTF-8 decoding failed.
  if (wide.empty() && !text.empty()) wide = wxString::From8BitData(text.data(), text.size());
  return wide;
}

// A table is a few hundred short lines; a file far larger is not one.
constexpr std::size_t kMaxDyeFileBytes = 4 << 20;

// The file's text as a stream, or nothing when it is no regular file of a table's size.
std::optional<std::istringstream> OpenDyeFile(const std::filesystem::path& path) {
  std::string text;
  if (path.empty() || platform::ReadRegularFile(path, kMaxDyeFileBytes, text) != 0) return std::nullopt;
  return std::istringstream(std::move(text));
}

}  // namespace

std::vector<DyeListItem> ReadDyeList(std::istream& in) {
  std::vector<DyeListItem> items;
  std::string line;
  if (!std::getline(in, line)) return items;  // the header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t pos = 0;
    int v[5];
    bool parsed = true;
    // After the first failure the && keeps ParseField from being called again, so later elements
    // stay unset; the break below comes before they could be read.
    for (int& x : v) parsed = parsed && ParseField(line, pos, x);
    // The terminator as WriteDyeTable writes it has no tab after its fifth -1, so it already ends
    // the loop here. The -1 test below catches lines that do carry that tab.
    if (!parsed) break;
    if (std::find(std::begin(v), std::end(v), -1) != std::end(v)) break;
    // The name is all that follows the fifth tab, further tabs included.
    std::string name = line.substr(pos);
    if (name.size() > kMaxDyeNameLength) name.resize(kMaxDyeNameLength);
    // Red lands in the low byte: 255, 128, 0 gives 0x0080FF. The masks wrap numbers outside
    // 0..255, so 256 counts as 0.
    const std::uint32_t colour = static_cast<std::uint32_t>(v[2] & 0xFF) | static_cast<std::uint32_t>(v[3] & 0xFF) << 8 |
                                 static_cast<std::uint32_t>(v[4] & 0xFF) << 16;
    // The table is in the system's narrow code page; names that are not valid UTF-8 come as Latin-1.
    items.push_back({NarrowToWx(name), colour});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const DyeListItem& a, const DyeListItem& b) { return a.name.CmpNoCase(b.name) < 0; });
  return items;
}

std::vector<DyeListItem> ReadDyeList(const std::filesystem::path& perUser, const std::filesystem::path& fallback) {
  for (const auto& path : {perUser, fallback}) {
    // The first file that can be read wins even when it yields no dyes; the fallback is not
    // consulted for an empty list.
    if (std::optional<std::istringstream> in = OpenDyeFile(path)) return ReadDyeList(*in);
  }
  return {};
}

int FindDye(const std::vector<DyeListItem>& items, const wxString& name, std::uint32_t colour) {
  // An empty name matches nothing, not even an unnamed item of the same colour.
  if (name.empty()) return -1;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].colour == colour && items[i].name.CmpNoCase(name) == 0) return static_cast<int>(i);
  return -1;
}

int FindDyeByColour(const std::vector<DyeListItem>& items, std::uint32_t colour) {
  // With a list from ReadDyeList, "first" means first by name, not first in the file.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].colour == colour) return static_cast<int>(i);
  return -1;
}

DyeTable ReadDyeTable(std::istream& in) {
  DyeTable table;
  std::string line;
  if (!std::getline(in, line)) return table;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  table.header = line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t pos = 0;
    int v[5];
    bool parsed = true;
    for (int& x : v) parsed = parsed && ParseField(line, pos, x);
    // The first number of a line is the emission and the second the excitation, the reverse of the
    // member order in DyeEntry. Both limits are themselves allowed.
    if (!parsed || v[0] < kMinWavelength || v[0] > kMaxWavelength || v[1] < kMinWavelength ||
        v[1] > kMaxWavelength || v[2] == -1 || v[3] == -1 || v[4] == -1)
      break;
    DyeRow row;
    row.entry.emission = v[0];
    row.entry.excitation = v[1];
    row.entry.colour = static_cast<std::uint32_t>(v[2] & 0xFF) | static_cast<std::uint32_t>(v[3] & 0xFF) << 8 |
                       static_cast<std::uint32_t>(v[4] & 0xFF) << 16;
    row.name = NarrowToWx(line.substr(pos));
    // The cut is made after decoding, so it counts characters of the wide string rather than bytes
    // of the file.
    if (row.name.length() > kMaxDyeTableName) row.name.Truncate(kMaxDyeTableName);
    table.rows.push_back(std::move(row));
  }
  return table;
}

std::optional<DyeTable> ReadDyeTable(const std::filesystem::path& path) {
  std::optional<std::istringstream> in = OpenDyeFile(path);
  // No table means the file could not be read; a readable file without rows gives a table with an
  // empty row list, which LoadDyeNames relies on when it chooses the file.
  if (!in) return std::nullopt;
  return ReadDyeTable(*in);
}

void WriteDyeTable(std::ostream& out, const std::string& header, const std::vector<DyeRow>& rows) {
  out << header << '\n';
  for (const DyeRow& row : rows) {
    const std::uint32_t c = row.entry.colour;
    out << row.entry.emission << '\t' << row.entry.excitation << '\t' << (c & 0xFF) << '\t' << ((c >> 8) & 0xFF)
        << '\t' << ((c >> 16) & 0xFF) << '\t' << row.name.utf8_string() << '\n';
  }
  out << "-1\t-1\t-1\t-1\t-1";
}

bool WriteDyeTable(const std::filesystem::path& path, const std::string& header, const std::vector<DyeRow>& rows) {
  // The text is completed in memory first, so the replacement receives it in one piece.
  std::ostringstream out;
  WriteDyeTable(out, header, rows);
  const std::string text = out.str();
  // An older list stays whole when the new one cannot be written.
  return platform::ReplaceFileAtomically(
             path.string(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) == 0;
}

DyeNameMap LoadDyeNames(const std::filesystem::path& perUser, const std::filesystem::path& fallback) {
  DyeNameMap names;
  std::optional<DyeTable> table = ReadDyeTable(perUser);
  if (!table) table = ReadDyeTable(fallback);
  if (!table) return names;
  // emplace leaves an existing key alone, which is what makes the first name of a colour win.
  for (const DyeRow& row : table->rows)
    if (!row.name.empty()) names.emplace(row.entry.colour, row.name);
  return names;
}

}  // namespace lumavist::compose
