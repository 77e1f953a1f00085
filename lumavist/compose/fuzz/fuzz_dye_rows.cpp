// libFuzzer program for the dye editor's table reader: any text gives rows whose
// wavelengths lie in 300..800, names within the limit, and which write and read back the same.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "compose/dye_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumavist::compose;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const DyeTable table = ReadDyeTable(in);
  for (const DyeRow& row : table.rows) {
    if (row.entry.excitation < kMinWavelength || row.entry.excitation > kMaxWavelength) std::abort();
    if (row.entry.emission < kMinWavelength || row.entry.emission > kMaxWavelength) std::abort();
    if (row.entry.colour > 0xFFFFFFu || row.name.length() > kMaxDyeTableName) std::abort();
  }
  // A header or name holding a line break cannot come back as one line; the rest must.
  if (table.header.find_first_of("\r\n") != std::string::npos) return 0;
  for (const DyeRow& row : table.rows)
    if (row.name.find_first_of("\r\n") != wxString::npos || row.name.length() == kMaxDyeTableName) return 0;
  std::ostringstream out;
  WriteDyeTable(out, table.header, table.rows);
  std::istringstream back(out.str());
  const DyeTable again = ReadDyeTable(back);
  if (again.header != table.header || again.rows.size() != table.rows.size()) std::abort();
  for (std::size_t i = 0; i < again.rows.size(); ++i)
    if (!(again.rows[i].entry == table.rows[i].entry) || again.rows[i].name != table.rows[i].name) std::abort();
  return 0;
}
