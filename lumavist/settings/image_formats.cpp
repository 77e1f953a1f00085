/*
 * Fills a save-options record byte by byte, so its layout does not depend on the host's byte
 * order.
 */
#include "settings/image_formats.h"

namespace lumavist::settings {

void FillSaveOptions(std::span<std::uint8_t> record, std::uint32_t id, const IoptValue* value) {
  if (record.size() < kSaveOptionsFilledBytes) return;
  for (int i = 0; i < 4; ++i) record[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(id >> (8 * i));
  // The id is already written; with no value the option bytes keep their contents.
  if (id == 0 || !value) return;
  const auto& v = value->bytes;
  for (std::size_t i = 0; i < 4; ++i) record[4 + i] = v[i];
  record[8] = v[4];
  record[9] = v[5];
  record[11] = v[6];
  record[12] = v[7];
  record[13] = v[8];
  record[14] = v[9];
}

}  // namespace lumavist::settings
