// The dye table: the fluorescence dyes the user works with, each a name and the colour in
// which images stained with it are shown. A small text file: a free header line, then lines
// "emission\texcitation\tred\tgreen\tblue\tname", ended by a line of five -1.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <wx/string.h>

namespace lumavist::compose {

// The longest dye name kept (characters).
inline constexpr std::size_t kMaxDyeNameLength = 199;

struct DyeListItem {
  wxString name;
  std::uint32_t colour = 0;  // red | green << 8 | blue << 16
};

// The dye list of the colour selection: every line after the header, sorted by name (letter
// case ignored, equal names in file order). Reading stops at a -1 in any of the five numbers,
// at a line whose numbers do not parse, or at the end; wavelengths are not checked. Of each
// colour number the low 8 bits count.
std::vector<DyeListItem> ReadDyeList(std::istream& in);

// The same from the per-user table, else the default one; empty when neither opens.
std::vector<DyeListItem> ReadDyeList(const std::filesystem::path& perUser, const std::filesystem::path& fallback);

// The item named `name` (letter case ignored) with colour `colour`; -1 when none.
int FindDye(const std::vector<DyeListItem>& items, const wxString& name, std::uint32_t colour);

// The first item of colour `colour`; -1 when none.
int FindDyeByColour(const std::vector<DyeListItem>& items, std::uint32_t colour);

// The dye editor's and the composite's view of the table: only qualifying lines count
// (five numbers, both wavelengths in 300..800, no colour number -1) and the first line that
// does not qualify ends the table.
inline constexpr std::int32_t kMinWavelength = 300, kMaxWavelength = 800;
// New... accepts names of up to this many characters; reading keeps as many.
inline constexpr std::size_t kMaxDyeTableName = 200;

struct DyeEntry {
  std::int32_t excitation = 546;  // nm
  std::int32_t emission = 647;    // nm
  std::uint32_t colour = 0x0000FF;
  bool operator==(const DyeEntry&) const = default;
};
struct DyeRow {
  wxString name;
  DyeEntry entry;
};
struct DyeTable {
  std::string header;  // the first line as read, without its line break
  std::vector<DyeRow> rows;
};

DyeTable ReadDyeTable(std::istream& in);
// The file at `path`; none when it cannot be opened.
std::optional<DyeTable> ReadDyeTable(const std::filesystem::path& path);
// The header, one line per row ("emission\texcitation\tred\tgreen\tblue\tname"), then the
// terminator of five -1 without a line break.
void WriteDyeTable(std::ostream& out, const std::string& header, const std::vector<DyeRow>& rows);
bool WriteDyeTable(const std::filesystem::path& path, const std::string& header, const std::vector<DyeRow>& rows);

// Colour -> dye name, for naming composite channels: the first qualifying line of a colour
// with a non-empty name wins. The per-user table, else the default one; empty when neither opens.
using DyeNameMap = std::map<std::uint32_t, wxString>;
DyeNameMap LoadDyeNames(const std::filesystem::path& perUser, const std::filesystem::path& fallback);

}  // namespace lumavist::compose
