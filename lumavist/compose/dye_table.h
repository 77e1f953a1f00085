// The dye table: the fluorescence dyes the user works with, each a name and the colour in
// which images stained with it are shown. A small text file: a free header line, then lines
// "emission\texcitation\tred\tgreen\tblue\tname", ended by a line of five -1.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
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

}  // namespace lumavist::compose
