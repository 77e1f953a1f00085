// A static defect table section as the camera's data port hands it over. The first byte
// chooses the table version, the next four the frame bounds.
#include "device/defect_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const char version = static_cast<char>('2' + data[0] % 3);
  vondra::DefectBounds bounds;
  bounds.width = (data[1] | (data[2] << 8)) & 0x3FFF;
  bounds.height = (data[3] | (data[4] << 8)) & 0x3FFF;
  vondra::LoadedDefectTable table;
  const std::int32_t used = vondra::ParseDefectV2(table, data + 5, static_cast<std::uint32_t>(size - 5), version, bounds);
  if (used > static_cast<std::int32_t>(size - 5)) __builtin_trap();
  for (const vondra::DefectEntry& e : table.entries) (void)e;
  return 0;
}
