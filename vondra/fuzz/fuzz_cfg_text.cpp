// The text forms of stored values: whole numbers, leading integers, switches, hexadecimal
// bytes, and the JSON nesting check the settings reader runs first.
#include <string_view>

#include "config/cfg_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)vondra::ParseWholeNumber<std::int32_t>(text);
  (void)vondra::ParseWholeNumber<std::uint32_t>(text);
  (void)vondra::ParseWholeNumber<std::uint16_t>(text);
  (void)vondra::ParseWholeNumber<std::uint8_t>(text);
  (void)vondra::LeadingInteger(text);
  (void)vondra::ParseBoolText(text);
  const auto bytes = vondra::HexToBytes(text);
  if (!bytes.empty() && vondra::HexToBytes(vondra::BytesToHex(bytes)) != bytes) __builtin_trap();
  (void)vondra::JsonNestingWithin(text, 512);
  return 0;
}
