#include "compose/dye_table.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>

namespace lumavist::compose {
namespace {

// One decimal integer followed by a tab; advances `pos`.
bool ParseField(const std::string& line, std::size_t& pos, int& value) {
  std::size_t start = pos;
  while (start < line.size() && (line[start] == ' ')) ++start;
  const char* first = line.data() + start;
  const char* last = line.data() + line.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr == last || *ptr != '\t') return false;
  pos = static_cast<std::size_t>(ptr - line.data()) + 1;
  return true;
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
    for (int& x : v) parsed = parsed && ParseField(line, pos, x);
    if (!parsed) break;
    if (std::find(std::begin(v), std::end(v), -1) != std::end(v)) break;
    std::string name = line.substr(pos);
    if (name.size() > kMaxDyeNameLength) name.resize(kMaxDyeNameLength);
    const std::uint32_t colour = static_cast<std::uint32_t>(v[2] & 0xFF) | static_cast<std::uint32_t>(v[3] & 0xFF) << 8 |
                                 static_cast<std::uint32_t>(v[4] & 0xFF) << 16;
    // The table is in the system's narrow code page; names that are not valid UTF-8 come as Latin-1.
    wxString text = wxString::FromUTF8(name.data(), name.size());
    if (text.empty() && !name.empty()) text = wxString::From8BitData(name.data(), name.size());
    items.push_back({text, colour});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const DyeListItem& a, const DyeListItem& b) { return a.name.CmpNoCase(b.name) < 0; });
  return items;
}

std::vector<DyeListItem> ReadDyeList(const std::filesystem::path& perUser, const std::filesystem::path& fallback) {
  for (const auto& path : {perUser, fallback}) {
    if (path.empty()) continue;
    std::ifstream in(path, std::ios::binary);
    if (in) return ReadDyeList(in);
  }
  return {};
}

int FindDye(const std::vector<DyeListItem>& items, const wxString& name, std::uint32_t colour) {
  if (name.empty()) return -1;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].colour == colour && items[i].name.CmpNoCase(name) == 0) return static_cast<int>(i);
  return -1;
}

int FindDyeByColour(const std::vector<DyeListItem>& items, std::uint32_t colour) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].colour == colour) return static_cast<int>(i);
  return -1;
}

}  // namespace lumavist::compose
