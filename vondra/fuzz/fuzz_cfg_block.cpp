// The configuration block read from a camera's EEPROM: header, then the compressed text.
// The input is read as a block as it stands, and (after a 'T') as a text stored and read back.
#include <algorithm>
#include <span>
#include <string_view>

#include "config/cfg_block.h"

namespace {

void ReadBlock(std::span<const std::uint8_t> block) {
  if (block.size() < vondra::kCfgBlockHeaderSize) return;
  const auto header = vondra::ParseCfgBlockHeader(block.first<vondra::kCfgBlockHeaderSize>());
  if (!header || !vondra::CfgBlockLengthsReadable(*header)) return;
  const std::span<const std::uint8_t> body = block.subspan(vondra::kCfgBlockHeaderSize);
  const auto text =
      vondra::CfgExpand(body.first(std::min<std::size_t>(body.size(), header->compressedLength)), header->textLength);
  if (text && text->size() != header->textLength) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReadBlock({data, size});
  // Inputs starting with 'T' are a text stored and read back, which must come back as it was
  // (texts the block cannot hold store nothing). Compressing is slow, so only those.
  if (size == 0 || data[0] != 'T') return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, std::min<std::size_t>(size - 1, 4096));
  const std::vector<std::uint8_t> stored = vondra::CfgCompress(text);
  if (stored.size() >= vondra::kCfgBlockHeaderSize) {
    const auto header = vondra::ParseCfgBlockHeader(std::span(stored).first<vondra::kCfgBlockHeaderSize>());
    if (!header) __builtin_trap();
    const auto back = vondra::CfgExpand(std::span(stored).subspan(vondra::kCfgBlockHeaderSize), header->textLength);
    if (!back || *back != text) __builtin_trap();
  }
  ReadBlock(stored);
  return 0;
}
