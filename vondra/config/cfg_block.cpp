/*
 * Packs settings text into a header and one bzip2 stream, and takes such a block apart again.
 * Reading goes in steps: parse the 12 header bytes, check both lengths, fetch the body, expand it.
 * The length check is a call of its own, and CfgExpand allocates whatever text length it is given,
 * so a caller must check first.
 */
#include "config/cfg_block.h"

#include <bzlib.h>

#include <cstring>
#include <limits>

namespace vondra {

namespace {

constexpr char kMagic[4] = {'C', 'F', 'B', 'Z'};
constexpr int kBlockSize100k = 9;
constexpr int kWorkFactor = 30;

// Built byte by byte, so the result does not depend on the host's byte order or on alignment: 34
// 12 00 00 gives 0x1234.
std::uint32_t ReadLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void WriteLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace

std::optional<CfgBlockHeader> ParseCfgBlockHeader(std::span<const std::uint8_t, kCfgBlockHeaderSize> bytes) {
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
  return CfgBlockHeader{ReadLe32(bytes.data() + 4), ReadLe32(bytes.data() + 8)};
}

bool CfgBlockLengthsReadable(const CfgBlockHeader& header) {
  return header.compressedLength >= 1 && header.compressedLength <= kCfgBlockMaxLength && header.textLength >= 1 &&
         header.textLength <= kCfgBlockMaxLength;
}

std::vector<std::uint8_t> CfgCompress(std::string_view text) {
  // Half the 32-bit range leaves room for the 10% surplus: 2,147,483,647 bytes give a capacity of
  // about 2.36 billion, which still fits the unsigned int that bzip2 takes.
  if (text.empty() || text.size() > std::numeric_limits<std::uint32_t>::max() / 2) return {};
  // bzip2's worst case is 1% plus 600 bytes over the input.
  const std::size_t capacity = text.size() * 11 / 10 + 1024;
  std::vector<std::uint8_t> block(kCfgBlockHeaderSize + capacity);
  // Holds the room available on entry and the bytes written on return.
  unsigned int compressed = static_cast<unsigned int>(capacity);
  const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(block.data() + kCfgBlockHeaderSize), &compressed,
                                          const_cast<char*>(text.data()), static_cast<unsigned int>(text.size()),
                                          kBlockSize100k, 0, kWorkFactor);
  if (rc != BZ_OK) return {};
  // Cuts the unused room. The header is filled in last because n is known only now.
  block.resize(kCfgBlockHeaderSize + compressed);
  std::memcpy(block.data(), kMagic, sizeof kMagic);
  WriteLe32(block.data() + 4, compressed);
  WriteLe32(block.data() + 8, static_cast<std::uint32_t>(text.size()));
  return block;
}

std::optional<std::string> CfgExpand(std::span<const std::uint8_t> body, std::uint32_t textLength) {
  if (body.empty() || textLength == 0 || body.size() > std::numeric_limits<unsigned int>::max()) return std::nullopt;
  std::string text(textLength, '\0');
  // In and out like `compressed` above: bzip2 stops at this many bytes, and a shorter result shows
  // up as a smaller count.
  unsigned int produced = textLength;
  const int rc = BZ2_bzBuffToBuffDecompress(text.data(), &produced,
                                            const_cast<char*>(reinterpret_cast<const char*>(body.data())),
                                            static_cast<unsigned int>(body.size()), 0, 0);
  // BZ_OUTBUFF_FULL: the body holds more text than the header says.
  if (rc != BZ_OK || produced != textLength) return std::nullopt;
  return text;
}

}  // namespace vondra
