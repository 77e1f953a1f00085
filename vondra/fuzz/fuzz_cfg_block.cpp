// The configuration block read from a camera's EEPROM: header, then the compressed text.
#include <span>

#include "config/cfg_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < vondra::kCfgBlockHeaderSize) return 0;
  const auto header = vondra::ParseCfgBlockHeader(std::span<const std::uint8_t, vondra::kCfgBlockHeaderSize>(
      data, vondra::kCfgBlockHeaderSize));
  if (!header || !vondra::CfgBlockLengthsReadable(*header)) return 0;
  const std::span<const std::uint8_t> body(data + vondra::kCfgBlockHeaderSize, size - vondra::kCfgBlockHeaderSize);
  const auto text = vondra::CfgExpand(body.first(std::min<std::size_t>(body.size(), header->compressedLength)),
                                      header->textLength);
  if (text && text->size() != header->textLength) __builtin_trap();
  return 0;
}
